/*
 * Decodes each file, measures it with the descriptor analyzer and derives a gain from the measured
 * loudness and peak. Measured values and gain are printed together, so the gain can be checked
 * against its inputs. One analyzer serves all the files of a run.
 */
#include <nlohmann/json.hpp>

#include <string>

#include "Command.hpp"
#include "JsonValues.hpp"
#include "VelkCore/Features/Audio/Decoding/AudioDecoder.hpp"
#include "VelkCore/Features/Audio/Descriptors/DescriptorAnalyzer.hpp"
#include "VelkCore/Features/Audio/Descriptors/FileDescriptorHints.hpp"
#include "VelkCore/Features/Audio/Descriptors/LoudnessMatch.hpp"

namespace {

// The gain an audition applies to a file: from the loudness and peak that
// indexing measures and stores for it.
int runLoudnessMatch(const velkdev::Args& args) {
    velk::DescriptorAnalyzer analyzer;
    // The decoder and the analyzer must be given the same rate, or the analyzer would take the
    // samples for audio of another speed.
    constexpr double rate = 48000;
    return velkdev::forEachInput(args, [&](const std::string& path) {
        const auto audio = velk::AudioDecoder::decodeForAnalysis(path, velk::DescriptorAnalyzer::analysisSeconds, rate);
        const auto hints = velk::FileDescriptorHints::fromURL(path, audio.duration);
        const auto d = analyzer.analyze(audio.samples, rate, audio.duration, hints);
        return velkdev::Json{{"path", path},
                             {"loudnessDB", velkdev::json::number(d.loudnessDB)},
                             {"peakDB", velkdev::json::number(d.peakDB)},
                             {"gainDB", velk::LoudnessMatch::gainDB(d.loudnessDB, d.peakDB)}};
    });
}

VELKDEV_COMMAND("loudness-match", "FILE...",
                "each file's measured loudness and peak and the gain that brings it to the common level", runLoudnessMatch);

}  // namespace
