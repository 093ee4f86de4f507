/*
 * Checks the MIDI file reader from raw bytes up to files on disk. Builders assemble headers,
 * chunks and events, including broken ones; the parser's notes, names and tempo are then compared
 * with exact values. Times in the files are ticks, and results are in steps of a quarter of a
 * beat, so at 96 ticks per beat one step is 24 ticks. Refusals are compared through small helpers
 * that turn a thrown `MidiError` into its case, and no error into an empty optional. The last test
 * covers size limits and paths that are not regular files.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "TestSupport/MidiBuilder.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Features/Music/MIDI/MidiFile.hpp"
#include "VelkCore/Support/Files/PosixError.hpp"

namespace {

using velk::MidiError;
using velk::MidiNote;
using velk::MidiSong;
using velk::MidiTrack;
namespace MidiFile = velk::MidiFile;
using velk::test::MidiBuilder;
using velk::test::MidiTrackBuilder;

// Note velocities come out as fractions of 127, so velocity 100 is expected as this value.
constexpr float midiV100 = 100.0f / 127.0f;

MidiSong midiSongOf(const MidiBuilder& file, bool split = true) { return MidiFile::parseSong(file.bytes(), split); }

// Wraps one track in a format 1 file, which is not split by channel, and joins the notes of
// whatever tracks come back.
std::vector<MidiNote> midiNotesOf(const MidiTrackBuilder& track) {
    const MidiSong song = midiSongOf(MidiBuilder(1, 96).track(track));
    std::vector<MidiNote> notes;
    for (const MidiTrack& t : song.tracks) notes.insert(notes.end(), t.notes.begin(), t.notes.end());
    return notes;
}

// Only `MidiError` is turned into a value; another exception escapes and fails the test.
std::optional<MidiError::Case> midiRefusalOf(const std::string& bytes) {
    try {
        (void)MidiFile::parseSong(bytes, true);
    } catch (const MidiError& e) {
        return e.errorCase();
    }
    return std::nullopt;
}

TEST(MidiFile, RefusesWhatItCannotReadWithTheSentence) {
    const std::string track = MidiBuilder::quantity(0) + "\xFF\x2F" + std::string(1, '\0');
    struct Case {
        const char* what;
        std::string bytes;
        std::optional<MidiError::Case> refusal;
    };
    // A full header is 14 bytes, so cutting it to 13 leaves half of the division. A division with
    // its high bit set, such as 0xE728, counts frames instead of ticks per beat, and 0 would leave
    // no beat length to divide by. A valid header without tracks is accepted.
    const std::vector<Case> cases = {
        {"a WAV file", "RIFF\x24\0\0\0WAVEfmt ", MidiError::Case::notMidi},
        {"nothing", "", MidiError::Case::notMidi},
        {"the magic alone", "MThd", MidiError::Case::notMidi},
        {"header length 5", MidiBuilder(1, 96, 5).bytes(), MidiError::Case::notMidi},
        {"header cut inside the division", MidiBuilder(1, 96).bytes().substr(0, 13), MidiError::Case::notMidi},
        {"frames per second", MidiBuilder(1, 0xE728).bytes(), MidiError::Case::unsupportedTiming},
        {"division 0", MidiBuilder(1, 0).bytes(), MidiError::Case::unsupportedTiming},
        {"a header alone", MidiBuilder(1, 96).bytes(), std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(midiRefusalOf(c.bytes), c.refusal) << c.what;

    // `what()` returns a C string, so the text is compared with STREQ rather than the pointers.
    EXPECT_STREQ(MidiError::notMidi().what(), "This is not a MIDI file Tessmere can read.");
    EXPECT_STREQ(MidiError::unsupportedTiming().what(),
                 "This MIDI file keeps time in frames rather than beats, which Tessmere cannot place on a grid.");
    EXPECT_STREQ(MidiError::tooLarge().what(), "This MIDI file is too large to open here.");
    // A header without tracks gives an empty song: no tracks and no tempo.
    EXPECT_EQ(midiSongOf(MidiBuilder(0, 96)), MidiSong{});
}

TEST(MidiFile, HonoursALongerHeader) {
    // The header declares 10 bytes instead of the usual 6. The parser has to step over the
    // declared length to find the track chunk; assuming 6 would start it in the wrong place.
    const auto track = MidiTrackBuilder().on(0, 0, 60, 100).off(96, 0, 60);
    const MidiSong song = midiSongOf(MidiBuilder(1, 96, 10).track(track));
    ASSERT_EQ(song.tracks.size(), 1u);
    EXPECT_EQ(song.tracks[0].notes, (std::vector<MidiNote>{{60, 0, 4, midiV100}}));
}

TEST(MidiFile, PlacesNotesOnTheStepGrid) {
    struct Case {
        const char* what;
        MidiTrackBuilder track;
        std::vector<MidiNote> notes;
    };
    // Each delta counts from the event before it. In "first in, first out" the notes start at
    // ticks 0 and 96 and the offs fall at 192 and 288, so both last 8 steps; ending the newest
    // first would give 12 and 4. One tick is about 0.04 steps and is raised to 0.25. After a meta
    // or system exclusive event a bare data byte ends the track, so the note stops at tick 48,
    // step 2, and the later off is never reached. Out-of-range bytes keep their low seven bits:
    // 0xBE becomes 62 and 0xFF becomes 127.
    const std::vector<Case> cases = {
        {"a quarter note at the second beat", MidiTrackBuilder().on(96, 0, 60, 100).off(96, 0, 60),
         {{60, 4, 4, midiV100}}},
        {"one tick long is the shortest note", MidiTrackBuilder().on(0, 0, 60, 100).off(1, 0, 60), {{60, 0, 0.25, midiV100}}},
        {"first in, first out",
         MidiTrackBuilder().on(0, 0, 60, 100).on(96, 0, 60, 50).off(96, 0, 60).off(96, 0, 60),
         {{60, 0, 8, midiV100}, {60, 4, 8, 50.0f / 127.0f}}},
        {"velocity 0 ends the oldest", MidiTrackBuilder().on(0, 0, 60, 100).on(48, 0, 60, 90).on(48, 0, 60, 0).end(96),
         {{60, 0, 4, midiV100}, {60, 2, 6, 90.0f / 127.0f}}},
        {"running status", MidiTrackBuilder().on(0, 0, 60, 100).data(0, "\x3E\x64").end(96),
         {{60, 0, 4, midiV100}, {62, 0, 4, midiV100}}},
        {"no running status after a meta event",
         MidiTrackBuilder().on(0, 0, 60, 100).name(48, "x").data(0, "\x3E\x64").off(96, 0, 60),
         {{60, 0, 2, midiV100}}},
        {"no running status after system exclusive",
         MidiTrackBuilder().on(0, 0, 60, 100).sysex(48, "\x7E\x7F").data(0, "\x3E\x64").off(96, 0, 60),
         {{60, 0, 2, midiV100}}},
        {"a note never ended lasts to the last event", MidiTrackBuilder().on(0, 0, 60, 100).end(192),
         {{60, 0, 8, midiV100}}},
        {"a note off without a note on", MidiTrackBuilder().off(0, 0, 61).on(0, 0, 60, 100).off(96, 0, 60),
         {{60, 0, 4, midiV100}}},
        {"program change, pressure, controllers and bends are skipped",
         MidiTrackBuilder()
             .event(0, 0xC0, "\x05")
             .event(0, 0xD0, "\x10")
             .event(0, 0xB0, std::string("\x07\x64", 2))
             .event(0, 0xE0, std::string("\x00\x40", 2))
             .on(0, 0, 60, 100)
             .off(96, 0, 60),
         {{60, 0, 4, midiV100}}},
        {"note numbers and velocities out of range", MidiTrackBuilder().event(0, 0x90, "\xBE\xFF").end(96),
         {{62, 0, 4, 1.0f}}},
    };
    for (const Case& c : cases) EXPECT_EQ(midiNotesOf(c.track), c.notes) << c.what;
}

TEST(MidiFile, HostileBytesEndTheTrackOrTheWalkKeepingWhatWasRead) {
    // A complete note placed before or beside the damage. Where it can be read it must survive
    // unchanged.
    const auto note = MidiTrackBuilder().on(0, 0, 60, 100).off(96, 0, 60);
    const std::vector<MidiNote> one = {{60, 0, 4, midiV100}};
    struct Case {
        const char* what;
        MidiBuilder file;
        std::vector<MidiNote> notes;
    };
    // A length of 0xFFFFFFFF is cut to the bytes present: a track chunk still yields its note,
    // while an unknown chunk swallows the track behind it. A delta may take four bytes at most, so
    // a fifth ends the track. Notes placed after an oversized event or after the end of the track
    // must not appear.
    const std::vector<Case> cases = {
        {"a chunk claiming more than the file holds", MidiBuilder().rawChunk("MTrk", 0xFFFFFFFF, note.bytes()), one},
        {"a chunk header cut in its length", MidiBuilder().track(note).raw("MTrk\0\0"), one},
        {"a chunk id cut short", MidiBuilder().track(note).raw("MTr"), one},
        {"an unknown chunk is skipped by its length",
         MidiBuilder().chunk("XFIL", std::string(7, '\x90')).track(note), one},
        {"an unknown chunk claiming everything", MidiBuilder().rawChunk("XFIL", 0xFFFFFFFF).track(note), {}},
        {"a delta of five bytes", MidiBuilder().track(MidiTrackBuilder(note).raw("\x81\x81\x81\x81\x01\x90\x40\x40")),
         one},
        {"a delta cut by the end", MidiBuilder().track(MidiTrackBuilder(note).raw("\x81\x81")), one},
        {"a data byte before any status", MidiBuilder().track(MidiTrackBuilder().raw(std::string("\x00\x40\x40", 3))),
         {}},
        {"a note cut in its velocity", MidiBuilder().track(MidiTrackBuilder(note).raw(std::string("\x00\x90\x40", 3))),
         one},
        {"a meta event with a huge length",
         MidiBuilder().track(MidiTrackBuilder(note).raw(std::string("\x00\xFF\x03\x8F\xFF\xFF\x7F", 7)).on(0, 0, 1, 1)),
         one},
        {"a meta event cut after its type", MidiBuilder().track(MidiTrackBuilder(note).raw("\x00\xFF\x51")), one},
        {"a system exclusive message with a huge length",
         MidiBuilder().track(MidiTrackBuilder(note).raw(std::string("\x00\xF0\xFF\xFF\xFF\x7F", 6)).on(0, 0, 1, 1)),
         one},
        {"a controller cut short", MidiBuilder().track(MidiTrackBuilder(note).raw(std::string("\x00\xB0\x07", 3))),
         one},
        {"an empty track chunk, then a good one", MidiBuilder().chunk("MTrk", "").track(note), one},
        {"music after the end of a track", MidiBuilder().track(MidiTrackBuilder(note).end().on(0, 0, 1, 1)), one},
    };
    for (const Case& c : cases) {
        const MidiSong song = midiSongOf(c.file);
        std::vector<MidiNote> notes;
        for (const MidiTrack& t : song.tracks) notes.insert(notes.end(), t.notes.begin(), t.notes.end());
        EXPECT_EQ(notes, c.notes) << c.what;
    }
}

TEST(MidiFile, CapsNotesAndTracks) {
    // Past the note cap the walk stops: the rest of that track and later tracks are left out.
    MidiTrackBuilder dense;
    // Sets the status byte that the raw pairs below rely on; they carry only data bytes.
    dense.on(0, 0, 60, 100);
    std::string pairs;
    // Each pair ends the sounding note with velocity 0 and starts it again at once, both with
    // delta 0. Together with the note above that makes `maxNotes` + 1 starts, one past the cap.
    // The explicit length 6 keeps the zero bytes, at which a plain literal would be cut.
    for (std::int64_t i = 0; i < MidiFile::maxNotes; ++i) pairs += std::string("\x00\x3C\x00\x00\x3C\x64", 6);
    dense.raw(pairs);
    const MidiSong capped = midiSongOf(MidiBuilder().track(dense).track(MidiTrackBuilder().on(0, 0, 61, 100)));
    ASSERT_EQ(capped.tracks.size(), 1u);
    EXPECT_EQ(static_cast<std::int64_t>(capped.tracks[0].notes.size()), MidiFile::maxNotes);

    MidiBuilder many;
    // The `<=` is meant: it builds one track more than the cap.
    for (std::int64_t i = 0; i <= MidiFile::maxTracks; ++i) many.track(MidiTrackBuilder().on(0, 0, 60, 100));
    EXPECT_EQ(static_cast<std::int64_t>(midiSongOf(many).tracks.size()), MidiFile::maxTracks);
}

TEST(MidiFile, TempoIsTheEarliestUsableOneRoundedAndClamped) {
    struct Case {
        std::vector<MidiTrackBuilder> tracks;
        std::optional<double> bpm;
    };
    // The default delta puts the tempo at tick 0. The short note after it gives the track
    // something to play.
    auto tempo = [](std::uint32_t micros, std::uint32_t delta = 0) {
        return MidiTrackBuilder().tempo(delta, micros).on(0, 0, 60, 100).off(1, 0, 60);
    };
    // The tempo is 60000000 divided by the microseconds per beat, rounded to one decimal and held
    // between 30 and 300. For example, 470000 gives 127.66, so 127.7; 4000000 gives 15, raised to
    // 30; 100000 gives 600, lowered to 300. A tempo of 0 or one whose data is not three bytes long
    // is passed over. Time decides across tracks, so a tempo at tick 0 in the second track beats
    // one at 480 in the first; at the same tick the first one read wins.
    const std::vector<Case> cases = {
        {{tempo(500000)}, 120.0},
        {{tempo(1000000)}, 60.0},
        {{tempo(470000)}, 127.7},
        {{tempo(2000000)}, 30.0},
        {{tempo(4000000)}, 30.0},
        {{tempo(100000)}, 300.0},
        {{MidiTrackBuilder().on(0, 0, 60, 100)}, std::nullopt},
        {{tempo(0)}, std::nullopt},
        {{MidiTrackBuilder().meta(0, 0x51, std::string("\x07\xA1", 2)).meta(0, 0x51, std::string("\x07\xA1\x20\x00", 4))},
         std::nullopt},
        {{MidiTrackBuilder().tempo(0, 0).tempo(10, 1000000).tempo(0, 500000)}, 60.0},
        {{tempo(500000), tempo(1000000)}, 120.0},
        {{tempo(500000, 480), tempo(1000000)}, 60.0},
        // A track without notes still gives its tempo.
        {{MidiTrackBuilder().tempo(0, 600000), tempo(1000000, 5)}, 100.0},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        MidiBuilder file;
        for (const auto& t : cases[i].tracks) file.track(t);
        EXPECT_EQ(midiSongOf(file).bpm, cases[i].bpm) << "case " << i;
    }
}

TEST(MidiFile, SplitsOnlyFormatZeroByChannel) {
    // Channel 9 comes first in the file, yet the split tracks are expected in channel order.
    // Neither note has an off, so both last to the end event at tick 96, step 4.
    const auto track = MidiTrackBuilder().name(0, "Both").on(0, 9, 36, 100).on(0, 0, 60, 100).end(96);
    const MidiSong split = midiSongOf(MidiBuilder(0, 96).track(track), true);
    ASSERT_EQ(split.tracks.size(), 2u);
    // Split tracks are named after the one-based channel number, and the name "Both" is not used.
    EXPECT_EQ(split.tracks[0], (MidiTrack{"Channel 1", {{60, 0, 4, midiV100}}}));
    EXPECT_EQ(split.tracks[1], (MidiTrack{"Channel 10", {{36, 0, 4, midiV100}}}));
    const std::string bytes = MidiBuilder(0, 96).track(track).bytes();
    // The span only points into `bytes`, so the string has to stay alive through the call. `parse`
    // gives the same tracks as the split song.
    EXPECT_EQ(MidiFile::parse(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())),
              split.tracks);

    const MidiSong whole = midiSongOf(MidiBuilder(0, 96).track(track), false);
    ASSERT_EQ(whole.tracks.size(), 1u);
    EXPECT_EQ(whole.tracks[0], (MidiTrack{"Both", {{36, 0, 4, midiV100}, {60, 0, 4, midiV100}}}));
    EXPECT_DOUBLE_EQ(whole.tracks[0].endStep(), 4);
    // Asking for a split changes nothing in a format 1 file.
    EXPECT_EQ(midiSongOf(MidiBuilder(1, 96).track(track), true), whole);

    // A name that is not UTF-8 is no name; a later name replaces an earlier one.
    const auto renamed = MidiTrackBuilder().name(0, "A").name(0, "B").on(0, 0, 60, 100);
    EXPECT_EQ(midiSongOf(MidiBuilder().track(renamed)).tracks[0].name, "B");
    // 0xC3 opens a two-byte UTF-8 sequence, but nothing follows it.
    const auto broken = MidiTrackBuilder().name(0, "\xC3").on(0, 0, 60, 100);
    EXPECT_EQ(midiSongOf(MidiBuilder().track(broken)).tracks[0].name, "");
}

// Case does not matter, but only the last extension counts, so "a.mid.wav" is refused, and a bare
// "mid" has no extension at all.
TEST(MidiFile, KnowsMidiFilesByTheirExtension) {
    for (const char* name : {"a.mid", "a.MID", "b/a.midi", "a.Midi"}) EXPECT_TRUE(MidiFile::isMidiFile(name)) << name;
    for (const char* name : {"a.kar", "a.smf", "mid", "a", "a.mid.wav"}) EXPECT_FALSE(MidiFile::isMidiFile(name)) << name;
}

// Does not catch `PosixError`, so a failing system call is not mistaken for a refusal by the
// parser.
std::optional<MidiError::Case> midiReadRefusal(const std::filesystem::path& file, std::int64_t limit = MidiFile::maxBytes) {
    try {
        (void)MidiFile::readSong(file, limit, true);
    } catch (const MidiError& e) {
        return e.errorCase();
    }
    return std::nullopt;
}

TEST(MidiFile, ReadsOnlyRegularFilesWithinTheLimit) {
    velk::test::TempDir dir("midi");
    const std::string small = MidiBuilder().track(MidiTrackBuilder().on(0, 0, 60, 100)).bytes();
    velk::test::writeFile(dir / "a.mid", small);
    const auto size = static_cast<std::int64_t>(small.size());
    EXPECT_EQ(midiReadRefusal(dir / "a.mid", size), std::nullopt);
    // The limit is inclusive: the exact size passes and one byte less refuses. A negative limit
    // refuses too, rather than turning into a huge unsigned size.
    EXPECT_EQ(midiReadRefusal(dir / "a.mid", size - 1), MidiError::Case::tooLarge);
    EXPECT_EQ(midiReadRefusal(dir / "a.mid", -1), MidiError::Case::tooLarge);
    EXPECT_EQ(MidiFile::read(dir / "a.mid").size(), 1u);

    // The limit the application passes, exactly and one byte over.
    std::string big = MidiBuilder().track(MidiTrackBuilder().on(0, 0, 60, 100)).bytes();
    // An unknown chunk of length 0 starts the padding. The zeros after it read as further empty
    // unknown chunks, so the file grows to the limit while its single track stays readable.
    big += "XFIL" + std::string(4, '\0');
    big.resize(static_cast<std::size_t>(MidiFile::maxBytes), '\0');
    velk::test::writeFile(dir / "big.mid", big);
    EXPECT_EQ(MidiFile::readSong(dir / "big.mid").tracks.size(), 1u);
    big += '\0';
    velk::test::writeFile(dir / "big.mid", big);
    EXPECT_EQ(midiReadRefusal(dir / "big.mid"), MidiError::Case::tooLarge);

    // Neither a FIFO without a writer nor an endless device blocks or fills memory.
    ASSERT_EQ(::mkfifo((dir / "fifo.mid").c_str(), 0600), 0);
    EXPECT_EQ(midiReadRefusal(dir / "fifo.mid"), MidiError::Case::notMidi);
    EXPECT_EQ(midiReadRefusal("/dev/zero"), MidiError::Case::notMidi);
    EXPECT_EQ(midiReadRefusal(dir.path()), MidiError::Case::notMidi);
    // A missing file is reported as a system error, separate from the refusals above.
    EXPECT_THROW((void)MidiFile::readSong(dir / "missing.mid"), velk::PosixError);
}

}  // namespace
