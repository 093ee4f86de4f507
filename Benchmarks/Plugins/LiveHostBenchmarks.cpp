// The live host's "play": from the command to the first blocks scheduled on
// the output, for a 5 s WAV and a 300 s MP3, each beside decoding the same
// region alone (the same reader, format and length limit the host uses).
// What the host adds is its hand-over to the main queue, the cursor, the
// stream's setup and the chain's first blocks.
// And the headroom of the live chain: with an effect that burns N µs in each
// 512-frame block at 48 kHz, the largest N that plays 10 s without a gap,
// beside the block's own length (record).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "BenchSupport.hpp"
#include "HostUI/LiveHost.hpp"
#include "TestSupport/FakePluginBridge.hpp"
#include "TestSupport/SoundFiles.hpp"
#include "VelkCore/Features/Music/Effects/Live/VST3LiveChannel.hpp"
#include "VelkCore/Features/Music/Effects/Live/VST3LiveCommand.hpp"
#include "VelkCore/Features/Music/Effects/Live/VST3Loopback.hpp"
#include "VelkCore/Features/Music/Playback/AudioOutput.hpp"
#include "VelkCore/Features/Music/Trim/AudioConvert.hpp"
#include "VelkCore/Features/Music/Trim/TrimRender.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"
#include "VelkCore/Support/Concurrency/RunLoopMainQueue.hpp"
#include "VelkCore/Features/Music/Effects/PluginBridge.hpp"

namespace {

namespace fs = std::filesystem;

constexpr double liveBenchRate = 44100;

// The application's end of the connection: accepts the host and keeps the
// channel open; what the host says is dropped.
class LiveBenchListener {
public:
    LiveBenchListener() {
        listener_.start(
                [this](velk::VST3LiveConnection connection) {
                    auto channel = std::make_shared<velk::VST3LiveChannel>(
                            std::move(connection), "live-bench", [](std::string) {},
                            [](const std::optional<std::string>&) {});
                    {
                        const std::lock_guard lock(mutex_);
                        channel_ = channel;
                    }
                    channel->start();
                },
                [](const std::string&) {});
    }
    ~LiveBenchListener() {
        listener_.cancel();
        std::shared_ptr<velk::VST3LiveChannel> channel;
        {
            const std::lock_guard lock(mutex_);
            channel = std::move(channel_);
        }
    }
    LiveBenchListener(const LiveBenchListener&) = delete;
    LiveBenchListener& operator=(const LiveBenchListener&) = delete;

    std::uint16_t port() const { return *listener_.port(); }

private:
    velk::VST3LiveListener listener_;
    std::mutex mutex_;
    std::shared_ptr<velk::VST3LiveChannel> channel_;
};

fs::path writeLiveBenchSound(const fs::path& path, velk::test::SoundFormat format, double seconds) {
    std::vector<float> frames(std::size_t(seconds * liveBenchRate) * 2);
    for (std::size_t i = 0; i < frames.size(); ++i) frames[i] = float(i % 397) / 800.0f - 0.25f;
    if (!velk::test::writeSoundFile(path, format, int(liveBenchRate), 2, frames))
        throw std::runtime_error("The benchmark's sound could not be written.");
    return path;
}

// Runs the manual main queue until `condition` holds; the decoder works on
// its own thread meanwhile.
template <class Condition>
void runLiveBenchQueue(velk::ManualMainQueue& queue, Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
        queue.runPending();
        if (condition()) return;
        if (std::chrono::steady_clock::now() > deadline)
            throw std::runtime_error("The live host did not start playing.");
        std::this_thread::yield();
    }
}

