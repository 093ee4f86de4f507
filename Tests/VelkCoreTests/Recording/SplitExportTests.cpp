/*
 * Checks how time spans in recordings become numbered WAV files, from frame arithmetic, edge fades
 * and naming up to whole exports, and how a destination is matched against library folders. The
 * export tests write real sound files into a temporary folder, export pieces of them and read the
 * results back. The failure tests pass in their own file system calls, which interrupt the export
 * at a named step, and then compare the destination with its earlier state. The step names are
 * plain strings, so they must match the names the exporter passes to step().
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <limits>
#include <map>

#include "TestSupport/RiffBuilder.hpp"
#include "TestSupport/SoundFiles.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Features/Audio/Decoding/AudioFile.hpp"
#include "VelkCore/Features/Library/Export/ExportFormat.hpp"
#include "VelkCore/Features/Recording/Split/SplitExporter.hpp"
#include "VelkCore/Support/Concurrency/CancelToken.hpp"
#include "VelkCore/Support/Files/PosixError.hpp"

namespace velk {
namespace {

namespace fs = std::filesystem;
using test::RiffBuilder;
using test::SoundFormat;
using test::WavFormat;

constexpr double nanSplitExport = std::numeric_limits<double>::quiet_NaN();

// Maps each path below the folder to its file contents, so two listings are equal only if names
// and bytes both match. A missing folder gives the same empty map as an empty one, so a test that
// cares about the difference must also ask fs::exists.
std::map<std::string, std::string> listing(const fs::path& folder) {
    std::map<std::string, std::string> files;
    if (!fs::exists(folder)) return files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        files[fs::relative(entry.path(), folder).string()] =
            entry.is_regular_file() ? test::readFile(entry.path()) : std::string("<folder>");
    return files;
}

// A 16-bit stereo WAV of `frames` frames, every sample at full scale.
fs::path fullScaleWav(const fs::path& path, std::int64_t frames, std::uint32_t rate = 48000) {
    std::vector<std::int16_t> samples(std::size_t(frames) * 2);
    // Samples are interleaved: even indices are the first channel at 32767, odd ones the second at
    // -32768. Using both extremes shows up clipping or a wrong scale on either side of zero, and
    // swapped channels too.
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = i % 2 ? std::int16_t(-32768) : std::int16_t(32767);
    test::writeFile(path, RiffBuilder::wav(WavFormat::pcm(16, 2, rate), RiffBuilder::pcm16(samples)));
    return path;
}

TEST(SplitPiece, FramesOfASpan) {
    struct Case {
        TimeSpan span;
        double rate;
        std::int64_t total;
        std::optional<SplitPiece> expected;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // Seconds times rate gives the frame, which is then clipped to 0 ... total. For example 0.5 s
    // at 48000 is frame 24000, and 0.25 s at 2 frames a second is 0.5, which rounds to 1. Spans
    // left without a frame, and times or rates that are not usable numbers, give nullopt.
    const Case cases[] = {
        {{0.5, 1.0}, 48000, 96000, SplitPiece{24000, 48000}},
        {{0.5, 3.0}, 48000, 96000, SplitPiece{24000, 96000}},      // clipped to the file
        {{2.5, 3.0}, 48000, 96000, std::nullopt},                  // wholly past the end
        {{-1, 0.5}, 48000, 96000, SplitPiece{0, 24000}},
        {{0.25, 1.0}, 2, 10, SplitPiece{1, 2}},  // half a frame rounds away from zero
        {{1e300, 2e300}, 48000, 96000, std::nullopt},              // saturates, then clipped
        {{0, 1e300}, 48000, 96000, SplitPiece{0, 96000}},
        {{0.5, 0.5}, 48000, 96000, std::nullopt},
        {{nanSplitExport, 1}, 48000, 96000, std::nullopt},
        {{0, 1}, inf, 96000, std::nullopt},
        {{0, 1}, 0, 96000, std::nullopt},
        {{0, 1}, 48000, 0, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitPiece::frames(c.span, c.rate, c.total), c.expected) << c.span.start << " " << c.span.end;
    // Playback times point at the middle of a frame, not its edge: (10 + 0.5) / 10 is 1.05 and (20
    // + 0.5) / 10 is 2.05.
    EXPECT_DOUBLE_EQ((SplitPiece{10, 20}.playbackStart(10)), 1.05);
    EXPECT_DOUBLE_EQ((SplitPiece{10, 20}.playbackEnd(10)), 2.05);
}

TEST(SplitEdgeFade, FadesOnlyTheEdges) {
    struct Case {
        double rate;
        std::int64_t length;
        std::int64_t fadeIn;
        std::int64_t fadeOut;
    };
    // The expected fades are 3 ms long, 144 frames at 48000 and 132 at 44100 (132.3 rounded), but
    // at most half the piece. With 100 frames each side gets 50, so no frame stays untouched. A
    // single frame has no fade-in and a fade-out of 1, so it still ends up silent.
    for (auto c : {Case{48000, 100, 50, 50}, Case{48000, 1, 0, 1}, Case{44100, 1000, 132, 132},
                   Case{48000, 1000, 144, 144}}) {
        auto buffer = AudioPCMBuffer::makeProcessing(c.rate, 2, c.length);
        ASSERT_TRUE(buffer);
        buffer->frameLength = c.length;
        std::fill(buffer->floats.begin(), buffer->floats.end(), 0.5f);
        // In two halves, as the exporter's chunks hand it over.
        const std::int64_t half = c.length / 2;
        // The copy is taken before the first half is shortened. It holds the same constant samples
        // throughout, so it can serve as the second half without moving any data; only the offset
        // passed to apply says where in the piece it lies.
        auto second = *buffer;
        second.frameLength = c.length - half;
        buffer->frameLength = half;
        SplitEdgeFade::apply(*buffer, 0, c.length);
        SplitEdgeFade::apply(second, half, c.length);
        // Channel 1 is the second channel, so this also shows that the fade is not applied to the
        // first one alone.
        std::vector<float> faded(buffer->floatChannel(1), buffer->floatChannel(1) + half);
        faded.insert(faded.end(), second.floatChannel(1), second.floatChannel(1) + (c.length - half));
        EXPECT_EQ(faded.front(), 0.0f) << c.length;
        EXPECT_EQ(faded.back(), 0.0f) << c.length;
        for (std::int64_t f = 0; f < c.length; ++f) {
            // A frame is untouched when at least fadeIn frames come before it and at least fadeOut
            // frames follow it. With 1000 frames and fades of 144, that is frames 144 to 855.
            const bool inside = f >= c.fadeIn && c.length - f - 1 >= c.fadeOut;
            if (inside) {
                EXPECT_EQ(faded[std::size_t(f)], 0.5f) << f;
            } else {
                EXPECT_LT(faded[std::size_t(f)], 0.5f) << f;
            }
        }
        // The ramp is linear from zero: frame 1 of a 144-frame fade has 1/144 of its level. The
        // one-frame case is left out because it has no frame 1.
        if (c.fadeIn > 1) {
            EXPECT_FLOAT_EQ(faded[1], 0.5f / float(c.fadeIn));
        }
    }
}

TEST(SplitNaming, NamesAndNumbers) {
    // Names that are empty or made only of dots fall back to "Split", outer spaces are trimmed and
    // a slash becomes a hyphen, so the name cannot lead into another folder. Numbers are padded to
    // two digits and grow beyond that when needed, as with 100.
    EXPECT_EQ(SplitNaming::fileName(SplitNaming::baseName(""), 1), "Split 01.wav");
    EXPECT_EQ(SplitNaming::fileName(SplitNaming::baseName(".."), 1), "Split 01.wav");
    EXPECT_EQ(SplitNaming::fileName(SplitNaming::baseName(" Rain "), 100), "Rain 100.wav");
    EXPECT_EQ(SplitNaming::fileName(SplitNaming::baseName("a/b"), 12), "a-b 12.wav");
}

TEST(SplitExporter, NumbersPiecesAcrossRecordingsAndKeepsEachFormat) {
    test::TempDir dir;
    const auto a = fullScaleWav(dir / "a.wav", 48000);
    ASSERT_TRUE(test::writeSoundFile(dir / "b.wav", SoundFormat::wav24, 44100, 1, std::vector<float>(44100, 0.25f)));
    std::vector<std::pair<std::int64_t, std::int64_t>> progress;
    // Neither "out" nor "new" exists yet, so the export has to create both levels. The numbering
    // runs on from the first recording to the second: a.wav gives 01 to 03 and b.wav gives 04 and
    // 05.
    const auto written = SplitExporter::exportRecordings(
        {{a, {{0.0, 0.1}, {0.2, 0.3}, {0.5, 2.0}}}, {dir / "b.wav", {{0.0, 0.5}, {0.5, 1.0}}}}, "Rain",
        dir / "out" / "new", [&](std::int64_t done, std::int64_t total) { progress.push_back({done, total}); });
    ASSERT_EQ(written.size(), 5u);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(written[std::size_t(i)], dir / "out" / "new" / ("Rain 0" + std::to_string(i + 1) + ".wav"));
    // Progress counts pieces, starting with a report of 0 before the first is done and ending with
    // done equal to total.
    EXPECT_EQ(progress.front(), (std::pair<std::int64_t, std::int64_t>{0, 5}));
    EXPECT_EQ(progress.back(), (std::pair<std::int64_t, std::int64_t>{5, 5}));
    // The listing is recursive and includes folders, so a leftover work folder would be a sixth
    // entry.
    EXPECT_EQ(listing(dir / "out" / "new").size(), 5u);  // no work folder left

    int channels = 0, rate = 0;
    // The third piece was clipped to the file's end: 0.5 ... 1.0 s.
    auto third = test::readSoundFile(written[2], &channels, &rate);
    EXPECT_EQ(channels, 2);
    EXPECT_EQ(rate, 48000);
    // 0.5 s at 48000 is 24000 frames, times two interleaved channels.
    ASSERT_EQ(third.size(), 24000u * 2);
    // 16 bits in and out, and full scale survives both ways outside the fades.
    EXPECT_EQ(AudioFileSettings::read(written[2])->linearPCMBitDepth, 16);
    EXPECT_EQ(third[0], 0.0f);
    EXPECT_EQ(third[third.size() - 1], 0.0f);
    // Index 1000 * 2 is the first channel of frame 1000, well past the 144-frame fade. Scaling by
    // 32768 brings the floats back to the exact 16-bit integers.
    EXPECT_EQ(std::lround(third[1000 * 2] * 32768), 32767);
    EXPECT_EQ(std::lround(third[1000 * 2 + 1] * 32768), -32768);
    auto fifth = test::readSoundFile(written[4], &channels, &rate);
    EXPECT_EQ(rate, 44100);
    EXPECT_EQ(fifth.size(), 22050u);
    EXPECT_EQ(AudioFileSettings::read(written[4])->linearPCMBitDepth, 24);
    // The source holds one constant value, so equal indices can be compared although this piece
    // starts at frame 22050 of the source.
    EXPECT_EQ(fifth[5000], test::readSoundFile(dir / "b.wav")[5000]);
}

TEST(SplitExporter, WritesTheKeptSampleFormat) {
    test::TempDir dir;
    struct Case {
        std::string file;
        std::string bytes;  // written as is when not empty
        SoundFormat format;
        std::int64_t depth;
        bool isFloat;
    };
    // 1 << 30 is half of the 32-bit full scale, the same level as the 0.5f used for the other
    // files.
    std::vector<std::int32_t> ints(4800, 1 << 30);
    // Depth and isFloat describe the exported WAV, not the source: 32-bit integers come out as
    // 24-bit, MP3 as 16-bit, while 8-bit and float are kept. In the row with ready-made bytes the
    // format is not used for writing.
    const Case cases[] = {
        {"eight.wav", "", SoundFormat::wav8, 8, false},
        {"thirtytwo.wav", RiffBuilder::wav(WavFormat::pcm(32, 1, 48000), RiffBuilder::pcm32(ints)), SoundFormat::wav16,
         24, false},
        {"float.wav", "", SoundFormat::wavFloat, 32, true},
        {"song.mp3", "", SoundFormat::mp3, 16, false},
    };
    for (const auto& c : cases) {
        const auto source = dir / c.file;
        if (c.bytes.empty()) {
            ASSERT_TRUE(test::writeSoundFile(source, c.format, 48000, 1, std::vector<float>(4800, 0.5f)));
        } else {
            test::writeFile(source, c.bytes);
        }
        const auto out = dir / ("out-" + c.file);
        const auto written = SplitExporter::exportRecordings({{source, {{0.01, 0.05}}}}, "x", out);
        ASSERT_EQ(written.size(), 1u) << c.file;
        const auto settings = AudioFileSettings::read(written[0]);
        ASSERT_TRUE(settings) << c.file;
        EXPECT_EQ(settings->linearPCMBitDepth, c.depth) << c.file;
        // The float flag is optional in the settings, and a missing one counts as integer samples.
        EXPECT_EQ(settings->linearPCMIsFloat.value_or(false), c.isFloat) << c.file;
        if (c.format == SoundFormat::wav8) {
            const auto back = test::readSoundFile(written[0]);
            // The piece starts at 0.01 s, which is source frame 480, so its frame 1000 is source
            // frame 1480. The piece has 1920 frames, which puts frame 1000 clear of both fades.
            EXPECT_EQ(back[1000], test::readSoundFile(source)[480 + 1000]);  // 8 bits keep their value too
        }
    }
}

TEST(SplitExporter, RefusesBadOrEmptyPlansBeforeMakingAnything) {
    test::TempDir dir;
    const auto a = fullScaleWav(dir / "a.wav", 4800);
    const auto out = dir / "out";
    // Checks the kind of error and also that the output folder was not created, so a plan must be
    // judged as a whole before the first change on disk.
    auto expectThrows = [&](const std::vector<SplitRecording>& recordings, SplitError::Case which) {
        try {
            SplitExporter::exportRecordings(recordings, "Rain", out);
            ADD_FAILURE() << "no error";
        } catch (const SplitError& error) {
            EXPECT_EQ(error.which(), which);
        }
        EXPECT_FALSE(fs::exists(out));
    };
    // The first span is fine, yet one NaN in the second refuses the whole plan instead of
    // exporting the good part.
    expectThrows({{a, {{0, 0.05}, {nanSplitExport, 0.06}}}}, SplitError::Case::invalidSpan);
    // The source lasts 0.1 s, so a span of 5 to 6 s clips to nothing, and the second entry has no
    // spans. Entries that yield no piece amount to the same error as an empty plan.
    expectThrows({{a, {{5, 6}}}, {a, {}}}, SplitError::Case::nothingToSplit);
    expectThrows({}, SplitError::Case::nothingToSplit);
    EXPECT_STREQ(SplitError::nothingToSplit().what(), "There are no sounds to split off.");
    EXPECT_STREQ(SplitError::invalidSpan().what(), "A cut is not a valid time in the recording.");
}

TEST(SplitExporter, NeverReplacesAFileAtAPieceName) {
    test::TempDir dir;
    const auto a = fullScaleWav(dir / "a.wav", 4800);
    test::writeFile(dir / "out" / "Rain 01.wav", "old");
    const auto written = SplitExporter::exportRecordings({{a, {{0, 0.05}}}}, "Rain", dir / "out");
    ASSERT_EQ(written.size(), 1u);
    // The taken name gets a further number behind the piece number, so the piece is still
    // recognisable as 01.
    EXPECT_EQ(written[0], dir / "out" / "Rain 01 2.wav");
    EXPECT_EQ(test::readFile(dir / "out" / "Rain 01.wav"), "old");
}

// The live calls, with the nth occurrence of one step failing, or a file
// appearing at a piece's name just before its move.
class FailingCalls : public FileSystemCalls {
public:
    FailingCalls(std::string failAt, int occurrence) : failAt_(std::move(failAt)), occurrence_(occurrence) {}
    // When set, this runs in place of the throw, so step() returns normally and the export goes on
    // unless the callback itself throws.
    std::function<void()> onFailure;
    void step(std::string_view name) override {
        // Only matching names are counted, because the comparison comes first and skips the
        // increment. The count moves past the chosen occurrence afterwards, so the failure happens
        // once per object. An occurrence of 0 never matches, since counting starts at 1.
        if (name != failAt_ || ++seen_ != occurrence_) return;
        if (onFailure) onFailure();
        else throw PosixError(std::string(name), EIO);
    }
    int renameAt(const fs::path& from, const fs::path& to, unsigned flags) override {
        if (failAt_ == "take name" && !taken_) {
            // Set before the file is written so that only the first rename meets a taken name; the
            // retry under another name then goes through.
            taken_ = true;
            test::writeFile(to, "someone else's");
        }
        // The real rename still runs with the caller's flags, so it is the file system itself that
        // meets the existing file.
        return FileSystemCalls::renameAt(from, to, flags);
    }

private:
    std::string failAt_;
    int occurrence_;
    int seen_ = 0;
    bool taken_ = false;
};

std::vector<SplitRecording> fivePieces(const fs::path& a, const fs::path& b) {
    // Three pieces from a and two from b, each 0.01 s or 480 frames at 48000. The last ends at
    // 0.05 s, inside the 0.1 s sources used with it. Tests rely on this order: the fourth piece is
    // the first one from b.
    return {{a, {{0, 0.01}, {0.02, 0.03}, {0.04, 0.05}}}, {b, {{0, 0.01}, {0.02, 0.03}}}};
}

TEST(SplitExporter, AFailureAtAnyStepLeavesTheDestinationAsItWas) {
    struct Case {
        std::string step;
        int occurrence;
    };
    // Occurrences above 1 let earlier work succeed first, so there is something to undo. Failing
    // the second "move piece", for instance, comes after one piece has been dealt with.
    for (auto c : {Case{"open source", 2}, Case{"create folder", 1}, Case{"create work folder", 1},
                   Case{"write piece", 3}, Case{"verify piece", 3}, Case{"move piece", 2}}) {
        for (bool folderExisted : {true, false}) {
            test::TempDir dir;
            const auto a = fullScaleWav(dir / "a.wav", 4800);
            const auto b = fullScaleWav(dir / "b.wav", 4800);
            const auto out = dir / "out";
            // The existing file also occupies the first piece's name, so the roll-back must keep
            // it apart from the pieces.
            if (folderExisted) test::writeFile(out / "Rain 01.wav", "keep me");
            const auto before = listing(out);
            FailingCalls calls(c.step, c.occurrence);
            EXPECT_THROW(SplitExporter::exportRecordings(fivePieces(a, b), "Rain", out, {}, nullptr, calls),
                         PosixError)
                << c.step;
            EXPECT_EQ(listing(out), before) << c.step;
            // Needed besides the listing, which would not show an empty folder left behind where
            // none was before.
            EXPECT_EQ(fs::exists(out), folderExisted) << c.step;
        }
    }
}

TEST(SplitExporter, CancellingOrATruncatedSourceKeepsNothing) {
    test::TempDir dir;
    const auto a = fullScaleWav(dir / "a.wav", 4800);
    const auto b = fullScaleWav(dir / "b.wav", 4800);
    const auto out = dir / "out";
    const auto token = CancelToken::make();
    for (const char* at : {"write piece", "move piece"}) {
        FailingCalls calls(at, 2);
        // Cancels without throwing, so the step itself succeeds and the exporter has to notice the
        // token and clean up on its own.
        calls.onFailure = [&] { token->cancel(); };
        EXPECT_THROW(SplitExporter::exportRecordings(fivePieces(a, b), "Rain", out, {}, token.get(), calls),
                     CancellationError);
        EXPECT_FALSE(fs::exists(out)) << at;
        // The token is shared by both rounds; left cancelled, it would end the next one before its
        // step is reached.
        token->set(false);
    }
    // The second recording loses most of its frames after it was planned.
    FailingCalls calls("write piece", 4);
    // Keeps 44 bytes of header and 100 frames of 4 bytes (two 16-bit channels). The fourth piece
    // needs frames 0 to 479 of b, so it can no longer be filled.
    calls.onFailure = [&] { fs::resize_file(b, 44 + 4 * 100); };
    try {
        SplitExporter::exportRecordings(fivePieces(a, b), "Rain", out, {}, nullptr, calls);
        ADD_FAILURE() << "no error";
    } catch (const SplitError& error) {
        EXPECT_EQ(error.which(), SplitError::Case::verificationFailed);
        EXPECT_STREQ(error.what(), "A piece could not be verified, so none were kept.");
    }
    EXPECT_FALSE(fs::exists(out));
}

TEST(SplitExporter, AFileMadeAtAPieceNameBeforeItsMoveIsKept) {
    test::TempDir dir;
    const auto a = fullScaleWav(dir / "a.wav", 4800);
    // Occurrence 0 keeps step() from failing; only the rename override acts here.
    FailingCalls calls("take name", 0);
    const auto written = SplitExporter::exportRecordings({{a, {{0, 0.05}}}}, "Rain", dir / "out", {}, nullptr, calls);
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0], dir / "out" / "Rain 01 2.wav");
    EXPECT_EQ(test::readFile(dir / "out" / "Rain 01.wav"), "someone else's");
    // The other file and the piece, with no work folder beside them.
    EXPECT_EQ(listing(dir / "out").size(), 2u);
}

// Another program saves over a file the export already moved (a new file
// renamed onto its name), then the export fails: the roll-back removes only
// what the export made.
TEST(SplitExporter, TheRollBackLeavesAFileAnotherProgramPutAtAMovedName) {
    test::TempDir dir;
    const auto a = fullScaleWav(dir / "a.wav", 4800);
    const auto b = fullScaleWav(dir / "b.wav", 4800);
    const auto out = dir / "out";
    // By the third move "Rain 01.wav" and "Rain 02.wav" are in place, so one moved file can be
    // replaced while the other is left for the roll-back.
    FailingCalls calls("move piece", 3);
    calls.onFailure = [&] {
        test::writeFile(dir / "theirs.wav", "another program's");
        fs::rename(dir / "theirs.wav", out / "Rain 01.wav");
        // The callback has to throw by itself, because step() does not throw once onFailure is
        // set.
        throw PosixError("move piece", EIO);
    };
    EXPECT_THROW(SplitExporter::exportRecordings(fivePieces(a, b), "Rain", out, {}, nullptr, calls), PosixError);
    // "Rain 02.wav" is gone while the foreign file stays, so the roll-back cannot go by name
    // alone. The folder remains too, as it is not empty.
    EXPECT_EQ(listing(out), (std::map<std::string, std::string>{{"Rain 01.wav", "another program's"}}));
}

TEST(SplitDestination, InsideAnAddedFolder) {
    test::TempDir dir;
    fs::create_directories(dir / "Music" / "Field" / "Day1");
    fs::create_directory_symlink(dir / "Music" / "Field", dir / "link");
    const std::string field = (dir / "Music" / "Field").string();
    EXPECT_TRUE(SplitDestination::isInLibrary(dir / "Music" / "Field" / "Day1", {field}));
    // One matching root among several is enough, and a trailing slash on it makes no difference.
    EXPECT_TRUE(SplitDestination::isInLibrary(dir / "Music" / "Field" / "Day1", {"/nowhere", field + "/"}));
    // "Fie" is a prefix of "Field" as text but not a parent folder, so whole path components must
    // be compared.
    EXPECT_FALSE(SplitDestination::isInLibrary(dir / "Music" / "Field" / "Day1", {(dir / "Music" / "Fie").string()}));
    // The path runs through a symlink and ends in a folder that does not exist yet, so the
    // existing part must be resolved without requiring the rest.
    EXPECT_TRUE(SplitDestination::isInLibrary(dir / "link" / "Day1" / "not yet", {field}));
    EXPECT_TRUE(SplitDestination::isInLibrary(dir / "Music" / "Field" / "Day1", {(dir / "link").string()}));
    // An empty root is no added folder.
    EXPECT_FALSE(SplitDestination::isInLibrary(dir / "Music" / "Field" / "Day1", {""}));
}

}  // namespace
}  // namespace velk
