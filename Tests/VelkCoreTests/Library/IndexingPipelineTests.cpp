/*
 * Writes audio files into a temporary folder, runs them through IndexingPipeline::embedOne, and
 * checks the road each one took and the sample, failure or exception that came out. Most tests go
 * through the fixture's index(), which gives each run its own WorkerContext and returns the result
 * with the road read from that context; tests that inspect the context or pass a folder descriptor
 * call embedOne directly. sampleOf and failureOf unpack the result. RecordingEmbedder takes the
 * place of a model where the length of the answer or the seconds of signal per call matter. The
 * last two tests need no fixture, as they call embedders and small helpers on their own.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <mutex>
#include <numbers>
#include <string>
#include <vector>

#include "TestSupport/FileOpens.hpp"
#include "TestSupport/RiffBuilder.hpp"
#include "TestSupport/SoundFiles.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Features/Audio/ML/Runtime/Embedding.hpp"
#include "VelkCore/Features/Audio/ML/Embedders/HandcraftedEmbedder.hpp"
#include "VelkCore/Features/Audio/ML/Runtime/ModelErrors.hpp"
#include "VelkCore/Features/Library/Indexing/IndexingPipeline.hpp"
#include "VelkCore/Support/Files/FileFingerprint.hpp"

namespace velk {
namespace {

using test::RiffBuilder;
using test::SoundFormat;
using test::WavFormat;

// An embedder with the CLAP front end that answers `answer` ones and
// records what it was given.
class RecordingEmbedder final : public EmbeddingProvider {
public:
    // `answer` sets only the length of the returned vector; dimension() stays 512. Passing 511
    // therefore gives an embedder that breaks its own promise.
    explicit RecordingEmbedder(std::int64_t answer = 512) : answer_(answer) {}
    std::string version() const override { return "recording-v1"; }
    std::int64_t dimension() const override { return 512; }
    FrontEndConfig frontEnd() const override { return FrontEndConfig::clap; }
    // The interface makes embed() const, so the log and its mutex are mutable. The lock keeps the
    // log whole if several threads embed at once.
    std::vector<float> embed(const MelSpectrogram& mel) const override {
        std::lock_guard lock(mutex_);
        seconds_.push_back(mel.validSeconds);
        return std::vector<float>(std::size_t(answer_), 1.0f);
    }
    // Returns a copy taken under the lock, one entry per embed() call in call order.
    std::vector<double> seconds() const {
        std::lock_guard lock(mutex_);
        return seconds_;
    }

private:
    std::int64_t answer_;
    mutable std::mutex mutex_;
    mutable std::vector<double> seconds_;
};

// Mono 16-bit samples of a tone at `amplitude` where `loud(t)` holds, else silence.
template <class Loud>
std::string toneFrames(int rate, double seconds, Loud loud, double amplitude = 0.5) {
    // Rounds to the nearest frame, so 12 s at 44,100 Hz gives 529,200 samples.
    const auto count = std::size_t(std::llround(seconds * rate));
    std::vector<std::int16_t> samples(count, 0);
    for (std::size_t i = 0; i < count; ++i) {
        const double t = double(i) / rate;
        // The predicate gets seconds, not a frame index, so one predicate describes the same
        // bursts at any rate. At the default amplitude the peak is about 16,384; an amplitude
        // above 1 would not fit 16 bits.
        if (loud(t)) samples[i] = std::int16_t(std::lround(amplitude * 32767 * std::sin(2 * std::numbers::pi * 440 * t)));
    }
    return RiffBuilder::pcm16(samples);
}

// Two zero bytes per mono frame: 301 s at 8 kHz is 2,408,000 frames, or 4,816,000 bytes of data. A
// fraction of a frame is cut off, not rounded.
std::string silentWav(int rate, double seconds) {
    return RiffBuilder::wav(WavFormat::pcm(16, 1, std::uint32_t(rate)), std::string(std::size_t(seconds * rate) * 2, '\0'));
}

// What one run left behind. `result` is empty when the run was cancelled, which is neither a
// success nor a failure.
struct Indexed {
    std::optional<IndexResult> result;
    std::optional<IndexRoad> road;
};

class IndexingPipelineTest : public ::testing::Test {
protected:
    // Overwrites the id and url of `job`, so callers set only the flags they care about. The fixed
    // id 7 is what the failure test looks for. Exceptions from embedOne pass through to the
    // caller.
    Indexed index(const std::filesystem::path& path, const EmbeddingProvider& embedder, IndexJob job = {},
              std::function<bool()> isCanceled = {}) {
        job.id = 7;
        job.url = path;
        WorkerContext context(embedder.frontEnd());
        // The -1 and the nullopt mean no open folder and no relative name: the file is found by
        // its full path.
        auto result = IndexingPipeline::embedOne(job, context.extractor, context.analyzer, embedder, context, -1,
                                                 std::nullopt, isCanceled);
        return {std::move(result), context.lastRoad};
    }

    // A copy: callers often pass a temporary.
    static IndexedSample sampleOf(const Indexed& run) {
        // A wrong outcome is recorded as a test failure and an empty sample is returned, so the
        // test goes on. Callers that index into `segments` must therefore assert its size first.
        if (!run.result || !std::holds_alternative<IndexSuccess>(*run.result)) {
            ADD_FAILURE() << "not a success";
            return IndexedSample{};
        }
        return std::get<IndexSuccess>(*run.result).sample;
    }

    // Returns a non-empty text when there is no failure, so checking that the message is not empty
    // does not prove that the run failed.
    static std::string failureOf(const Indexed& run) {
        if (!run.result || !std::holds_alternative<IndexFailure>(*run.result)) return "(no failure)";
        return std::get<IndexFailure>(*run.result).message;
    }

    // gtest builds a new fixture for each test, so file names may repeat from one test to another.
    test::TempDir dir;
};

TEST_F(IndexingPipelineTest, LongWavTakesTheFieldRoadUnlessRegular) {
    // 301 s: larger than the whole-read bounds, so it is read on demand.
    const auto path = dir / "long.wav";
    // No flag is set on the first run, so the choice of the field road comes from the file itself.
    test::writeFile(path, silentWav(8000, 301));
    const RecordingEmbedder embedder;

    const auto field = index(path, embedder);
    EXPECT_EQ(field.road, IndexRoad::fieldWav);
    // sampleOf returns by value; binding the temporary to a const reference keeps it alive to the
    // end of the scope.
    const auto& sample = sampleOf(field);
    // Nothing loud: the first 10 s stand for the recording.
    ASSERT_EQ(sample.segments.size(), 1u);
    EXPECT_EQ(sample.segments[0].start, 0);
    EXPECT_EQ(sample.segments[0].end, 10);
    EXPECT_DOUBLE_EQ(sample.duration, 301);
    // The fingerprint must equal the one computed directly from the file, whichever road read it;
    // the fast road is held to the same below.
    EXPECT_EQ(sample.fingerprint, FileFingerprint::computeURL(path));
    EXPECT_EQ(sample.embedding.size(), 512u);
    EXPECT_TRUE(sample.hasFileInfo);

    IndexJob regular;
    // The same file, now marked as a regular sample: the mark outweighs the length, and the result
    // has no segments.
    regular.isRegularSample = true;
    const auto fast = index(path, embedder, regular);
    EXPECT_EQ(fast.road, IndexRoad::wav);
    EXPECT_TRUE(sampleOf(fast).segments.empty());
    EXPECT_EQ(sampleOf(fast).fingerprint, FileFingerprint::computeURL(path));
    EXPECT_EQ(sampleOf(fast).modelVersion, "recording-v1");

    // Marked as a field recording, a short file takes the field road too.
    const auto shortPath = dir / "short.wav";
    test::writeFile(shortPath, silentWav(8000, 4));
    IndexJob marked;
    marked.isFieldRecording = true;
    const auto shortField = index(shortPath, embedder, marked);
    EXPECT_EQ(shortField.road, IndexRoad::fieldWav);
    ASSERT_EQ(sampleOf(shortField).segments.size(), 1u);
    // The single segment of a silent recording ends at 10 s or at the end of the file, whichever
    // comes first: here 4 s.
    EXPECT_EQ(sampleOf(shortField).segments[0].end, 4);
}

// Indexing a WAV file goes to the file once, whatever its size and road:
// read whole into the worker's buffer or on demand, found by path or
// relative to its folder.
TEST_F(IndexingPipelineTest, IndexingAWavOpensTheFileOnce) {
    // The sizes sit close to round bounds: 196 s is 3,136,000 bytes, just under 3 MiB, and 328 s
    // is 5,248,000 bytes, just over 5 MiB. Keep that in mind when changing a duration.
    const struct {
        const char* name;
        double seconds;  // 8 kHz mono 16-bit: 16,000 bytes a second
        IndexRoad road;
    } cases[] = {
        {"small.wav", 1, IndexRoad::wav},        // in the buffer
        {"three.wav", 196, IndexRoad::wav},      // 3 MiB: in the buffer
        {"five.wav", 328, IndexRoad::wav},       // 5 MiB, regular: read on demand
        {"long.wav", 301, IndexRoad::fieldWav},  // 4.8 MB: read on demand
    };
    const RecordingEmbedder embedder;
    for (const auto& c : cases) test::writeFile(dir / c.name, silentWav(8000, c.seconds));
    // Created after the files are written, so that writing them does not enter the counts.
    test::FileOpens opens(dir.path());
    const int dirFD = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(dirFD, 0);
    // Both rounds use the same files, and each must find exactly one open, so take() has to give
    // the opens since its last call and not a running total.
    for (const bool relative : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (relative ? " relative to its folder" : " by path"));
            IndexJob job{7, dir / c.name};
            // Every case but long.wav is marked regular. That is why five.wav, though longer than
            // long.wav, takes the fast road.
            job.isRegularSample = c.road == IndexRoad::wav;
            WorkerContext context(embedder.frontEnd());
            const auto result =
                IndexingPipeline::embedOne(job, context.extractor, context.analyzer, embedder, context,
                                           relative ? dirFD : -1, relative ? std::optional(std::string(c.name)) : std::nullopt, {});
            ASSERT_TRUE(result && std::holds_alternative<IndexSuccess>(*result));
            EXPECT_EQ(context.lastRoad, c.road);
            EXPECT_EQ(opens.take(c.name), 1);
        }
    }
    ::close(dirFD);
}

// The tone lasts 12 s, but only 10 s are decoded: 10 × 44,100 = 441,000 frames in, 10 × 48,000 =
// 480,000 samples out. The reported duration must still be the full 12 s.
TEST_F(IndexingPipelineTest, FastRoadResamplesTheFirstTenSecondsForTheModel) {
    const auto path = dir / "tone.wav";
    test::writeFile(path, RiffBuilder::wav(WavFormat::pcm(16, 1, 44100), toneFrames(44100, 12, [](double) { return true; })));
    const RecordingEmbedder embedder;
    // Kept in the test instead of going through index(), because the buffer capacities are read
    // from the context after the run.
    WorkerContext context(embedder.frontEnd());
    IndexJob job{1, path};
    const auto result = IndexingPipeline::embedOne(job, context.extractor, context.analyzer, embedder, context, -1,
                                                   std::nullopt, {});
    ASSERT_TRUE(result && std::holds_alternative<IndexSuccess>(*result));
    // 441,000 frames decoded, 480,000 samples for the model.
    EXPECT_EQ(context.wavBuffer.monoCapacity(), 441000u);
    EXPECT_EQ(context.decodedScratch.capacity(), 480000);
    const auto& sample = std::get<IndexSuccess>(*result).sample;
    EXPECT_DOUBLE_EQ(sample.duration, 12);
    EXPECT_EQ(sample.sampleRate, 44100);
    EXPECT_EQ(sample.channels, 1);
    ASSERT_TRUE(sample.descriptors);
    // A sine at half of full scale has an RMS of about 0.354, or -9 dB, so the bound leaves ample
    // room and mainly tells the tone from silence.
    EXPECT_GT(sample.descriptors->loudnessDB, -20);
}

TEST_F(IndexingPipelineTest, FileInformationDependsOnTheRoot) {
    const auto frames = toneFrames(8000, 1, [](double) { return true; });
    // The file offers its information in three places: a position in the ICMT comment, a title in
    // INAM, and name parts split by underscores. The cue chunk holds one point with id 1, whose
    // last field, the sample offset, is 80; the 16 bytes between are zero.
    RiffBuilder builder;
    builder.fmt(WavFormat::pcm(16, 1, 8000))
        .data(frames)
        .info({{"ICMT", "+48.8584+002.2945/"}, {"INAM", "Tower"}})
        .chunk("cue ", RiffBuilder::le32(1) + RiffBuilder::le32(1) + std::string(16, '\0') + RiffBuilder::le32(80));
    const auto tagged = dir / "DOORWood_Creak_JD.wav";
    test::writeFile(tagged, builder.bytes());
    const HandcraftedEmbedder embedder;

    const auto ordinary = sampleOf(index(tagged, embedder));
    EXPECT_TRUE(ordinary.hasFileInfo);
    ASSERT_TRUE(ordinary.location);
    EXPECT_NEAR(ordinary.location->latitude(), 48.8584, 1e-9);
    ASSERT_TRUE(ordinary.fileMetadata);
    // The embedded title wins over "Creak" from the file name, while the creator, which the chunks
    // lack, still comes from the name.
    EXPECT_EQ(ordinary.fileMetadata->title, "Tower");
    EXPECT_EQ(ordinary.fileMetadata->creator, "JD");
    EXPECT_EQ(ordinary.cues, (std::vector<FileCue>{{80, ""}}));
    EXPECT_EQ(ordinary.embedding.size(), 200u);

    IndexJob transient;
    // With this flag the same file yields no position, metadata or file information, but its cues
    // are still read.
    transient.readsCategoryTag = true;
    const auto onDrive = sampleOf(index(tagged, embedder, transient));
    EXPECT_FALSE(onDrive.hasFileInfo);
    EXPECT_FALSE(onDrive.location);
    EXPECT_FALSE(onDrive.fileMetadata);
    EXPECT_EQ(onDrive.cues, ordinary.cues);

    // No INFO chunk here, so the category and the title can come only from the file name.
    const auto plain = dir / "AMBForst_Birds_ME.wav";
    test::writeFile(plain, RiffBuilder::wav(WavFormat::pcm(16, 1, 8000), frames));
    const auto named = sampleOf(index(plain, embedder));
    ASSERT_TRUE(named.fileMetadata);
    EXPECT_EQ(named.fileMetadata->ucsID, "AMBForst");
    EXPECT_EQ(named.fileMetadata->title, "Birds");
    EXPECT_FALSE(named.location);
    EXPECT_TRUE(named.cues.empty());
}

// A 16-bit mono AIFF at 44.1 kHz with a MARK chunk.
std::string aiffWithMarker(const std::vector<std::int16_t>& samples) {
    std::string frames;
    for (auto s : samples) frames += RiffBuilder::be16(std::uint16_t(s));
    // The ten bytes are the rate as an 80-bit extended float: exponent 0x400E is 16383 + 15, and
    // the mantissa starts with 0xAC44, which is 44,100. The explicit length keeps the zero bytes,
    // at which a plain C string would end.
    const std::string comm = RiffBuilder::be16(1) + RiffBuilder::be32(std::uint32_t(samples.size())) +
                             RiffBuilder::be16(16) + std::string("\x40\x0E\xAC\x44\0\0\0\0\0\0", 10);
    const std::string ssnd = RiffBuilder::be32(0) + RiffBuilder::be32(0) + frames;
    // One marker: id 1, frame 441, then a name led by its length. The \x03 escape ends only
    // because "h" is no hex digit; a name starting with a to f would be swallowed by it.
    const std::string mark = RiffBuilder::be16(1) + RiffBuilder::be16(1) + RiffBuilder::be32(441) + "\x03hit";
    const std::string body = "AIFF" + std::string("COMM") + RiffBuilder::be32(18) + comm + "MARK" +
                             RiffBuilder::be32(std::uint32_t(mark.size())) + mark + "SSND" +
                             RiffBuilder::be32(std::uint32_t(ssnd.size())) + ssnd;
    return "FORM" + RiffBuilder::be32(std::uint32_t(body.size())) + body;
}

// An AIFF and an MP3, with no flags set, both go through the general road. Markers still come
// through from the AIFF, but file information stays unset even though no flag asked for that.
TEST_F(IndexingPipelineTest, OtherFilesTakeTheGeneralRoad) {
    std::vector<std::int16_t> samples(44100);
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = std::int16_t(8000 * std::sin(0.06 * double(i)));
    const auto aiff = dir / "hit.aiff";
    test::writeFile(aiff, aiffWithMarker(samples));
    const HandcraftedEmbedder embedder;
    const auto aiffRun = index(aiff, embedder);
    EXPECT_EQ(aiffRun.road, IndexRoad::general);
    const auto& fromAiff = sampleOf(aiffRun);
    EXPECT_EQ(fromAiff.cues, (std::vector<FileCue>{{441, "hit"}}));
    EXPECT_FALSE(fromAiff.location);
    EXPECT_FALSE(fromAiff.fileMetadata);
    EXPECT_FALSE(fromAiff.hasFileInfo);
    EXPECT_EQ(fromAiff.fingerprint, FileFingerprint::computeURL(aiff));
    EXPECT_DOUBLE_EQ(fromAiff.duration, 1);

    const auto mp3 = dir / "tone.mp3";
    std::vector<float> tone(44100);
    for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = 0.3f * float(std::sin(0.06 * double(i)));
    ASSERT_TRUE(test::writeSoundFile(mp3, SoundFormat::mp3, 44100, 1, tone));
    const auto mp3Run = index(mp3, embedder);
    EXPECT_EQ(mp3Run.road, IndexRoad::general);
    EXPECT_TRUE(sampleOf(mp3Run).cues.empty());
    EXPECT_FALSE(sampleOf(mp3Run).location);
}

TEST_F(IndexingPipelineTest, FilesThatCannotBeIndexedFail) {
    const HandcraftedEmbedder embedder;
    // The fast reader refuses an empty data chunk; the general reader finds no samples.
    const auto empty = dir / "empty.wav";
    test::writeFile(empty, RiffBuilder::wav(WavFormat::pcm(16, 1, 8000), ""));
    EXPECT_EQ(failureOf(index(empty, embedder)), "Audio file has no samples");
    const auto missing = index(dir / "missing.flac", embedder);
    ASSERT_TRUE(missing.result && std::holds_alternative<IndexFailure>(*missing.result));
    // A file that cannot be opened gives a failure carrying the job's id, not an exception, so the
    // caller can tell which job it belongs to.
    EXPECT_EQ(std::get<IndexFailure>(*missing.result).id, 7);
    EXPECT_FALSE(failureOf(missing).empty());
}

TEST_F(IndexingPipelineTest, FieldRecordingsAreResampledSpanBySpan) {
    // The same bursts at 48 kHz and 96 kHz give the same segments and the same
    // seconds of signal per segment once brought to the model's 48 kHz.
    const auto bursts = [](double t) { return (t > 2 && t < 4) || (t > 9 && t < 10.5); };
    IndexJob marked;
    marked.isFieldRecording = true;
    std::vector<std::vector<SegmentEmbedding>> segments;
    std::vector<std::vector<double>> seconds;
    for (const int rate : {48000, 96000}) {
        const auto path = dir / ("bursts" + std::to_string(rate) + ".wav");
        test::writeFile(path, RiffBuilder::wav(WavFormat::pcm(16, 1, std::uint32_t(rate)), toneFrames(rate, 14, bursts)));
        // A new embedder per rate, so seconds() holds the calls of this run alone, one per
        // segment.
        const RecordingEmbedder embedder;
        const auto run = index(path, embedder, marked);
        EXPECT_EQ(run.road, IndexRoad::fieldWav);
        segments.push_back(sampleOf(run).segments);
        seconds.push_back(embedder.seconds());
    }
    ASSERT_EQ(segments[0].size(), 2u);
    ASSERT_EQ(segments[1].size(), 2u);
    ASSERT_EQ(seconds[1].size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_NEAR(segments[0][i].start, segments[1][i].start, 1e-9);
        EXPECT_NEAR(segments[0][i].end, segments[1][i].end, 1e-9);
        // Segment bounds must agree almost exactly, but the signal handed to the model may differ
        // by 2 ms, which leaves room for rounding to whole samples and frames.
        EXPECT_NEAR(seconds[0][i], seconds[1][i], 0.002);
    }
    EXPECT_NEAR(segments[0][0].start, 1.9, 0.06);
    EXPECT_NEAR(segments[0][1].end, 10.6, 0.06);
}

TEST_F(IndexingPipelineTest, GeneralFieldRoadAndCancelling) {
    const auto flac = dir / "walk.flac";
    std::vector<float> tone(44100 * 3);
    // Silent for the first second, then a tone to the very end. The segment starts about 0.1 s
    // early, at 0.9, but ends at exactly 3, since it cannot reach past the file.
    for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = i > 44100 ? 0.4f * float(std::sin(0.06 * double(i))) : 0.0f;
    ASSERT_TRUE(test::writeSoundFile(flac, SoundFormat::flac16, 44100, 1, tone));
    const HandcraftedEmbedder embedder;
    IndexJob marked;
    marked.isFieldRecording = true;
    const auto run = index(flac, embedder, marked);
    EXPECT_EQ(run.road, IndexRoad::fieldGeneral);
    const auto& sample = sampleOf(run);
    ASSERT_EQ(sample.segments.size(), 1u);
    EXPECT_NEAR(sample.segments[0].start, 0.9, 0.06);
    EXPECT_DOUBLE_EQ(sample.segments[0].end, 3);
    EXPECT_FALSE(sample.hasFileInfo);
    EXPECT_EQ(sample.fingerprint, FileFingerprint::computeURL(flac));

    // Cancelled before the first span: no result on either field road.
    const auto wav = dir / "quiet.wav";
    test::writeFile(wav, silentWav(8000, 2));
    // The FLAC covers the general field road and the WAV the one for WAV files. The callback
    // answers true from its first call.
    for (const auto& path : {flac, wav}) {
        const auto cancelled = index(path, embedder, marked, [] { return true; });
        EXPECT_FALSE(cancelled.result) << path;
    }
}

// A file that cannot be read yields an IndexFailure for that file, but an embedding whose length
// differs from dimension() throws. The three calls cover the fast, the general and the WAV field
// road.
TEST_F(IndexingPipelineTest, AnEmbeddingOfTheWrongLengthStopsTheRun) {
    const RecordingEmbedder short511(511);
    const auto wav = dir / "a.wav";
    test::writeFile(wav, silentWav(8000, 1));
    const auto flac = dir / "a.flac";
    ASSERT_TRUE(test::writeSoundFile(flac, SoundFormat::flac16, 8000, 1, std::vector<float>(8000, 0.1f)));
    IndexJob marked;
    marked.isFieldRecording = true;
    EXPECT_THROW(index(wav, short511), ModelPredictionError);
    EXPECT_THROW(index(flac, short511), ModelPredictionError);
    EXPECT_THROW(index(wav, short511, marked), ModelPredictionError);
}

// The comparison is exact, so embedRawMel must do the same arithmetic as embed(), not merely come
// close.
TEST(IndexingEmbedders, RawMelValuesEmbedAsTheSpectrogramDoes) {
    const HandcraftedEmbedder embedder;
    // The extractor has to be built from the embedder's own front end; the recording embedder
    // below needs a second one for the same reason.
    LogMelExtractor extractor(embedder.frontEnd());
    std::vector<float> signal(32000);
    for (std::size_t i = 0; i < signal.size(); ++i) signal[i] = 0.2f * float(std::sin(0.05 * double(i)));
    const auto mel = extractor.extract(signal);
    FloatBuffer scratch;
    EXPECT_EQ(embedder.embedRawMel(mel.values.data(), std::int64_t(mel.values.size()), mel.validFrames,
                                   mel.validSeconds, scratch),
              embedder.embed(mel));
    // Any other embedder gets the spectrogram through embed().
    const RecordingEmbedder recording;
    LogMelExtractor clap(recording.frontEnd());
    const auto clapMel = clap.extract(signal);
    recording.embedRawMel(clapMel.values.data(), std::int64_t(clapMel.values.size()), clapMel.validFrames,
                          clapMel.validSeconds, scratch);
    // One entry equal to the spectrogram's seconds shows that embed() was called exactly once and
    // that validSeconds survived the trip through raw values.
    EXPECT_EQ(recording.seconds(), (std::vector<double>{clapMel.validSeconds}));
}

TEST(IndexingPipeline, FileNameOfAPath) {
    EXPECT_EQ(IndexingPipeline::fileName("/a/b/c.wav"), "c.wav");
    // A path without a slash is returned whole.
    EXPECT_EQ(IndexingPipeline::fileName("c.wav"), "c.wav");
    EXPECT_EQ(toString(IndexRoad::fieldGeneral), "field-general");
}

}  // namespace
}  // namespace velk
