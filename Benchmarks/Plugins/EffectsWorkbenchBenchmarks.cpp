// Twenty one-second samples bounced from the effects workbench through one
// fake gain effect in the stand-in host, beside twenty EffectBounce::write
// calls made directly on the same files: what the workbench adds is its
// main-queue steps between the renders, the free names and the counts.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "BenchSupport.hpp"
#include "TestSupport/FakePluginBridge.hpp"
#include "VelkCore/Features/Music/Effects/EffectBounce.hpp"
#include "VelkCore/Features/Music/Effects/Host/VST3Process.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"
#include "VelkCore/Support/State/Preferences.hpp"
#include "VelkStudio/Composition/AppPlatform.hpp"
#include "VelkStudio/Coordination/Effects/EffectsWorkbench.hpp"

namespace {

namespace fs = std::filesystem;

// The progress text compared at the end of the benchmark spells out this number, so the two have
// to change together.
constexpr int workbenchBenchSamples = 20;

// Answers every folder panel at once with the folder it is given.
class AnsweringPlatform final : public velk::AppPlatform {
public:
    bool copyText(const std::string&) override { return true; }
    bool hasWindow() const override { return true; }
    // The answer arrives before this call returns, so the folder member must be set before a
    // bounce is started.
    void chooseFolder(const velk::FolderPanel&, FolderAnswer answer) override { answer(folder); }
    fs::path folder;
};

struct WorkbenchBenchFiles {
    fs::path folder = velk::bench::runFolder() / "workbench";
    std::vector<velk::SampleRecord> samples;
    velk::EffectSlot gain;

    WorkbenchBenchFiles() {
        fs::create_directories(folder / "sounds");
        std::string frames;
        // One second of mono 16-bit sound, 96,000 bytes, with values from 0 to 198 * 40 = 7920. It
        // is built once and appended to every file.
        for (int i = 0; i < 48000; ++i) {
            const auto value = static_cast<std::int16_t>((i % 199) * 40);
            frames.append(reinterpret_cast<const char*>(&value), 2);
        }
        for (int i = 1; i <= workbenchBenchSamples; ++i) {
            const std::string name = "S" + std::to_string(i);
            std::ofstream out(folder / "sounds" / (name + ".wav"), std::ios::binary);
            // The header comes first and must agree with the bytes that follow: 48,000 frames, one
            // channel.
            velk::bench::writeWavHeader(out, 48000, 1, 48000);
            out << frames;
            velk::SampleRecord record{};
            record.id = i;
            record.name = name;
            // The root and the relative path together have to lead to the file just written, since
            // the direct calls find it through the record's url().
            record.rootPath = (folder / "sounds").string();
            record.relPath = name + ".wav";
            samples.push_back(record);
        }
        velk::test::FakePluginBridge::writeBundle(folder / "Gain.vst3",
                                                  R"({"classes": [{"id": "G", "name": "Gain", "gain": 0.5}]})");
        gain = velk::EffectSlot::make({folder / "Gain.vst3", "G", "Gain", velk::PluginKind::effect}, {});
    }
};

void BM_WorkbenchBounceTwentySamples(benchmark::State& state) {
    static const WorkbenchBenchFiles files;
    ::setenv("VELK_TEST_HOST_MODE", "bridge", 1);
    velk::VST3Process::useHostExecutable(fs::path(VELK_TEST_HOST));
    // Posted work runs only when this thread calls runPending, so the wait loop below is what
    // moves the bounce forward.
    velk::ManualMainQueue queue;
    velk::InMemoryPreferences preferences;
    AnsweringPlatform platform;
    velk::EffectsWorkbench::Parts parts;
    parts.pluginFolders = std::vector<fs::path>{};
    parts.catalogFile = files.folder / "plugins.json";
    // The queue, preferences and platform are declared earlier and so are destroyed after the
    // workbench that was given them.
    const auto workbench = velk::EffectsWorkbench::make(queue, preferences, platform, std::move(parts));
    workbench->refresh(files.samples, {}, std::nullopt);
    // Shared by both measurements so that no output folder repeats: with two runs each, "workbench
    // 0" and "workbench 1" are followed by "direct 2" and "direct 3".
    int run = 0;
    const double bounced = velk::bench::bestIterationSeconds(state, [&] {
        platform.folder = files.folder / ("workbench " + std::to_string(run++));
        fs::create_directories(platform.folder);
        workbench->setChain({files.gain});
        workbench->bounce();
        while (workbench->effectsActivity().isBusy()) {
            // A result of 0 means nothing was due, so the core is offered to other threads.
            // Without the runPending call the posted steps would never run and the loop could not
            // end.
            if (queue.runPending() == 0) std::this_thread::yield();
        }
        // Emptied so that the next iteration sets its chain from the same starting point as the
        // first.
        workbench->setChain({});
    });
    const double direct = velk::bench::bestSeconds(
            [&] {
                const fs::path into = files.folder / ("direct " + std::to_string(run++));
                fs::create_directories(into);
                for (const velk::SampleRecord& sample : files.samples) {
                    // Same sources and same gain as the workbench run, one file after another, for
                    // example "S1 - effects.wav".
                    velk::EffectBounce::write(sample.url(), std::nullopt, {files.gain},
                                              into / (sample.name + " - effects.wav"), 2, {});
                }
            },
            2);
    // Kept until here because the direct calls need the same host as the workbench.
    velk::VST3Process::useHostExecutable(std::nullopt);
    ::unsetenv("VELK_TEST_HOST_MODE");
    state.counters["workbench_s"] = bounced;
    state.counters["direct_s"] = direct;
    state.counters["ratio"] = bounced / direct;
    // A bounce that failed early could look fast, so any other final text marks the benchmark as
    // an error. The text read is that of the last run.
    if (workbench->progress() != "Bounced 20 of 20 samples.") state.SkipWithError(workbench->progress().c_str());
}
BENCHMARK(BM_WorkbenchBounceTwentySamples)->Unit(benchmark::kSecond)->Iterations(2)->UseRealTime();

}  // namespace
