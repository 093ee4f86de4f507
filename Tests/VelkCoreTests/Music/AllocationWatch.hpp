#pragma once

// Counts the allocations the calling thread makes while a watch is open,
// through replaced global operators new and delete of this test program.

namespace velk::test {

class AllocationWatch {
public:
    AllocationWatch();
    ~AllocationWatch();
    AllocationWatch(const AllocationWatch&) = delete;
    AllocationWatch& operator=(const AllocationWatch&) = delete;

    // Allocations made on this thread since the watch opened.
    int count() const;

private:
    int start_;
};

}  // namespace velk::test
