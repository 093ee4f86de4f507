// velkdev drums PATTERN.json [--melody MELODY.json] --sound ID=FILE[:START:END]...
// [--bpm B] [--seconds S] [--rate HZ] [--null] [--capture OUT]: runs the drum
// machine over the pattern (offline on a hand-rendered output, its timer and
// main queue driven here, or in real time on the null output) and prints the
// steps it reported, the hits it scheduled and what it rendered.
#include <nlohmann/json.hpp>
#include <sndfile.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "Command.hpp"
#include "Options.hpp"
#include "VelkCore/Features/Audio/Decoding/AudioFile.hpp"
#include "VelkCore/Features/Music/Drums/DrumMachine.hpp"
#include "VelkCore/Features/Music/Drums/DrumPattern.hpp"
#include "VelkCore/Features/Music/Drums/StepTimer.hpp"
#include "VelkCore/Features/Music/Melody/MelodyPattern.hpp"
#include "VelkCore/Features/Music/Playback/AudioBufferCache.hpp"
#include "VelkCore/Features/Music/Playback/AudioEngine.hpp"
#include "VelkCore/Features/Music/Playback/NodeGroup.hpp"
#include "VelkCore/Model/Editing/SampleEdit.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"
#include "VelkCore/Support/Concurrency/RunLoopMainQueue.hpp"
#include "VelkCore/Support/Text/NumberText.hpp"

namespace {

using velkdev::Json;

// 512 shifted left by 20 is 536,870,912 bytes, the limit runDrums hands to the sound cache.
constexpr std::int64_t drumCacheBytes = 512ll << 20;

std::string drumFileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("Cannot read " + path + ".");
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Text that parses to infinity or NaN is refused like text that does not parse, so callers can
// compare the result with ordinary range checks. Also used for --bpm.
std::optional<double> drumSecondsIn(const std::string& text) {
    if (const auto value = velk::NumberText::parseDouble(text); value && std::isfinite(*value)) return value;
    return std::nullopt;
}

// "ID=FILE" or "ID=FILE:START:END"; the file must open.
std::pair<std::int64_t, velk::SampleSource> drumSound(const std::string& text, const velkdev::Options& options) {
    const std::size_t equals = text.find('=');
    if (equals == std::string::npos || equals == 0) throw std::runtime_error("--sound takes ID=FILE[:START:END].");
    const std::int64_t id = options.integer(text.substr(0, equals));
    std::string file = text.substr(equals + 1);
    velk::SampleSource source;
    // The trim is looked for from the right, so colons earlier in the path stay in the file name.
    // For "12=kick.wav:0.5:1.25" the file text has its last colon at 12 and its middle one at 8,
    // which gives start 0.5, end 1.25 and the name "kick.wav".
    const std::size_t last = file.rfind(':');
    // With the only colon at position 0, last - 1 would wrap around to npos and rfind would search
    // the whole text again, hence the separate test.
    const std::size_t middle = last == std::string::npos || last == 0 ? std::string::npos : file.rfind(':', last - 1);
    if (middle != std::string::npos) {
        const auto start = drumSecondsIn(file.substr(middle + 1, last - middle - 1));
        const auto end = drumSecondsIn(file.substr(last + 1));
        // Both parts have to be numbers. Otherwise nothing is cut off, and a name such as
        // "a:b:c.wav" is tried whole as a file.
        if (start && end) {
            source.trim = velk::SampleTrim(*start, *end, 0);
            file.resize(middle);
        }
    }
    if (file.empty()) throw std::runtime_error("--sound takes ID=FILE[:START:END].");
    source.url = file;
    // The reader's own sentence for a file that cannot be opened.
    (void)velk::AudioFile::open(source.url);
    return {id, std::move(source)};
}

// Writes two channels whatever the take holds: a single channel is copied to both sides, and
// channels past the second are left out. An empty take gives a file with no frames.
void writeDrumCapture(const std::filesystem::path& path, const velk::PlaybackRecording& take) {
    SF_INFO format{};
    format.samplerate = int(take.sampleRate());
    format.channels = 2;
    format.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &format);
    if (!file) throw std::runtime_error("Cannot write " + path.string() + ".");
    const auto& channels = take.samples();
    const std::size_t frames = channels.empty() ? 0 : channels[0].size();
    std::vector<float> interleaved(frames * 2);
    // libsndfile wants the frames interleaved, so frame 3 lands at positions 6 (left) and 7
    // (right).
    for (std::size_t f = 0; f < frames; ++f) {
        interleaved[2 * f] = channels[0][f];
        interleaved[2 * f + 1] = channels.size() > 1 ? channels[1][f] : channels[0][f];
    }
    // sf_writef_float counts frames, not single values, so its result compares directly with
    // frames. The file is closed before that check, so a short write does not leak the handle.
    const auto written = sf_writef_float(file, interleaved.data(), sf_count_t(frames));
    sf_close(file);
    if (written != sf_count_t(frames)) throw std::runtime_error("Cannot write " + path.string() + ".");
}

