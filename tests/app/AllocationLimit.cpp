// This test program's operator new, which fails requests above a limit as a process whose memory is
// exhausted would; kept in its own file so that the compiler never sees it inlined next to free().
#include "tests/app/AllocationLimit.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<size_t> g_allocationLimit{0}; // 0: no limit
} // namespace

AllocationLimit::AllocationLimit(size_t maxBytes)
{
    g_allocationLimit = maxBytes;
}

AllocationLimit::~AllocationLimit()
{
    g_allocationLimit = 0;
}

void* operator new(size_t size)
{
    const size_t limit = g_allocationLimit.load();
    if (limit != 0 && size > limit)
        throw std::bad_alloc();
    if (void* block = std::malloc(size ? size : 1))
        return block;
    throw std::bad_alloc();
}

void operator delete(void* block) noexcept
{
    if (block)
        std::free(block);
}

void operator delete(void* block, size_t) noexcept
{
    operator delete(block);
}

void* operator new[](size_t size)
{
    return operator new(size);
}

void operator delete[](void* block) noexcept
{
    operator delete(block);
}

void operator delete[](void* block, size_t) noexcept
{
    operator delete(block);
}
