/*
 * Exercises DeferredLoad, which runs a loader on first use and shares the result, through its
 * states waiting, loading, ready and failed. Most checks run for both the plain holder and the one
 * that can release its value and load again. Where timing matters, the tests use promises, latches
 * and a counting lock to hold a load at a known point, so that the order of events is decided by
 * the test and not by sleeping.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <latch>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "VelkCore/Features/Audio/ML/Runtime/DeferredLoad.hpp"
#include "VelkCore/Features/Audio/ML/Runtime/ModelErrors.hpp"

namespace velk::test {
namespace {

using Once = DeferredLoad<int>;
using Reloading = DeferredLoad<int, Reload::afterRelease>;

// Only so a call that waits where it must not fails the test rather than hangs it.
constexpr auto generous = std::chrono::seconds(20);

// A loader that counts its runs and holds its first one inside until let go.
struct HeldLoader {
    // The run's number is also the value it makes, so a 2 in a test means that a second load took
    // place.
    std::atomic<int> runs{0};
    std::promise<void> entered;
    std::promise<void> proceed;
    // Has to stay below proceed, because members are initialized in the order of declaration and
    // this one takes its future from it.
    std::shared_future<void> go = proceed.get_future().share();

    std::function<std::shared_ptr<int>()> loader() {
        // The loader keeps a pointer to this object, so a HeldLoader must outlive the holder that
        // uses it; the tests declare it first.
        return [this] {
            const int run = ++runs;
            // Only the first run signals and waits. A second set_value on the same promise would
            // throw, and later loads have nobody left to let them go.
            if (run == 1) {
                entered.set_value();
                go.wait();
            }
            return std::make_shared<int>(run);
        };
    }
};

template <class Holder>
void manyCallersShareOneLoad() {
    HeldLoader held;
    Holder holder(held.loader());
    constexpr int callers = 8;
    std::latch ready(callers);
    // Declared after the holder, so it is destroyed first: the futures of std::async wait for
    // their threads, and no caller can outlive the holder it uses, even when an assertion returns
    // early.
    std::vector<std::future<std::shared_ptr<int>>> got;
    for (int i = 0; i < callers; ++i) {
        got.push_back(std::async(std::launch::async, [&] {
            ready.count_down();
            return holder.get();
        }));
    }
    ready.wait();
    // From here until proceed is set one load is known to be inside the loader, so the loading
    // state below is certain and not a matter of timing.
    held.entered.get_future().wait();
    EXPECT_EQ(holder.state(), LoadState::loading);
    held.proceed.set_value();
    std::shared_ptr<int> first;
    for (auto& value : got) {
        const std::shared_ptr<int> mine = value.get();
        ASSERT_NE(mine, nullptr);
        if (!first) first = mine;
        // Pointers are compared, not numbers, so two separate values that happened to be equal
        // would still fail.
        EXPECT_EQ(mine, first) << "a caller got a value of its own";
    }
    EXPECT_EQ(held.runs, 1);
    EXPECT_EQ(holder.state(), LoadState::ready);
    EXPECT_EQ(holder.ifReady(), first);
}

TEST(DeferredLoad, ManyCallersShareOneLoad) {
    manyCallersShareOneLoad<Once>();
    manyCallersShareOneLoad<Reloading>();
}

template <class Holder>
void readinessDoesNotWaitForTheLoad() {
    HeldLoader held;
    Holder holder(held.loader());
    EXPECT_EQ(holder.state(), LoadState::waiting);
    auto loading = std::async(std::launch::async, [&] { return holder.get(); });
    held.entered.get_future().wait();
    struct Seen {
        LoadState state;
        bool settled;
        bool value;
        bool failure;
    };
    // Read on a thread of its own so that a reader that blocks shows up as a timeout here.
    auto reading = std::async(std::launch::async, [&] {
        return Seen{holder.state(), holder.settled(), holder.ifReady() != nullptr, holder.failure() != nullptr};
    });
    const bool answered = reading.wait_for(generous) == std::future_status::ready;
    // The load is let go before the assertion, because an early return would wait in the
    // destructor of the loading future for a load that could never end.
    held.proceed.set_value();
    ASSERT_TRUE(answered) << "reading the state waited for the load";
    const Seen seen = reading.get();
    EXPECT_EQ(seen.state, LoadState::loading);
    EXPECT_FALSE(seen.settled);
    EXPECT_FALSE(seen.value);
    EXPECT_FALSE(seen.failure);
    EXPECT_EQ(*loading.get(), 1);
    EXPECT_TRUE(holder.settled());
}

TEST(DeferredLoad, ReadinessIsReadWithoutWaitingForTheLoad) {
    readinessDoesNotWaitForTheLoad<Once>();
    readinessDoesNotWaitForTheLoad<Reloading>();
}

template <class Holder>
void failureIsKept(const std::function<std::shared_ptr<int>()>& fault, const ModelLoadError& expected) {
    int runs = 0;
    // Counts around the fault, so runs includes loads that end in a throw.
    Holder holder([&] {
        ++runs;
        return fault();
    });
    for (int attempt = 0; attempt < 3; ++attempt) {
        try {
            (void)holder.get();
            ADD_FAILURE() << "a failed load gave a value";
        } catch (const ModelLoadError& error) {
            EXPECT_EQ(error, expected) << error.what();
            // The text is compared as well, so the repeated error must read the same at the third
            // attempt as at the first.
            EXPECT_STREQ(error.what(), expected.what());
        }
    }
    EXPECT_EQ(runs, 1) << "a failure was loaded again";
    EXPECT_EQ(holder.state(), LoadState::failed);
    EXPECT_TRUE(holder.settled());
    EXPECT_EQ(holder.ifReady(), nullptr);
    ASSERT_NE(holder.failure(), nullptr);
    EXPECT_EQ(*holder.failure(), expected);
    // Compiled in only for a holder that has release(), which lets one template serve both kinds.
    // A failed load is settled but has no value to give up, so release() answers false.
    if constexpr (requires { holder.release(); }) {
        EXPECT_FALSE(holder.release()) << "a failure was let go";
    }
}

TEST(DeferredLoad, AFailureIsKeptAndGivenAgainToEveryCaller) {
    // Each way of failing ends as a ModelLoadError: one thrown by the loader passes through
    // unchanged, another std::exception becomes failed() with its what() text, and a null result
    // gets a fixed message.
    struct Case {
        const char* what;
        std::function<std::shared_ptr<int>()> fault;
        ModelLoadError expected;
    };
    const std::vector<Case> cases{
        {"a load error", [] () -> std::shared_ptr<int> { throw ModelLoadError::notFound("CLAPAudio"); },
         ModelLoadError::notFound("CLAPAudio")},
        {"another exception", [] () -> std::shared_ptr<int> { throw std::runtime_error("the disk went away"); },
         ModelLoadError::failed("the disk went away")},
        {"nothing made", [] { return std::shared_ptr<int>(); }, ModelLoadError::failed("the model could not be loaded")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        failureIsKept<Once>(c.fault, c.expected);
        failureIsKept<Reloading>(c.fault, c.expected);
    }
}

// Not a failure to keep: nothing is known of it, so the next caller loads again.
TEST(DeferredLoad, AThrowThatIsNoExceptionLeavesTheLoadToTheNextCaller) {
    int runs = 0;
    Once holder([&] {
        // An int is not derived from std::exception, so it reaches the caller as it is. The count
        // has already gone up, which is why the second load gives 2.
        if (++runs == 1) throw 42;
        return std::make_shared<int>(runs);
    });
    EXPECT_THROW((void)holder.get(), int);
    EXPECT_EQ(holder.state(), LoadState::waiting);
    EXPECT_EQ(*holder.get(), 2);
}

TEST(DeferredLoad, AMadeValueIsSettledFromTheStart) {
    const auto value = std::make_shared<int>(7);
    const Once made = Once::made(value);
    EXPECT_EQ(made.state(), LoadState::ready);
    EXPECT_EQ(made.ifReady(), value);
    EXPECT_EQ(made.get(), value);
    EXPECT_EQ(made.failure(), nullptr);

    // A null value given directly counts as a failed load, with the same message as a loader that
    // returns nothing.
    const Once none = Once::made(nullptr);
    EXPECT_EQ(none.state(), LoadState::failed);
    ASSERT_NE(none.failure(), nullptr);
    EXPECT_EQ(*none.failure(), ModelLoadError::failed("the model could not be loaded"));
    EXPECT_THROW((void)none.get(), ModelLoadError);
}

TEST(DeferredLoad, AReleasedValueStaysWithItsHoldersAndTheNextUseLoadsAgain) {
    int runs = 0;
    Reloading holder([&] { return std::make_shared<int>(++runs); });
    // release() says whether it let go of a ready value. Before the first use there is none, and
    // asking must not start a load, so runs stays 0.
    EXPECT_FALSE(holder.release()) << "released before it was made";
    EXPECT_EQ(runs, 0);

    std::shared_ptr<int> first = holder.get();
    // The weak pointer sees when the last owner is gone without being an owner itself.
    const std::weak_ptr<int> watched = first;
    EXPECT_TRUE(holder.release());
    EXPECT_EQ(holder.state(), LoadState::waiting);
    EXPECT_EQ(holder.ifReady(), nullptr);
    EXPECT_FALSE(holder.release()) << "released twice";
    ASSERT_FALSE(watched.expired()) << "a holder's value was taken from it";
    EXPECT_EQ(*first, 1);
    first.reset();
    // The test has dropped the only reference it held, so the value could still be alive only if
    // the holder had kept one.
    EXPECT_TRUE(watched.expired()) << "the released value was kept";

    EXPECT_EQ(*holder.get(), 2);
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(holder.state(), LoadState::ready);
}

// A load lock that says when it made a caller wait, so a test knows a call
// reached the lock while a load held it rather than guessing from time. The
// holder makes its own, so what it tells goes to a counter beside it.
struct WatchedLock {
    // Calls made to wait, and every event a test waits for (those waits and
    // whatever else the test adds).
    static inline std::atomic<int> waited{0};
    static inline std::atomic<int> events{0};

    void lock() {
        // Taking a free lock counts as no wait. Both counters go up before the blocking call
        // below, since that call returns only when the load is over and the test must hear of the
        // wait earlier.
        if (inner.try_lock()) return;
        ++waited;
        ++events;
        events.notify_all();
        inner.lock();
    }
    bool try_lock() { return inner.try_lock(); }
    void unlock() { inner.unlock(); }

    std::mutex inner;
};

TEST(DeferredLoad, AReleaseDuringALoadWaitsForItAndThenReleases) {
    // The counters are static and shared by every WatchedLock, so they start from zero here.
    WatchedLock::waited = 0;
    WatchedLock::events = 0;
    HeldLoader held;
    DeferredLoad<int, Reload::afterRelease, WatchedLock> holder(held.loader());
    auto loading = std::async(std::launch::async, [&] { return holder.get(); });
    held.entered.get_future().wait();
    std::atomic<bool> returned{false};
    auto released = std::async(std::launch::async, [&] {
        const bool was = holder.release();
        returned = true;
        // Raised after returned is set, so if this event is what wakes the test, it also sees that
        // the release has answered.
        ++WatchedLock::events;
        WatchedLock::events.notify_all();
        return was;
    });
    // The load holds the lock until let go, so the release either waits on
    // it or returns without waiting; the load goes on only once one of the two
    // happened.
    WatchedLock::events.wait(0);
    // Both facts are read before the load is let go; afterwards the release may finish at any
    // moment and returned would prove nothing.
    const bool answeredDuringTheLoad = returned;
    const int waitedDuringTheLoad = WatchedLock::waited;
    held.proceed.set_value();
    const std::shared_ptr<int> value = loading.get();
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(*value, 1);
    EXPECT_FALSE(answeredDuringTheLoad) << "the release answered while the load ran";
    EXPECT_EQ(waitedDuringTheLoad, 1);
    EXPECT_TRUE(released.get()) << "the release did not wait for the load";
    EXPECT_EQ(holder.state(), LoadState::waiting);
    // The held loader stops only its first run, so this second load finishes without help.
    EXPECT_EQ(*holder.get(), 2);
}

// Readers, users and releases at once: every value handed out is whole, and
// readiness is read throughout.
TEST(DeferredLoad, UsesReleasesAndReadersRunSideBySide) {
    std::atomic<int> runs{0};
    Reloading holder([&] { return std::make_shared<int>(++runs); });
    constexpr int rounds = 200;
    std::atomic<int> wrong{0};
    // Four arrivals: two users, one reader and this thread, so none begins before all are there.
    std::latch start(4);
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t) {
        threads.emplace_back([&] {
            start.arrive_and_wait();
            for (int i = 0; i < rounds; ++i) {
                const std::shared_ptr<int> value = holder.get();
                // Adds one for a null or impossible value; the null test comes first and guards
                // the dereference.
                wrong += !value || *value < 1;
                (void)holder.release();
            }
        });
    }
    threads.emplace_back([&] {
        start.arrive_and_wait();
        for (int i = 0; i < rounds; ++i) {
            if (const auto value = holder.ifReady()) wrong += *value < 1;
            // The loader here never fails, so a failure seen at any moment is an error.
            wrong += holder.failure() != nullptr;
        }
    });
    start.arrive_and_wait();
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(wrong, 0);
    // A thread's second get() comes after its own release(), when the first value is no longer
    // held, so at least two loads happen however the threads interleave.
    EXPECT_GE(runs, 2) << "nothing was released";
}

}  // namespace
}  // namespace velk::test
