#include "platform/ScratchMemory.h"

#include <cstdlib>

#include <sys/mman.h>

namespace qf::platform {

namespace {
constexpr size_t HugePage = size_t(2) << 20;
// Below this a block is left to malloc as it is.
constexpr size_t LargeBlock = 2 * HugePage;
} // namespace

void *allocateScratch(size_t bytes)
{
    void *data = nullptr;
    if (bytes >= LargeBlock) {
        const size_t rounded = (bytes + HugePage - 1) & ~(HugePage - 1);
        data = std::aligned_alloc(HugePage, rounded);
        if (data)
            ::madvise(data, rounded, MADV_HUGEPAGE);
    } else {
        data = std::malloc(bytes ? bytes : 1);
    }
    if (!data)
        throw std::bad_alloc();
    return data;
}

void freeScratch(void *data) noexcept
{
    std::free(data);
}

} // namespace qf::platform
