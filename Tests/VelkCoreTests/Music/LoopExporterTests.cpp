/*
 * Renders drum and melody patterns to WAV files and checks the length, the audio frame by frame,
 * the metadata after the audio, and the refusals. The helpers at the top build tracks, notes,
 * source records and a ramp sound whose sample values reveal their own position. Others assemble
 * the expected RIFF chunks byte by byte, so the file's tail can be compared exactly. A request
 * gathers patterns, sounds and sources, and LoopExporter::write turns it into a file and a result.
 * The last test renders an installed drum kit and looks at the stored 24-bit samples to check the
 * limiter.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "ErrorText.hpp"
#include "TestSupport/SoundFiles.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Features/Music/Loops/LoopExporter.hpp"
#include "VelkCore/Support/Audio/ID3Writer.hpp"
#include "VelkCore/Support/Text/RandomUUID.hpp"

using namespace velk;
using velk::test::messageOf;
using velk::test::SoundFormat;
namespace fs = std::filesystem;

namespace {

// There are 16 steps to a bar, so each index in on must be below bars × 16: the last step of a
// single bar is 15.
DrumTrack drumTrack(std::int64_t sampleID, std::int64_t bars, std::vector<int> on, float volume = 1) {
    DrumTrack track;
    track.id = randomUUIDString();
    track.sampleID = sampleID;
    DrumTrack::Hits hits(std::size_t(bars * 16), false);
    for (int step : on) hits[std::size_t(step)] = true;
    track.setHits(std::move(hits));
    track.volume = volume;
    return track;
}

MelodyTrack melodyTrack(std::optional<std::int64_t> sampleID, std::vector<MelodyNote> notes, std::int64_t root = 60) {
    MelodyTrack track;
    track.id = randomUUIDString();
    track.sampleID = sampleID;
    track.rootNote = root;
    track.notes = std::move(notes);
    track.volume = 1;
    return track;
}

// Start and length are in steps, a quarter of a beat each, so a length of 4 lasts 0.5 s at 120
// BPM.
MelodyNote note(std::int64_t pitch, double start, double length) {
    return MelodyNote{randomUUIDString(), pitch, start, length, 1};
}

// A stereo float WAV at 44.1 kHz whose left side rises k / 200,000 and whose
// right side falls as much, so every frame tells where it came from.
fs::path rampFile(const fs::path& path, std::int64_t frames) {
    // The values stay below 1 up to 200,000 frames. The longest ramp used here, 132,300 frames,
    // peaks at about 0.66.
    std::vector<float> samples;
    for (std::int64_t k = 0; k < frames; ++k) {
        samples.push_back(float(k) / 200000.0f);
        samples.push_back(-float(k) / 200000.0f);
    }
    EXPECT_TRUE(velk::test::writeSoundFile(path, SoundFormat::wavFloat, 44100, 2, samples));
    return path;
}

std::vector<std::uint8_t> bytesOfLoopExporter(const fs::path& path) {
    const std::string text = velk::test::readFile(path);
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

// Each byte is widened before the shift, so a top byte of 0x80 or more doesn't run into the sign
// bit of an int. The caller must make sure that four bytes follow at.
std::uint32_t le32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return std::uint32_t(bytes[at]) | std::uint32_t(bytes[at + 1]) << 8 | std::uint32_t(bytes[at + 2]) << 16 |
           std::uint32_t(bytes[at + 3]) << 24;
}

// The size field counts the payload alone. An odd payload is followed by a zero byte that the size
// leaves out, as RIFF requires.
std::vector<std::uint8_t> riff(std::string_view id, const std::vector<std::uint8_t>& payload) {
    std::vector<std::uint8_t> out(id.begin(), id.end());
    for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(payload.size() >> (8 * i)));
    out.insert(out.end(), payload.begin(), payload.end());
    if (payload.size() & 1) out.push_back(0);
    return out;
}

// Unlike in riff(), the size here includes the text's closing zero: "Groove" is stored with size 7
// and then padded to 8 bytes.
std::vector<std::uint8_t> infoEntry(std::string_view id, std::string_view text) {
    std::vector<std::uint8_t> out(id.begin(), id.end());
    const auto size = std::uint32_t(text.size() + 1);
    for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(size >> (8 * i)));
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
    if (size & 1) out.push_back(0);
    return out;
}

// Everything after the 'data' chunk (and its pad byte).
std::vector<std::uint8_t> afterData(const std::vector<std::uint8_t>& file) {
    // Chunks begin after the 12 bytes of "RIFF", size and "WAVE". Each step skips the 8-byte
    // header, the payload and the pad byte of an odd size; without that last byte the walk would
    // lose its place after the first odd chunk.
    std::size_t at = 12;
    while (at + 8 <= file.size()) {
        const std::uint32_t size = le32(file, at + 4);
        const std::size_t next = at + 8 + size + (size & 1);
        if (std::memcmp(file.data() + at, "data", 4) == 0) return {file.begin() + std::ptrdiff_t(next), file.end()};
        at = next;
    }
    ADD_FAILURE() << "no data chunk";
    return {};
}

LoopExportSource source(std::int64_t id, std::string category, std::vector<std::string> tags,
                        std::vector<std::string> moods = {}) {
    return LoopExportSource{id, "Sound " + std::to_string(id), "/sounds/" + std::to_string(id) + ".wav",
                            std::move(category), std::move(tags), std::move(moods)};
}

}  // namespace

TEST(LoopExporter, LengthIsWholeBarsOfBothPatternsAtTheLimitedTempo) {
    velk::test::TempDir dir("loop");
    LoopExportRequest both;
    both.drums = DrumPattern({drumTrack(1, 2, {0})}, 0, 2);
    both.melody = MelodyPattern({melodyTrack(std::nullopt, {note(60, 0, 1)})}, 3);
    // Patterns of 2 and 3 bars first end together after 6. At 120 BPM a bar lasts 2 s, which gives
    // 12 s or 12 × 44,100 = 529,200 frames. The melody has no sound assigned, yet its note still
    // counts towards the length.
    const auto six = LoopExporter::write(both, dir / "both.wav");
    EXPECT_EQ(six.bars, 6);
    EXPECT_DOUBLE_EQ(six.seconds, 12);
    EXPECT_EQ(six.frames, 529200);
    EXPECT_EQ(velk::test::readSoundFile(dir / "both.wav").size(), 2u * 529200u);
    EXPECT_EQ(six.category, "Drum Loop");

    // Steps only on muted tracks still count; a silent melody does not.
    LoopExportRequest melodyAlone;
    melodyAlone.drums = DrumPattern({drumTrack(1, 1, {})}, 0, 1);
    melodyAlone.melody = MelodyPattern({melodyTrack(4, {note(60, 0, 1)})}, 4);
    // The category comes from a source that the melody uses: id 9 isn't played, and the first
    // entry for id 4 has no category, so the second one supplies "Pad". With no sources left, the
    // name falls back to "Keys".
    melodyAlone.sources = {source(9, "Bass", {}), source(4, "", {}), source(4, "Pad", {})};
    const auto four = LoopExporter::write(melodyAlone, dir / "melody.wav");
    EXPECT_EQ(four.bars, 4);
    EXPECT_EQ(four.category, "Pad");
    melodyAlone.sources.clear();
    EXPECT_EQ(LoopExporter::write(melodyAlone, dir / "keys.wav").category, "Keys");

    LoopExportRequest slow;
    slow.drums = DrumPattern({drumTrack(1, 1, {3})}, 0, 1);
    slow.bpm = 10;
    EXPECT_DOUBLE_EQ(LoopExporter::write(slow, dir / "slow.wav").seconds, 12);  // one bar at 20 BPM
}

TEST(LoopExporter, RefusesWhatCannotBeALoop) {
    velk::test::TempDir dir("loop");
    LoopExportRequest nothing;
    nothing.melody = MelodyPattern({melodyTrack(3, {})}, 2);
    EXPECT_EQ(messageOf([&] { LoopExporter::write(nothing, dir / "a.wav"); }),
              "The drum machine and the melody have nothing to play yet.");

    LoopExportRequest tooLong;
    // 100 bars of four beats at 20 BPM take 400 × 3 s = 1,200 s, the 20 minutes in the message.
    // Half as many bars come to exactly ten minutes.
    tooLong.drums = DrumPattern({drumTrack(1, 100, {0})}, 0, 100);
    tooLong.bpm = 20;
    EXPECT_EQ(messageOf([&] { LoopExporter::write(tooLong, dir / "a.wav"); }),
              "This loop is 20.0 minutes long. Export loops up to 10 minutes.");

    // Exactly ten minutes passes the length check and reaches the folder step,
    // which fails here because a file stands where the folder should be.
    velk::test::writeFile(dir / "file", "x");
    tooLong.drums = DrumPattern({drumTrack(1, 50, {0})}, 0, 50);
    try {
        LoopExporter::write(tooLong, dir / "file" / "a.wav");
        ADD_FAILURE() << "wrote into a file";
    } catch (const LoopExportError& error) {
        // A LoopExportError here would mean that the length check refused the loop, so it fails
        // the test. Another standard exception is the expected outcome of the blocked folder.
        ADD_FAILURE() << error.what();
    } catch (const std::exception&) {
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), 1);  // nothing left beside the file
}

TEST(LoopExporter, DrumHitsRingUntilTheNextHitAcrossTheLoopEndAndMissingSoundsAreSilent) {
    velk::test::TempDir dir("loop");
    rampFile(dir / "ramp.wav", 3 * 44100);
    velk::test::writeFile(dir / "broken.wav", "RIFF not really");
    LoopExportRequest request;
    // One hit on the last step of one bar; two more tracks with no usable sound.
    request.drums = DrumPattern({drumTrack(1, 1, {15}, 0.5f), drumTrack(2, 1, {0, 4}), drumTrack(3, 1, {8})}, 0, 1);
    // Sound 2 can't be decoded and sound 3 has no entry here at all. Both tracks must stay silent
    // without making the export fail.
    request.audio = {{1, {dir / "ramp.wav"}}, {2, {dir / "broken.wav"}}};
    request.volume = 1;
    LoopExporter::write(request, dir / "loop.wav");

    int channels = 0;
    const auto frames = velk::test::readSoundFile(dir / "loop.wav", &channels);
    ASSERT_EQ(channels, 2);
    ASSERT_EQ(frames.size(), 2u * 88200u);
    // Step 15 starts after 15 × 0.125 s = 1.875 s, or 82,687.5 frames, rounded up to 82,688. The
    // sound is 132,300 frames long, but the same hit comes round again after 88,200, so it is cut
    // there and its remainder wraps to the start of the loop.
    const std::int64_t hit = 82688;  // 1.875 s
    // Takes a frame of the loop and the frame of the ramp that should be heard there, scaled by
    // the track's volume of 0.5. The right side is the negative of the left, so swapped channels
    // would fail as well.
    const auto expectAt = [&](std::int64_t frame, std::int64_t soundFrame) {
        const float expected = 0.5f * float(soundFrame) / 200000.0f;
        EXPECT_NEAR(frames[std::size_t(2 * frame)], expected, 1e-6) << frame;
        EXPECT_NEAR(frames[std::size_t(2 * frame + 1)], -expected, 1e-6) << frame;
    };
    // Frame 82,687 still has the full level of the ramp's frame 88,199, so a drum hit is cut off
    // by the next one without a fade.
    expectAt(hit - 1, 88199);  // the tail's last frame, just before the hit recurs
    expectAt(hit, 0);
    expectAt(88199, 88199 - hit);
    expectAt(0, 88200 - hit);  // the tail goes on at the loop start
    expectAt(40000, 40000 + 88200 - hit);
}

TEST(LoopExporter, NoteAboveTheRootPlaysTheSoundFasterAndFadesWhenCutShort) {
    velk::test::TempDir dir("loop");
    rampFile(dir / "ramp.wav", 2 * 44100);
    LoopExportRequest request;
    // Four steps at 120 BPM: 0.5 s of a sound that lasts 1 s an octave up.
    request.melody = MelodyPattern({melodyTrack(7, {note(72, 0, 4)}, 60)}, 1);
    request.audio = {{7, {dir / "ramp.wav"}}};
    LoopExporter::write(request, dir / "loop.wav");

    const auto frames = velk::test::readSoundFile(dir / "loop.wav");
    ASSERT_EQ(frames.size(), 2u * 88200u);
    const auto left = [&](std::int64_t frame) { return frames[std::size_t(2 * frame)]; };
    EXPECT_EQ(left(0), 0);
    // Double speed: frame k holds the sound's frame 2k.
    EXPECT_NEAR(left(11000), 22000.0f / 200000.0f, 2e-3);
    EXPECT_NEAR(frames[2 * 11000 + 1], -22000.0f / 200000.0f, 2e-3);
    // 3 ms in: 132 frames; halfway up, about half the level.
    EXPECT_NEAR(left(66), 0.5f * 132.0f / 200000.0f, 2e-4);
    // 12 ms out (529 frames) ending at 22,050 frames.
    EXPECT_NEAR(left(22049), 0, 1e-6);
    // 265 frames before the end is about the middle of the 529-frame fade, hence the factor 0.5 on
    // the ramp's frame 2 × 21,785. The next check, 600 frames before the end, lies ahead of the
    // fade and expects the full level.
    EXPECT_NEAR(left(22050 - 265), 0.5f * 2 * (22050 - 265) / 200000.0f, 2e-3);
    EXPECT_NEAR(left(22050 - 600), 2 * (22050 - 600) / 200000.0f, 2e-3);
    EXPECT_EQ(left(22100), 0);
}

TEST(LoopExporter, FileCarriesTheTagTheAcidChunkAndInfoAfterTheAudio) {
    velk::test::TempDir dir("loop");
    LoopExportRequest request;
    request.drums = DrumPattern({drumTrack(1, 2, {0}), drumTrack(2, 2, {4})}, 0, 2);
    request.melody = MelodyPattern({melodyTrack(1, {note(62, 0, 1)})}, 3);
    // The tracks play samples 1 and 2, so the source without an id and the one with id 5 must drop
    // out. The two that remain keep the order of this list, 2 before 1, and not the order of the
    // tracks.
    request.sources = {source(2, "Snare", {"Tight", "dark"}), LoopExportSource{std::nullopt, "Loose", "/x", "X", {}, {}},
                       source(1, "Kick", {"Punchy"}, {"Dark"}), source(5, "Pad", {"unused"})};
    request.key = "A minor";
    const auto result = LoopExporter::write(request, dir / "Groove.wav");
    // For each source the category comes first, then its tags, then its moods, all in lower case
    // and without repeats. The mood "Dark" of sample 1 is dropped because "dark" already came from
    // sample 2. The JSON further down keeps the original spelling.
    EXPECT_EQ(result.keywords, (std::vector<std::string>{"snare", "tight", "dark", "kick", "punchy"}));
    ASSERT_EQ(result.sources.size(), 2u);

    const auto file = bytesOfLoopExporter(dir / "Groove.wav");
    // The RIFF size leaves out the first 8 bytes, the tag and the size itself, so it has to take
    // in the chunks added after the audio.
    EXPECT_EQ(le32(file, 4), file.size() - 8);
    const std::string comment =
        "Tessmere loop sources:\nSound 2 [2] - /sounds/2.wav\nSound 1 [1] - /sounds/1.wav";
    const std::string json = LoopExporter::sourcesJSON(result.sources);
    EXPECT_EQ(json,
              R"([{"sampleID":2,"name":"Sound 2","path":"/sounds/2.wav","category":"Snare","tags":["Tight","dark"],)"
              R"("moods":[]},{"sampleID":1,"name":"Sound 1","path":"/sounds/1.wav","category":"Kick",)"
              R"("tags":["Punchy"],"moods":["Dark"]}])");

    // The title is the file's name without its extension. Order matters in the comparison: the
    // tag, then the 'acid' chunk, then the INFO list, with nothing between or after them.
    std::vector<std::uint8_t> expected =
        riff("id3 ", ID3Writer::tag("Groove", "Drum Loop", 120.0, std::string("A minor"), comment, json));
    const std::vector<std::uint8_t> acid{'a', 'c', 'i', 'd', 0x18, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                         0x18, 0, 0, 0, 4, 0, 4, 0, 0, 0, 0xF0, 0x42};
    expected.insert(expected.end(), acid.begin(), acid.end());
    std::vector<std::uint8_t> info{'I', 'N', 'F', 'O'};
    for (const auto& entry : {infoEntry("IGNR", "Drum Loop"), infoEntry("IKEY", "snare; tight; dark; kick; punchy"),
                              infoEntry("INAM", "Groove"), infoEntry("ICMT", comment), infoEntry("ISFT", "Tessmere")})
        info.insert(info.end(), entry.begin(), entry.end());
    const auto list = riff("LIST", info);
    expected.insert(expected.end(), list.begin(), list.end());
    EXPECT_EQ(afterData(file), expected);
}

TEST(LoopExporter, WithoutSourcesTheCommentIsEmptyAndAnExistingFileIsReplaced) {
    velk::test::TempDir dir("loop");
    velk::test::writeFile(dir / "Beat.wav", "an older file");
    LoopExportRequest request;
    request.drums = DrumPattern({drumTrack(1, 1, {0})}, 0, 1);
    LoopExporter::write(request, dir / "Beat.wav");

    const auto file = bytesOfLoopExporter(dir / "Beat.wav");
    const auto tail = afterData(file);
    const auto tag = riff("id3 ", ID3Writer::tag("Beat", "Drum Loop", 120.0, std::nullopt, "", std::string("[]")));
    // Checked first because the next line builds a range of tag.size() bytes from the start of the
    // tail.
    ASSERT_GE(tail.size(), tag.size());
    EXPECT_EQ(std::vector<std::uint8_t>(tail.begin(), tail.begin() + std::ptrdiff_t(tag.size())), tag);
    const std::string text(tail.begin(), tail.end());
    // An empty comment is still stored, as size 1 for its closing zero plus a pad byte. The
    // explicit length 10 is needed because a string built from the literal alone would stop at its
    // first zero byte. Keywords are handled differently: with none to store, the IKEY entry is
    // left out.
    EXPECT_NE(text.find(std::string("ICMT\x01\0\0\0\0\0", 10)), std::string::npos);
    EXPECT_EQ(text.find("IKEY"), std::string::npos);
    // A folder in the way is never swapped out for the loop.
    fs::create_directories(dir / "Taken.wav" / "inside");
    EXPECT_EQ(messageOf([&] { LoopExporter::write(request, dir / "Taken.wav"); }),
              "The loop could not be saved: a folder of that name is in the way");
    EXPECT_TRUE(fs::exists(dir / "Taken.wav" / "inside"));
    // No temporary file is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), 2);
}

namespace {

// The loop's samples as the file stores them: 24-bit integers, interleaved.
std::vector<std::int32_t> storedSamples(const fs::path& path) {
    const auto file = bytesOfLoopExporter(path);
    std::size_t at = 12;
    while (at + 8 <= file.size()) {
        const std::uint32_t size = le32(file, at + 4);
        if (std::memcmp(file.data() + at, "data", 4) == 0) {
            std::vector<std::int32_t> samples;
            for (std::size_t k = at + 8; k + 3 <= at + 8 + size; k += 3) {
                const std::uint32_t raw = std::uint32_t(file[k]) | std::uint32_t(file[k + 1]) << 8 |
                                          std::uint32_t(file[k + 2]) << 16;
                // Shifting left by 8 moves the 24-bit sign to the top of the 32-bit value, and the
                // signed shift back copies it down: FF FF FF becomes 0xFFFFFF00 and then -1.
                samples.push_back(std::int32_t(raw << 8) >> 8);
            }
            return samples;
        }
        at += 8 + size + (size & 1);
    }
    ADD_FAILURE() << "no data chunk";
    return {};
}

std::int64_t fullScaleCount(const std::vector<std::int32_t>& samples) {
    // 8,388,607 is the largest 24-bit value. The lower bound takes in its negative and the one
    // value below it, -8,388,608.
    return std::count_if(samples.begin(), samples.end(), [](std::int32_t s) { return s >= 8388607 || s <= -8388607; });
}

std::uint64_t fnv1a(const std::vector<std::int32_t>& samples) {
    std::uint64_t hash = 14695981039346656037ull;
    for (const std::int32_t s : samples)
        for (int b = 0; b < 3; ++b) hash = (hash ^ std::uint8_t(std::uint32_t(s) >> (8 * b))) * 1099511628211ull;
    return hash;
}

}  // namespace

// Debian's hydrogen-drumkits HardElectro1 (kick, snare, clap, closed hat)
// with every track and the volume at full, 124 BPM, two bars: the sounds
// sum far past full scale. The file passes the live output's limiter: no
// sample at full scale, the peak at the limiter's ceiling, and a loop of
// two repeats holds the same samples twice, so the file joins itself. The
// same kit turned down is written exactly as before the limiter existed.
TEST(LoopExporter, ALoudKitIsLimitedAsTheLiveOutputIsAndAQuietOneIsWrittenAsMixed) {
    const fs::path kit = "/usr/share/hydrogen/data/drumkits/HardElectro1";
    // A machine without the kit skips the test, whereas an installed kit that lacks one of the
    // four files fails it below.
    if (!fs::is_directory(kit)) GTEST_SKIP() << "hydrogen-drumkits is not installed (scripts/setup)";
    velk::test::TempDir dir("loop");
    LoopExportRequest request;
    const char* files[] = {"HardHse_K_02.flac", "PowR_SN_1.flac", "Amp_Clap_1.flac", "FX_Chh_01.flac"};
    for (std::int64_t id = 1; id <= 4; ++id) {
        ASSERT_TRUE(fs::is_regular_file(kit / files[id - 1])) << files[id - 1];
        request.audio[id] = SampleSource{kit / files[id - 1]};
    }
    // Takes the volume as a parameter so that the loud and the quiet render differ in nothing but
    // level. The kick falls on each beat, snare and clap together on the second and fourth, and
    // the hat on every other step, so several sounds often start on the same frame.
    const auto kitPattern = [](float volume) {
        return DrumPattern({drumTrack(1, 2, {0, 4, 8, 12, 16, 20, 24, 28}, volume),
                            drumTrack(2, 2, {4, 12, 20, 28}, volume), drumTrack(3, 2, {4, 12, 20, 28}, volume),
                            drumTrack(4, 2, {0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30}, volume)},
                           0, 2);
    };
    request.drums = kitPattern(1);
    request.bpm = 124;
    request.volume = 1;
    LoopExporter::write(request, dir / "loud.wav");
    const auto loud = storedSamples(dir / "loud.wav");
    // Eight beats at 124 BPM last 8 × 60 / 124 = 3.871 s, or 170,709.7 frames, rounded to 170,710.
    // The factor 2 is for the two channels.
    ASSERT_EQ(loud.size(), 2u * 170'710u);
    EXPECT_EQ(fullScaleCount(loud), 0);
    const auto peakOf = [](const std::vector<std::int32_t>& samples) {
        std::int32_t peak = 0;
        for (const std::int32_t s : samples) peak = std::max(peak, std::abs(s));
        // Dividing by 2^23 puts the peak on a scale where 1 is full scale.
        return peak / 8388608.0;
    };
    EXPECT_NEAR(peakOf(loud), 0.98, 1e-4);  // turned down at the hits, not all through

    // A silent melody of four bars makes the loop two repeats of the drums
    // (at 120 BPM, where a bar is a whole number of frames).
    request.bpm = 120;
    LoopExporter::write(request, dir / "once.wav");
    const auto once = storedSamples(dir / "once.wav");
    request.melody = MelodyPattern({melodyTrack(std::nullopt, {note(60, 0, 1)})}, 4);
    LoopExporter::write(request, dir / "twice.wav");
    const auto twice = storedSamples(dir / "twice.wav");
    ASSERT_EQ(twice.size(), 2 * once.size());
    EXPECT_EQ(fullScaleCount(once), 0);
    EXPECT_TRUE(std::equal(once.begin(), once.end(), twice.begin()));
    // The second pass follows straight on from the first, so equal halves mean that the limiter
    // enters the loop's start as it leaves its end. One that began at rest could treat the opening
    // hits differently and leave a jump at the join.
    EXPECT_TRUE(std::equal(once.begin(), once.end(), twice.begin() + std::ptrdiff_t(once.size())));

    request.melody = {};
    // Tempo and melody go back to those of the loud render, so that the sizes match and the volume
    // is the one difference.
    request.bpm = 124;
    request.drums = kitPattern(0.2f);
    LoopExporter::write(request, dir / "quiet.wav");
    const auto quiet = storedSamples(dir / "quiet.wav");
    ASSERT_EQ(quiet.size(), loud.size());
    // The lower bound makes sure there is real sound to compare, and the upper one that the peak
    // stays under the limiter's ceiling.
    EXPECT_GT(peakOf(quiet), 0.4);
    EXPECT_LT(peakOf(quiet), 0.98);
    // The samples of this loop as written before the limiter was added.
    EXPECT_EQ(fnv1a(quiet), 7604794954750039709u);
}
