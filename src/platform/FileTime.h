#pragma once

#include <cstdint>

namespace qf {

// A point in time as the file system gives it (seconds since the epoch, UTC).
struct FileTime
{
    int64_t seconds = 0;
    uint32_t nanoseconds = 0;
    bool valid = false;
};

} // namespace qf
