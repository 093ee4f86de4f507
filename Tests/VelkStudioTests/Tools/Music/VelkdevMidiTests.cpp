// velkdev midi end to end: the song, both imports with their options, and a refusal.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>

#include "TestSupport/MidiBuilder.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Features/Music/Drums/DrumPattern.hpp"
#include "../VelkdevRun.hpp"

namespace velk {
namespace {

using nlohmann::json;
using test::MidiBuilder;
using test::MidiTrackBuilder;
using test::runVelkdev;

// Writes a small MIDI file and runs the midi command on it as a plain summary, split by channel,
// as a drum import onto an existing pattern and as a melody import. The file holds one track with
// two notes on different channels, which is why the summary shows one track and the split two. A
// last file with the wrong content must be refused with a sentence.
TEST(VelkdevMidi, PrintsTheSongAndTheImportedPatterns) {
    test::TempDir dir("velkdevmidi");
    // Times are ticks since the previous event, and 500,000 microseconds a quarter note give 120
    // BPM. The notes follow one another, 96 + 96 = 192 ticks; at 96 ticks a quarter that is two
    // quarters, or 8 sixteenth steps.
    const auto track = MidiTrackBuilder()
                           .name(0, "Kit")
                           .tempo(0, 500000)
                           .on(0, 9, 36, 100)
                           .off(96, 9, 36)
                           .on(0, 0, 60, 100)
                           .off(96, 0, 60)
                           .end();
    const auto file = (dir / "kit.mid").string();
    test::writeFile(file, MidiBuilder(0, 96).track(track).bytes());

    auto ran = runVelkdev({"midi", file});
    ASSERT_EQ(ran.status, 0);
    EXPECT_EQ(ran.lines.at(0), json::parse(R"({"bpm": 120.0, "tracks": [{"name": "Kit", "notes": 2, "endStep": 8.0}]})"));
    ran = runVelkdev({"midi", file, "--split"});
    ASSERT_EQ(ran.status, 0);
    EXPECT_EQ(ran.lines.at(0)["tracks"].size(), 2u);
    // Channels count from 0 in the file and from 1 in names, so channel 9 is "Channel 10". It is
    // listed second although its note sounds first.
    EXPECT_EQ(ran.lines.at(0)["tracks"][1]["name"], "Channel 10");

    DrumPattern existing({}, 0.2, 1);
    existing.addTrack(11, "Kick", std::nullopt);
    test::writeFile(dir / "existing.json", existing.toJson());
    ran = runVelkdev({"midi", file, "--drums", "--existing", (dir / "existing.json").string(), "--selected", "4"});
    ASSERT_EQ(ran.status, 0);
    // This reference points into ran, so it must not be read after ran is assigned the next
    // result.
    const json& drums = ran.lines.at(0)["pattern"];
    EXPECT_EQ(drums["tracks"].size(), 1u);
    // The import keeps the existing track with its sample, and the pattern's swing of 0.2 as well.
    EXPECT_EQ(drums["tracks"][0]["sampleID"], 11);
    EXPECT_EQ(drums["swing"], 0.2);
    EXPECT_TRUE(ran.lines.at(0)["notice"].is_null());

    ran = runVelkdev({"midi", file, "--melody", "--sample", "3", "--bars", "0", "--root", "48"});
    ASSERT_EQ(ran.status, 0);
    const json& melody = ran.lines.at(0)["pattern"];
    // Asking for 0 bars still gives one; the song's 8 steps fill half of a 16 step bar.
    EXPECT_EQ(melody["bars"], 1);
    EXPECT_EQ(melody["tracks"].size(), 2u);
    EXPECT_EQ(melody["tracks"][0]["rootNote"], 48);
    EXPECT_EQ(melody["tracks"][0]["sampleID"], 3);

    // The name ends in .mid but the content starts like a WAVE file, so the refusal rests on the
    // bytes and not on the extension.
    test::writeFile(dir / "riff.mid", "RIFF0000WAVE");
    ran = runVelkdev({"midi", (dir / "riff.mid").string(), "--drums"});
    EXPECT_NE(ran.status, 0);
    EXPECT_EQ(ran.lines.at(0), json::parse(R"({"error": "This is not a MIDI file Tessmere can read."})"));
}

}  // namespace
}  // namespace velk
