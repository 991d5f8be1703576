#pragma once

#include <cstddef>
#include <new>
#include <vector>

namespace qf::platform {

// Memory for large arrays: the keys and indexes of a sort, the row index of
// a results table. Blocks of a few MiB and more are aligned to
// the huge page size and asked to be backed by huge pages (MADV_HUGEPAGE),
// so that they are mapped in a few faults instead of one per 4 KiB page;
// where the kernel offers none, they are ordinary memory.
void *allocateScratch(size_t bytes);
void freeScratch(void *data) noexcept;

template<typename T>
struct ScratchAllocator
{
    using value_type = T;
    ScratchAllocator() = default;
    template<typename U>
    ScratchAllocator(const ScratchAllocator<U> &)
    {
    }
    T *allocate(size_t n)
    {
        if (n > size_t(-1) / sizeof(T))
            throw std::bad_array_new_length();
        return static_cast<T *>(allocateScratch(n * sizeof(T)));
    }
    void deallocate(T *data, size_t) noexcept { freeScratch(data); }
    template<typename U>
    bool operator==(const ScratchAllocator<U> &) const
    {
        return true;
    }
};

template<typename T>
using ScratchVector = std::vector<T, ScratchAllocator<T>>;

} // namespace qf::platform
