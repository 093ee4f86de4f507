/*
 * Renders sound files through FileDenoiser and reads the copies back to compare samples, format,
 * length and progress, then tests StreamingResampler and NoiseJobPhase on their own. The fixture
 * keeps sources and copies in one temporary folder, so `strays` can show whether a failed
 * rendering left anything behind. `FailAt` is handed to `render` in place of the real file system
 * calls and makes one chosen step fail.
 */
#include <gtest/gtest.h>
#include <sndfile.h>

#include <set>

#include <cmath>
#include <limits>

#include "DeepFilterTestSupport.hpp"
#include "TestSupport/SoundFiles.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Features/Audio/Decoding/AudioDecoder.hpp"
#include "VelkCore/Features/Audio/Decoding/AudioFile.hpp"
#include "VelkCore/Features/Audio/Denoise/DeepFilterStream.hpp"
#include "VelkCore/Features/Audio/Denoise/FileDenoiser.hpp"
#include "VelkCore/Features/Audio/Denoise/NoiseJobPhase.hpp"
#include "VelkCore/Features/Audio/Denoise/StreamingResampler.hpp"
#include "VelkCore/Support/Files/PosixError.hpp"

namespace velk::test {
namespace {

namespace fs = std::filesystem;

// Real calls, except that the step or call named in `failOn` fails.
struct FailAt : FileSystemCalls {
    // Set to "flush" or "move" to fail the matching call, or to a name that `render` announces
    // through `step`.
    std::string failOn;

    void syncFile(const fs::path& file) override {
        if (failOn == "flush") throw PosixError("fsync", EIO);
        FileSystemCalls::syncFile(file);
    }
    int renameAt(const fs::path& from, const fs::path& to, unsigned flags) override {
        // This call reports an error by returning its number, unlike `syncFile`, which throws.
        // EXDEV is what a rename across file systems gives.
        if (failOn == "move") return EXDEV;
        return FileSystemCalls::renameAt(from, to, flags);
    }
    void step(std::string_view name) override {
        // "write" and "check" match neither override above, so this is where they fail.
        if (failOn == name) throw std::runtime_error("injected failure at " + std::string(name));
    }
};

class FileDenoiserTests : public ::testing::Test {
protected:
    fs::path source(const std::string& name, int rate, int channels, const std::vector<float>& interleaved) {
        const fs::path path = dir / name;
        EXPECT_TRUE(writeSoundFile(path, SoundFormat::wavFloat, rate, channels, interleaved));
        return path;
    }

    // Names in the folder other than the given ones.
    std::vector<std::string> strays(const std::set<std::string>& expected) const {
        std::vector<std::string> found;
        // Looks at the folder's own entries and not into subfolders. The order of entries is
        // unspecified, which does not matter while the tests expect an empty list.
        for (const auto& entry : fs::directory_iterator(dir.path()))
            if (!expected.count(entry.path().filename().string())) found.push_back(entry.path().filename().string());
        return found;
    }

