/*
 * Replaces the program's global operators new and delete so that an open AllocationWatch can count
 * allocations and follow the live bytes of its own thread. Every form ends in counted or release,
 * which touch the thread's counters only while watching is set. The constructor sets that flag and
 * the destructor clears it, so a thread should have one watch open at a time: a second would
 * restart the byte counts and, on closing, stop the first.
 */
#include "AllocationWatch.hpp"

#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <new>

namespace {
thread_local bool watching = false;
// Runs on across watches and is not reset; each watch subtracts the value it started from.
thread_local int watched = 0;
thread_local long long liveBytes = 0;
thread_local long long peakLiveBytes = 0;

// Adds the block's usable size, not the requested one, because release has only the pointer and
// must subtract the same amount. It runs inside operator new and so must not allocate.
void* counted(void* p) {
    if (watching && p) {
        ++watched;
        liveBytes += static_cast<long long>(malloc_usable_size(p));
        peakLiveBytes = std::max(peakLiveBytes, liveBytes);
    }
    return p;
}
void release(void* p) noexcept {
    // The size has to be read before the block is freed.
    if (watching && p) liveBytes -= static_cast<long long>(malloc_usable_size(p));
    std::free(p);
}
}  // namespace

velk::test::AllocationWatch::AllocationWatch() : start_(watched) {
    liveBytes = 0;
    peakLiveBytes = 0;
    watching = true;
}
velk::test::AllocationWatch::~AllocationWatch() { watching = false; }
int velk::test::AllocationWatch::count() const { return watched - start_; }
long long velk::test::AllocationWatch::peakBytes() const { return peakLiveBytes; }

void* operator new(std::size_t size) {
    // malloc(0) may return null, which would look like a failed allocation, so a request for zero
    // bytes asks for one.
    if (void* p = counted(std::malloc(size ? size : 1))) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
// The nothrow forms too (std::stable_sort takes its buffer with them), so
// that every allocation is freed by the allocator that made it.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return counted(std::malloc(size ? size : 1)); }
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return ::operator new(size, tag); }
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p); }
