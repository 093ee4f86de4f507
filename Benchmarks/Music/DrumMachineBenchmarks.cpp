// One tick of the drum machine's step clock with a full pattern and melody
// beside the same ticks over empty patterns, and the step timer's lateness
// beside a plain thread sleeping to the same deadlines, idle and while the
// worker pool keeps every core busy.
#include <oneapi/tbb/parallel_for.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cmath>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "BenchSupport.hpp"
#include "VelkCore/Features/Music/Drums/DrumMachine.hpp"
#include "VelkCore/Features/Music/Drums/DrumPattern.hpp"
#include "VelkCore/Features/Music/Drums/StepTimer.hpp"
#include "VelkCore/Features/Music/Melody/MelodyPattern.hpp"
#include "VelkCore/Features/Music/Playback/AudioBufferCache.hpp"
#include "VelkCore/Features/Music/Playback/AudioEngine.hpp"
#include "VelkCore/Features/Music/Playback/NodeGroup.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"
#include "VelkCore/Support/Concurrency/WorkerCount.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// The machine on a hand-rendered output, as its tests and velkdev run it.
struct BenchDrumRig {
    velk::ManualMainQueue queue;
    velk::NodeGroup group{24};
    velk::AudioEngine engine{std::make_unique<velk::ManualOutput>(48000), queue, 1};
    velk::EngineDrumOutput output{engine, group, true};
    std::unique_ptr<velk::DrumMachine> machine;

    BenchDrumRig() {
        engine.addGroup(group);
        velk::DrumMachine::Seams seams;
        seams.timer = std::make_unique<velk::ManualStepTimer>();
        machine = std::make_unique<velk::DrumMachine>(std::make_shared<velk::AudioBufferCache>(48000, 1 << 20), output,
                                                      queue, velk::DrumMachine::Callbacks{}, std::move(seams));
    }
};

// Eight drum tracks on every other step; four melody tracks of `notes` notes
// each, one a step, over as many bars as they need.
void fillDrumBench(velk::DrumMachine& machine, std::int64_t notes) {
    const std::int64_t bars = std::max<std::int64_t>(1, (notes + 15) / 16);
    std::vector<velk::DrumTrack> tracks;
    for (int t = 0; t < 8; ++t) {
        velk::DrumTrack track;
        track.id = "drum" + std::to_string(t);
        track.sampleID = t + 1;
        velk::DrumTrack::Hits hits(std::size_t(bars * 16), false);
        for (std::size_t s = std::size_t(t % 2); s < hits.size(); s += 2) hits[s] = true;
        track.setHits(std::move(hits));
        tracks.push_back(std::move(track));
    }
    machine.update(velk::DrumPattern(std::move(tracks), 0.2, bars), {});
    std::vector<velk::MelodyTrack> melodyTracks;
    for (int t = 0; t < 4; ++t) {
        velk::MelodyTrack track;
        track.id = "melody" + std::to_string(t);
        track.sampleID = 10 + t;
        for (std::int64_t n = 0; n < notes; ++n)
            track.notes.push_back(velk::MelodyNote{std::to_string(n), 48 + n % 24, double(n), 0.75, 0.8f});
        melodyTracks.push_back(std::move(track));
    }
    machine.update(velk::MelodyPattern(std::move(melodyTracks), bars), {});
}

// The time of one 25 ms tick, averaged over `ticks` ticks (the best of five
// such runs), after the lists have grown.
double meanTick(velk::DrumMachine& machine, int ticks) {
    double best = 1e9;
    machine.onQueue([&] {
        double now = 0;
        for (int t = 0; t < 100; ++t) machine.advance(now += 0.025);
        for (int run = 0; run < 5; ++run)
            best = std::min(best, velk::bench::secondsOf([&] {
                for (int t = 0; t < ticks; ++t) benchmark::DoNotOptimize(machine.advance(now += 0.025).size());
            }));
    });
    return best / ticks;
}

