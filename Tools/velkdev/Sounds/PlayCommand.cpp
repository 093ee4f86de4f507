/*
 * Plays one file through the sample player and prints a JSON line for each state change, then a
 * summary of the output. The command drives the player's main queue by hand, in a loop of short
 * sleeps that ends on failure, when playback is over or at the time limit. The engine is stopped
 * before the captured frames are written and its counters read.
 */
#include <nlohmann/json.hpp>

#include <chrono>
#include <cmath>
#include <thread>

#include <sndfile.h>

#include "Command.hpp"
#include "Options.hpp"
#include "VelkCore/Features/Music/Playback/SamplePlayer.hpp"
#include "VelkCore/Model/Editing/SampleEdit.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"
#include "VelkCore/Support/Text/NumberText.hpp"

namespace {

// Used both as the sleep and as the step of the manual queue, so the queue's time roughly follows
// the clock.
constexpr auto tickPlay = std::chrono::milliseconds(5);

// A missing option gives the default, but text that is present must parse to a finite number.
// Anything else throws, so a typing error does not quietly become the default.
double number(const velkdev::Options& options, const std::string& name, double otherwise) {
    const auto text = options.value(name);
    if (!text) return otherwise;
    const auto parsed = velk::NumberText::parseDouble(*text);
    if (!parsed || !std::isfinite(*parsed)) throw std::runtime_error("Not a number: " + *text);
    return *parsed;
}

velkdev::Json stateJson(const velk::PlaybackState& s) {
    // Stays null while no sample is playing, so the key is present in each line.
    velkdev::Json playing = nullptr;
    if (s.playing) playing = {{"sampleID", s.playing->sampleID}, {"startedAt", s.playing->startedAt}};
    return {{"playing", playing},         {"startSeconds", s.startSeconds}, {"duration", s.duration},
            {"rate", s.rate},             {"tracksPlayhead", s.tracksPlayhead}, {"looping", s.looping},
            {"loopFrom", s.loopFrom},     {"loopGap", s.loopGap}};
}

// Expects interleaved stereo and writes it as a 32-bit float WAV, which needs no rounding of the
// samples.
void writeCapture(const std::string& path, const std::vector<float>& interleaved, double rate) {
    SF_INFO info{};
    info.samplerate = int(std::lround(rate));
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file) throw std::runtime_error("Cannot write " + path);
    // libsndfile counts in frames here, so the sample count is halved: 960 values are 480 stereo
    // frames.
    sf_writef_float(file, interleaved.data(), sf_count_t(interleaved.size() / 2));
    sf_close(file);
}

VELKDEV_COMMAND(
    "play",
    "FILE [--start S] [--end E] [--edit JSON] [--rate R] [--cents C] [--gain DB] [--loop --tail S] [--seconds N] "
    "[--null] [--capture OUT]",
    "play a sound on the default output (or the null output) and print each state",
    [](const velkdev::Args& args) {
        // Must come before args.begin() + 1 below, which would run past the end of an empty list.
        if (args.empty()) return velkdev::single([]() -> velkdev::Json { throw std::runtime_error("FILE is required."); });
        return velkdev::single([&] {
            const std::filesystem::path file = args[0];
            const velkdev::Options options(velkdev::Args(args.begin() + 1, args.end()), {"--loop", "--null"},
                                           {"--start", "--end", "--edit", "--rate", "--cents", "--gain", "--tail",
                                            "--seconds", "--capture"});
            const double seconds = number(options, "--seconds", 10);
            // The negated test matches the one for a usable limit: zero and negative values both
            // stop here.
            if (!(seconds > 0)) throw std::runtime_error("--seconds must be above 0.");
            const bool null = options.has("--null");
            const auto capture = options.value("--capture");

            velk::ManualMainQueue queue;
            // The output is made by this callback, so capturing is set up on it before the player
            // gets it. The room is counted in frames: 10 seconds at 48000 Hz ask for 480000.
            velk::SamplePlayer player(queue, 4, [&] {
                auto output = velk::makeDefaultOutput(null);
                if (capture) output->captureFrames(std::llround(seconds * output->sampleRate()));
                return output;
            });
            player.setStateObserver([](const velk::PlaybackState& s) { velkdev::printLine(stateJson(s)); });
            player.setLooping(options.has("--loop"));

            std::exception_ptr failure;
            bool settled = false;
            // Records how the start ended. A null exception pointer with settled set means
            // success, so the loop below needs both variables.
            const auto done = [&](std::exception_ptr e) { failure = e, settled = true; };
            const double rate = number(options, "--rate", 1), cents = number(options, "--cents", 0),
                         gain = number(options, "--gain", 0), tail = number(options, "--tail", 0);
            // play takes neither an end nor an edit, so either option sends the call to
            // playRegion.
            if (options.has("--end") || options.has("--edit")) {
                std::optional<velk::SampleEdit> edit;
                if (const auto text = options.value("--edit")) edit = velk::SampleEdit::fromJson(*text);
                // Left empty when only --edit is given, which keeps "no end" apart from an end at
                // 0.
                std::optional<double> end;
                if (options.has("--end")) end = number(options, "--end", 0);
                player.playRegion(1, file, number(options, "--start", 0), end, 0, 0, std::nullopt, edit, rate, cents,
                                  gain, tail, done);
            } else {
                player.play(1, file, number(options, "--start", 0), rate, cents, gain, tail, done);
            }

            const auto started = std::chrono::steady_clock::now();
            const auto limit = std::chrono::duration<double>(seconds);
            // The limit is measured on the steady clock and not by counting ticks, since a sleep
            // may last longer than asked.
            while (std::chrono::steady_clock::now() - started < limit) {
                std::this_thread::sleep_for(tickPlay);
                queue.advance(tickPlay);
                // The exception is raised again here, on the command's own path, so that single
                // sees it as it sees any other.
                if (failure) std::rethrow_exception(failure);
                // Both conditions are needed: before done is called, a player that is not
                // auditioning may just not have begun.
                if (settled && !player.state().isAuditioning()) break;
            }
            // Reached while still sounding when the time limit ended the loop, as with --loop.
            if (player.state().isAuditioning()) player.stop(false);
            velk::AudioEngine* engine = player.engine();
            // The engine pointer can be null, so it is checked before the output is reached
            // through it.
            if (!engine) throw std::runtime_error("Nothing was played.");
            engine->stop();
            velk::AudioOutput& output = engine->output();
            if (capture) writeCapture(*capture, output.captured(), output.sampleRate());
            return velkdev::Json{{"output", output.kind()},
                                 {"device", output.device()},
                                 {"sampleRate", output.sampleRate()},
                                 {"renderedFrames", output.renderedFrames()},
                                 {"underruns", output.underruns()}};
        });
    });

}  // namespace
