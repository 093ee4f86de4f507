#pragma once

// Invariants checked in debug builds only: a broken one stops the program at
// once, naming the condition and where it stood, instead of letting a wrong
// state reach the library file. Release builds do not evaluate the condition.

#include <cstdio>
#include <cstdlib>

namespace velk {

[[noreturn]] inline void debugAssertFailed(const char* condition, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: invariant broken: %s\n", file, line, condition);
    std::abort();
}

}  // namespace velk

#ifdef NDEBUG
#define VELK_DEBUG_ASSERT(condition) \
    do {                             \
        (void)sizeof(condition);     \
    } while (false)
#else
#define VELK_DEBUG_ASSERT(condition)                                                     \
    do {                                                                                 \
        if (!(condition)) ::velk::debugAssertFailed(#condition, __FILE__, __LINE__); \
    } while (false)
#endif
