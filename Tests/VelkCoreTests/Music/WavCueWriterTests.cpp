/*
 * Checks that cue points are written into WAV files byte for byte as expected, and that a refused,
 * failed or killed write leaves the old file in place. Inputs are assembled in memory with
 * RiffBuilder, written to a temporary folder, passed to WavCueWriter and compared as raw bytes or
 * read again with CueFileReader. Subclasses of FileSystemCalls interfere at one point of the
 * write, through a named step, the flush or the rename that swaps the new file in. Inode numbers
 * and folder listings then show whether the swap happened and whether a temporary stayed behind.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "TestSupport/RiffBuilder.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Features/Music/Cues/CueFileReader.hpp"
#include "VelkCore/Features/Music/Cues/WavCueWriter.hpp"
#include "VelkCore/Support/Files/PosixError.hpp"

namespace velk {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::RiffBuilder;
using test::TempDir;
using test::WavFormat;
using test::writeFile;

// Two bytes per frame, so audio(n) fills a data chunk of 2n bytes, which is even and needs no pad.
const WavFormat kMono16 = WavFormat::pcm(16, 1, 44100);

// Neighbouring samples differ, so audio moved by a few bytes would not compare equal. From frame
// 364 on the values no longer fit 16 bits and wrap in the cast.
std::string audio(int frames) {
    std::vector<std::int16_t> samples;
    for (int i = 0; i < frames; ++i) samples.push_back(std::int16_t(i * 91 - 300));
    return RiffBuilder::pcm16(samples);
}

// Spaces are layout only; every two digits make one byte, and a single digit left at the end is
// ignored.
std::string hex(const std::string& h) {
    std::string out;
    std::string digits;
    for (char c : h)
        if (c != ' ') digits += c;
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2) out += char(std::stoi(digits.substr(i, 2), nullptr, 16));
    return out;
}

// One 24-byte entry of a cue chunk: six fields of four bytes, with the frame in both the position
// and the sample offset. The chunk size is therefore 4 + 24 × cues, which is 28 for one and 52 for
// two.
std::string cueEntry(std::uint32_t id, std::uint32_t frame) {
    return RiffBuilder::le32(id) + RiffBuilder::le32(frame) + "data" + RiffBuilder::le32(0) + RiffBuilder::le32(0) +
           RiffBuilder::le32(frame);
}

// The body of a label chunk without its closing zero. Expected tails add that zero, and a pad byte
// where one is needed.
std::string labl(std::uint32_t id, const std::string& label) { return RiffBuilder::le32(id) + label; }

std::vector<std::string> cueNamesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Success comes back as the text "written", so a table can hold results and error messages in the
// same column.
std::string messageOf(const std::vector<FileCue>& cues, const fs::path& path) {
    try {
        WavCueWriter::write(cues, path, false);
    } catch (const std::exception& e) {
        return e.what();
    }
    return "written";
}

// A file replaced by a rename has another inode, so an unchanged number shows that the original is
// still there and not an identical copy. If stat fails, the zeroed struct gives 0.
ino_t inodeOf(const fs::path& path) {
    struct stat s {};
    ::stat(path.c_str(), &s);
    return s.st_ino;
}

TEST(WavCueWriter, WritesSortedCuesAndLabelsAtTheEnd) {
    TempDir dir;
    const auto path = dir / "take.wav";
    const std::string before = RiffBuilder().fmt(kMono16).data(audio(50)).bytes();
    writeFile(path, before);
    // The cues are passed in reverse. Ids are given after sorting by frame, so "A" at 100 becomes
    // 1 and "B" at 500 becomes 2. The result is empty because no backup was asked for.
    EXPECT_EQ(WavCueWriter::write({{500, "B"}, {100, "A"}}, path, false), std::nullopt);

    // Sizes are little-endian: 34 is 52 = 4 + 2 × 24, and F4010000 is frame 500. Each label chunk
    // has size 6, four for the id and two for the letter and its zero. The list has 20, which is
    // 32 = 4 + 2 × 14.
    const std::string tail = hex(
        "63756520 34000000 02000000"
        "01000000 64000000 64617461 00000000 00000000 64000000"
        "02000000 F4010000 64617461 00000000 00000000 F4010000"
        "4C495354 20000000 6164746C"
        "6C61626C 06000000 01000000 4100"
        "6C61626C 06000000 02000000 4200");
    const std::string after = readFile(path);
    ASSERT_EQ(after.size(), before.size() + tail.size());
    EXPECT_EQ(after.substr(before.size()), tail);
    // Bytes 4 to 7 are left out of this comparison because they hold the RIFF size, which must
    // grow with the file and is checked next.
    EXPECT_EQ(after.substr(8, before.size() - 8), before.substr(8));
    EXPECT_EQ(after.substr(4, 4), RiffBuilder::le32(std::uint32_t(after.size() - 8)));
    EXPECT_EQ(CueFileReader::read(path), (std::vector<FileCue>{{100, "A"}, {500, "B"}}));
}

TEST(WavCueWriter, LabelChunksAndWhatIsLeftOut) {
    struct Case {
        const char* name;
        std::vector<FileCue> cues;
        std::string expectedTail;
    };
    // The zero that ends a label counts in the chunk size, the pad byte does not: "abcd" gives 4 +
    // 4 + 1 = 9. The enclosing list does count the pad, so its size is 4 + 8 + 9 + 1 = 22. In the
    // last case the label carries id 2, as its cue comes second by frame.
    const std::vector<Case> cases = {
        {"three-byte label: size 8, no pad", {{7, "abc"}},
         "cue " + RiffBuilder::le32(28) + RiffBuilder::le32(1) + cueEntry(1, 7) + "LIST" + RiffBuilder::le32(20) +
             "adtl" + "labl" + RiffBuilder::le32(8) + labl(1, "abc") + std::string(1, '\0')},
        {"four-byte label: size 9 and a pad", {{7, "abcd"}},
         "cue " + RiffBuilder::le32(28) + RiffBuilder::le32(1) + cueEntry(1, 7) + "LIST" + RiffBuilder::le32(22) +
             "adtl" + "labl" + RiffBuilder::le32(9) + labl(1, "abcd") + std::string(2, '\0')},
        {"no labels, no LIST", {{9, ""}, {3, ""}},
         "cue " + RiffBuilder::le32(52) + RiffBuilder::le32(2) + cueEntry(1, 3) + cueEntry(2, 9)},
        {"only labelled cues get a labl", {{9, "x"}, {3, ""}},
         "cue " + RiffBuilder::le32(52) + RiffBuilder::le32(2) + cueEntry(1, 3) + cueEntry(2, 9) + "LIST" +
             RiffBuilder::le32(18) + "adtl" + "labl" + RiffBuilder::le32(6) + labl(2, "x") + std::string(1, '\0')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string before = RiffBuilder().fmt(kMono16).data(audio(3)).bytes();
        writeFile(dir / "a.wav", before);
        WavCueWriter::write(c.cues, dir / "a.wav", false);
        EXPECT_EQ(readFile(dir / "a.wav").substr(before.size()), c.expectedTail);
    }
}

TEST(WavCueWriter, OldCuesGoAndEveryOtherChunkKeepsItsPlace) {
    TempDir dir;
    const auto path = dir / "a.wav";
    // The first 12 bytes are "RIFF", the size and "WAVE"; dropping them leaves the bare chunk,
    // ready to be put together in another order.
    const std::string info = RiffBuilder().info({{"INAM", "Loop"}}).bytes().substr(12);
    const std::string fmt = RiffBuilder().fmt(kMono16).bytes().substr(12);
    const std::string data = RiffBuilder().data(audio(7)).bytes().substr(12);  // odd frames: 14 bytes
    // Three bytes of content need a pad, so this chunk also shows that padding is carried over.
    const std::string vendor = RiffBuilder().chunk("smpl", "xyz").bytes().substr(12);
    // The old cue chunk sits before the audio and the old labels at the very end, so removal is
    // tested in the middle of the file as well as at its end.
    const std::string before = RiffBuilder()
                                   .raw(fmt)
                                   .raw(info)
                                   .chunk("cue ", RiffBuilder::le32(1) + cueEntry(1, 4))
                                   .raw(data)
                                   .raw(vendor)
                                   .list("adtl", {{"labl", labl(1, "old")}})
                                   .bytes();
    writeFile(path, before);
    WavCueWriter::write({{2, "new"}}, path, false);
    // The surviving chunks in their former order. The new cue chunks come after them, wherever the
    // old ones were.
    const std::string kept = fmt + info + data + vendor;
    const std::string after = readFile(path);
    EXPECT_EQ(after.substr(12, kept.size()), kept);
    EXPECT_EQ(CueFileReader::read(path), (std::vector<FileCue>{{2, "new"}}));
    EXPECT_EQ(after.find("old"), std::string::npos);

    // An empty list takes both chunks away; the rest stays byte for byte.
    WavCueWriter::write({}, path, false);
    EXPECT_EQ(readFile(path), RiffBuilder().raw(kept).bytes());
}

TEST(WavCueWriter, FileEndings) {
    // One byte per frame allows a data chunk of three bytes, which an odd length with or without
    // its pad requires.
    const std::string fmt = RiffBuilder().fmt(WavFormat::pcm(8, 1, 8000)).bytes().substr(12);
    const std::string unpadded = RiffBuilder().raw(fmt).chunk("data", "abc", false).bytes();
    const std::string padded = RiffBuilder().raw(fmt).chunk("data", "abc").bytes();
    const std::string cues = "cue " + RiffBuilder::le32(28) + RiffBuilder::le32(1) + cueEntry(1, 1);
    struct Case {
        const char* name;
        std::string file;
        std::string expected;  // the whole new file, or the error
    };
    const std::vector<Case> cases = {
        {"missing last pad is added", unpadded, padded + cues},
        {"one stray byte is dropped", padded + "Z", padded + cues},
        {"two stray bytes are malformed", padded + "ZZ", "The WAV file is malformed or truncated"},
        {"a cut-off header is malformed", padded + "dat", "The WAV file is malformed or truncated"},
        {"no data chunk is malformed", RiffBuilder().raw(fmt).bytes(), "The WAV file is malformed or truncated"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        writeFile(dir / "a.wav", c.file);
        const std::string message = messageOf({{1, ""}}, dir / "a.wav");
        if (message == "written") {
            // The expected text was joined from a complete file and extra chunks, so its size
            // field still describes the shorter file and is corrected here.
            std::string expected = c.expected;
            expected.replace(4, 4, RiffBuilder::le32(std::uint32_t(expected.size() - 8)));
            EXPECT_EQ(readFile(dir / "a.wav"), expected);
        } else {
            EXPECT_EQ(message, c.expected);
            // A refusal must leave even a malformed file exactly as it was, without adding the
            // missing pad or dropping stray bytes.
            EXPECT_EQ(readFile(dir / "a.wav"), c.file);
        }
    }
}

TEST(WavCueWriter, RefusalsLeaveTheFileAndNoTemporary) {
    const std::string wav = RiffBuilder().fmt(kMono16).data(audio(4)).bytes();
    struct Case {
        const char* name;
        std::string fileName;
        std::string bytes;
        std::vector<FileCue> cues;
        std::string message;
    };
    // The first case has valid WAV content, so it is refused for its name alone. "a.WAVE" gets
    // past the name check and fails on its four bytes of content. The last two can't survive being
    // written and read again: 4,294,967,296 is one more than 32 bits hold, and a label ends at its
    // first zero byte.
    const std::vector<Case> cases = {
        {"AIFF", "a.aif", wav, {{1, ""}}, "Cannot write cues: only WAV files are supported"},
        {"not RIFF", "a.wav", "FORM" + wav.substr(4), {{1, ""}}, "Cannot write cues: not a RIFF/WAVE file"},
        {"short", "a.WAVE", "RIFF", {{1, ""}}, "Cannot write cues: not a RIFF/WAVE file"},
        {"frame past 32 bits", "a.wav", wav, {{4'294'967'296, "x"}},
         "Verification failed; the original file was not changed"},
        {"label with a zero byte", "a.wav", wav, {{1, std::string("a\0b", 3)}},
         "Verification failed; the original file was not changed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        writeFile(dir / c.fileName, c.bytes);
        EXPECT_EQ(messageOf(c.cues, dir / c.fileName), c.message);
        EXPECT_EQ(readFile(dir / c.fileName), c.bytes);
        EXPECT_EQ(cueNamesIn(dir.path()), std::vector<std::string>{c.fileName});
    }
}

TEST(WavCueWriter, RefusesToGrowPastTheRiffLimit) {
    TempDir dir;
    const auto path = dir / "big.wav";
    // The RIFF size field holds at most 4,294,967,295, and this file already needs 4,294,967,282.
    // One unlabelled cue adds 8 + 28 = 36 bytes, which would give 4,294,967,318.
    const std::int64_t length = 4'294'967'290;  // one cue no longer fits
    const std::string head = RiffBuilder().fmt(kMono16).bytes();
    // The data chunk claims all that follows its own 8-byte header, so the file is well formed and
    // size is the one reason to refuse it.
    std::string header = head + "data" + RiffBuilder::le32(std::uint32_t(length - std::int64_t(head.size()) - 8));
    header.replace(4, 4, RiffBuilder::le32(std::uint32_t(length - 8)));
    writeFile(path, header);
    fs::resize_file(path, std::uint64_t(length));  // sparse
    EXPECT_EQ(messageOf({{1, ""}}, path), "Cannot write cues: file too large for RIFF");
    EXPECT_EQ(cueNamesIn(dir.path()), std::vector<std::string>{"big.wav"});
}

// Throws at one named step of a write, or fails the flush or the swap.
struct FailAt : FileSystemCalls {
    // Holds a step name, or "flush" or "swap", which are handled by the overrides of syncFile and
    // renameAt.
    std::string at;
    explicit FailAt(std::string step) : at(std::move(step)) {}
    void step(std::string_view name) override {
        if (name == at) throw PosixError("write", ENOSPC);
    }
    void syncFile(const fs::path& file) override {
        if (at == "flush") throw PosixError("fsync", EIO);
        FileSystemCalls::syncFile(file);
    }
    int renameAt(const fs::path& from, const fs::path& to, unsigned flags) override {
        // The swap fails through a returned error number, as the interface expects, not through an
        // exception.
        if (at == "swap") return EIO;
        return FileSystemCalls::renameAt(from, to, flags);
    }
};

TEST(WavCueWriter, AFailureAtAnyStepLeavesTheSameFile) {
    for (const char* step : {"write", "verify", "flush", "backup", "swap"}) {
        SCOPED_TRACE(step);
        TempDir dir;
        const auto path = dir / "a.wav";
        // The file already has a cue, so a write that had removed the old chunk in place before
        // failing would be detected.
        const std::string before =
            RiffBuilder().fmt(kMono16).data(audio(8)).chunk("cue ", RiffBuilder::le32(1) + cueEntry(1, 2)).bytes();
        writeFile(path, before);
        const ino_t inode = inodeOf(path);
        FailAt calls(step);
        // A backup is requested so that the "backup" step is reached at all.
        EXPECT_THROW(WavCueWriter::write({{5, "x"}}, path, true, calls), PosixError);
        EXPECT_EQ(readFile(path), before);
        EXPECT_EQ(inodeOf(path), inode);
        // A backup made before a failed swap is a copy of the unchanged file.
        if (std::string(step) == "swap") {
            // The backup is made before the swap and is not taken back when the swap fails.
            // Removing it here lets one listing check serve all the steps.
            EXPECT_EQ(readFile(dir / "a.wav.bak"), before);
            fs::remove(dir / "a.wav.bak");
        }
        EXPECT_EQ(cueNamesIn(dir.path()), std::vector<std::string>{"a.wav"});
    }
}

// Dies on the spot when the swap is about to happen.
struct DieBeforeSwap : FileSystemCalls {
    // SIGKILL can't be caught, so no destructor or handler runs afterwards. The return value is
    // there to satisfy the signature.
    int renameAt(const fs::path&, const fs::path&, unsigned) override {
        ::raise(SIGKILL);
        return EIO;
    }
};

TEST(WavCueWriter, AProcessKilledBeforeTheSwapLeavesTheSameFile) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the writer runs in a forked child, where ThreadSanitizer cannot follow the threads it starts";
#endif
    TempDir dir;
    const auto path = dir / "a.wav";
    const std::string before = RiffBuilder().fmt(kMono16).data(audio(64)).bytes();
    writeFile(path, before);
    const ino_t inode = inodeOf(path);
    // The writer runs in a child so that the kill does not end the test program. The parent
    // examines the file afterwards.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        DieBeforeSwap calls;
        // An exception must not travel up into the test framework inside the child. Both a normal
        // return and an exception lead to _exit, which the parent then sees as a missing signal.
        try {
            WavCueWriter::write({{5, "x"}}, path, false, calls);
        } catch (...) {
        }
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
    // A killed process can't clean up after itself, so this test compares the file and its inode
    // and does not check the folder for a leftover temporary.
    EXPECT_EQ(readFile(path), before);
    EXPECT_EQ(inodeOf(path), inode);
}

// Cuts the old file short once the copy is written, as another program might.
struct TruncateBeforeCheck : FileSystemCalls {
    // Must be set to the file under test before the write starts.
    fs::path file;
    void step(std::string_view name) override {
        // The old file held 8,000 bytes of audio, so at 60 bytes it ends long before the length
        // its chunks declare.
        if (name == "verify") fs::resize_file(file, 60);
    }
};

TEST(WavCueWriter, AFileCutShortDuringTheWriteIsAFailureNotACrash) {
    TempDir dir;
    const auto path = dir / "a.wav";
    writeFile(path, RiffBuilder().fmt(kMono16).data(audio(4000)).bytes());
    TruncateBeforeCheck calls;
    calls.file = path;
    // Written out as try and catch because the kind of error matters, not just that one was
    // thrown.
    try {
        WavCueWriter::write({{5, "x"}}, path, false, calls);
        ADD_FAILURE() << "written";
    } catch (const CueWriteError& e) {
        EXPECT_EQ(e.kind(), CueWriteError::Kind::verificationFailed);
    }
    // The file stays at the 60 bytes the other program left, which shows that the new copy was not
    // swapped in after the failed check.
    EXPECT_EQ(fs::file_size(path), 60u);
    EXPECT_EQ(cueNamesIn(dir.path()), std::vector<std::string>{"a.wav"});
}

TEST(WavCueWriter, BackupsAndLinks) {
    TempDir dir;
    const auto path = dir / "take.wav";
    const std::string before = RiffBuilder().fmt(kMono16).data(audio(8)).bytes();
    writeFile(path, before);
    writeFile(dir / "take.wav.bak", "one");
    writeFile(dir / "take.wav.bak2", "two");
    // The first free name is used: .bak and .bak2 are taken, so the copy goes to .bak3 and its
    // path is returned. Existing backups are not overwritten.
    EXPECT_EQ(WavCueWriter::write({{1, "a"}}, path, true), dir / "take.wav.bak3");
    EXPECT_EQ(readFile(dir / "take.wav.bak3"), before);
    EXPECT_EQ(readFile(dir / "take.wav.bak"), "one");

    // Through a link the file it names changes and the link stays.
    fs::create_symlink(path, dir / "link.wav");
    // Renaming onto the link itself would replace the link with a regular file and leave take.wav
    // with its old cues, so the link has to be resolved first.
    WavCueWriter::write({{2, "b"}}, dir / "link.wav", false);
    EXPECT_TRUE(fs::is_symlink(dir / "link.wav"));
    EXPECT_EQ(CueFileReader::read(path), (std::vector<FileCue>{{2, "b"}}));
}

}  // namespace
}  // namespace velk
