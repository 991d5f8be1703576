#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>

namespace qf::platform {

// Reads the file version ("a.b.c.d") out of a Windows PE image's version
// resource. The image is reached only through `read`, which must fill
// exactly `length` bytes at `offset` or return false. Every offset taken
// from the image is checked against `size` before use; the walk is bounded,
// so corrupt, truncated or self-referencing images give an empty text.
class PeVersion
{
public:
    using ReadFn = std::function<bool(uint64_t offset, void *buffer, size_t length)>;

    static QString read(uint64_t size, const ReadFn &read);
    // The same over bytes in memory (fuzzing, tests).
    static QString fromBuffer(const char *data, size_t size);
    // The same over a file: only regular files are read, with O_NOATIME
    // where allowed, and only where mayReadContent (ContentOpen.h) allows.
    static QString fromFile(const QByteArray &nativePath);
    // The same for a path that a statx taken just before found to be a
    // regular file, with what it saw: skips the stat before the open.
    static QString fromRegularFile(const QByteArray &nativePath, uint32_t ownerUid, uint64_t size, uint64_t mountId);

    // Upper bound of bytes taken from one image.
    static constexpr uint64_t MaxBytesRead = 64ull * 1024 * 1024;
};

} // namespace qf::platform
