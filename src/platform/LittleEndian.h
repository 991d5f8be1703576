#pragma once

#include <cstdint>

namespace qf::platform {

// Numbers stored least significant byte first, as Windows formats (PE images,
// cursor files, stored DOS attributes) keep them. The caller has checked that
// the bytes are there.
inline uint16_t le16(const unsigned char *p)
{
    return uint16_t(p[0] | p[1] << 8);
}

inline uint32_t le32(const unsigned char *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline uint64_t le64(const unsigned char *p)
{
    return uint64_t(le32(p)) | uint64_t(le32(p + 4)) << 32;
}

} // namespace qf::platform
