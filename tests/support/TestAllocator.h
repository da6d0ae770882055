// The operator new of the test programs built with test_allocator (tests/CMakeLists.txt): it counts the
// live C++ allocations, and while an AllocationLimit lives it fails every request above the limit with
// std::bad_alloc, as in a process whose memory is exhausted.
#pragma once

#include <cstddef>

class AllocationLimit {
public:
    explicit AllocationLimit(size_t maxBytes);
    ~AllocationLimit();
    AllocationLimit(const AllocationLimit&) = delete;
    AllocationLimit& operator=(const AllocationLimit&) = delete;
};

// The C++ allocations of this program not yet freed.
long long LiveAllocations();
