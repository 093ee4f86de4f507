#include "AllocationWatch.hpp"

#include <cstdlib>
#include <new>

namespace {
thread_local bool watching = false;
thread_local int watched = 0;
}  // namespace

velk::test::AllocationWatch::AllocationWatch() : start_(watched) { watching = true; }
velk::test::AllocationWatch::~AllocationWatch() { watching = false; }
int velk::test::AllocationWatch::count() const { return watched - start_; }

void* operator new(std::size_t size) {
    if (watching) ++watched;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
// The nothrow forms too (std::stable_sort takes its buffer with them), so
// that every allocation is freed by the allocator that made it.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (watching) ++watched;
    return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return ::operator new(size, tag); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