    TempDir dir{"denoise"};
    // With both constants at 1 the output follows the input, so tests can compare a copy directly
    // with its source.
    std::shared_ptr<DeepFilterNet> identity = std::make_shared<DeepFilterNet>(makeConstantDeepFilterModel(1, 1));
};

TEST_F(FileDenoiserTests, AFortyEightKilohertzMonoCopyIsTheStreamsOutputIn24Bits) {
    const auto signal = noise(30000, 3, 0.4f);
    const fs::path in = source("in.wav", 48000, 1, signal);
    const auto halving = std::make_shared<DeepFilterNet>(makeConstantDeepFilterModel(0.5f, 0.5f));
    // The "copy" folder does not exist yet; `render` has to create it.
    const fs::path out = dir / "copy" / "out.caf";
    FileDenoiser::render(in, out, *halving, {}, {});
    int channels = 0;
    int rate = 0;
    const auto copy = readSoundFile(out, &channels, &rate);
    EXPECT_EQ(channels, 1);
    EXPECT_EQ(rate, 48000);
    const auto expected = halving->enhance(signal, {});
    ASSERT_EQ(copy.size(), expected.size());
    // One step of a 24-bit sample is 1/8388608. A tolerance of one and a half steps allows for
    // rounding to 24 bits, but would not hide a copy stored in 16 bits.
    for (std::size_t i = 0; i < copy.size(); ++i) ASSERT_NEAR(copy[i], expected[i], 1.5 / 8388608.0) << i;
    // libsndfile expects the format field to be zero when it opens a file for reading, and fills
    // in the structure itself, which stays valid after the file is closed.
    SF_INFO info{};
    SNDFILE* file = sf_open(out.c_str(), SFM_READ, &info);
    ASSERT_TRUE(file);
    sf_close(file);
    EXPECT_EQ(info.format, SF_FORMAT_CAF | SF_FORMAT_PCM_24);
}

TEST_F(FileDenoiserTests, OtherRatesAndChannelsKeepTheirLengthAndTiming) {
    constexpr int rate = 44100;
    // Ten seconds fit in a single twenty-second block, which is why progress is reported just
    // once, as 1.0.
    constexpr std::size_t frames = 10 * rate;
    std::vector<float> interleaved(2 * frames);
    for (std::size_t f = 0; f < frames; ++f) {
        // Each channel gets its own pitch and level, about 210 Hz on the left and 77 Hz on the
        // right, so swapped or mixed channels would show.
        interleaved[2 * f] = 0.2f * std::sin(0.03f * float(f));
        interleaved[2 * f + 1] = 0.1f * std::sin(0.011f * float(f));
    }
    interleaved[2 * 22050] = 0.9f;  // a click on the left
    std::vector<double> progress;
    FileDenoiser::render(source("in.wav", rate, 2, interleaved), dir / "out.caf", *identity,
                         [&](double p) { progress.push_back(p); }, {});
    EXPECT_EQ(progress, std::vector<double>{1.0});
    int channels = 0;
    int outRate = 0;
    const auto copy = readSoundFile(dir / "out.caf", &channels, &outRate);
    EXPECT_EQ(channels, 2);
    EXPECT_EQ(outRate, rate);
    ASSERT_EQ(copy.size(), interleaved.size());
    // Resampling blunts a click of one sample, so the difference between copy and source is
    // largest at the click. Finding that peak within one frame of 22050 shows that the delay of
    // the filters was taken out. Frame 0 is only the starting value of the search.
    std::size_t loudest = 0;
    for (std::size_t f = 21000; f < 23000; ++f)
        if (std::fabs(copy[2 * f] - interleaved[2 * f]) > std::fabs(copy[2 * loudest] - interleaved[2 * loudest])) loudest = f;
    EXPECT_NEAR(double(loudest), 22050.0, 1.0);
    // The first and last 2000 frames, about 45 ms each, are left out because the filters have no
    // full signal around them there.
    for (std::size_t f = 2000; f + 2000 < frames; ++f) {
        if (f > 21000 && f < 23100) continue;  // the click rings through the filters
        ASSERT_NEAR(copy[2 * f], interleaved[2 * f], 1e-4) << f;
        ASSERT_NEAR(copy[2 * f + 1], interleaved[2 * f + 1], 1e-4) << f;
    }
}

TEST_F(FileDenoiserTests, LongSourcesGoInTwentySecondBlocks) {
    // 50 seconds split into blocks of 20, 20 and 10, so progress reads 160000/400000 = 0.4, then
    // 0.8, then 1.0.
    const fs::path in = source("in.wav", 8000, 1, noise(50 * 8000, 5, 0.2f));
    std::vector<double> progress;
    FileDenoiser::render(in, dir / "out.caf", *identity, [&](double p) { progress.push_back(p); }, {});
    EXPECT_EQ(progress, (std::vector<double>{0.4, 0.8, 1.0}));
    EXPECT_EQ(AudioFile::open(dir / "out.caf")->length(), 50 * 8000);

    // 100 frames last about 2 ms, far less than a block, and must still come out as exactly 100.
    const fs::path tiny = source("tiny.wav", 48000, 1, noise(100, 6));
    FileDenoiser::render(tiny, dir / "tiny.caf", *identity, {}, {});
    EXPECT_EQ(AudioFile::open(dir / "tiny.caf")->length(), 100);
}

TEST_F(FileDenoiserTests, FailuresLeaveTheDestinationAsItWas) {
    const fs::path in = source("in.wav", 8000, 1, noise(30 * 8000, 7, 0.2f));
    const fs::path out = dir / "out.caf";
    writeFile(out, "earlier copy");

    int asked = 0;
    // The callback is asked more than once during a rendering. Answering true the second time
    // stops it partway, which surfaces as a DeepFilterError.
    EXPECT_THROW(FileDenoiser::render(in, out, *identity, {}, [&] { return ++asked == 2; }), DeepFilterError);
    EXPECT_EQ(readFile(out), "earlier copy");
    EXPECT_EQ(strays({"in.wav", "out.caf"}), std::vector<std::string>{});

    // The steps fail with different exception types, so any throw is accepted. The assertions
    // after each throw also ensure that the next step starts from the same folder contents.
    for (const char* step : {"write", "flush", "check", "move"}) {
        FailAt calls;
        calls.failOn = step;
        EXPECT_ANY_THROW(FileDenoiser::render(in, out, *identity, {}, {}, calls)) << step;
        EXPECT_EQ(readFile(out), "earlier copy") << step;
        EXPECT_EQ(strays({"in.wav", "out.caf"}), std::vector<std::string>{}) << step;
    }

    // An empty source leaves nothing behind.
    const fs::path empty = source("empty.wav", 48000, 1, {});
    // Nothing existed at this destination before, so leaving it as it was means that no file may
    // appear.
    try {
        FileDenoiser::render(empty, dir / "empty.caf", *identity, {}, {});
        ADD_FAILURE();
    } catch (const AudioDecodeError& error) {
        EXPECT_STREQ(error.what(), "Audio file has no samples");
    }
    EXPECT_FALSE(fs::exists(dir / "empty.caf"));

    // The same rendering without a fault replaces the earlier copy.
    FileDenoiser::render(in, out, *identity, {}, {});
    EXPECT_EQ(AudioFile::open(out)->length(), 30 * 8000);
    // empty.wav is expected here because the test itself added it above.
    EXPECT_EQ(strays({"in.wav", "out.caf", "empty.wav"}), std::vector<std::string>{});
}

TEST(StreamingResamplerTests, InvalidRatesPassThroughAndPiecesJoinWithoutSeams) {
    const auto signal = noise(10000, 8, 0.3f);
    // Zero, negative and NaN rates cannot form a ratio, and equal rates need none. In each case
    // the samples must come back unchanged, not merely close.
    for (double from : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN(), 48000.0}) {
        StreamingResampler same(from, 48000);
        EXPECT_FALSE(same.converts()) << from;
        EXPECT_EQ(same.process(signal, true), signal) << from;
    }
    std::vector<float> tone(44100);
    for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = 0.5f * std::sin(2 * 3.14159265f * 440 * float(i) / 44100);
    StreamingResampler whole(44100, 48000);
    const auto reference = whole.process(tone, true);
    StreamingResampler pieces(44100, 48000);
    std::vector<float> joined;
    for (std::size_t at = 0; at < tone.size(); at += 7000) {
        // 44100 samples give six pieces of 7000 and a last one of 2100, so the final piece has a
        // different length from the rest.
        const std::size_t n = std::min<std::size_t>(7000, tone.size() - at);
        // The flag is true for the last piece alone, because it makes the resampler give out what
        // its filter still holds. Raised earlier, it would end the signal at a seam.
        const auto part = pieces.process(std::span(tone).subspan(at, n), at + n == tone.size());
        joined.insert(joined.end(), part.begin(), part.end());
    }
    EXPECT_NEAR(double(reference.size()), 48000.0, 2.0);
    // Has to stop the test on a mismatch, since the loop below indexes both vectors by the length
    // of one.
    ASSERT_EQ(joined.size(), reference.size());
    for (std::size_t i = 0; i < joined.size(); ++i) ASSERT_NEAR(joined[i], reference[i], 1e-5) << i;
}

TEST(NoiseJobPhaseTests, QueuedThenRunningWithClampedProgress) {
    NoiseJobPhase phase;
    EXPECT_TRUE(phase.isQueued());
    // Progress is refused before `begin` and leaves the phase equal to a fresh one.
    EXPECT_FALSE(phase.report(0.5));
    EXPECT_EQ(phase, NoiseJobPhase());
    EXPECT_TRUE(phase.begin());
    EXPECT_FALSE(phase.isQueued());
    EXPECT_EQ(phase.progress(), 0.0);
    // Values are clamped to 0 through 1 and NaN is stored as 0. Progress may also fall, as from
    // 1.0 to 0.0 here, and the report is still accepted.
    for (auto [given, stored] : std::vector<std::pair<double, double>>{
             {1.7, 1.0}, {-2.0, 0.0}, {0.25, 0.25}, {std::numeric_limits<double>::quiet_NaN(), 0.0}}) {
        EXPECT_TRUE(phase.report(given));
        EXPECT_EQ(phase.progress(), stored) << given;
    }
    // A phase can begin only once. The last stored progress is 0, yet the running phase still
    // differs from a fresh queued one.
    EXPECT_FALSE(phase.begin());
    EXPECT_NE(phase, NoiseJobPhase());
}

}  // namespace
}  // namespace velk::test
