/*
 * Pins down how tempo, key, note and acid-loop hints are gathered for an audio file. The pure
 * parsers are checked first with tables of names and key tokens. The later tests build small WAV
 * files in memory, write them to a temporary folder and read them back through fromURL, so that
 * acid chunk, ID3 tag and file name compete for the same fields. One test passes fromWav a chunk
 * list made by hand. An empty optional means that no source gave a usable value.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "TestSupport/RiffBuilder.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Features/Audio/Descriptors/FileDescriptorHints.hpp"

using namespace velk;
using B = velk::test::RiffBuilder;

namespace {

// An empty optional in a row is an expectation too: the parser must leave that hint unset, not
// merely return some default.
struct NameCase {
    const char* name;
    std::optional<double> bpm;
    std::optional<std::string> key;
    std::optional<std::string> note;
};

TEST(FileDescriptorHints, FileNameGrammar) {
    const std::optional<double> none;
    const std::optional<std::string> noText;
    // Neighbouring rows mark the limits. Tempos run from 50 to 240 inclusive, so 49 and 241 give
    // nothing, and 1200bpm is not cut down to 120. The first of two tempos wins. A bare tonic such
    // as Eb is no key here, and case matters: Am is a key, AM is not. A respelled note keeps its
    // written octave digit, even across the B/C boundary: Cb4 becomes B4 and B#3 becomes C3.
    const NameCase cases[] = {
        {"Kick_120bpm_Am.wav", 120, "A minor", noText},
        {"Pad C# minor 90 BPM.aif", 90, "C# minor", noText},
        {"Bass-E1-Loop.wav", none, noText, "E1"},
        {"Loop 300bpm.wav", none, noText, noText},
        {"120 bpm", 120, noText, noText},
        {"bpm 120.wav", 120, noText, noText},
        {"120bpm.wav", 120, noText, noText},
        {"BPM120.wav", 120, noText, noText},
        {"120.wav", none, noText, noText},
        {"49bpm.wav", none, noText, noText},
        {"241bpm.wav", none, noText, noText},
        {"1200bpm.wav", none, noText, noText},
        {"50bpm.wav", 50, noText, noText},
        {"240bpm.wav", 240, noText, noText},
        {"Am.wav", none, "A minor", noText},
        {"AM.wav", none, noText, noText},
        {"C#maj.wav", none, "C# major", noText},
        {"Dbmajor.wav", none, "C# major", noText},
        {"E minor.wav", none, "E minor", noText},
        {"Bb_maj.wav", none, "A# major", noText},
        {"Eb.wav", none, noText, noText},
        {"Amaj7.wav", none, noText, noText},
        {"Cb4.wav", none, noText, "B4"},
        {"B#3.wav", none, noText, "C3"},
        {"Db3.wav", none, noText, "C#3"},
        {"C8.wav", none, noText, noText},
        {"90bpm_120bpm.wav", 90, noText, noText},
        {".120bpm", none, noText, noText},
        {"Loop.120bpm.wav", 120, noText, noText},
        {"x.y/Am bpm 120", 120, noText, noText},  // a '/' before any '.': the whole name is the stem
        {"Kick,120bpm+Am.wav", none, noText, noText},  // ',' and '+' do not separate
        {"__[120]__(bpm)", 120, noText, noText},
        {"", none, noText, noText},
    };
    for (const auto& c : cases) {
        // Names the row in a failure message, since the expectations below are shared by all rows.
        SCOPED_TRACE(c.name);
        const auto hints = FileDescriptorHints::fromFileName(c.name);
        EXPECT_FALSE(hints.isAcidLoop);
        EXPECT_EQ(hints.bpm, c.bpm);
        EXPECT_EQ(hints.keyName, c.key);
        EXPECT_EQ(hints.noteName, c.note);
    }
}

TEST(FileDescriptorHints, CanonicalTonicTable) {
    // Rows follow the letters A to G; columns follow the accidentals array below, so the two must
    // keep the same order. Flats come back as sharps, or as the natural a semitone down: Bb gives
    // A#, Cb gives B.
    const char* expected[7][3] = {{"A", "A#", "G#"}, {"B", "C", "A#"}, {"C", "C#", "B"}, {"D", "D#", "C#"},
                                  {"E", "F", "D#"},  {"F", "F#", "E"}, {"G", "G#", "F#"}};
    const char accidentals[3] = {0, '#', 'b'};
    for (int l = 0; l < 7; ++l)
        for (int a = 0; a < 3; ++a)
            EXPECT_EQ(FileDescriptorHints::canonicalTonic(static_cast<char>('A' + l), accidentals[a]), expected[l][a]);
    // Lower case is not folded at this level, although normalizeKeyToken accepts "f# min".
    EXPECT_EQ(FileDescriptorHints::canonicalTonic('H', 0), "");
    EXPECT_EQ(FileDescriptorHints::canonicalTonic('a', 0), "");
}

TEST(FileDescriptorHints, KeyTokensFromTags) {
    // Tag text is read more loosely than file names: surrounding white space is dropped, the
    // Unicode flat and sharp signs count as accidentals, and a bare tonic means major, so "Ab"
    // gives G# major.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"f# min", "F# minor"},
        {"  Ab\n", "G# major"},
        {"CM", "C minor"},  // the rest is lower-cased
        {"e\u266D minor", "D# minor"},
        {"G\u266F", "G# major"},
        {"Bbmaj", "A# major"},
        {"H minor", std::nullopt},
        {"C dorian", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"C major         x", std::nullopt},  // 17 characters
    };
    for (const auto& [text, key] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(FileDescriptorHints::normalizeKeyToken(text), key);
    }
}

// Packs a size into four bytes of seven bits, high bit clear, as the ID3 tag header requires. For
// example, 200 becomes 0, 0, 1, 72. Bits from 28 upwards are lost.
std::string syncsafe(std::uint32_t v) {
    return {static_cast<char>((v >> 21) & 0x7F), static_cast<char>((v >> 14) & 0x7F),
            static_cast<char>((v >> 7) & 0x7F), static_cast<char>(v & 0x7F)};
}

// An ID3v2.3 tag holding the given text frames.
std::string id3(std::initializer_list<std::pair<std::string, std::string>> frames) {
    // Each frame is its id, a plain big-endian size, two zero flag bytes, one encoding byte and
    // the text. The size counts the encoding byte, so "100" is stored with size 4 and takes 14
    // bytes in all.
    std::string body;
    for (const auto& [id, text] : frames) body += id + B::be32(static_cast<std::uint32_t>(text.size() + 1)) + std::string(2, '\0') + "\x03" + text;
    return "ID3" + std::string{3, 0, 0} + syncsafe(static_cast<std::uint32_t>(body.size())) + body;
}

// The name matters as much as the bytes, because it is the fallback source of hints. The folder
// object lives until the result has been built.
FileDescriptorHints hintsOfWav(const std::string& bytes, double duration, const std::string& name) {
    velk::test::TempDir dir;
    velk::test::writeFile(dir / name, bytes);
    return FileDescriptorHints::fromURL(dir / name, duration);
}

// The caller adds its metadata chunks first; the format and two silent samples are added after
// them.
std::string wavWith(B builder) {
    return builder.fmt(velk::test::WavFormat::pcm(16, 1, 44100)).data(B::pcm16({0, 0})).bytes();
}

TEST(FileDescriptorHints, AcidChunkIsCheckedAgainstTheDuration) {
    // 4 beats at 120 BPM last 2.0 s; at 3.0 s the chunk implies 80 BPM, more than 3.6 away.
    const auto file = wavWith(std::move(B().acid(120.0f, 4)));
    // The name's 90 BPM loses to the accepted chunk, while its key still fills the field the chunk
    // does not supply.
    const auto accepted = hintsOfWav(file, 2.0, "Loop 90bpm Am.wav");
    EXPECT_TRUE(accepted.isAcidLoop);
    EXPECT_EQ(accepted.bpm, 120.0);
    EXPECT_EQ(accepted.keyName, "A minor");

    const auto rejected = hintsOfWav(file, 3.0, "Loop 90bpm Am.wav");
    EXPECT_FALSE(rejected.isAcidLoop);
    EXPECT_EQ(rejected.bpm, 90.0);

    // The third argument marks the chunk as a one-shot. Its tempo is dropped along with the loop
    // flag, and this name offers no other.
    const auto oneShot = hintsOfWav(wavWith(std::move(B().acid(120.0f, 4, 1))), 2.0, "Hit.wav");
    EXPECT_FALSE(oneShot.isAcidLoop);
    EXPECT_EQ(oneShot.bpm, std::nullopt);

    EXPECT_FALSE(hintsOfWav(wavWith(std::move(B().acid(120.0f, 0))), 2.0, "x.wav").isAcidLoop);   // no beats
    // One beat in 0.5 s is exactly 120 BPM, so the tempo check alone would not reject this chunk.
    EXPECT_FALSE(hintsOfWav(wavWith(std::move(B().acid(120.0f, 1))), 0.5, "x.wav").isAcidLoop);   // too short
    // Ten beats in 2.0 s do make 300 BPM; the rejection comes from the tempo's range, not from a
    // mismatch.
    EXPECT_FALSE(hintsOfWav(wavWith(std::move(B().acid(300.0f, 10))), 2.0, "x.wav").isAcidLoop);  // too fast
    // A short chunk is ignored.
    EXPECT_FALSE(hintsOfWav(wavWith(std::move(B().chunk("acid", std::string(20, '\0')))), 2.0, "x.wav").isAcidLoop);
}

TEST(FileDescriptorHints, TempoAndKeyPriorities) {
    // The acid tempo wins over ID3 whatever the order; the ID3 key over the name.
    const auto file = wavWith(std::move(B()
                                            .chunk("id3 ", id3({{"TBPM", "100"}, {"TKEY", "f# min"}}))
                                            .acid(120.0f, 4)));
    const auto hints = hintsOfWav(file, 2.0, "Loop 90bpm Am E2.wav");
    EXPECT_TRUE(hints.isAcidLoop);
    EXPECT_EQ(hints.bpm, 120.0);
    EXPECT_EQ(hints.keyName, "F# minor");
    EXPECT_EQ(hints.noteName, "E2");

    // With no acid chunk the tag's 100 BPM beats the name's 90. Each field falls back on its own,
    // so a bad key does not discard the tag's tempo.
    const auto tagOnly = hintsOfWav(wavWith(std::move(B().chunk("ID3 ", id3({{"TBPM", "100"}, {"TKEY", "H minor"}})))),
                                    2.0, "Loop 90bpm Am.wav");
    EXPECT_EQ(tagOnly.bpm, 100.0);
    EXPECT_EQ(tagOnly.keyName, "A minor");  // the tag's key does not normalise

    // A later ID3 chunk may still supply the key.
    const auto twoTags = hintsOfWav(wavWith(std::move(B()
                                                          .chunk("ID3 ", id3({{"TKEY", "H minor"}}))
                                                          .chunk("ID3 ", id3({{"TKEY", "Eb"}})))),
                                    2.0, "x.wav");
    EXPECT_EQ(twoTags.keyName, "D# major");
}

TEST(FileDescriptorHints, FromWavWithChunksOutsideTheBytes) {
    // Chunk lists built by hand: a body past the bytes is skipped, a short one reads as zeros.
    const std::vector<std::uint8_t> bytes(30, 0);
    // Both entries claim more than the 30 bytes present, so sizes in the list cannot be relied on
    // when reading.
    const std::vector<WavChunk> chunks = {{WavChunks::fourCC("ID3 "), 0, 20, 400},
                                          {WavChunks::fourCC("acid"), 0, 10, 100}};
    const auto hints = FileDescriptorHints::fromWav(bytes, chunks, 2.0, "Am.wav");
    EXPECT_FALSE(hints.isAcidLoop);
    EXPECT_EQ(hints.keyName, "A minor");
}

TEST(FileDescriptorHints, UnreadableFilesFallBackToTheName) {
    velk::test::TempDir dir;
    velk::test::writeFile(dir / "Kick 128bpm.wav", "not a riff file at all");
    const auto hints = FileDescriptorHints::fromURL(dir / "Kick 128bpm.wav", 1.0);
    // Comparing the whole struct also proves that no key or note was invented.
    EXPECT_EQ(hints, (FileDescriptorHints{false, 128.0, std::nullopt, std::nullopt}));
    // This file is never created: a failed open must still yield the name's hints.
    EXPECT_EQ(FileDescriptorHints::fromURL(dir / "missing Dm.flac", 1.0).keyName, "D minor");
}

}  // namespace
