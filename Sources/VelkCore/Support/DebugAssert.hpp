#pragma once

// Invariants checked in debug builds only: a broken one stops the program at
// once, naming the condition and where it stood, instead of letting a wrong
// state reach the library file. Release builds do not evaluate the condition.
//
// VELK_VERIFY_OR_DEBUG_ASSERT(condition) { fallback } is for invariants that
// must hold but have a safe way out: debug builds stop as above; release builds
// log the broken condition once per occurrence (errors log) and run the
// fallback block, so an index from another area or an id that must exist
// never reads out of bounds.

#include <cstdio>
#include <cstdlib>

namespace velk {

[[noreturn]] inline void debugAssertFailed(const char* condition, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: invariant broken: %s\n", file, line, condition);
    std::abort();
}

// Logs "invariant broken: <condition> at <file>:<line>" to the errors log;
// always true, so it can stand in the macro's condition.
bool verifyFailed(const char* condition, const char* file, int line);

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

#ifdef NDEBUG
#define VELK_VERIFY_OR_DEBUG_ASSERT(condition) \
    if (!static_cast<bool>(condition) && ::velk::verifyFailed(#condition, __FILE__, __LINE__))
#else
#define VELK_VERIFY_OR_DEBUG_ASSERT(condition) \
    if (!static_cast<bool>(condition) && (::velk::debugAssertFailed(#condition, __FILE__, __LINE__), true))
#endif
