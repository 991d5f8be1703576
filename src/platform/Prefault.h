#pragma once

#include <cstddef>

namespace qf::platform {

// Asks the kernel to map every whole page of a fresh, writable block at once
// (MADV_POPULATE_WRITE, Linux 5.14), for memory that is about to be written
// through: one call instead of a fault per page. Where the kernel does not
// know the request, nothing happens and the pages fault in as they are used.
void prefaultForWriting(void *data, size_t size);

} // namespace qf::platform
