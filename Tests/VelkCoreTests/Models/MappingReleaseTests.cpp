#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "TestSupport/TempDir.hpp"
#include "VelkCheckpointFiles/Files/MappingRelease.hpp"

namespace velk::test {
namespace {

const std::size_t releasePage = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));

std::vector<std::pair<std::uintptr_t, std::size_t>> unmapCalls;

int recordUnmap(void* at, std::size_t length) {
    unmapCalls.emplace_back(reinterpret_cast<std::uintptr_t>(at), length);
    return 0;
}

bool stillMapped(const void* at) {
    unsigned char resident = 0;
    return ::mincore(const_cast<void*>(at), releasePage, &resident) == 0 || errno != ENOMEM;
}

// A mapping given back a part at a time must still be given back whole and
// only itself: a part short leaves gigabytes behind, a part long unmaps a
// neighbour's memory.
TEST(MappingRelease, PartsCoverTheRangeExactlyEachStartingAPage) {
    const std::uintptr_t base = 1000 * releasePage;
    const struct {
        std::size_t size, part;
    } cases[] = {
        {1, 8 << 20},                  // less than a releasePage
        {(8 << 20) - 1, 8 << 20},      // just under one part
        {8 << 20, 8 << 20},            // exactly one
        {(8 << 20) + 1, 8 << 20},      // a byte into a second
        {3 * (8 << 20) + releasePage, 8 << 20},
        {5 * releasePage + 7, releasePage + 1},      // a part that is no releasePage multiple is taken up to one
        {3 * releasePage, 0},                 // no part: the whole at once
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("size " + std::to_string(c.size) + ", part " + std::to_string(c.part));
        unmapCalls.clear();
        releaseMappingInParts(reinterpret_cast<void*>(base), c.size, c.part, recordUnmap);
        ASSERT_FALSE(unmapCalls.empty());
        std::uintptr_t next = base;
        for (const auto& [at, length] : unmapCalls) {
            EXPECT_EQ(at, next);
            EXPECT_EQ(at % releasePage, 0u);
            EXPECT_GT(length, 0u);
            next = at + length;
        }
        EXPECT_EQ(next, base + c.size);
        if (c.part != 0 && c.size > c.part) {
            EXPECT_GT(unmapCalls.size(), 1u);
        }
    }
    unmapCalls.clear();
    releaseMappingInParts(nullptr, 4096, 4096, recordUnmap);
    releaseMappingInParts(reinterpret_cast<void*>(base), 0, 4096, recordUnmap);
    EXPECT_TRUE(unmapCalls.empty());
}

TEST(MappingRelease, AFileMappingIsGoneWhileItsNeighboursStay) {
    TempDir dir;
    const std::size_t fileSize = 5 * releasePage + 123;
    {
        std::ofstream out(dir / "weights.bin", std::ios::binary);
        out << std::string(fileSize, 'w');
    }
    const std::size_t spanned = (fileSize + releasePage - 1) / releasePage * releasePage;
    // A reserved run with a guard releasePage on each side of the file's pages.
    auto* run = static_cast<std::uint8_t*>(
        ::mmap(nullptr, spanned + 2 * releasePage, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(run, MAP_FAILED);
    FILE* file = std::fopen((dir / "weights.bin").c_str(), "rb");
    ASSERT_NE(file, nullptr);
    void* base = ::mmap(run + releasePage, fileSize, PROT_READ, MAP_PRIVATE | MAP_FIXED, ::fileno(file), 0);
    std::fclose(file);
    ASSERT_EQ(base, run + releasePage);
    ASSERT_EQ(static_cast<const char*>(base)[fileSize - 1], 'w');

    releaseMappingInParts(base, fileSize, 4 * releasePage);

    for (std::size_t at = 0; at < spanned; at += releasePage)
        EXPECT_FALSE(stillMapped(run + releasePage + at)) << "page " << at / releasePage << " left mapped";
    EXPECT_TRUE(stillMapped(run));
    EXPECT_TRUE(stillMapped(run + releasePage + spanned));
    ::munmap(run, releasePage);
    ::munmap(run + releasePage + spanned, releasePage);
}

}  // namespace
}  // namespace velk::test
