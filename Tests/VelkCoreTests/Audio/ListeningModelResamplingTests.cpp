// The listening model's front end sees decibels down to -100 dB, so a pure
// tone in a 44.1 kHz file must reach it at 48 kHz without what a short
// interpolation filter leaves in the quiet upper bands (up to -70 dB re the
// loudest band, where the tone made at 48 kHz has nothing above -90 dB: the
// checkpoint then hears another sound). Every road a file takes to the model
// is compared with the same tone made at 48 kHz.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>
#include <string>
#include <vector>

#include "TestSupport/RiffBuilder.hpp"
#include "TestSupport/SoundFiles.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Features/Audio/FrontEnd/LogMelExtractor.hpp"
#include "VelkCore/Features/Audio/Descriptors/DescriptorAnalyzer.hpp"
#include "VelkCore/Features/Audio/Descriptors/EmbeddingInput.hpp"
#include "VelkCore/Features/Audio/ML/Runtime/Embedding.hpp"
#include "VelkCore/Features/Library/Indexing/IndexingPipeline.hpp"

namespace velk {
namespace {

constexpr double seconds = 3.0;

// The two tones of the checkpoint reference's sounds that showed the images.
std::vector<float> tones(int rate, bool sixteenBits) {
    std::vector<float> x(std::size_t(seconds * rate));
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double t = double(i) / rate;
        const double v = 0.2 * std::sin(2 * std::numbers::pi * 1000 * t) + 0.1 * std::sin(2 * std::numbers::pi * 1500 * t);
        x[i] = sixteenBits ? float(std::nearbyint(v * 32767) / 32768) : float(v);
    }
    return x;
}

// Each band's mean over the middle frames, relative to the frame's loudest
// band, so a road that scales the signal compares on shape alone and the
// quantisation noise of a 16-bit file averages out.
std::vector<double> shape(const std::vector<float>& mel, std::int64_t frames) {
    std::vector<double> out(MelSpectrogram::nMels, 0.0);
    const std::int64_t first = frames / 4, last = frames * 3 / 4;
    for (std::int64_t f = first; f < last; ++f) {
        const auto row = mel.begin() + f * MelSpectrogram::nMels;
        const float top = *std::max_element(row, row + MelSpectrogram::nMels);
        for (int b = 0; b < MelSpectrogram::nMels; ++b) out[std::size_t(b)] += (row[b] - top) / double(last - first);
    }
    return out;
}

// Keeps the spectrogram indexing gives it.
class MelKeeper final : public EmbeddingProvider {
public:
    std::string version() const override { return "mel-keeper"; }
    std::int64_t dimension() const override { return 4; }
    FrontEndConfig frontEnd() const override { return FrontEndConfig::clapCheckpoint; }
    std::vector<float> embed(const MelSpectrogram& mel) const override {
        std::lock_guard lock(mutex_);
        mels_.push_back(mel);
        return {1, 0, 0, 0};
    }
    MelSpectrogram first() const {
        std::lock_guard lock(mutex_);
        return mels_.empty() ? MelSpectrogram{} : mels_.front();
    }

private:
    mutable std::mutex mutex_;
    mutable std::vector<MelSpectrogram> mels_;
};

enum class Road { decoder, indexing, indexingField };

struct Case {
    const char* name;
    test::SoundFormat format;
    Road road;
};

TEST(ListeningModelResampling, EveryRoadFromA441kHzFileMatchesTheToneMadeAt48kHz) {
    const FrontEndConfig front = FrontEndConfig::clapCheckpoint;
    test::TempDir dir;
    for (const Case& c : {Case{"float WAV, decoder", test::SoundFormat::wavFloat, Road::decoder},
                          Case{"16-bit WAV, decoder", test::SoundFormat::wav16, Road::decoder},
                          Case{"FLAC, decoder", test::SoundFormat::flac16, Road::decoder},
                          Case{"float WAV, indexing", test::SoundFormat::wavFloat, Road::indexing},
                          Case{"float WAV, indexing a long recording", test::SoundFormat::wavFloat, Road::indexingField},
                          Case{"FLAC, indexing", test::SoundFormat::flac16, Road::indexing},
                          Case{"FLAC, indexing a long recording", test::SoundFormat::flac16, Road::indexingField}}) {
        SCOPED_TRACE(c.name);
        const bool sixteen = c.format != test::SoundFormat::wavFloat;
        const auto path = dir / (std::string(c.name) + (c.format == test::SoundFormat::flac16 ? ".flac" : ".wav"));
        ASSERT_TRUE(test::writeSoundFile(path, c.format, 44100, 1, tones(44100, sixteen)));

        MelSpectrogram ours;
        LogMelExtractor extractor(front);
        if (c.road == Road::decoder) {
            DescriptorAnalyzer analyzer;
            ours = extractor.extract(EmbeddingInput::load(path, front, analyzer).audio.samples);
        } else {
            const MelKeeper keeper;
            IndexJob job;
            job.id = 1;
            job.url = path;
            job.isFieldRecording = c.road == Road::indexingField;
            WorkerContext context(front);
            IndexingPipeline::embedOne(job, context.extractor, context.analyzer, keeper, context, -1, std::nullopt, {});
            ours = keeper.first();
        }
        ASSERT_EQ(ours.values.size(), std::size_t(front.frameCount() * front.nMels));
        const auto ideal = shape(extractor.extract(tones(48000, sixteen)).values, std::int64_t(seconds * 100));
        const auto mine = shape(ours.values, std::int64_t(seconds * 100));
        ASSERT_EQ(mine.size(), ideal.size());
        // Below -90 dB a 16-bit file's rounding differs between the rates.
        double worst = 0;
        for (std::size_t i = 0; i < ideal.size(); ++i) {
            worst = std::max(worst, std::abs(std::max(mine[i], -90.0) - std::max(ideal[i], -90.0)));
        }
        // The short filter's leftovers stood 19 dB above that.
        EXPECT_LT(worst, 3.0);
    }
}

}  // namespace
}  // namespace velk
