#include "VelkCheckpointFiles/Files/MappingRelease.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

namespace velk {

void releaseMappingInParts(void* base, std::size_t size, std::size_t part, UnmapCall unmap) {
    if (!base || size == 0) return;
    if (!unmap) unmap = ::munmap;
    // Every part but the last must start a page: munmap refuses the rest.
    static const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    part = part == 0 ? size : (part + page - 1) / page * page;
    auto* at = static_cast<std::uint8_t*>(base);
    for (std::size_t done = 0; done < size; done += part) (void)unmap(at + done, std::min(part, size - done));
}

}  // namespace velk
