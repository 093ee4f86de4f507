/*
 * Checks how the slot pool plans its slots, lends them to callers and grows while a batch is open.
 * A fake model counts living instances, so a test can see whether sibling models were loaded, kept
 * or destroyed. Opening the outermost batch starts two sibling loads on other threads, and closing
 * it takes their slots away again. Tests therefore wait on a counter of ended jobs before they
 * read the pool's state, and a gate can hold back the first two loads to force a late arrival. In
 * the slot masks, each bit stands for one slot, with the primary model's slots lowest.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "VelkCore/Features/Audio/ML/Embedders/ClapSlotPool.hpp"

namespace velk::test {
namespace {

// A model that answers 512 values and counts how many instances are alive.
class FakeClapModel final : public LoadedModel {
public:
    // The counter is shared, not borrowed, so an instance destroyed late on a loading thread still
    // has something to decrement. Without a counter, nothing is counted.
    FakeClapModel(MLComputeUnits units, std::shared_ptr<std::atomic<int>> alive = {})
        : units_(units), alive_(std::move(alive)) {
        if (alive_) ++*alive_;
    }
    ~FakeClapModel() override {
        if (alive_) --*alive_;
    }
    const ModelIO& io() const override { return io_; }
    MLComputeUnits computeUnits() const override { return units_; }
    ModelPrediction predict(const std::vector<NamedArray>&) const override {
        auto values = std::make_shared<std::vector<float>>(512, 1.0f);
        ModelPrediction prediction;
        // The view holds only a raw pointer into the vector. The strides {512, 1} describe a
        // single packed row: one step along the last axis moves one float.
        prediction.outputs.push_back(
            NamedArray{"embedding", StridedArrayView{values->data(), {1, 512}, {512, 1},
                                                     StridedArrayView::ElementType::float32}});
        // Keeps the vector alive with the prediction; without this the view would dangle as soon
        // as the function returns.
        prediction.storage = values;
        return prediction;
    }

private:
    MLComputeUnits units_;
    std::shared_ptr<std::atomic<int>> alive_;
    ModelIO io_;
};

// Sibling jobs end on their own threads; this outlives the test that started them.
struct JobCounter {
    std::mutex lock;
    std::condition_variable changed;
    int ended = 0;

    void end() {
        std::lock_guard guard(lock);
        ++ended;
        changed.notify_all();
    }
    // The count runs over the whole life of the fixture, not per batch: after waitFor(2), the next
    // two jobs are awaited with waitFor(4). If enough jobs have already ended, it returns at once.
    void waitFor(int count) {
        std::unique_lock guard(lock);
        changed.wait(guard, [&] { return ended >= count; });
    }
};

// Everything a loading job touches sits behind a shared_ptr, and the callbacks capture copies of
// those pointers rather than the fixture, because a job may still run after the fixture is gone.
struct PoolFixture {
    explicit PoolFixture(int processors, MLComputeUnits units = MLComputeUnits::cpuAndGPU) {
        primary = std::make_shared<FakeClapModel>(units, alive);
        ClapSlotPool::Options options;
        options.processors = processors;
        auto sharedAlive = alive;
        auto sharedGate = gate;
        auto sharedLoads = loads;
        options.loadSibling = [sharedAlive, sharedGate, sharedLoads](MLComputeUnits u) {
            // The atomic increment gives each load its own number even when two run at once, so
            // loads 3 and 4 pass while the gate is still closed.
            const int call = ++*sharedLoads;
            if (call <= 2) sharedGate->wait();  // the first batch's two loads wait for the test
            return std::make_shared<const FakeClapModel>(u, sharedAlive);
        };
        // Runs for dropped siblings too, so the counter tracks jobs ended and not slots gained.
        options.siblingJobEnded = [counter = jobs] { counter->end(); };
        pool = ClapSlotPool::make(primary, true, options);
    }
    // Call it once per fixture: a promise accepts a single value and throws on the second.
    void openGate() { gatePromise.set_value(); }

    std::shared_ptr<std::atomic<int>> alive = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::atomic<int>> loads = std::make_shared<std::atomic<int>>(0);
    std::promise<void> gatePromise;
    std::shared_ptr<std::shared_future<void>> gate =
        std::make_shared<std::shared_future<void>>(gatePromise.get_future().share());
    std::shared_ptr<JobCounter> jobs = std::make_shared<JobCounter>();
    std::shared_ptr<const LoadedModel> primary;
    std::shared_ptr<ClapSlotPool> pool;
};

TEST(ClapSlotPoolTests, PlansFollowTheUnitsAndTheCores) {
    // On the CPU alone: a slot per core, at least 2, at most what memory has
    // room for (but 2 even without room) and the pool's 64.
    struct CpuCase {
        int cores;
        std::int64_t room, slots;
    };
    // For example, 16 cores with room for 5 give 5 slots, while 16 cores with no room fall to 0
    // and are raised to 2.
    for (const CpuCase c : {CpuCase{1, 64, 2}, CpuCase{4, 64, 4}, CpuCase{16, 64, 16}, CpuCase{100, 64, 64},
                            CpuCase{16, 5, 5}, CpuCase{16, 0, 2}, CpuCase{3, 200, 3}}) {
        EXPECT_EQ(ClapSlotPlan::make(MLComputeUnits::cpuOnly, true, c.cores, c.room), (ClapSlotPlan{0, c.slots, 0}))
                << c.cores << " cores, room for " << c.room;
    }
    // These counts fit cores minus 4, held between 2 and 8: 5 cores give 1, raised to 2, and 13
    // give 9, lowered to 8.
    for (auto [cores, cpu] : {std::pair{5, 2}, std::pair{6, 2}, std::pair{12, 8}, std::pair{13, 8}}) {
        EXPECT_EQ(ClapSlotPlan::make(MLComputeUnits::cpuAndGPU, true, cores), (ClapSlotPlan{2, cpu, 2})) << cores;
    }
    EXPECT_EQ(ClapSlotPlan::make(MLComputeUnits::all, false, 8), (ClapSlotPlan{2, 0, 0}));
}

TEST(ClapSlotPoolTests, ACpuOnlyModelHasAllItsSlotsAtOnceAndNeverLoadsSiblings) {
    PoolFixture f(16, MLComputeUnits::cpuOnly);
    EXPECT_FALSE(f.pool->canLoadSiblings());
    // A slot per core, as far as the memory free now has room.
    const std::int64_t slots = std::clamp<std::int64_t>(std::min<std::int64_t>(16, ClapSlotPlan::roomForCpuSlots()), 2, 16);
    // Sets the lowest bits, one per slot: 4 slots give 0b1111. The count is at most 16, so the
    // shift stays within 64 bits.
    const std::uint64_t all = (std::uint64_t{1} << slots) - 1;
    auto s = f.pool->state();
    EXPECT_EQ(s.loadedSlots, slots);
    EXPECT_EQ(s.baseMask, all);
    EXPECT_EQ(s.validMask, all);
    f.pool->prepareForBatch();
    f.pool->prepareForBatch();
    f.pool->finishBatch();
    f.pool->finishBatch();
    EXPECT_EQ(*f.loads, 0);
    EXPECT_EQ(f.pool->state().validMask, all);
    EXPECT_EQ(f.pool->withSlot([](ClapSlot& slot) { return &slot.model(); }), f.primary.get());
}

TEST(ClapSlotPoolTests, NestedBatchesShareOneLoadOfSiblings) {
    PoolFixture f(6);
    EXPECT_EQ(f.pool->plan(), (ClapSlotPlan{2, 2, 2}));
    // Only the primary model's two slots are open before a batch; the other four of 2 + 2 + 2 need
    // siblings.
    EXPECT_EQ(f.pool->state().validMask, 0b11u);
    f.openGate();
    f.pool->prepareForBatch();
    f.pool->prepareForBatch();
    // prepareForBatch returns before its siblings are there, so the masks and counts below mean
    // nothing until both jobs have ended.
    f.jobs->waitFor(2);
    EXPECT_EQ(*f.loads, 2);
    // The primary and two siblings; a second load for the nested batch would make it five.
    EXPECT_EQ(*f.alive, 3);
    EXPECT_EQ(f.pool->state().validMask, 0b111111u);
    EXPECT_EQ(f.pool->state().loadedSlots, 6);

    f.pool->finishBatch();  // the outer batch is still open
    EXPECT_EQ(f.pool->state().validMask, 0b111111u);
    f.pool->finishBatch();
    auto s = f.pool->state();
    EXPECT_EQ(s.validMask, 0b11u);
    EXPECT_EQ(s.loadedSlots, 2);
    EXPECT_EQ(s.batchDepth, 0);
    EXPECT_EQ(*f.alive, 1);
    const auto generation = s.batchGeneration;
    // One finish too many must neither push the depth below zero nor count as the end of another
    // batch.
    f.pool->finishBatch();  // unmatched
    s = f.pool->state();
    EXPECT_EQ(s.batchDepth, 0);
    EXPECT_EQ(s.batchGeneration, generation);
    EXPECT_EQ(s.validMask, 0b11u);
}

TEST(ClapSlotPoolTests, SiblingsArrivingAfterTheirBatchAreDropped) {
    PoolFixture f(13);
    // The loop below waits until both loads have drawn numbers 1 and 2. Were the batch closed
    // sooner, a load of the next batch could draw one of them and stick at the gate.
    f.pool->prepareForBatch();  // its two loads wait at the gate
    while (*f.loads < 2) std::this_thread::yield();
    f.pool->finishBatch();
    f.pool->prepareForBatch();  // a later batch: its loads go through
    f.jobs->waitFor(2);
    // 13 cores plan 2 + 8 + 2 slots, hence twelve bits.
    EXPECT_EQ(f.pool->state().validMask, (std::uint64_t{1} << 12) - 1);
    EXPECT_EQ(*f.alive, 3);

    f.openGate();  // the first batch's instances arrive during the second batch
    f.jobs->waitFor(4);
    // Still the primary and the second batch's two. Late instances have to be destroyed before
    // their jobs report the end, or this could read up to five.
    EXPECT_EQ(*f.alive, 3);
    f.pool->finishBatch();
    EXPECT_EQ(*f.alive, 1);
    EXPECT_EQ(f.pool->state().validMask, 0b11u);
}

TEST(ClapSlotPoolTests, FinishingWaitsForAHeldSiblingSlotAndHandsOutNoMore) {
    PoolFixture f(6);
    f.openGate();
    f.pool->prepareForBatch();
    f.jobs->waitFor(2);

    // Three holders: the two primary slots, then a CPU sibling slot.
    std::promise<void> letGo[3];
    std::vector<std::thread> holders;
    std::vector<std::promise<const LoadedModel*>> held(3);
    // Holders start one at a time, each reporting its model before the next begins, which makes
    // the order certain: primary, primary, sibling.
    for (int i = 0; i < 3; ++i) {
        auto wait = letGo[i].get_future().share();
        holders.emplace_back([&, i, wait] {
            f.pool->withSlot([&](ClapSlot& slot) {
                held[static_cast<std::size_t>(i)].set_value(&slot.model());
                wait.wait();
                return 0;
            });
        });
        const LoadedModel* model = held[static_cast<std::size_t>(i)].get_future().get();
        EXPECT_EQ(model == f.primary.get(), i < 2) << i;
    }

    std::atomic<bool> finished{false};
    std::thread finisher([&] {
        f.pool->finishBatch();
        finished = true;
    });
    while (f.pool->state().validMask != 0b11u) std::this_thread::yield();
    // The sibling bits leave the mask at once, while finishBatch itself stays blocked on the third
    // holder.
    EXPECT_FALSE(finished);

    // A slot freed now goes to a later caller: a primary one, never a sibling.
    letGo[0].set_value();
    const LoadedModel* later = f.pool->withSlot([](ClapSlot& slot) { return &slot.model(); });
    EXPECT_EQ(later, f.primary.get());
    EXPECT_FALSE(finished);

    // The finisher can be joined while the second holder still keeps a primary slot, so closing a
    // batch waits for sibling slots alone.
    letGo[2].set_value();
    finisher.join();
    EXPECT_TRUE(finished);
    letGo[1].set_value();
    for (auto& t : holders) t.join();
    EXPECT_EQ(f.pool->state().loadedSlots, 2);
    EXPECT_EQ(f.pool->state().inUse, 0u);
    EXPECT_EQ(*f.alive, 1);
}

TEST(ClapSlotPoolTests, ManyThreadsNeverShareASlot) {
    PoolFixture f(8);
    f.openGate();
    std::mutex lock;
    std::vector<const ClapSlot*> busy;
    std::atomic<bool> clash{false};
    std::atomic<bool> stop{false};
    int opens = 0;

    std::thread driver([&] {
        std::mt19937 random(3);
        int depth = 0;
        while (!stop) {
            if (depth < 3 && random() % 2) {
                // Only a step from depth 0 to 1 starts loads, two each time; the wait after the
                // join relies on this count. The driver alone writes it, so a plain int is enough.
                if (depth == 0) ++opens;
                ++depth;
                f.pool->prepareForBatch();
            } else if (depth > 0) {
                --depth;
                f.pool->finishBatch();
            }
            std::this_thread::yield();
        }
        while (depth-- > 0) f.pool->finishBatch();
    });
    std::vector<std::thread> workers;
    for (int w = 0; w < 16; ++w) {
        workers.emplace_back([&] {
            for (int i = 0; i < 300; ++i) {
                f.pool->withSlot([&](ClapSlot& slot) {
                    {
                        // The lock covers only the bookkeeping. Holding it during the warm-up
                        // would keep the workers apart and hide a clash.
                        std::lock_guard guard(lock);
                        for (const ClapSlot* other : busy) clash = clash || other == &slot;
                        busy.push_back(&slot);
                    }
                    slot.warmUp(1, 1);
                    std::this_thread::yield();
                    std::lock_guard guard(lock);
                    // The slot leaves the list before the callback returns, so its next holder
                    // cannot find it there and report a false clash.
                    std::erase(busy, &slot);
                    return 0;
                });
            }
        });
    }
    for (auto& t : workers) t.join();
    stop = true;
    driver.join();
    // Loads from batches that closed early may still be running; their instances would upset the
    // final count of one.
    f.jobs->waitFor(2 * opens);

    EXPECT_FALSE(clash);
    const auto s = f.pool->state();
    EXPECT_EQ(s.batchDepth, 0);
    EXPECT_EQ(s.inUse, 0u);
    EXPECT_EQ(s.validMask, 0b11u);
    EXPECT_EQ(s.loadedSlots, 2);
    EXPECT_EQ(*f.alive, 1);
}

}  // namespace
}  // namespace velk::test