// What the machine's callbacks collect during a run. It is declared before the machine in runDrums
// because the callbacks hold references to it.
struct DrumRunReport {
    std::mutex mutex;
    std::vector<std::int64_t> steps;
    std::vector<std::int64_t> melodySteps;
    Json onsets = Json::array();
};

// Checks every option first, then builds queue, output, engine and machine in that order, each
// using the ones before it. After that it runs for the requested time, takes the capture, shuts
// down and reports.
Json runDrums(const velkdev::Args& args) {
    if (args.empty() || args[0].starts_with("--")) throw std::runtime_error("Give the pattern file first.");
    const velkdev::Options options({args.begin() + 1, args.end()}, {"--null"},
                                   {"--melody", "--sound", "--bpm", "--seconds", "--rate", "--capture"});
    const velk::DrumPattern pattern = velk::DrumPattern::fromJson(drumFileText(args[0]));
    velk::MelodyPattern melody;
    if (const auto file = options.value("--melody")) melody = velk::MelodyPattern::fromJson(drumFileText(*file));
    velk::DrumMachine::Sources sources;
    for (const std::string& sound : options.values("--sound")) sources.insert(drumSound(sound, options));
    // Unparsable text becomes NaN here and is caught by the next line. For --seconds the same role
    // falls to -1, which fails the range check.
    const double bpm = options.has("--bpm") ? drumSecondsIn(options.required("--bpm")).value_or(NAN) : 120;
    if (!std::isfinite(bpm)) throw std::runtime_error("--bpm takes a number.");
    const double seconds = options.has("--seconds") ? drumSecondsIn(options.required("--seconds")).value_or(-1) : 2;
    if (!(seconds > 0 && seconds <= 600)) throw std::runtime_error("--seconds is more than 0 and at most 600.");
    const double rate = options.has("--rate") ? double(options.integer(options.required("--rate"))) : 48000;
    if (rate < 8000 || rate > 384000) throw std::runtime_error("--rate is 8000 … 384000.");
    const bool live = options.has("--null");
    const auto capture = options.value("--capture");

    // The unique_ptr owns the queue, and the raw pointers only reach the methods of the concrete
    // type. Just one of the two is set, depending on --null. The output's manual pointer and the
    // step timer's follow the same pattern, and are used only in the offline branch.
    std::unique_ptr<velk::MainQueue> queue;
    velk::ManualMainQueue* manualQueue = nullptr;
    velk::RunLoopMainQueue* loop = nullptr;
    if (live) {
        auto made = std::make_unique<velk::RunLoopMainQueue>();
        loop = made.get();
        queue = std::move(made);
    } else {
        auto made = std::make_unique<velk::ManualMainQueue>();
        manualQueue = made.get();
        queue = std::move(made);
    }
    velk::NodeGroup group(24);
    group.openTap();
    std::unique_ptr<velk::AudioOutput> device;
    velk::ManualOutput* manual = nullptr;
    if (live) {
        device = std::make_unique<velk::NullOutput>(rate);
    } else {
        auto made = std::make_unique<velk::ManualOutput>(rate);
        manual = made.get();
        device = std::move(made);
    }
    velk::AudioEngine engine(std::move(device), *queue, 1);
    engine.addGroup(group);
    velk::EngineDrumOutput output(engine, group, true);

    DrumRunReport report;
    velk::DrumMachine::Callbacks callbacks;
    callbacks.onStep = [&](std::int64_t step) { report.steps.push_back(step); };
    callbacks.onMelodyStep = [&](std::int64_t step) { report.melodySteps.push_back(step); };
    velk::DrumMachine::Seams seams;
    velk::ManualStepTimer* timer = nullptr;
    // In a live run seams.timer stays unset and the machine is left to its own timing. Offline,
    // the loop below fires this timer by hand.
    if (!live) {
        auto made = std::make_unique<velk::ManualStepTimer>();
        timer = made.get();
        seams.timer = std::move(made);
    }
    std::vector<std::pair<std::int64_t, std::int64_t>> scheduled;
    // Collects each hit as the frame and track it was scheduled for. The lock guards the list
    // against calls from another thread; it is read without the lock only after the machine has
    // been destroyed.
    seams.scheduled = [&](std::int64_t frame, std::int64_t track) {
        const std::lock_guard lock(report.mutex);
        scheduled.emplace_back(frame, track);
    };
    auto cache = std::make_shared<velk::AudioBufferCache>(rate, drumCacheBytes);
    auto machine = std::make_unique<velk::DrumMachine>(cache, output, *queue, std::move(callbacks), std::move(seams));
    machine->setTempo(bpm);
    machine->update(pattern, sources);
    machine->update(melody, sources);
    // Start comes after this wait, so that hits in the first steps are not lost to sounds still
    // loading.
    machine->waitForSounds();
    if (capture) machine->startRecording();
    machine->start();

    // Passes two empty tasks through the machine's onQueue. The offline run does this after the
    // start, after each timer fire and after the stop, before it goes on to rely on the outcome.
    const auto settle = [&] {
        machine->onQueue([] {});
        machine->onQueue([] {});
    };
    const auto total = std::int64_t(std::llround(seconds * rate));
    if (live) {
        // The stop has to be posted before run(), which holds this thread until the loop is
        // stopped.
        loop->postAfter(std::chrono::duration_cast<velk::MainQueue::Duration>(std::chrono::duration<double>(seconds)),
                        [loop] { loop->stop(); });
        loop->run();
    } else {
        settle();
        // One round covers 25 ms: at 48000 Hz that is 1200 frames, so the default 2 seconds (96000
        // frames) take 80 rounds. The last round shrinks to what is left, so exactly total frames
        // are asked for.
        const auto period = std::max<std::int64_t>(1, std::llround(rate * 0.025));
        for (std::int64_t done = 0; done < total;) {
            const auto frames = std::min(period, total - done);
            (void)manual->render(int(frames));
            done += frames;
            // The queue's clock moves by the duration of the frames just rendered, which keeps
            // delayed tasks in step with the audio. Only then does the timer fire, so the machine
            // schedules from the new position.
            manualQueue->advance(std::chrono::duration_cast<velk::MainQueue::Duration>(
                std::chrono::duration<double>(double(frames) / rate)));
            timer->fire();
            settle();
        }
    }
    std::optional<velk::PlaybackRecording> take;
    // The take is fetched while the machine is still running, ahead of stop().
    if (capture) take = machine->stopRecording();
    machine->stop();
    settle();
    const std::int64_t rendered = engine.renderedFrames();
    // The machine was given the output and the queue by reference, so it goes first, while both
    // still exist. After this no callback can add to the lists read below.
    machine.reset();
    engine.stop();
    if (capture) {
        if (!take) throw std::runtime_error("Nothing was captured.");
        writeDrumCapture(*capture, *take);
    }
    Json onsets = Json::array();
    // The machine schedules ahead of the playhead, so the list can hold hits that were never
    // rendered. With 96000 frames rendered, a hit at frame 95999 is reported and one at 96000 is
    // not.
    for (const auto& [frame, track] : scheduled)
        if (frame < rendered) onsets.push_back(Json{{"frame", frame}, {"track", track}});
    return Json{{"steps", report.steps},
                {"melodySteps", report.melodySteps},
                {"onsets", std::move(onsets)},
                {"renderedFrames", rendered},
                {"sampleRate", std::int64_t(rate)}};
}

VELKDEV_COMMAND("drums",
                "PATTERN.json [--melody MELODY.json] --sound ID=FILE[:START:END]... [--bpm B] [--seconds S] "
                "[--rate HZ] [--null] [--capture OUT]",
                "runs the drum machine (offline on a hand-rendered output unless --null): steps, melodySteps, "
                "onsets, renderedFrames, sampleRate; --capture writes its output as a float WAV",
                [](const velkdev::Args& args) { return velkdev::single([&] { return runDrums(args); }); });

}  // namespace
