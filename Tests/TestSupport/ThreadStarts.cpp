/*
 * Puts its own pthread_create in front of the C library's and counts the calls made by one watched
 * thread. The count lives in globals, so only one ThreadStarts object can be in use at a time: a
 * second one would reset it.
 */
#include "TestSupport/ThreadStarts.hpp"

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VELK_SANITIZED_THREADS 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VELK_SANITIZED_THREADS 1
#endif

namespace velk::test {
namespace {

std::atomic<bool> counting{false};
std::atomic<pthread_t> watched{};
std::atomic<int> starts{0};

}  // namespace

ThreadStarts::ThreadStarts() {
    starts = 0;
    watched = pthread_self();
    // Set last, so that counting does not begin with the previous object's thread still watched.
    counting = true;
}

ThreadStarts::~ThreadStarts() { counting = false; }

int ThreadStarts::count() const { return starts.load(); }

#ifdef VELK_SANITIZED_THREADS
bool ThreadStarts::available() { return false; }
#else
bool ThreadStarts::available() { return true; }
#endif

}  // namespace velk::test

#ifndef VELK_SANITIZED_THREADS
// Defined in the test program, so every library's thread starts come here
// first and go on to the C library's.
extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*start)(void*),
                              void* argument) noexcept {
    using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    // RTLD_NEXT skips this definition; calling pthread_create by name here would recurse without
    // end.
    static const auto next = reinterpret_cast<Create>(::dlsym(RTLD_NEXT, "pthread_create"));
    // Counted before the call, so a start that fails counts too.
    if (velk::test::counting && pthread_equal(pthread_self(), velk::test::watched.load()))
        ++velk::test::starts;
    return next(thread, attributes, start, argument);
}
#endif
