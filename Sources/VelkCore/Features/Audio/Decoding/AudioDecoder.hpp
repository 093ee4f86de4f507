#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "VelkCore/Features/Audio/Decoding/AudioFile.hpp"
#include "VelkCore/Features/Audio/FrontEnd/FrontEndConfig.hpp"
#include "VelkCore/Features/Audio/FrontEnd/LoudnessEnvelope.hpp"
#include "VelkCore/Support/Error.hpp"

namespace velk {

// Mono samples for analysis, with facts about the whole file.
struct AnalysisAudio {
    std::vector<float> samples;  // at the requested rate, at most the requested seconds from the start
    double duration = 0;         // the whole file, seconds
    double sampleRate = 0;       // the file's own rate
    int channels = 0;            // the file's channel count

    bool operator==(const AnalysisAudio&) const = default;
};

// Duration, rate and channels of a file.
struct AudioFileInfo {
    double duration = 0;
    double sampleRate = 0;
    int channels = 0;

    bool operator==(const AudioFileInfo&) const = default;
};

class AudioDecodeError : public Error {
public:
    enum class Case { conversion, empty };

    // "Audio conversion failed: " and the detail.
    static AudioDecodeError conversion(const std::string& detail);
    // "Audio file has no samples".
    static AudioDecodeError empty();

    Case which() const { return which_; }
    const std::string& detail() const { return detail_; }

private:
    AudioDecodeError(Case which, std::string detail, const std::string& text);
    Case which_;
    std::string detail_;
};

// Any audio file to mono floats at a requested rate. WAV files the fast
// reader takes convert straight from their bytes; everything else goes
// through AudioFile. Reader errors propagate unchanged. A rate other than the
// file's is reached with `resampler` (a front end's own).
namespace AudioDecoder {

AnalysisAudio decodeForAnalysis(const std::filesystem::path& url, double maxSeconds, double sampleRate,
                                Resampler resampler = Resampler::polyphaseSinc);
AnalysisAudio decodeForAnalysis(AudioFile& file, double maxSeconds, double sampleRate,
                                Resampler resampler = Resampler::polyphaseSinc);

// `seconds` from `start` (both rounded to the nearest frame); empty when the
// start is past the end.
std::vector<float> decode(const std::filesystem::path& url, double start, double seconds, double sampleRate,
                          Resampler resampler = Resampler::polyphaseSinc);
std::vector<float> decode(AudioFile& file, double start, double seconds, double sampleRate,
                          Resampler resampler = Resampler::polyphaseSinc);

AudioFileInfo fileInfo(const std::filesystem::path& url);

// One channel at `rate`. Planar floats mix with the mono kernel and resample
// with `resampler`; other sample formats go through the converter (channel
// mean, libsoxr for the rate).
std::vector<float> toMono(const AudioPCMBuffer& buffer, double rate, Resampler resampler = Resampler::polyphaseSinc);

// The RMS envelope in windows of `hop` seconds, streamed in blocks of about
// 10 seconds so a long recording is never decoded whole.
LoudnessEnvelope loudnessEnvelope(const std::filesystem::path& url, double hop);
LoudnessEnvelope loudnessEnvelope(AudioFile& file, double hop);

}  // namespace AudioDecoder

}  // namespace velk
