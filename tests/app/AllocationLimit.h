// While one of these lives, every C++ allocation of the test program above `maxBytes` throws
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
