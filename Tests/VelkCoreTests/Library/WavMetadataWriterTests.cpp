/*
 * These tests run a WAV tag writer and the matching readers on real files in temporary folders,
 * then compare the resulting bytes. Most build a WAV in memory, write it out, call the writer and
 * read the file back through the small helpers, which parse the chunks again instead of trusting
 * the return value. Two promises recur: the audio bytes stay where they were, and a refused or
 * failed write leaves both the file and the folder listing unchanged. Failures in mid-write are
 * forced by passing in a replacement for the file system calls.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "TestSupport/RiffBuilder.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Features/Library/Metadata/WavMetadataWriter.hpp"
#include "VelkCore/Features/Music/Cues/WavCueWriter.hpp"
#include "VelkCore/Support/Audio/WavChunks.hpp"
#include "VelkCore/Support/Files/PosixError.hpp"

namespace {

namespace fs = std::filesystem;
using namespace velk;
using velk::test::readFile;
using velk::test::RiffBuilder;
using velk::test::TempDir;
using velk::test::WavFormat;
using velk::test::writeFile;

const WavFormat kMono16 = WavFormat::pcm(16, 1, 44100);

// Makes a ramp in steps of 37, so that neighbouring frames differ and a shifted or lost byte shows
// up in a comparison. The largest count used here, 100 frames, ends at 99 * 37 = 3663, well inside
// 16 bits.
std::string audio(int frames) {
    std::vector<std::int16_t> samples;
    for (int i = 0; i < frames; ++i) samples.push_back(std::int16_t(i * 37));
    return RiffBuilder::pcm16(samples);
}

std::vector<std::uint8_t> bytesOf(const std::string& s) { return {s.begin(), s.end()}; }

// The entries of every INFO list of the file, per list, with the chunk's tag.
struct ListView {
    std::string tag;
    // Offset of the chunk's id in the file, so the size field is at +4 and the payload at +8.
    std::int64_t headerStart;
    std::vector<WavInfoEntry> entries;
};
std::vector<ListView> lists(const std::string& file) {
    const auto bytes = bytesOf(file);
    std::vector<ListView> out;
    for (const auto& c : WavChunks::parse(bytes)) {
        const auto payload = WavChunks::payload(bytes, c);
        // The chunk's own id is deliberately not tested: a list that was retired by renaming it to
        // JUNK still has an INFO payload and has to be reported too. The length test comes first
        // because the comparison reads four bytes.
        if (payload.size() < 4 || std::string(payload.begin(), payload.begin() + 4) != "INFO") continue;
        WavChunk asList = c;
        out.push_back({WavChunks::tagText(c.tag), c.headerStart, WavChunks::infoEntries(bytes, asList)});
    }
    return out;
}
// Gives the offset of the first data chunk's header, or -1 if there is none. Comparing it before
// and after a write shows whether the audio moved.
std::int64_t dataStart(const std::string& file) {
    for (const auto& c : WavChunks::parse(bytesOf(file)))
        if (c.tag == WavChunks::fourCC("data")) return c.headerStart;
    return -1;
}
bool riffSizeMatches(const std::string& file) {
    // The RIFF size field at offset 4 counts everything after itself, hence the file size less 8.
    // The header check runs first, so the field is not read from something that is no RIFF file.
    return WavChunks::isRiffWave(bytesOf(file)) && le32(bytesOf(file), 4) == file.size() - 8;
}

// Throws at one named step of a write (or at the swap), to show that every
// failure leaves the file as it was.
struct FailAt : FileSystemCalls {
    std::string at;
    explicit FailAt(std::string step) : at(std::move(step)) {}
    // Steps are matched by name, so a name the writer does not announce would inject nothing and
    // the write would succeed.
    void step(std::string_view name) override {
        if (name == at) throw PosixError("write", ENOSPC);
    }
    int renameAt(const fs::path& from, const fs::path& to, unsigned flags) override {
        // The swap fails by returning an error number, not by throwing, because that is how this
        // call reports failure. The writer has to turn it into an exception itself.
        if (at == "swap") return EIO;
        return FileSystemCalls::renameAt(from, to, flags);
    }
};

std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    // Directory iteration has no defined order, so the names are sorted to make them comparable
    // with a literal list.
    std::sort(names.begin(), names.end());
    return names;
}

// The list stands before the audio here, so removing it would move the data chunk. The writer
// therefore retires it in place and appends a new list at the end.
TEST(WavMetadataWriter, ReplacesTagsAndKeepsTheAudioInPlace) {
    TempDir dir;
    const auto path = dir / "a.wav";
    const std::string before = RiffBuilder()
                                   .fmt(kMono16)
                                   .info({{"INAM", "Loop"}, {"IGNR", "Kick"}, {"ICMT", "note"}})
                                   .data(audio(100))
                                   .bytes();
    writeFile(path, before);
    // The result holds the backup's path, so it is empty when no backup is asked for.
    EXPECT_FALSE(WavMetadataWriter::write(std::string("Snare"), {"dry", "tight"}, path, false));

    const std::string after = readFile(path);
    ASSERT_TRUE(riffSizeMatches(after));
    EXPECT_EQ(dataStart(after), dataStart(before));
    const auto found = lists(after);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].tag, "JUNK");
    // The old list keeps its bytes; only its id changed.
    EXPECT_EQ(after.substr(std::size_t(found[0].headerStart) + 4, 40), before.substr(std::size_t(found[0].headerStart) + 4, 40));
    EXPECT_EQ(found[1].tag, "LIST");
    // Entries that are not being replaced come first in their old order. The genre leaves its
    // middle place and goes behind them, followed by the keywords joined with "; ".
    EXPECT_EQ(found[1].entries, (std::vector<WavInfoEntry>{
                                    {"INAM", "Loop"}, {"ICMT", "note"}, {"IGNR", "Snare"}, {"IKEY", "dry; tight"}}));
    EXPECT_EQ(WavInfo::genre(path), "Snare");

    // The same tags again replace the list written at the end.
    WavMetadataWriter::write(std::string("Snare"), {"dry", "tight"}, path, false);
    // An equal size shows that a list at the very end is replaced outright. Were it retired like
    // the one before the audio, each write would make the file longer.
    EXPECT_EQ(readFile(path).size(), after.size());
}

TEST(WavMetadataWriter, EndingCases) {
    struct Case {
        const char* name;
        std::string file;
        std::optional<std::string> category;
        std::vector<std::string> keywords;
        std::string expectedTail;  // bytes expected after the original audio
    };
    const std::string plain = RiffBuilder().fmt(kMono16).data(audio(4)).bytes();
    // Three data bytes with the pad byte left out, so the file ends at an odd offset.
    const std::string oddUnpadded = RiffBuilder().fmt(WavFormat::pcm(8, 1, 8000)).chunk("data", "abc", false).bytes();
    // Expected bytes come from the writer's own chunk builder, so these cases check where the list
    // goes and what is in it, not how an entry is encoded.
    const auto tail = [](const std::vector<WavInfoEntry>& e) {
        const auto c = WavMetadataWriter::infoChunk(e);
        return std::string(c.begin(), c.end());
    };
    // In the first case the category is only spaces and trims to nothing, and there are no
    // keywords. No entry is left, so the whole list goes and the file ends at the audio. In the
    // last case a zero byte must come before the new list, since chunks start at even offsets.
    const std::vector<Case> cases = {
        {"list of only IGNR and IKEY is cut off",
         RiffBuilder().fmt(kMono16).data(audio(4)).info({{"IGNR", "Kick"}, {"IKEY", "a"}}).bytes(), std::string("  "),
         {}, ""},
        {"category trimmed", plain, std::string(" Kick\t"), {}, tail({{"IGNR", "Kick"}})},
        {"odd data without pad gets one", oddUnpadded, std::string("Pad"), {}, std::string(1, '\0') + tail({{"IGNR", "Pad"}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto path = dir / "a.wav";
        writeFile(path, c.file);
        WavMetadataWriter::write(c.category, c.keywords, path, false);
        const std::string after = readFile(path);
        // The case with a list begins with the same chunks as the plain file, so the plain file's
        // size marks the end of its audio too. The odd file has nothing after its audio.
        const std::size_t audioEnd = c.file == oddUnpadded ? c.file.size() : plain.size();
        // The first eight bytes are left out because the RIFF size among them changes with the
        // list.
        EXPECT_EQ(after.substr(0, audioEnd).substr(8), c.file.substr(8, audioEnd - 8));
        EXPECT_EQ(after.substr(audioEnd), c.expectedTail);
        EXPECT_TRUE(riffSizeMatches(after));
    }
}

TEST(WavMetadataWriter, CarriesUndecodableEntriesByteForByte) {
    TempDir dir;
    const auto path = dir / "a.wav";
    const std::string latin1 = "Caf\xe9 \xa0";  // not UTF-8
    writeFile(path, RiffBuilder().fmt(kMono16).data(audio(4)).info({{"INAM", latin1}, {"IGNR", "Old"}}).bytes());
    WavMetadataWriter::write(std::string("Kick"), {}, path, false);
    const std::string after = readFile(path);
    // The size field counts the terminating zero: six bytes of text give 7. Finding the raw bytes
    // behind that size shows that the text was not converted on the way.
    EXPECT_NE(after.find("INAM" + RiffBuilder::le32(std::uint32_t(latin1.size() + 1)) + latin1 + '\0'),
              std::string::npos);
    // This list is the last chunk, so it is replaced and the old genre is really gone. A list in
    // front of the audio would still hold it under its JUNK id.
    EXPECT_EQ(after.find("Old"), std::string::npos);
}

TEST(WavMetadataWriter, Refusals) {
    struct Case {
        const char* name;
        std::string fileName;
        std::string bytes;
        std::string message;
    };
    const std::string wav = RiffBuilder().fmt(kMono16).data(audio(4)).bytes();
    // The first two cases hold a valid WAV under another extension, so the name alone decides. The
    // file without a format chunk is caught only by the verification step, which is why its
    // message differs from those for malformed files.
    const std::vector<Case> cases = {
        {"bwf", "loop.bwf", wav, "Cannot write cues: only WAV files can carry tags"},
        {"aif", "loop.aif", wav, "Cannot write cues: only WAV files can carry tags"},
        {"RF64", "a.wav", RiffBuilder("RF64").fmt(kMono16).data(audio(4)).bytes(),
         "Cannot write cues: not a RIFF/WAVE file"},
        {"no fmt", "a.wav", RiffBuilder().data(audio(4)).bytes(),
         "Verification failed; the original file was not changed"},
        {"no data", "a.wav", RiffBuilder().fmt(kMono16).bytes(), "The WAV file is malformed or truncated"},
        {"garbage after the chunks", "a.wav", wav + "xyz", "The WAV file is malformed or truncated"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        writeFile(dir / c.fileName, c.bytes);
        try {
            WavMetadataWriter::write(std::string("Kick"), {"a"}, dir / c.fileName, false);
            ADD_FAILURE() << "written";
        } catch (const CueWriteError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
        EXPECT_EQ(readFile(dir / c.fileName), c.bytes);
        // The file's own name being the only one left shows that neither a temporary file nor a
        // backup remains.
        EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{c.fileName});
    }

    TempDir dir;
    // An upper-case extension is accepted.
    writeFile(dir / "loop.WAV", wav);
    EXPECT_NO_THROW(WavMetadataWriter::write(std::string("Kick"), {}, dir / "loop.WAV", false));
    // The link has an accepted extension and leads to a file that was just written successfully,
    // so being a link is the only reason left to refuse it.
    fs::create_symlink(dir / "loop.WAV", dir / "loop.wav");
    try {
        WavMetadataWriter::write(std::string("Snare"), {}, dir / "loop.wav", false);
        ADD_FAILURE() << "wrote through a link";
    } catch (const CueWriteError& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot write cues: loop.wav is a link, so it was not changed.");
        EXPECT_EQ(e.kind(), CueWriteError::Kind::unsupported);
    }
}

TEST(WavMetadataWriter, RefusesToGrowPastTheRiffLimitWithoutReadingTheAudio) {
    TempDir dir;
    const auto path = dir / "big.wav";
    // This is 6 bytes short of 2^32, so the RIFF size field holds 4,294,967,282 and has room for
    // 13 more. A new list needs 12 bytes for its header and INFO mark and 8 for the first entry's
    // header, which is already too much.
    const std::int64_t length = 4'294'967'290;
    const std::string head = RiffBuilder().fmt(kMono16).bytes();
    // The data size is what remains after the leading chunks and the data chunk's own 8-byte
    // header, so the header agrees with the length that the file is given below.
    std::string header = head + "data" + RiffBuilder::le32(std::uint32_t(length - std::int64_t(head.size()) - 8));
    header.replace(4, 4, RiffBuilder::le32(std::uint32_t(length - 8)));
    writeFile(path, header);
    fs::resize_file(path, std::uint64_t(length));  // sparse
    try {
        WavMetadataWriter::write(std::string("Kick"), {}, path, false);
        ADD_FAILURE() << "written";
    } catch (const CueWriteError& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot write cues: file too large for RIFF");
    }
    EXPECT_EQ(fs::file_size(path), std::uint64_t(length));
}

TEST(WavMetadataWriter, BackupIsMadeOnlyWhenAsked) {
    TempDir dir;
    const auto path = dir / "take.wav";
    const std::string before = RiffBuilder().fmt(kMono16).data(audio(8)).bytes();
    writeFile(path, before);
    // An earlier backup occupies the first name, so the next one has to take a new name and leave
    // this one alone.
    writeFile(dir / "take.wav.bak", "older");
    EXPECT_EQ(WavMetadataWriter::write(std::string("Kick"), {}, path, false), std::nullopt);
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"take.wav", "take.wav.bak"}));
    const std::string tagged = readFile(path);
    const auto backup = WavMetadataWriter::write(std::string("Snare"), {}, path, true);
    EXPECT_EQ(backup, dir / "take.wav.bak2");
    // The backup holds the file as it was just before this write, with the first tag in it, not
    // the untagged original.
    EXPECT_EQ(readFile(dir / "take.wav.bak2"), tagged);
    EXPECT_EQ(readFile(dir / "take.wav.bak"), "older");
}

TEST(WavMetadataWriter, AFailureAtAnyStepLeavesTheFileAndNoTemporary) {
    for (const char* step : {"copy", "patch", "verify", "backup", "swap"}) {
        SCOPED_TRACE(step);
        TempDir dir;
        const auto path = dir / "a.wav";
        const std::string before = RiffBuilder().fmt(kMono16).info({{"INAM", "x"}}).data(audio(8)).bytes();
        writeFile(path, before);
        FailAt calls(step);
        // A backup is requested so that the backup step is reached as well.
        EXPECT_ANY_THROW(WavMetadataWriter::write(std::string("Kick"), {"k"}, {}, {}, path, true, calls));
        EXPECT_EQ(readFile(path), before);
        // A backup made before a failed swap is a copy of the unchanged file
        // and stays, as every backup does.
        if (std::string(step) == "swap") {
            EXPECT_EQ(readFile(dir / "a.wav.bak"), before);
            // With the backup removed, one folder check serves every step.
            fs::remove(dir / "a.wav.bak");
        }
        EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"a.wav"});
    }
}

TEST(WavInfo, AppendGenreKeepsEarlierListsAndChecksTheReadBack) {
    TempDir dir;
    const auto path = dir / "a.wav";
    const std::string before = RiffBuilder().fmt(kMono16).info({{"IGNR", "Pad"}}).data(audio(5)).bytes();
    writeFile(path, before);
    // Appending succeeds because the genre read back is the expected one, even though it is found
    // in the earlier list.
    EXPECT_NO_THROW(WavInfo::appendGenre("Pad", path));
    const std::string once = readFile(path);
    EXPECT_EQ(once.substr(8, before.size() - 8), before.substr(8));
    // Both lists remain, unlike with the tag writer, which retires or replaces the old one.
    EXPECT_EQ(lists(once).size(), 2u);
    EXPECT_TRUE(riffSizeMatches(once));

    // The first genre in the file wins, so another one cannot be read back.
    try {
        WavInfo::appendGenre("Lead", path);
        ADD_FAILURE() << "appended";
    } catch (const CueWriteError& e) {
        EXPECT_EQ(e.kind(), CueWriteError::Kind::verificationFailed);
    }
    // The failed append must keep the result of the successful one, including its second list.
    EXPECT_EQ(readFile(path), once);
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"a.wav"});
}

TEST(WavInfo, GenreAndCategory) {
    struct Case {
        std::vector<std::vector<std::pair<std::string, std::string>>> lists;
        std::optional<std::string> genre;
        std::optional<std::string> category;
    };
    // The first case has two lists: the empty genre is passed over and the next one counts. The
    // genre keeps its trailing space as stored, while the category is matched regardless of case
    // and outer space. Genres that match no category give none.
    const std::vector<Case> cases = {
        {{{{"IGNR", ""}}, {{"IGNR", "kick "}}}, "kick ", "Kick"},
        {{{{"IGNR", "Field recording"}}}, "Field recording", std::nullopt},
        {{{{"INAM", "x"}}}, std::nullopt, std::nullopt},
        {{{{"IGNR", "Chiptune"}}}, "Chiptune", std::nullopt},
    };
    for (const auto& c : cases) {
        TempDir dir;
        RiffBuilder b;
        b.fmt(kMono16).data(audio(2));
        for (const auto& l : c.lists) b.info(l);
        writeFile(dir / "a.wav", b.bytes());
        EXPECT_EQ(WavInfo::genre(dir / "a.wav"), c.genre);
        EXPECT_EQ(WavInfo::category(dir / "a.wav"), c.category);
    }
    // A file that cannot be opened yields no genre instead of an exception.
    EXPECT_EQ(WavInfo::genre("/nonexistent/a.wav"), std::nullopt);
}

}  // namespace
