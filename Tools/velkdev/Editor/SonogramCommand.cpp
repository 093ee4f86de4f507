// velkdev spectrogram FILE [...]: a file's spectrogram as the editor measures
// it (streamed from the file, or from the whole file decoded into memory),
// and its picture.
#include <nlohmann/json.hpp>

#include "Command.hpp"
#include "Options.hpp"
#include "PictureFiles.hpp"
#include "VelkCore/Features/Audio/Decoding/AudioFile.hpp"
#include "VelkCore/Features/Music/Editor/Sonogram.hpp"

namespace {

// The same text is printed in the usage error and given to the command registration at the end, so
// the two cannot drift apart.
constexpr const char* usageSonogram = "FILE [--buffer] [--columns N] [--png OUT --points W [--visible A:B]]";

// Decodes the entire file into one buffer for --buffer. It reads from the file it is given, so it
// expects one that has just been opened.
velk::AudioPCMBuffer wholeFile(velk::AudioFile& file) {
    // The capacity is at least one frame, so a file of length 0 still asks for a buffer of
    // non-zero size; the read below then requests 0 frames.
    auto buffer = velk::AudioPCMBuffer::makeProcessing(file.sampleRate(), file.channels(),
                                                       std::max<std::int64_t>(file.length(), 1));
    if (!buffer) throw std::runtime_error("The file does not fit in memory.");
    file.read(*buffer, file.length());
    // The buffer is moved out of its holder, because returning a dereferenced value would
    // otherwise copy all the samples.
    return std::move(*buffer);
}

// Measures args[0], draws the picture if asked, and returns the summary. The drawing comes before
// the summary is built, so a failed picture ends the command without any report.
velkdev::Json spectrogram(const velkdev::Args& args) {
    if (args.empty()) throw std::runtime_error(std::string("Usage: velkdev spectrogram ") + usageSonogram);
    const std::filesystem::path path = args[0];
    const velkdev::Options options(velkdev::Args(args.begin() + 1, args.end()), {"--buffer"},
                                   {"--columns", "--png", "--points", "--visible"});
    const std::int64_t columns = options.has("--columns") ? options.integer(*options.value("--columns"))
                                                          : velk::SpectrogramBuilder::maximumColumns;
    const auto file = velk::AudioFile::open(path);
    const std::int64_t frames = file->length();
    // The cast makes this a floating-point division: 88,200 frames at 44,100 Hz give 2.0 seconds.
    const double duration = double(frames) / file->sampleRate();
    // Both branches get the same column limit and band count, so their digests can be compared
    // directly. The streamed branch works from the path and uses the file opened above only for
    // its length and rate.
    const auto result =
        options.has("--buffer")
            ? velk::SpectrogramBuilder::compute(wholeFile(*file), columns, velk::SpectrogramBuilder::bands)
            : velk::SpectrogramBuilder::compute(path, columns, velk::SpectrogramBuilder::bands);
    if (const auto png = options.value("--png")) {
        // The viewport starts from the full duration and --visible narrows it. --visible and
        // --points are looked up only in this block, so they change nothing without --png.
        velk::WaveformViewport viewport(duration);
        if (const auto visible = options.value("--visible")) viewport.visible = velkdev::secondsRange(*visible);
        const auto picture =
            velk::SpectrogramPicture::image(result, viewport, options.integer(options.required("--points")));
        if (!picture) throw std::runtime_error("Nothing to draw.");
        velkdev::savePng(*picture, *png);
    }
    // The digest covers the level values alone, not their shape, which is why columns and bands
    // are reported beside it.
    velk::Sha256 hash;
    hash.update(result.values.data(), result.values.size());
    // The hop is worked out from the same frame count and column limit as the measurement, and is
    // 0 for an empty result.
    return velkdev::Json{{"columns", result.columns},
                         {"bands", result.bands},
                         {"hop", result.isEmpty() ? 0 : velk::SpectrogramBuilder::hop(frames, columns)},
                         {"topFrequency", result.topFrequency},
                         {"peakDecibels", result.peakDecibels},
                         {"digest", hash.finishHex()}};
}

VELKDEV_COMMAND("spectrogram", usageSonogram,
                "a file's spectrogram (32,768 columns at most unless --columns, 128 bands), streamed or from the "
                "decoded --buffer: columns, bands, hop, topFrequency, peakDecibels, digest (SHA-256 of the "
                "levels); --png draws it",
                [](const velkdev::Args& args) { return velkdev::single([&] { return spectrogram(args); }); });

}  // namespace
