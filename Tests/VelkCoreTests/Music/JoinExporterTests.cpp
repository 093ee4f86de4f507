/*
 * Runs whole joins on real sound files in a temporary folder and checks the files, regions, cues
 * and errors that come out. Sources are ramps of exact 16-bit values, so joined samples can be
 * compared for equality with their source wherever no level matching applies. Frame counts follow
 * from 44,100 frames a second: a one-second limit is 44,100 frames and 0.1 seconds of silence is
 * 4,410. The failure tests pass in file system calls that act at named steps, then look at what is
 * left in the output folder.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <functional>
#include <map>

#include "TestSupport/RiffBuilder.hpp"
#include "TestSupport/SoundFiles.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Features/Audio/Decoding/AudioDecoder.hpp"
#include "VelkCore/Features/Audio/Decoding/AudioFile.hpp"
#include "VelkCore/Features/Library/Export/ExportFormat.hpp"
#include "VelkCore/Features/Music/Cues/CueFileReader.hpp"
#include "VelkCore/Features/Music/Join/JoinExporter.hpp"
#include "VelkCore/Features/Music/Join/JoinSourceRenderer.hpp"
#include "VelkCore/Features/Music/Join/JoinedCueWriter.hpp"
#include "VelkCore/Support/Concurrency/CancelToken.hpp"
#include "VelkCore/Support/Files/PosixError.hpp"

namespace velk {
namespace {

namespace fs = std::filesystem;
using test::RiffBuilder;
using test::SoundFormat;
using test::TempDir;
using test::WavFormat;

// Dividing by 32,768, a power of two, loses nothing in a float, so a value survives the trip
// through a 16-bit file and can be compared with ==.
float exact(int level) { return float(level) / 32768.0f; }

// A folder that does not exist gives an empty list. The names are sorted because directory
// iteration has no fixed order.
std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    if (!fs::exists(folder)) return names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A mono 44.1 kHz ramp whose every value 16 bits store exactly.
fs::path ramp(const TempDir& dir, const std::string& name, int frames, int offset) {
    std::vector<float> samples;
    // Levels run from -10,000 to 9,999 and then wrap. The offset shifts the ramp, so two sources
    // differ at the same frame: with offset 7 the first level is -9,993 and not -10,000.
    for (int f = 0; f < frames; ++f) samples.push_back(exact((f + offset) % 20'000 - 10'000));
    const auto path = dir / name;
    EXPECT_TRUE(test::writeSoundFile(path, SoundFormat::wav16, 44'100, 1, samples));
    return path;
}

// The cue limit is set to 65,536, the highest the settings accept, so that in these tests only
// length decides where a file ends.
JoinSettings settings(double maxSeconds, double silence = 0, bool mono = true) {
    return JoinSettings{maxSeconds, silence, 65'536, mono};
}

// Steps that fail, cancel or act at a named step of the export.
class ScriptedCalls : public FileSystemCalls {
public:
    // Counts how often a step with an action has come round and passes that count, starting at 1,
    // to the action. An exception from the action leaves through this call into the exporter, as a
    // failing step would. Steps without an action are recorded in `steps` but not counted in
    // `seen`.
    void step(std::string_view name) override {
        steps.emplace_back(name);
        if (auto found = actions.find(std::string(name)); found != actions.end()) found->second(++seen[found->first]);
    }
    // The hook runs just before the real rename, so a test can change the folder after the
    // exporter has picked its names.
    int renameAt(const fs::path& from, const fs::path& to, unsigned flags) override {
        if (beforeRename) beforeRename(to);
        return FileSystemCalls::renameAt(from, to, flags);
    }
    std::map<std::string, std::function<void(int)>> actions;
    std::function<void(const fs::path&)> beforeRename;
    std::map<std::string, int> seen;
    std::vector<std::string> steps;
};

class JoinExport : public ::testing::Test {
protected:
    TempDir dir;
    // Only the path is set here and the folder is not made, so a test can see whether an export
    // made it. `dir` has to be declared first, because this initialiser uses it.
    fs::path out = dir / "out";
};

TEST_F(JoinExport, JoinsSoundsWithSilenceAndOneRegionEach) {
    const auto a = ramp(dir, "a.wav", 30'000, 0);
    const auto b = ramp(dir, "b.wav", 50'000, 7);
    const std::vector<JoinSource> sources{JoinSource(a, std::nullopt, std::string("Kick")), JoinSource(b)};
    // The first file holds 30,000 frames of a, then 4,410 silent ones, which leaves 44,100 -
    // 34,410 = 9,690 frames for b. The other 40,310 frames of b open the second file with no gap
    // before them. The blank name falls back to "Joined".
    const auto outputs = JoinExporter::exportWithRegions(sources, settings(1, 0.1), "  ", out, false);

    ASSERT_EQ(outputs.size(), 2u);
    EXPECT_EQ(namesIn(out), (std::vector<std::string>{"Joined 01.wav", "Joined 02.wav"}));
    EXPECT_EQ(outputs[0].url, out / "Joined 01.wav");
    // A region lists the source's index, its first frame in the source, then its start and end in
    // the joined file.
    EXPECT_EQ(outputs[0].regions, (std::vector<JoinedRegion>{{0, 0, 0, 30'000}, {1, 0, 34'410, 44'100}}));
    EXPECT_EQ(outputs[1].regions, (std::vector<JoinedRegion>{{1, 9'690, 0, 40'310}}));

    int channels = 0, rate = 0;
    const auto first = test::readSoundFile(outputs[0].url, &channels, &rate);
    EXPECT_EQ(channels, 1);
    EXPECT_EQ(rate, 44'100);
    ASSERT_EQ(first.size(), 44'100u);  // ends with its last sound
    const auto aSamples = test::readSoundFile(a);
    const auto bSamples = test::readSoundFile(b);
    // Unmatched samples are their own 16-bit values; the gap is silent.
    EXPECT_TRUE(std::equal(aSamples.begin(), aSamples.end(), first.begin()));
    EXPECT_TRUE(std::all_of(first.begin() + 30'000, first.begin() + 34'410, [](float v) { return v == 0; }));
    EXPECT_TRUE(std::equal(first.begin() + 34'410, first.end(), bSamples.begin()));
    const auto second = test::readSoundFile(outputs[1].url);
    ASSERT_EQ(second.size(), 40'310u);
    EXPECT_TRUE(std::equal(second.begin(), second.end(), bSamples.begin() + 9'690));

    // The first cue carries the name given to its source and the second the file name without its
    // extension.
    EXPECT_EQ(CueFileReader::read(outputs[0].url), (std::vector<FileCue>{{0, "Kick"}, {34'410, "b"}}));
    // The string must stay alive while `regionLengths` reads, because the call gets only a pointer
    // and a length into it.
    const std::string bytes = test::readFile(outputs[0].url);
    EXPECT_EQ(JoinedCueWriter::regionLengths({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}),
              (std::vector<std::int64_t>{30'000, 9'690}));
    EXPECT_EQ(AudioFileSettings::read(outputs[0].url)->linearPCMBitDepth, 16);
}

TEST_F(JoinExport, StereoJoinsOfMonoSourcesAndMatchedLevels) {
    // Both copies fit in the ten-second limit, so one file of 10,000 frames comes out, with two
    // samples a frame.
    const auto a = ramp(dir, "a.wav", 5'000, 0);
    const auto outputs =
        JoinExporter::exportWithRegions({JoinSource(a), JoinSource(a)}, settings(10, 0, false), "Pair", out, true);
    ASSERT_EQ(outputs.size(), 1u);
    EXPECT_EQ(outputs[0].url, out / "Pair 01.wav");
    int channels = 0;
    const auto joined = test::readSoundFile(outputs[0].url, &channels);
    EXPECT_EQ(channels, 2);
    ASSERT_EQ(joined.size(), 2u * 10'000);
    // The matcher's gain, measured on the rendered source, scales every sample.
    const auto rendered = dir / "rendered.caf";
    // The source is rendered here in the same stereo format as the join, so the matcher measures
    // the same signal and gives the same gain.
    JoinSourceRenderer::write(JoinSource(a), JoinExporter::outputFormat(false), rendered);
    const float scale = float(std::pow(10.0, double(JoinLevelMatcher::gainDB(rendered)) / 20));
    // With a gain of 1 the comparison below would pass even if no level had been matched.
    EXPECT_NE(scale, 1.0f);
    const auto source = test::readSoundFile(a);
    // Frame 7,500 lies in the second copy and maps to source frame 2,500, so both copies are
    // checked. The tolerance is one 16-bit step, because scaled values are rounded again when
    // stored.
    for (std::size_t f : {100u, 2'500u, 7'500u})
        EXPECT_NEAR(joined[2 * f], source[f % 5'000] * scale, 1.0f / 32768) << f;
}

TEST_F(JoinExport, NamesBesideAnExistingFileAreFree) {
    fs::create_directories(out);
    // The taken name gets a further number, "Joined 01 2.wav", and the file already there keeps
    // its content.
    test::writeFile(out / "Joined 01.wav", "theirs");
    const auto a = ramp(dir, "a.wav", 1'000, 0);
    const auto outputs = JoinExporter::exportWithRegions({JoinSource(a)}, settings(1), "", out, false);
    ASSERT_EQ(outputs.size(), 1u);
    EXPECT_EQ(outputs[0].url, out / "Joined 01 2.wav");
    EXPECT_EQ(test::readFile(out / "Joined 01.wav"), "theirs");
}

TEST_F(JoinExport, RefusesBadInputBeforeMakingAnything) {
    const auto a = ramp(dir, "a.wav", 1'000, 0);
    // Returns the sentence thrown, or "exported" when nothing was, which matches none of the
    // expected sentences.
    auto failure = [&](const std::vector<JoinSource>& sources, const JoinSettings& s) -> std::string {
        try {
            JoinExporter::exportWithRegions(sources, s, "J", out, false);
        } catch (const std::exception& e) {
            return e.what();
        }
        return "exported";
    };
    const std::string invalid = JoinError::invalidSettings().what();
    EXPECT_EQ(failure({}, settings(1)), invalid);
    EXPECT_EQ(failure({JoinSource(a)}, settings(0)), invalid);
    EXPECT_EQ(failure({JoinSource(a, SampleTrim(NAN, 1, 0))}, settings(1)), invalid);

    // 400 samples over four channels make 100 frames. The sentence names the source "Room", the
    // name given to it, and not the file.
    std::vector<float> four(400, 0.1f);
    ASSERT_TRUE(test::writeSoundFile(dir / "quad.wav", SoundFormat::wav16, 44'100, 4, four));
    EXPECT_EQ(failure({JoinSource(a), JoinSource(dir / "quad.wav", std::nullopt, std::string("Room"))}, settings(1)),
              "Room has more than two channels. Join mono or stereo samples.");

    // A trim that keeps under 0.01 s of the file leaves nothing to join.
    EXPECT_EQ(failure({JoinSource(a, SampleTrim(0.5, 1, 0))}, settings(1)), AudioDecodeError::empty().what());

    // An edited sound past the render limit; the file is sparse, so it costs no disk.
    const auto huge = dir / "huge.wav";
    // At 2 bytes a frame this declares 32,200,000 bytes of sound. Slowing by 24 semitones makes it
    // four times as long, 64,400,000 frames.
    const std::uint32_t frames = 16'100'000;
    test::writeFile(huge, RiffBuilder()
                               .fmt(WavFormat::pcm(16, 1, 44'100))
                               .rawChunk("data", frames * 2)
                               .riffSize(36 + frames * 2)
                               .bytes());
    // The builder's header already declares the sound's bytes, and growing the file supplies them
    // as zeros. Without this the file would be shorter than its header says.
    fs::resize_file(huge, fs::file_size(huge) + frames * 2);
    SampleEdit slowest;
    slowest.speedSemitones = -24;
    EXPECT_EQ(failure({JoinSource(huge, SampleTrim(0, 1'000, 0, slowest), std::string("Drone"))}, settings(1)),
              "Drone is too large to join at once. Trim it in the inspector before joining.");
    // None of the refused joins above got as far as making the output folder.
    EXPECT_FALSE(fs::exists(out));
}

TEST_F(JoinExport, AnEditedSourceRendersUncapped) {
    // 3,000,000 frames a full octave slower: twice as long, past the players' limit.
    const auto a = dir / "long.wav";
    ASSERT_TRUE(test::writeSoundFile(a, SoundFormat::wav16, 44'100, 1, std::vector<float>(3'000'000, 0.25f)));
    SampleEdit slower;
    slower.speedSemitones = -12;
    // The trim's end of 1,000 seconds lies past the sound's 68 or so, so the whole file is kept.
    // The 6,000,000 rendered frames last about 136 seconds, under the 300-second limit, and stay
    // in one file.
    const JoinSource edited(a, SampleTrim(0, 1'000, 0, slower));
    const auto outputs = JoinExporter::exportWithRegions({edited}, settings(300), "", out, false);
    ASSERT_EQ(outputs.size(), 1u);
    EXPECT_EQ(outputs[0].regions, (std::vector<JoinedRegion>{{0, 0, 0, 6'000'000}}));
    EXPECT_EQ(AudioFile::open(outputs[0].url)->length(), 6'000'000);
}

TEST_F(JoinExport, LeavesNothingBehindWhenAnyStepFails) {
    const auto a = ramp(dir, "a.wav", 30'000, 0);
    const auto b = ramp(dir, "b.wav", 30'000, 3);
    fs::create_directories(out);
    // A file that was there before the join must outlive each failure, so clearing the whole
    // folder would not pass.
    test::writeFile(out / "keep.txt", "mine");
    struct Case {
        const char* step;
        int at;          // which time the step comes round
        bool cancels;    // else the step fails with an error
    };
    // Two sounds of 30,000 frames do not share a 44,100-frame file, so there are two renders, two
    // writes and two moves. At the second move one finished file is already in place and has to be
    // taken back, whether the step fails or the join is cancelled.
    const Case cases[] = {
        {"render source", 2, false}, {"render source", 1, true}, {"write file", 2, false},
        {"write file", 1, true},     {"move file", 1, false},    {"move file", 2, false},
        {"move file", 2, true},
    };
    for (const auto& c : cases) {
        // New calls for each case start the step counts at zero again, and a new token starts out
        // uncancelled.
        ScriptedCalls calls;
        const auto cancel = CancelToken::make();
        // The action holds references to `c` and `cancel`, which both outlive the export made in
        // this round of the loop.
        calls.actions[c.step] = [&](int time) {
            if (time != c.at) return;
            if (c.cancels) cancel->cancel();
            else throw PosixError("write", ENOSPC);
        };
        const auto trace = std::string(c.step) + " " + std::to_string(c.at) + (c.cancels ? " cancel" : " fail");
        if (c.cancels)
            EXPECT_THROW(JoinExporter::exportWithRegions({JoinSource(a), JoinSource(b)}, settings(1), "", out, false,
                                                         cancel.get(), calls),
                         CancellationError)
                << trace;
        else
            EXPECT_THROW(JoinExporter::exportWithRegions({JoinSource(a), JoinSource(b)}, settings(1), "", out, false,
                                                         cancel.get(), calls),
                         PosixError)
                << trace;
        EXPECT_EQ(namesIn(out), (std::vector<std::string>{"keep.txt"})) << trace;
    }
}

TEST_F(JoinExport, ANameTakenAfterTheLookFailsTheMove) {
    const auto a = ramp(dir, "a.wav", 30'000, 0);
    const auto b = ramp(dir, "b.wav", 30'000, 3);
    ScriptedCalls calls;
    // Writes a file under the second name right before its move, when the exporter has already
    // settled on that name.
    calls.beforeRename = [&](const fs::path& to) {
        if (to.filename() == "Joined 02.wav") test::writeFile(to, "appeared");
    };
    try {
        JoinExporter::exportWithRegions({JoinSource(a), JoinSource(b)}, settings(1), "", out, false, nullptr, calls);
        ADD_FAILURE() << "replaced a file that appeared";
    } catch (const PosixError& e) {
        // The move has to refuse an existing target with EEXIST instead of replacing it.
        // Afterwards the join's own first file is gone, and only the file that appeared remains,
        // unchanged.
        EXPECT_EQ(e.code(), EEXIST);
    }
    EXPECT_EQ(namesIn(out), (std::vector<std::string>{"Joined 02.wav"}));
    EXPECT_EQ(test::readFile(out / "Joined 02.wav"), "appeared");
}

}  // namespace
}  // namespace velk
