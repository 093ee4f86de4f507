/*
 * Replaces the program's global operator new and delete with malloc and free, adding every request
 * to a call count shared by all threads and to a byte total of the calling thread; deletes lower
 * neither.
 */
#include "AllocationCounter.hpp"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<std::uint64_t> allocations{0};
thread_local std::uint64_t threadBytes = 0;
}

std::uint64_t velk::bench::allocationCount() { return allocations.load(std::memory_order_relaxed); }
std::uint64_t velk::bench::allocatedBytesOnThisThread() { return threadBytes; }

void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    threadBytes += size;
    // malloc(0) may return null, which would throw here, so an empty request takes one byte.
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
