// Kept in a file of its own, so that the compiler never sees this operator new inlined next to free().
#include "tests/support/TestAllocator.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<size_t> g_allocationLimit{0}; // 0: no limit
std::atomic<long long> g_live{0};
} // namespace

AllocationLimit::AllocationLimit(size_t maxBytes)
{
    g_allocationLimit = maxBytes;
}

AllocationLimit::~AllocationLimit()
{
    g_allocationLimit = 0;
}

long long LiveAllocations()
{
    return g_live.load();
}

void* operator new(size_t size)
{
    const size_t limit = g_allocationLimit.load();
    if (limit != 0 && size > limit)
        throw std::bad_alloc();
    void* block = std::malloc(size ? size : 1);
    if (!block)
        throw std::bad_alloc();
    ++g_live;
    return block;
}

void operator delete(void* block) noexcept
{
    if (!block)
        return;
    --g_live;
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