void playToFirstBlock(benchmark::State& state, velk::test::SoundFormat format, double seconds, const char* name) {
    const velk::bench::TempFolder folder;
    const velk::test::FakePluginBridge bridge;
    velk::test::FakePluginBridge::writeBundle(folder.path() / "Gain.vst3",
                                              R"({"classes": [{"id": "G", "name": "Gain", "gain": 0.5}]})");
    const fs::path source = writeLiveBenchSound(folder.path() / name, format, seconds);

    LiveBenchListener listener;
    velk::ManualMainQueue queue;
    velk::VST3HostRequest request;
    request.operation = velk::VST3HostRequest::Operation::live;
    request.chain = {velk::EffectSlot::make({folder.path() / "Gain.vst3", "G", "Gain", velk::PluginKind::effect}, {})};
    request.socketPort = listener.port();
    request.socketToken = "0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9";
    velkhost::LiveHost::Parts parts;
    parts.queue = &queue;
    parts.output = std::make_unique<velk::ManualOutput>(liveBenchRate);
    parts.now = [&queue] { return velkhost::LiveHost::Clock::time_point(queue.now()); };
    const auto host = velkhost::LiveHost::make(request, std::move(parts));
    host->connect([](velk::VST3HostReply) {});

    velk::VST3LiveCommand play(velk::VST3LiveCommand::Operation::play);
    play.source = source;
    play.sampleID = 7;
    const velk::AudioBufferFormat format44 = velk::AudioBufferFormat::processing(host->sampleRate(), 2);

    double playBest = 1e9, decodeBest = 1e9;
    for (auto _ : state) {
        playBest = std::min(playBest, velk::bench::secondsOf([&] {
            host->handle(play);
            runLiveBenchQueue(queue, [&] { return host->cursor().has_value() && !host->decoding(); });
        }));
        host->handle(velk::VST3LiveCommand(velk::VST3LiveCommand::Operation::stop));
        decodeBest = std::min(decodeBest, velk::bench::secondsOf([&] {
            benchmark::DoNotOptimize(velk::TrimRender::read(source, 0, std::nullopt, 0, 0, std::nullopt,
                                                            velk::DenoiseSource::none(), format44,
                                                            velkhost::LiveHost::longestSeconds));
        }));
    }
    state.counters["play_ms"] = playBest * 1e3;
    state.counters["decode_ms"] = decodeBest * 1e3;
    state.counters["ratio"] = playBest / decodeBest;
}

void BM_LivePlayFirstBlock5sWAV(benchmark::State& state) {
    playToFirstBlock(state, velk::test::SoundFormat::wav16, 5, "five seconds.wav");
}
BENCHMARK(BM_LivePlayFirstBlock5sWAV)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

void BM_LivePlayFirstBlock300sMP3(benchmark::State& state) {
    playToFirstBlock(state, velk::test::SoundFormat::mp3, 300, "five minutes.mp3");
}
BENCHMARK(BM_LivePlayFirstBlock300sMP3)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// A sound card's stand-in: renders 512-frame blocks on its own thread at the
// wall clock's pace and counts the silent frames between the first and the
// last sound it hears; `heard` runs once the whole sample has sounded or the
// play has run late by `slack` frames.
class GapCountingOutput final : public velk::AudioOutput {
public:
    GapCountingOutput(double rate, std::int64_t soundFrames, std::int64_t slack, std::function<void()> heard)
        : rate_(rate), expected_(soundFrames), slack_(slack), heard_(std::move(heard)) {}
    ~GapCountingOutput() override { stop(); }

    std::string kind() const override { return "null"; }
    std::string device() const override { return "gaps"; }
    double sampleRate() const override { return rate_; }
    void start(velk::AudioRenderer& renderer, std::function<void()>) override {
        stop();
        running_.store(true);
        thread_ = std::thread([this, &renderer] {
            constexpr int block = 512;
            std::vector<float> left(block), right(block);
            const auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                    std::chrono::duration<double>(block / rate_));
            auto due = std::chrono::steady_clock::now();
            std::int64_t sounding = 0, silentSinceSound = 0, frame = 0, firstSound = -1;
            bool told = false;
            while (running_.load(std::memory_order_relaxed)) {
                renderBlock(renderer, left.data(), right.data(), block);
                for (int i = 0; i < block; ++i, ++frame) {
                    if (std::fabs(left[std::size_t(i)]) > 1e-6f) {
                        if (firstSound < 0) firstSound = frame;
                        gaps_.fetch_add(silentSinceSound, std::memory_order_relaxed);
                        silentSinceSound = 0;
                        ++sounding;
                    } else if (firstSound >= 0) {
                        ++silentSinceSound;
                    }
                }
                // A play that never sounds counts as late too, from the first block.
                const bool late = frame - std::max<std::int64_t>(firstSound, 0) > expected_ + slack_;
                if (!told && (sounding >= expected_ || late)) {
                    told = true;
                    if (sounding < expected_) gaps_.fetch_add(expected_ - sounding, std::memory_order_relaxed);
                    heard_();
                }
                due += period;
                std::this_thread::sleep_until(due);
            }
        });
    }
    void stop() override {
        running_.store(false);
        if (thread_.joinable()) thread_.join();
    }
    bool isRunning() const override { return thread_.joinable(); }
    std::int64_t gapFrames() const { return gaps_.load(std::memory_order_relaxed); }

