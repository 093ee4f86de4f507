// velkdev decode FILE...: what the decoder makes of each file.
#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "Command.hpp"
#include "VelkCore/Features/Audio/Decoding/AudioDecoder.hpp"
#include "VelkCore/Features/Audio/Decoding/MappedWav.hpp"

namespace {

// Running totals over the mono mix. Peak, sum of squares and count are enough for every level
// printed, so no block needs to be kept once it is added.
struct Stats {
    double peak = 0;
    double sumOfSquares = 0;
    std::int64_t frames = 0;

    void add(const float* mono, std::int64_t n) {
        for (std::int64_t i = 0; i < n; ++i) {
            // The absolute value lets a negative swing count: samples 0.5 and -0.8 give a peak of
            // 0.8.
            peak = std::max(peak, double(std::fabs(mono[i])));
            // Converting the first factor makes the product a double, which keeps precision over
            // long sums.
            sumOfSquares += double(mono[i]) * mono[i];
        }
        frames += n;
    }
};

// The floor of 1e-9 makes silence print as -180 dB instead of minus infinity, which JSON cannot
// hold. A level of 0.5 gives about -6.02.
double toDB(double linear) { return 20 * std::log10(std::max(linear, 1e-9)); }

// The whole file, block by block, as the mono mix the analysis sees.
velkdev::Json decodeFile(const std::string& input) {
    constexpr std::int64_t block = 65536;
    Stats stats;
    std::string reader;
    velk::AudioFileInfo info;
    // The mapped WAV reader is tried first; whatever it does not open goes to the general reader
    // below.
    if (const auto wav = velk::MappedWav::open(input)) {
        reader = "wav";
        info = {double(wav->totalFrames) / wav->sampleRate, wav->sampleRate, wav->channels};
        std::vector<float> mono(block);
        for (std::int64_t at = 0; at < wav->totalFrames; at += block) {
            // The last block is cut to what remains: 100000 frames are read as 65536 and then
            // 34464.
            const std::int64_t n = std::min(block, wav->totalFrames - at);
            // The offset is in bytes: with a blockAlign of 4, the second block starts 65536 * 4 =
            // 262144 bytes into the data.
            if (!wav->decodePCM(wav->dataOffset + at * wav->blockAlign, n, mono.data())) {
                throw velk::AudioFileError::withFault(velk::AudioFileError::Case::read,
                                                      velk::AudioFileFault::endsEarly);
            }
            stats.add(mono.data(), n);
        }
    } else {
        auto file = velk::AudioFile::open(input);
        reader = file->readerName();
        const std::int64_t length = file->length();
        // Written as a negation so that a NaN rate is refused too, before it is used as a divisor.
        if (length < 1 || !(file->sampleRate() > 0)) throw velk::AudioDecodeError::empty();
        info = {double(length) / file->sampleRate(), file->sampleRate(), file->channels()};
        auto buffer = velk::AudioPCMBuffer::makeProcessing(file->sampleRate(), file->channels(), block);
        if (!buffer) throw velk::AudioDecodeError::conversion("buffer allocation");
        file->setFramePosition(0);
        // The loop ends on a read that delivers no frames, not on the stated length. "frames" thus
        // counts what was decoded, while "duration" comes from the length.
        for (;;) {
            file->read(*buffer, block);
            if (buffer->frameLength == 0) break;
            const auto mono = velk::AudioDecoder::toMono(*buffer, file->sampleRate());
            stats.add(mono.data(), std::int64_t(mono.size()));
        }
    }
    // A file without frames gets 0 instead of a division by zero. Samples 0.5 and -0.5 sum to 0.5
    // in squares, so the result is sqrt(0.25) = 0.5.
    const double rms = stats.frames > 0 ? std::sqrt(stats.sumOfSquares / double(stats.frames)) : 0.0;
    return velkdev::Json{{"file", input},
                         {"road", reader == "wav" ? "wav" : "general"},
                         {"reader", reader},
                         {"duration", info.duration},
                         {"sampleRate", info.sampleRate},
                         {"channels", info.channels},
                         {"frames", stats.frames},
                         {"peak", stats.peak},
                         {"peakDB", toDB(stats.peak)},
                         {"rms", rms},
                         {"rmsDB", toDB(rms)}};
}

VELKDEV_COMMAND("decode", "FILE...",
                "decode each file to mono: file, road (wav, general), reader (wav, sndfile, ffmpeg), duration, sampleRate, channels, "
                "frames, peak, peakDB, rms, rmsDB of the mono mix",
                [](const velkdev::Args& args) { return velkdev::forEachInput(args, decodeFile); });

}  // namespace