// Each tick's advance with 8 drum tracks and 4 melody tracks of n notes,
// against the same ticks over empty patterns (a record: a step looks at
// every note of every track).
void BM_DrumMachineAdvance(benchmark::State& state) {
    BenchDrumRig full;
    fillDrumBench(*full.machine, state.range(0));
    BenchDrumRig empty;
    double tick = 0;
    double reference = 0;
    for (auto _ : state) {
        tick = meanTick(*full.machine, 400);
        reference = meanTick(*empty.machine, 400);
    }
    // Ticks that issue a step, the costly ones: the slowest of those is the
    // figure a user meets.
    double worst = 0;
    full.machine->onQueue([&] {
        double now = 1000;
        for (int t = 0; t < 400; ++t) {
            now += 0.025;
            worst = std::max(worst, velk::bench::secondsOf([&] { (void)full.machine->advance(now); }));
        }
    });
    state.counters["tick_us"] = tick * 1e6;
    state.counters["slowest_tick_us"] = worst * 1e6;
    state.counters["empty_tick_us"] = reference * 1e6;
    state.counters["ratio_to_empty"] = tick / reference;
}
BENCHMARK(BM_DrumMachineAdvance)->Arg(1000)->Arg(100'000)->Iterations(1)->UseRealTime()->Unit(benchmark::kMicrosecond);

struct Lateness {
    std::vector<double> micros;
    double at(double fraction) {
        std::sort(micros.begin(), micros.end());
        if (micros.empty()) return 0;
        return micros[std::min(micros.size() - 1, std::size_t(fraction * double(micros.size())))];
    }
};

// The step timer and a plain thread's sleep_until side by side for `firings`
// 25 ms deadlines each; with `busy` a parallel_for keeps every core spinning.
void BM_StepTimerLateness(benchmark::State& state) {
    const bool busy = state.range(0) != 0;
    constexpr int firings = 200;
    constexpr auto period = velk::DrumMachine::timerPeriod;
    Lateness timer;
    Lateness plain;
    for (auto _ : state) {
        std::atomic<bool> spinning{busy};
        std::thread load;
        if (busy)
            load = std::thread([&] {
                const int cores = velk::WorkerCount{}.resolved();
                while (spinning.load())
                    tbb::parallel_for(0, cores * 4, [&](int) {
                        volatile double x = 1;
                        for (int i = 0; i < 200'000 && spinning.load(std::memory_order_relaxed); ++i) x = x * 1.0000001;
                    });
            });
        std::mutex mutex;
        std::condition_variable done;
        int fired = 0;
        velk::DeadlineStepTimer step;
        step.start(period, [&] {
            const double late = std::chrono::duration<double, std::micro>(Clock::now() - step.deadline()).count();
            const std::lock_guard lock(mutex);
            if (fired++ > 0) timer.micros.push_back(late);
            done.notify_all();
        });
        std::thread reference([&] {
            auto deadline = Clock::now();
            for (int k = 0; k <= firings; ++k) {
                std::this_thread::sleep_until(deadline);
                const double late = std::chrono::duration<double, std::micro>(Clock::now() - deadline).count();
                if (k > 0) plain.micros.push_back(late);
                deadline += period;
            }
        });
        {
            std::unique_lock lock(mutex);
            done.wait(lock, [&] { return fired > firings; });
        }
        step.cancel();
        reference.join();
        spinning.store(false);
        if (load.joinable()) load.join();
    }
    state.counters["timer_p50_us"] = timer.at(0.5);
    state.counters["timer_p99_us"] = timer.at(0.99);
    state.counters["timer_max_us"] = timer.at(1.0);
    state.counters["sleep_p50_us"] = plain.at(0.5);
    state.counters["sleep_p99_us"] = plain.at(0.99);
    state.counters["sleep_max_us"] = plain.at(1.0);
    state.counters["p99_ratio"] = timer.at(0.99) / std::max(plain.at(0.99), 1e-3);
}
BENCHMARK(BM_StepTimerLateness)->ArgName("busy")->Arg(0)->Arg(1)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace
