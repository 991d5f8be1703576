/*
 * Rounds the block inward to whole pages and asks madvise to populate them for writing; blocks
 * under two pages are left alone.
 */
#include "platform/Prefault.h"

#include <cstdint>

#include <sys/mman.h>
#include <unistd.h>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace qf::platform {

void prefaultForWriting(void *data, size_t size)
{
    static const auto page = uintptr_t(::sysconf(_SC_PAGESIZE));
    if (data == nullptr || page == 0 || size < 2 * page)
        return;
    // The start rounds up and the end rounds down: with 4096-byte pages, data at 0x1010 with size
    // 0x3000 gives 0x2000 to 0x4000.
    const uintptr_t first = (reinterpret_cast<uintptr_t>(data) + page - 1) & ~(page - 1);
    const uintptr_t last = (reinterpret_cast<uintptr_t>(data) + size) & ~(page - 1);
    if (last > first)
        ::madvise(reinterpret_cast<void *>(first), last - first, MADV_POPULATE_WRITE);
}

} // namespace qf::platform
