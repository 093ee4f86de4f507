#pragma once

#include <cstddef>

namespace velk {

// How much of a mapping one call gives back: as much as the decoder's load
// reads in at once.
inline constexpr std::size_t mappingReleasePart = std::size_t{8} << 20;

using UnmapCall = int (*)(void*, std::size_t);

// Gives back [base, base + size), a mapping's whole range (base as mmap
// answered it), one part of at most `part` bytes at a time, in order. Each
// munmap holds the process's map lock over its whole range, and every other
// thread's mapping (a new thread's stack, a thread's exit, malloc's heaps)
// waits for it; a release at low priority beside busy cores (a background
// load stopped by the quit) held them for seconds. `unmap` null: ::munmap.
void releaseMappingInParts(void* base, std::size_t size, std::size_t part = mappingReleasePart,
                           UnmapCall unmap = nullptr);

}  // namespace velk