private:
    double rate_;
    std::int64_t expected_, slack_;
    std::function<void()> heard_;
    std::atomic<bool> running_{false};
    std::atomic<std::int64_t> gaps_{0};
    std::thread thread_;
};

// The fake bridge's table with each process call followed by a busy wait of
// `liveBenchBurn` µs: a plug-in that costs that much per block.
std::atomic<int> liveBenchBurn{0};
velk::PluginBridge liveBenchBurningTable;

std::int32_t burningProcess(velk_vst3_effect* effect, float* left, float* right, std::int32_t frames,
                            const std::uint32_t* parameterIDs, const double* values, std::int32_t changes) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(liveBenchBurn.load());
    const std::int32_t result = velk::test::FakePluginBridge::table().process(effect, left, right, frames,
                                                                              parameterIDs, values, changes);
    while (std::chrono::steady_clock::now() < until) {
    }
    return result;
}

// Plays 10 s at 48 kHz through one burning effect on the wall clock; the
// silent frames the output heard in the middle of it.
std::int64_t gapsPlaying10s(const fs::path& bundle, const fs::path& source) {
    constexpr double rate = 48000;
    const std::int64_t frames = std::int64_t(10 * rate);
    LiveBenchListener listener;
    velk::RunLoopMainQueue queue;
    std::shared_ptr<velkhost::LiveHost> host;
    GapCountingOutput* output = nullptr;
    std::int64_t heardGaps = -1;
    std::exception_ptr failure;
    queue.post([&] {
      try {
        velk::VST3HostRequest request;
        request.operation = velk::VST3HostRequest::Operation::live;
        request.chain = {velk::EffectSlot::make({bundle, "G", "Gain", velk::PluginKind::effect}, {})};
        request.socketPort = listener.port();
        request.socketToken = "0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9";
        velkhost::LiveHost::Parts parts;
        parts.queue = &queue;
        // The host goes on the main thread, once the sample has sounded.
        auto gaps = std::make_unique<GapCountingOutput>(rate, frames, std::int64_t(rate), [&] {
            queue.post([&] {
                heardGaps = output->gapFrames();
                host.reset();
                queue.stop();
            });
        });
        output = gaps.get();
        parts.output = std::move(gaps);
        host = velkhost::LiveHost::make(request, std::move(parts));
        host->connect([](velk::VST3HostReply) {});
        velk::VST3LiveCommand play(velk::VST3LiveCommand::Operation::play);
        play.source = source;
        play.sampleID = 1;
        host->handle(play);
      } catch (...) {
        failure = std::current_exception();
        host.reset();
        queue.stop();
      }
    });
    queue.run();
    if (failure) std::rethrow_exception(failure);
    return heardGaps;
}

void BM_LiveChainHeadroom48k(benchmark::State& state) {
    const velk::bench::TempFolder folder;
    const velk::test::FakePluginBridge bridge;
    liveBenchBurningTable = velk::test::FakePluginBridge::table();
    liveBenchBurningTable.process = burningProcess;
    velk::PluginBridge::install(&liveBenchBurningTable);
    const fs::path bundle = folder.path() / "Gain.vst3";
    velk::test::FakePluginBridge::writeBundle(bundle, R"({"classes": [{"id": "G", "name": "Gain", "gain": 1.0}]})");
    const fs::path source = folder.path() / "ten seconds.wav";
    {
        std::vector<float> frames(std::size_t(10 * 48000) * 2, 0.5f);
        if (!velk::test::writeSoundFile(source, velk::test::SoundFormat::wavFloat, 48000, 2, frames))
            throw std::runtime_error("The benchmark's sound could not be written.");
    }
    const double blockMicroseconds = 512.0 / 48000 * 1e6;
    int best = 0;
    for (auto _ : state) {
        // Halving between a burn that plays clean and one that does not,
        // to 1/32 of the block.
        int clean = 0, broken = int(blockMicroseconds * 1.25);
        while (broken - clean > int(blockMicroseconds / 32)) {
            const int middle = (clean + broken) / 2;
            liveBenchBurn.store(middle);
            (gapsPlaying10s(bundle, source) == 0 ? clean : broken) = middle;
        }
        best = clean;
    }
    velk::PluginBridge::install(&velk::test::FakePluginBridge::table());
    liveBenchBurn.store(0);
    state.counters["largest_burn_us"] = best;
    state.counters["block_us"] = blockMicroseconds;
    state.counters["ratio"] = best / blockMicroseconds;
}
BENCHMARK(BM_LiveChainHeadroom48k)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace
