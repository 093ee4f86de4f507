// velkdev peaks FILE [...]: a file's waveform peaks as the editor measures
// them (whole, or a span through a sound edit's filters), and their picture.
#include <nlohmann/json.hpp>

#include <algorithm>

#include "Command.hpp"
#include "Options.hpp"
#include "PictureFiles.hpp"
#include "VelkCore/Features/Audio/Decoding/AudioFile.hpp"
#include "VelkCore/Features/Music/Editor/WaveformPeaks.hpp"
#include "VelkCore/Features/Music/Editor/WaveformPicture.hpp"

namespace {

// Measures a file's waveform peaks, whole or for a span through an edit, and returns their count,
// extremes and digest as JSON. The command's handler wraps peaks(), which reads the options, runs
// one of two compute calls and, with --png, draws the same values it reports on. The peaks are one
// flat list of minimum and maximum pairs, so the loop over them steps by two and the bin count is
// half the list's size.
constexpr const char* usage =
    "FILE [--bins N] [--workers N] [--span A:B --edit JSON] [--png OUT --points W --height H --scale S "
    "[--visible A:B] [--normalize]]";

velkdev::Json peaks(const velkdev::Args& args) {
    if (args.empty()) throw std::runtime_error(std::string("Usage: velkdev peaks ") + usage);
    const std::filesystem::path file = args[0];
    // The first argument is the file, so options start at the second; the emptiness test above
    // keeps begin() + 1 valid. --normalize stands alone, the others take a value.
    const velkdev::Options options(velkdev::Args(args.begin() + 1, args.end()), {"--normalize"},
                                   {"--bins", "--workers", "--span", "--edit", "--png", "--points", "--height",
                                    "--scale", "--visible"});
    const std::int64_t bins = options.has("--bins") ? options.integer(*options.value("--bins"))
                                                    : velk::WaveformPeaks::zoomBins;
    int used = 0;
    // The address of used travels with the requested count, so the "workers" figure has to be read
    // after compute has run. Without --workers the request is 0.
    const velk::WorkerCount workers{
        options.has("--workers") ? int(options.integer(*options.value("--workers"))) : 0, &used};
    std::vector<float> values;
    // Either option leads into this branch, which then asks for both, so a span and an edit belong
    // together.
    if (options.has("--span") || options.has("--edit")) {
        const auto span = velkdev::secondsRange(options.required("--span"));
        const auto edit = velk::SampleEdit::fromJson(options.required("--edit"));
        values = velk::WaveformPeaks::compute(file, bins, span, edit, nullptr, workers);
    } else {
        values = velk::WaveformPeaks::compute(file, bins, nullptr, workers);
    }
    // Starting from 0 means min is never above 0 and max never below it; an empty list reports 0
    // for both.
    float lowest = 0, highest = 0;
    // Written as i + 1 < size() because size() - 1 would wrap around on an empty list.
    for (std::size_t i = 0; i + 1 < values.size(); i += 2) {
        lowest = std::min(lowest, values[i]);
        highest = std::max(highest, values[i + 1]);
    }
    if (const auto png = options.value("--png")) {
        const auto audio = velk::AudioFile::open(file);
        // Length over sample rate gives seconds, and the cast keeps the fraction: 72,000 frames at
        // 48,000 make 1.5. The view starts from the file's length unless --visible replaces it.
        velk::WaveformViewport viewport(double(audio->length()) / audio->sampleRate());
        if (const auto visible = options.value("--visible")) viewport.visible = velkdev::secondsRange(*visible);
        const auto picture = velk::WaveformPicture::image(
            values, viewport, options.integer(options.required("--points")),
            velkdev::numberOf(options.required("--height")), velkdev::numberOf(options.required("--scale")),
            options.has("--normalize"));
        if (!picture) throw std::runtime_error("Nothing to draw.");
        velkdev::savePng(*picture, *png);
    }
    return velkdev::Json{{"bins", values.size() / 2},
                         {"workers", used},
                         {"min", lowest},
                         {"max", highest},
                         {"digest", velkdev::floatDigest(values)}};
}

VELKDEV_COMMAND("peaks", usage,
                "a file's waveform peaks (65,536 bins unless --bins; a span through --edit's filters; --workers "
                "sets the processors counted on): bins, workers, min, max, digest (SHA-256 of the floats, "
                "little-endian); --png draws them",
                [](const velkdev::Args& args) { return velkdev::single([&] { return peaks(args); }); });

}  // namespace
