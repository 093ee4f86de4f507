/*
 * These tests pin down how a ScratchScope changes what the CPU allocator hands out on its thread:
 * large blocks are reused until the scope ends, and requests under the minimum size do not count
 * as mappings. Blocks are compared by address, and the scope's mapping count tells a reused block
 * from a fresh one. The later tests check which scope a block belongs to when it outlives its run,
 * is freed by bare address, or is taken on another thread. Destruction order matters throughout,
 * because a block goes back when its DataPtr is cleared or leaves its braces.
 */
#include <gtest/gtest.h>

#include <c10/core/Allocator.h>
#include <c10/core/CPUAllocator.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <latch>
#include <optional>
#include <thread>

#include "VelkTorch/Support/ScratchBlocks.hpp"

namespace velk::test {
namespace {

using torchsupport::ScratchScope;

constexpr std::size_t big = std::size_t{3} << 20;

c10::DataPtr take(std::size_t size) { return c10::GetCPUAllocator()->allocate(size); }

// Asks the kernel whether the page holding the address is still mapped, without touching it.
// mincore needs a page-aligned start, so the address is rounded down first. It fails with ENOMEM
// for an unmapped page; another failure counts as mapped, and errno is read only after a failure.
bool mapped(void* address) {
    unsigned char resident = 0;
    auto page = reinterpret_cast<std::uintptr_t>(address) & ~std::uintptr_t(::sysconf(_SC_PAGESIZE) - 1);
    return ::mincore(reinterpret_cast<void*>(page), 1, &resident) == 0 || errno != ENOMEM;
}

TEST(ScratchBlocks, ARunsFreedBlocksGoToItsNextTensorsThatFit) {
    ScratchScope scope;
    void* first = nullptr;
    {
        c10::DataPtr block = take(big);
        first = block.get();
        static_cast<char*>(first)[big - 1] = 1;
    }
    EXPECT_EQ(scope.mappings(), 1u);
    // The same size, and a smaller one that still fits, reuse the block.
    EXPECT_EQ(take(big).get(), first);
    EXPECT_EQ(take(big - (std::size_t{1} << 20)).get(), first);
    EXPECT_EQ(scope.mappings(), 1u);
    {
        // Two alive at once need two.
        c10::DataPtr a = take(big);
        c10::DataPtr b = take(ScratchScope::minimumBlock);
        EXPECT_NE(b.get(), first);
        EXPECT_EQ(scope.mappings(), 2u);
    }
    // Small tensors stay with the allocator they had.
    take(ScratchScope::minimumBlock - 1).clear();
    EXPECT_EQ(scope.mappings(), 2u);
}

TEST(ScratchBlocks, NothingIsHeldOnceTheRunEndsAndLaterFreesAreSafe) {
    void* freed = nullptr;
    c10::DataPtr outlives;
    {
        ScratchScope scope;
        c10::DataPtr block = take(big);
        freed = block.get();
        block.clear();
        // The model's answer lives on after its run.
        outlives = take(big);
        EXPECT_EQ(outlives.get(), freed);
        // The outliving block still holds the first mapping, so this one needs a second. It is
        // destroyed before the scope, which leaves it idle in the scope when the run ends.
        c10::DataPtr other = take(big);
        freed = other.get();
        EXPECT_GE(scope.mappedBytes(), 2 * big);
    }
    EXPECT_FALSE(mapped(freed));
    static_cast<char*>(outlives.get())[big - 1] = 1;
    void* kept = outlives.get();
    outlives.clear();
    EXPECT_FALSE(mapped(kept));
}

TEST(ScratchBlocks, BlocksTakenAndFreedByTheirBareAddress) {
    // oneDNN takes and frees bare pointers, inside a run and outside.
    c10::Allocator* allocator = c10::GetCPUAllocator();
    // Taken before the scope exists and freed inside it, so the free has to cope with an address
    // the scope did not hand out.
    void* plain = allocator->raw_allocate(big);
    {
        ScratchScope scope;
        void* raw = allocator->raw_allocate(big);
        allocator->raw_deallocate(raw);
        EXPECT_EQ(allocator->raw_allocate(big), raw);
        allocator->raw_deallocate(raw);
        EXPECT_EQ(scope.mappings(), 1u);
        allocator->raw_deallocate(plain);
    }
}

TEST(ScratchBlocks, AScopeBelongsToItsThreadAndNestedScopesKeepTheirOwn) {
    ScratchScope outer;
    c10::DataPtr a = take(big);
    {
        ScratchScope inner;
        c10::DataPtr b = take(big);
        EXPECT_EQ(inner.mappings(), 1u);
    }
    take(big).clear();
    // One block is held by a and one was mapped by this take. Had the inner scope's block been
    // counted here or passed on, the count would differ.
    EXPECT_EQ(outer.mappings(), 2u);

    std::optional<std::size_t> during;
    std::latch taken(1);
    std::thread other([&] {
        take(big).clear();
        taken.count_down();
    });
    // Waiting on the latch puts the count after the other thread's allocation.
    taken.wait();
    during = outer.mappings();
    other.join();
    EXPECT_EQ(during, 2u);
}

TEST(ScratchBlocks, ThreadsThatJoinARunTakeFromItsBlocksAndGoBackToTheirOwnAfter) {
    using torchsupport::ScratchShare;
    ScratchScope run;
    const ScratchShare share = ScratchShare::ofThisThread();
    void* freedByWorker = nullptr;
    std::size_t workerOwnMappings = 0;
    std::thread worker([&] {
        ScratchScope own;
        {
            // Declared before the block, so the block is freed while the thread is still joined to
            // the run.
            ScratchShare::Joined joined(share);
            c10::DataPtr block = take(big);
            freedByWorker = block.get();
        }
        // Its own scope again once it left the run.
        take(big).clear();
        workerOwnMappings = own.mappings();
    });
    worker.join();
    EXPECT_EQ(run.mappings(), 1u);
    EXPECT_EQ(workerOwnMappings, 1u);
    // The block a worker freed is the run's to reuse.
    EXPECT_EQ(take(big).get(), freedByWorker);
    EXPECT_EQ(run.mappings(), 1u);

    // Outside any scope there is nothing to join: the thread keeps the allocator it had.
    std::size_t before = run.mappings();
    std::thread outsider([&] {
        const ScratchShare none = ScratchShare::ofThisThread();
        std::thread joiner([&] {
            ScratchShare::Joined joined(none);
            take(big).clear();
        });
        joiner.join();
    });
    outsider.join();
    EXPECT_EQ(run.mappings(), before);
}

}  // namespace
}  // namespace velk::test
