#pragma once

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>

#include <memory>
#include <utility>
#endif

namespace velk::HandOff {

// ThreadSanitizer sees only the locks of code built with it. Work handed to
// another thread through an uninstrumented library (Qt's event queue) would
// look unordered with what the posting thread did before: the poster marks
// the work released as it hands it over, the thread that runs it acquires it
// first. Elsewhere these cost nothing.
inline void released([[maybe_unused]] const void* work) noexcept {
#if defined(__SANITIZE_THREAD__)
    __tsan_release(const_cast<void*>(work));
#endif
}

inline void acquired([[maybe_unused]] const void* work) noexcept {
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(const_cast<void*>(work));
#endif
}

// `work` (a std::function), wrapped under ThreadSanitizer so its hand-off is
// seen; call it where the work leaves for the other thread.
template <class Work>
Work carried(Work work) {
#if defined(__SANITIZE_THREAD__)
    // A fixed address for both sides: the callable itself moves on the way.
    auto box = std::make_shared<Work>(std::move(work));
    released(box.get());
    return Work([box] {
        acquired(box.get());
        (*box)();
    });
#else
    return work;
#endif
}

}  // namespace velk::HandOff
