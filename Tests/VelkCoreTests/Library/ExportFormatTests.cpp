/*
 * Checks how samples leave the library: reading a source's format, resolving it against the wanted
 * one, naming and copying files, then planning a pack and writing its readme. Tests that touch the
 * disk work in a temporary folder of their own, and some copy tests swap in file system calls that
 * fail or interfere at a chosen step. Naming and format rules are mostly tables of input and
 * expected result, so a changed rule shows up as a changed row. The readme tests compare rendered
 * text exactly, down to blank lines and rounding.
 */
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "TestSupport/SoundFiles.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Features/App/Support/HelpLinks.hpp"
#include "VelkCore/Features/Library/Collections/PackFormat.hpp"
#include "VelkCore/Features/Library/Collections/SamplePackManifest.hpp"
#include "VelkCore/Features/Library/Collections/SamplePackNames.hpp"
#include "VelkCore/Features/Library/Collections/SamplePackPlan.hpp"
#include "VelkCore/Features/Library/Export/ExportFormat.hpp"
#include "VelkCore/Features/Library/Export/ExportNaming.hpp"
#include "VelkCore/Features/Library/Export/SampleExporter.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/Model/Vocabulary/SoundCategories.hpp"
#include "VelkCore/Support/Files/AtomicFileReplace.hpp"
#include "VelkCore/Support/Files/PosixError.hpp"

using namespace velk;
using velk::test::SoundFormat;
namespace fs = std::filesystem;

TEST(ExportFormat, DefaultsKeptFormatsAndRawValues) {
    EXPECT_TRUE(ExportFormat{}.isDefault());
    // One field is changed in each copy, so a default check that overlooks any of the five fails
    // here.
    std::vector<ExportFormat> changed(5);
    changed[0].bitDepth = ExportFormat::BitDepth::int16;
    changed[1].mono = true;
    changed[2].stereo = true;
    changed[3].sampleRate = 44100;
    changed[4].container = ExportContainer::aiff;
    for (const auto& f : changed) EXPECT_FALSE(f.isDefault());

    struct Case {
        AudioFileSettings settings;
        ExportFormat::SampleFormat kept;
    };
    // Keeping a format still means one that export can write: a missing depth or 4 bits becomes
    // 16, and 32-bit integer comes down to 24, while 32-bit float, 20 and 8 stay. An unset float
    // flag counts as integer.
    const Case cases[] = {
        {{}, {16, false}},           {{4, std::nullopt}, {16, false}}, {{8, false}, {8, false}},
        {{32, false}, {24, false}},  {{20, std::nullopt}, {20, false}}, {{32, true}, {32, true}},
    };
    for (const auto& c : cases) EXPECT_EQ(ExportFormat::keptSampleFormat(c.settings), c.kept);

    EXPECT_EQ(exportContainerFrom("aiff"), ExportContainer::aiff);
    // Stored values match by exact case; the upper-case form is a label, not a value.
    EXPECT_EQ(exportContainerFrom("AIFF"), std::nullopt);
    EXPECT_EQ(exportBitDepthFrom("float32"), ExportFormat::BitDepth::float32);
    EXPECT_EQ(label(ExportContainer::flac), "FLAC");
    EXPECT_EQ(label(AudioContainer::other), "Audio");
    EXPECT_EQ(audioContainerFrom("ogg"), AudioContainer::ogg);
    // MP3 is known as a source but can't be chosen as a target, so the mapping gives nothing.
    EXPECT_FALSE(exportContainer(AudioContainer::mp3));
}

TEST(ExportFormat, SourceFormatsReadFromTheFile) {
    velk::test::TempDir dir;
    const std::vector<float> frames(200, 0.1f);
    ASSERT_TRUE(velk::test::writeSoundFile(dir / "a.wav", SoundFormat::wav24, 48000, 2, frames));
    ASSERT_TRUE(velk::test::writeSoundFile(dir / "f.wav", SoundFormat::wavFloat, 44100, 1, frames));
    ASSERT_TRUE(velk::test::writeSoundFile(dir / "m.mp3", SoundFormat::mp3, 44100, 1, std::vector<float>(4410, 0.1f)));
    ASSERT_TRUE(velk::test::writeSoundFile(dir / "c.caf", SoundFormat::caf16, 22050, 1, frames));
    // The same CAF bytes under another extension. Read as c.caf they give the container "other",
    // so the WAV result for this copy can come from nothing but its name, whatever the case of the
    // letters.
    fs::copy_file(dir / "c.caf", dir / "take.BWF");

    EXPECT_EQ(AudioSourceFormat::read(dir / "a.wav"), (AudioSourceFormat{AudioContainer::wav, 24, false, 48000, 2, false}));
    EXPECT_EQ(AudioSourceFormat::read(dir / "f.wav"), (AudioSourceFormat{AudioContainer::wav, 32, true, 44100, 1, false}));
    const auto mp3 = AudioSourceFormat::read(dir / "m.mp3");
    EXPECT_EQ(mp3.container, AudioContainer::mp3);
    EXPECT_TRUE(mp3.isLossy);
    // Lossy coding has no sample depth of its own, so the depth stays empty rather than holding a
    // guess.
    EXPECT_FALSE(mp3.bitDepth);
    // A file type the table does not know falls back to the extension.
    EXPECT_EQ(AudioSourceFormat::read(dir / "take.BWF").container, AudioContainer::wav);
    EXPECT_EQ(AudioSourceFormat::read(dir / "c.caf").container, AudioContainer::other);
    // A familiar extension is not enough: content that can't be opened as audio throws instead of
    // falling back to the name.
    test::writeFile(dir / "junk.wav", "not audio");
    EXPECT_THROW(AudioSourceFormat::read(dir / "junk.wav"), AudioSourceFormatError);
}

namespace {

// A file libsndfile writes in a type the shared fixtures do not offer.
bool writeSndfile(const fs::path& path, int format, int rate, int channels, const std::vector<float>& interleaved) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file) return false;
    // The vector holds interleaved samples while libsndfile counts frames, so the size is divided
    // by the channels. 8820 values make 8820 mono frames, or 4410 stereo ones.
    const auto frames = sf_count_t(interleaved.size()) / channels;
    // A short write comes back as a smaller count. The result is kept until after the close, so
    // the handle is released either way and the file is complete before a test reads it.
    const bool written = sf_writef_float(file, interleaved.data(), frames) == frames;
    sf_close(file);
    return written;
}

}  // namespace

TEST(ExportFormat, SourceKindsOfEveryReader) {
    velk::test::TempDir dir;
    const std::vector<float> tone(8820, 0.25f);
    ASSERT_TRUE(writeSndfile(dir / "v.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, 1, tone));
    // Wave64 opens and reads like any other file but has no container value of its own, so it ends
    // as "other" with the general label.
    ASSERT_TRUE(writeSndfile(dir / "w.w64", SF_FORMAT_W64 | SF_FORMAT_PCM_16, 44100, 1, tone));
    const auto ogg = AudioSourceFormat::read(dir / "v.ogg");
    EXPECT_EQ(ogg.container, AudioContainer::ogg);
    EXPECT_TRUE(ogg.isLossy);
    EXPECT_FALSE(ogg.bitDepth);
    const auto w64 = AudioSourceFormat::read(dir / "w.w64");
    EXPECT_EQ(w64.container, AudioContainer::other);
    EXPECT_EQ(label(w64.container), "Audio");
    test::writeFile(dir / "notes.txt", "just words\n");
    // Caught by hand rather than with EXPECT_THROW because the message is compared too. The
    // failure after the call covers a read that returns normally.
    try {
        AudioSourceFormat::read(dir / "notes.txt");
        ADD_FAILURE() << "a text file read as audio";
    } catch (const AudioSourceFormatError& error) {
        EXPECT_STREQ(error.what(), "The file could not be read.");
    }

    // The skip comes after the checks that need no ffmpeg, so those have already run when the
    // program is absent.
    if (test::ffmpegProgram().empty()) GTEST_SKIP() << "ffmpeg is not installed";
    const std::vector<float> stereo(8820, 0.2f);
    ASSERT_TRUE(velk::test::writeSoundFile(dir / "src.wav", SoundFormat::wav16, 44100, 2, stereo));
    // Both are .m4a: only the codec tells them apart.
    ASSERT_TRUE(test::runFFmpeg({"-i", (dir / "src.wav").string(), "-c:a", "alac", (dir / "lossless.m4a").string()}));
    ASSERT_TRUE(test::runFFmpeg({"-i", (dir / "src.wav").string(), "-c:a", "aac", (dir / "lossy.m4a").string()}));
    // ALAC is lossless, so it reports the 16 bits of the WAV it was made from, where the AAC file
    // below has no depth.
    EXPECT_EQ(AudioSourceFormat::read(dir / "lossless.m4a"),
              (AudioSourceFormat{AudioContainer::alac, 16, false, 44100, 2, false}));
    const auto aac = AudioSourceFormat::read(dir / "lossy.m4a");
    EXPECT_EQ(aac.container, AudioContainer::aac);
    EXPECT_TRUE(aac.isLossy);
    EXPECT_FALSE(aac.bitDepth);
    EXPECT_EQ(aac.sampleRate, 44100);
}

TEST(ExportFormat, ResolvingNeverWidensNorUpsamples) {
    const AudioSourceFormat cd{AudioContainer::wav, 16, false, 44100, 2, false};
    const AudioSourceFormat floating{AudioContainer::wav, 32, true, 48000, 1, false};
    const AudioSourceFormat lossy{AudioContainer::mp3, std::nullopt, false, 44100, 2, true};
    // Builds a target that asks for FLAC, so each row also shows that the container is taken from
    // the target and not from the source.
    const auto target = [](ExportFormat::BitDepth depth, std::optional<double> rate, bool mono = false) {
        ExportFormat format;
        format.bitDepth = depth;
        format.sampleRate = rate;
        format.mono = mono;
        format.container = ExportContainer::flac;
        return format;
    };
    using D = ExportFormat::BitDepth;
    struct Case {
        AudioSourceFormat source;
        ExportFormat target;
        ResolvedAudioFormat resolved;
        std::string depthLabel;
    };
    // For integer depths and rates the source is the ceiling: 16 bits at 44100 asked to become 24
    // at 48000 stays as it is, while float at 48000 does come down to 24 at 44100. A request for
    // 32-bit float is granted even from 16 bits. A lossy source without a depth resolves to 16
    // when asked to keep its own.
    const Case cases[] = {
        {cd, target(D::int24, 48000), {ExportContainer::flac, 16, false, 44100, 2}, "16-bit"},
        {cd, target(D::float32, std::nullopt), {ExportContainer::flac, 32, true, 44100, 2}, "32-bit float"},
        {floating, target(D::keep, std::nullopt), {ExportContainer::flac, 32, true, 48000, 1}, "32-bit float"},
        {floating, target(D::int24, 44100), {ExportContainer::flac, 24, false, 44100, 1}, "24-bit"},
        {lossy, target(D::keep, std::nullopt), {ExportContainer::flac, 16, false, 44100, 2}, "16-bit"},
        // Channel conversion is the writers' business, not the resolved format's.
        {cd, target(D::int16, std::nullopt, true), {ExportContainer::flac, 16, false, 44100, 2}, "16-bit"},
    };
    for (const auto& c : cases) {
        const auto resolved = c.source.resolved(c.target);
        EXPECT_EQ(resolved, c.resolved) << c.depthLabel;
        EXPECT_EQ(resolved.depthLabel(), c.depthLabel);
    }
    // With the default target no rate is asked for, so the label shows the source's 44100.
    EXPECT_EQ(cd.resolved(ExportFormat{}).rateLabel(), "44.1 kHz");
}

TEST(ExportFormat, RateLabels) {
    // 44100 and 88200 keep a decimal, while 11025 and 22050 are shown as whole kilohertz: 11.025
    // gives 11 and 22.05 gives 22. Zero is still written as a rate; negative and infinite values
    // are not.
    const std::vector<std::pair<double, std::string>> cases = {
        {44100, "44.1 kHz"}, {88200, "88.2 kHz"}, {48000, "48 kHz"}, {11025, "11 kHz"},
        {22050, "22 kHz"},   {0, "0 kHz"},        {-1, "unknown rate"}, {INFINITY, "unknown rate"}};
    for (const auto& [rate, text] : cases) EXPECT_EQ(PackRate::label(rate), text) << rate;
}

TEST(SampleExporter, FreeNamesAndCopies) {
    velk::test::TempDir dir;
    test::writeFile(dir / "take.wav", "1");
    // With 3 taken and 2 free, the next name must be 2: the search takes the first free number
    // rather than one past the highest.
    test::writeFile(dir / "take 3.wav", "3");
    EXPECT_EQ(SampleExporter::uniqueURL(dir.path(), "take.wav"), dir / "take 2.wav");
    EXPECT_EQ(SampleExporter::uniqueURL(dir.path(), "new.wav"), dir / "new.wav");
    // A folder blocks a name just as a file does, and without an extension the number goes at the
    // very end.
    fs::create_directories(dir / "Loop");
    EXPECT_EQ(SampleExporter::uniqueURL(dir.path(), "Loop"), dir / "Loop 2");
    // The number goes before the last dot, so the earlier dot stays part of the stem.
    test::writeFile(dir / "a.b.wav", "x");
    EXPECT_EQ(SampleExporter::uniqueURL(dir.path(), "a.b.wav"), dir / "a.b 2.wav");

    test::writeFile(dir / "one" / "x.wav", "one");
    test::writeFile(dir / "two" / "x.wav", "two");
    // The missing file stands between two good ones to show that a failure doesn't stop the rest.
    // The two sources share a name, so the second is numbered, and the nested target folder is
    // created on the way.
    const auto report = SampleExporter::copy({dir / "one" / "x.wav", dir / "gone.wav", dir / "two" / "x.wav"},
                                             dir / "out" / "deep");
    EXPECT_EQ(report.copied, (std::vector<fs::path>{dir / "out" / "deep" / "x.wav", dir / "out" / "deep" / "x 2.wav"}));
    ASSERT_EQ(report.failures.size(), 1u);
    EXPECT_EQ(report.failures[0].source, dir / "gone.wav");
    EXPECT_EQ(test::readFile(dir / "out" / "deep" / "x 2.wav"), "two");

    // A plain file sits where a folder is needed, so the target can't be made. That has to come
    // back as a failure for the source, not as an exception.
    test::writeFile(dir / "file", "");
    const auto blocked = SampleExporter::copy({dir / "one" / "x.wav"}, dir / "file" / "sub");
    EXPECT_TRUE(blocked.copied.empty());
    EXPECT_EQ(blocked.failures.size(), 1u);
}

namespace {

// Splits a path as the library would hold it: "Kits/808/kick.wav" gives name "kick" and extension
// "wav", and the whole path stays in relPath for the folder field. Without a dot the extension is
// empty and the file name is the name.
SampleRecord namingSample(std::string relPath) {
    SampleRecord s{};
    s.relPath = relPath;
    const auto slash = relPath.rfind('/');
    std::string file = slash == std::string::npos ? relPath : relPath.substr(slash + 1);
    const auto dot = file.rfind('.');
    s.name = dot == std::string::npos ? file : file.substr(0, dot);
    s.ext = dot == std::string::npos ? "" : file.substr(dot + 1);
    return s;
}

}  // namespace

TEST(ExportNaming, TemplatesTable) {
    SampleRecord drums = namingSample("Drums/Hit.wav");
    // Both categories are set to show which one wins: the manual "Drums" appears in the name, not
    // "Kick".
    drums.categoryManual = "Drums";
    drums.category = "Kick";
    drums.bpm = 119.5;
    SampleRecord dots = namingSample("x/....wav");
    dots.name = "...";
    SampleRecord tagged = namingSample("Kick.wav");
    tagged.tags = {"dry", "short"};
    // The manual tempo beats the other one and is rounded: 90.4 is written as 90, and 128 is
    // ignored.
    tagged.bpmManual = 90.4;
    tagged.bpm = 128;
    SampleRecord notANumber = namingSample("Kick.wav");
    // A tempo that is not a number must count as no tempo, so "{name} {bpm}" comes out as plain
    // "Kick".
    notANumber.bpm = std::numeric_limits<double>::quiet_NaN();
    const SampleRecord longName = namingSample(std::string(300, 'a') + ".wav");
    struct Case {
        std::string templateText;
        SampleRecord sample;
        std::int64_t position, count;
        std::string name;
    };
    // Positions are padded to the width of the count but to at least two digits: 3 of 12 gives 03,
    // 1 of 5 gives 01, 7 of 150 gives 007. An empty field takes its separators with it, so "Drums
    // - 120 - " ends at 120. If nothing is left, the sample's own name is used, and "Untitled"
    // when that is empty too. An unknown field such as {mood} stays as typed.
    const Case cases[] = {
        {"{n} {name}", namingSample("Kick.wav"), 3, 12, "03 Kick.wav"},
        {"{n} {name}", namingSample("Kick.wav"), 7, 150, "007 Kick.wav"},
        {"{n} {name}", namingSample("Kick.wav"), 1, 5, "01 Kick.wav"},
        {"{category} - {bpm} - {key}", drums, 1, 1, "Drums - 120.wav"},
        {"{folder}/{name}", namingSample("Kits/808/kick.wav"), 1, 1, "808-kick.wav"},
        {"{folder}{name}", namingSample("kick.wav"), 1, 1, "kick.wav"},
        {" - {key} -  _ ", namingSample("Kick.wav"), 1, 1, "Kick.wav"},
        {"", dots, 1, 1, "Untitled.wav"},
        {"{key}", namingSample("Loop"), 1, 1, "Loop"},
        {"{name} {mood}", namingSample("Kick.wav"), 1, 1, "Kick {mood}.wav"},
        {"{tags} {bpm}", tagged, 1, 1, "dry short 90.wav"},
        {"{name} {bpm}", notANumber, 1, 1, "Kick.wav"},
        {"{category}", drums, 1, 1, "Drums.wav"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExportNaming::fileName(c.templateText, c.sample, c.position, c.count), c.name) << c.templateText;

    // Accented names: trailing dots go, replaced characters and what tidying
    // then trims are handled as in plain ones.
    const std::pair<std::string, std::string> accented[] = {
        {"Caf\xC3\xA9.", "Caf\xC3\xA9.wav"},
        {"Caf\xC3\xA9:Kick", "Caf\xC3\xA9-Kick.wav"},
        {"Caf\xC3\xA9 \xE2\x80\x8B", "Caf\xC3\xA9.wav"},
        {"Caf\xC3\xA9 \xC2\xA0", "Caf\xC3\xA9.wav"},
    };
    for (const auto& [name, fileName] : accented) {
        SampleRecord sample = namingSample("Kick.wav");
        sample.name = name;
        EXPECT_EQ(ExportNaming::fileName("{name}", sample, 1, 1), fileName) << name;
        // The stem must be the same name without the four bytes of ".wav", so both functions have
        // to clean the text alike.
        EXPECT_EQ(ExportNaming::fileStem("{name}", sample, 1, 1), fileName.substr(0, fileName.size() - 4)) << name;
    }

    // Long names are cut before the extension, so numbering still fits.
    const std::string cut = ExportNaming::fileName("{name}", longName, 1, 1);
    // The limit of 200 bytes is for the stem; the extension comes on top of it.
    EXPECT_EQ(cut, std::string(200, 'a') + ".wav");
    // A cut never splits a character.
    SampleRecord accents = namingSample("x.wav");
    accents.name = "a";
    // The single "a" puts the two-byte characters at odd offsets: 1 + 99 * 2 = 199 bytes fit, and
    // the next character would end at 201. A cut at exactly 200 would leave half of it, so the
    // name stops at 199.
    for (int i = 0; i < 150; ++i) accents.name += "\xC3\xA9";
    std::string kept = "a";
    for (int i = 0; i < 99; ++i) kept += "\xC3\xA9";
    EXPECT_EQ(ExportNaming::fileName("{name}", accents, 1, 1), kept + ".wav");
}

TEST(ExportNaming, TidyTable) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"A -  - B", "A - B"},  {"A---B", "A-B"},         {"__A__", "A"},
        {"", ""},               {"A\t\tB", "A B"},        {"A - _ \xE2\x80\x93 B", "A - B"},
        {"- A -", "A"},         {"A  -   -  B", "A - B"}, {"A-B - C", "A-B - C"},
        // Beyond ASCII: letters stay, other white space and en dashes are tidied too.
        {"Caf\xC3\xA9 Kick", "Caf\xC3\xA9 Kick"},
        {"Caf\xC3\xA9\xC2\xA0\xC2\xA0Kick", "Caf\xC3\xA9 Kick"},
        {"\xE3\x80\x80" "Caf\xC3\xA9 \xE2\x80\x93 \xE2\x80\x93 Kick", "Caf\xC3\xA9 \xE2\x80\x93 Kick"},
        {"Caf\xC3\xA9\xE2\x80\xA8", "Caf\xC3\xA9"},
    };
    for (const auto& [text, tidied] : cases) EXPECT_EQ(ExportNaming::tidy(text), tidied) << text;
}

namespace {

// The real calls, with one step made to fail or a file made just before the
// first publish.
class CopyCalls : public FileSystemCalls {
public:
    int failWriteAt = 0;  // the n-th block written fails (0: none)
    bool failFlush = false;
    std::string planted;  // bytes put at the picked name just before the first publish
    int writes = 0;

    // Told the name of a step before it happens, which lets a throw here stand for that step
    // failing.
    void step(std::string_view name) override {
        // The counter moves on for write steps alone, because the name is tested first. It is at
        // least 1 when compared, so a failWriteAt of 0 matches no block.
        if (name == "write" && ++writes == failWriteAt) throw PosixError("write", ENOSPC);
    }
    void syncFile(const fs::path& file) override {
        // Throws before the real sync, at a point where the data has been written but the file has
        // not yet been published under its final name.
        if (failFlush) throw PosixError("fsync", EIO);
        FileSystemCalls::live().syncFile(file);
    }
    int renameAt(const fs::path& from, const fs::path& to, unsigned flags) override {
        // Puts a foreign file at the destination between the choice of the name and the rename.
        // Clearing the text makes this happen once, so the attempt with the next name can succeed.
        if (!planted.empty()) {
            test::writeFile(to, planted);
            planted.clear();
        }
        // The flags go through unchanged, so the real call decides what happens when the name has
        // just been taken.
        return FileSystemCalls::live().renameAt(from, to, flags);
    }
};

std::vector<std::string> folderEntries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    // Directory iteration has no set order, so the names are sorted before they are compared.
    // Hidden names are listed too, which is how a leftover temporary file would be noticed.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

TEST(SampleExporter, FreeNamesSeeFoldersAndDanglingLinks) {
    test::TempDir dir;
    fs::create_directories(dir / "folder" / "take.wav");
    fs::create_directories(dir / "link");
    // A link to nothing still occupies its name, although a plain exists check follows the link
    // and reports the name as free.
    fs::create_symlink(dir / "nowhere.wav", dir / "link" / "take.wav");
    EXPECT_EQ(SampleExporter::uniqueURL(dir / "folder", "take.wav"), dir / "folder" / "take 2.wav");
    EXPECT_EQ(SampleExporter::uniqueURL(dir / "link", "take.wav"), dir / "link" / "take 2.wav");
}

TEST(SampleExporter, FailedCopiesLeaveNothingBehind) {
    test::TempDir dir;
    // Three blocks, so a failure at the second leaves a partial temporary file.
    const std::string big(600 * 1024, 'x');
    test::writeFile(dir / "src" / "big.wav", big);
    struct Case {
        const char* what;
        int failWriteAt;
        bool failFlush;
    };
    // The first case breaks off in the middle of the data; the second writes it all and fails at
    // the sync. Both must clean up.
    const Case cases[] = {{"write", 2, false}, {"flush", 0, true}};
    for (const auto& c : cases) {
        // Each case gets a folder of its own, so what one leaves behind can't be mistaken for the
        // other's.
        const fs::path out = dir / c.what;
        CopyCalls calls;
        calls.failWriteAt = c.failWriteAt;
        calls.failFlush = c.failFlush;
        const auto report = SampleExporter::copy({dir / "src" / "big.wav"}, out, calls);
        EXPECT_TRUE(report.copied.empty()) << c.what;
        ASSERT_EQ(report.failures.size(), 1u) << c.what;
        // The failure carries the system's text for the error number, which shows that the
        // original cause isn't replaced by a general message.
        EXPECT_EQ(report.failures[0].message, std::system_category().message(c.failFlush ? EIO : ENOSPC));
        // The folder itself has been made, or listing it would throw, but it must hold neither the
        // copy nor its temporary file.
        EXPECT_TRUE(folderEntries(out).empty()) << c.what;
    }
}

TEST(SampleExporter, NameTakenJustBeforePublishMovesOn) {
    test::TempDir dir;
    test::writeFile(dir / "src" / "x.wav", "copy");
    CopyCalls calls;
    calls.planted = "theirs";
    const auto report = SampleExporter::copy({dir / "src" / "x.wav"}, dir / "out", calls);
    ASSERT_EQ(report.copied, (std::vector<fs::path>{dir / "out" / "x 2.wav"}));
    // The file that arrived first keeps its bytes: publishing must not overwrite it, even though
    // the name was free when it was chosen.
    EXPECT_EQ(test::readFile(dir / "out" / "x.wav"), "theirs");
    EXPECT_EQ(test::readFile(dir / "out" / "x 2.wav"), "copy");
    // Exactly two entries, so the temporary file is gone as well after the second attempt.
    EXPECT_EQ(folderEntries(dir / "out"), (std::vector<std::string>{"x 2.wav", "x.wav"}));
}

TEST(SampleExporter, LinkedSourceArrivesAsItsTargetsBytes) {
    test::TempDir dir;
    test::writeFile(dir / "real.wav", "target bytes");
    fs::create_symlink(dir / "real.wav", dir / "alias.wav");
    const auto report = SampleExporter::copy({dir / "alias.wav"}, dir / "out");
    ASSERT_EQ(report.copied, (std::vector<fs::path>{dir / "out" / "alias.wav"}));
    // symlink_status looks at the entry itself. The plain status would follow a copied link and
    // report a regular file either way.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / "out" / "alias.wav")));
    EXPECT_EQ(test::readFile(dir / "out" / "alias.wav"), "target bytes");
    // A missing source carries the system's own sentence.
    const auto missing = SampleExporter::copy({dir / "gone.wav"}, dir / "out");
    ASSERT_EQ(missing.failures.size(), 1u);
    EXPECT_EQ(missing.failures[0].message, std::system_category().message(ENOENT));
    EXPECT_EQ(folderEntries(dir / "out"), (std::vector<std::string>{"alias.wav"}));
}

TEST(PackFormat, IdentifiersTable) {
    struct Case {
        std::string id;
        std::string folderName;
        std::string summaryName;
    };
    // Ids must come back unchanged, so 44100.5 keeps its fraction there although the names show it
    // as 44 kHz. The folder name and the summary name differ just in how they join the rate.
    const Case cases[] = {
        {"original", "Original", "Original"},
        {"wav-24-48000", "WAV 24-bit 48 kHz", "WAV 24-bit at 48 kHz"},
        {"flac-16-source", "FLAC 16-bit (source rate)", "FLAC 16-bit at source rate"},
        {"aiff-16-44100", "AIFF 16-bit 44.1 kHz", "AIFF 16-bit at 44.1 kHz"},
        {"wav-16-44100.5", "WAV 16-bit 44 kHz", "WAV 16-bit at 44 kHz"},
    };
    for (const auto& c : cases) {
        const auto format = PackFormat::fromID(c.id);
        ASSERT_TRUE(format) << c.id;
        EXPECT_EQ(format->id(), c.id);
        EXPECT_EQ(format->folderName(), c.folderName);
        EXPECT_EQ(format->summaryName(), c.summaryName);
    }
    EXPECT_EQ(PackFormat::fromID("original"), PackFormat::original());
    EXPECT_EQ(PackFormat::wav(24, PackFormat::HertzRate{48000}).id(), "wav-24-48000");
    // Refused are an empty or unsupported depth, upper case, a missing rate, one that isn't a
    // positive finite number, and anything after the rate. The empty id is no format either.
    for (const char* id : {"wav--44100", "WAV-16-44100", "wav-20-44100", "wav-16-fast", "wav-16", "wav-16-nan",
                           "wav-16-inf", "wav-16-0", "wav-16--1", "wav-16-44100-x", ""})
        EXPECT_FALSE(PackFormat::fromID(id)) << id;

    // The original format maps to the default export settings. Its WAV container is just that
    // default and doesn't decide the file type, as the extension check below shows.
    const ExportFormat kept = PackFormat::original().exportFormat();
    EXPECT_EQ(kept.bitDepth, ExportFormat::BitDepth::keep);
    EXPECT_EQ(kept.container, ExportContainer::wav);
    EXPECT_TRUE(kept.isDefault());
    const ExportFormat flac = PackFormat::fromID("flac-24-96000")->exportFormat();
    EXPECT_EQ(flac.bitDepth, ExportFormat::BitDepth::int24);
    EXPECT_EQ(flac.sampleRate, 96000);
    EXPECT_EQ(flac.container, ExportContainer::flac);
    // Original files keep the extension of their source, while a converting format imposes its own
    // whatever the source was.
    EXPECT_EQ(PackFormat::original().extensionName("mp3"), "mp3");
    EXPECT_EQ(PackFormat::fromID("aiff-16-source")->extensionName("mp3"), "aiff");
}

TEST(SamplePackNames, ComponentsTable) {
    // Characters unfit for file names become one dash each, so the five at the end of the x*y row
    // give five dashes. Leading dots and trailing dots and spaces go, but leading spaces stay. A
    // device name gets an underscore before its extension; COM10 is not one. A byte that isn't
    // valid UTF-8 turns into the replacement character, and long names stop at 200 bytes.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a/b:c", "a-b-c"},
        {"  Drums...", "  Drums"},
        {"...", "Untitled"},
        {"", "Untitled"},
        {"Aux", "Aux_"},
        {"nul.txt", "nul_.txt"},
        {"LPT1", "LPT1_"},
        {"COM10", "COM10"},
        {"a\xE2\x80\x8B" "b", "a-b"},  // zero-width space, a format character
        {"..hidden. . ", "hidden"},
        {"x*y?\"<>|", "x-y-----"},
        {std::string(300, 'n') + ".", std::string(200, 'n')},
        {"Caf\xC3\xA9 Kick", "Caf\xC3\xA9 Kick"},
        {"Caf\xC3\xA9\x01", "Caf\xC3\xA9-"},
        {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},
    };
    for (const auto& [text, safe] : cases) EXPECT_EQ(SamplePackNames::sanitizeComponent(text), safe) << text;
    // CON, PRN, AUX and NUL plus COM1 to COM9 and LPT1 to LPT9 make 4 + 9 + 9 = 22.
    EXPECT_EQ(SamplePackNames::reservedNames().size(), 22u);
}

TEST(SamplePackNames, FreeFolderNamesAndAllocation) {
    test::TempDir dir;
    EXPECT_EQ(SamplePackNames::availableFolderName("Drums", dir.path()), "Drums");
    fs::create_directories(dir / "Drums");
    EXPECT_EQ(SamplePackNames::availableFolderName("Drums", dir.path()), "Drums 2");
    // A dangling link takes the name too, so the search has to go on to 3.
    fs::create_symlink(dir / "nowhere", dir / "Drums 2");
    EXPECT_EQ(SamplePackNames::availableFolderName("Drums", dir.path()), "Drums 3");

    SamplePackNames::Allocator allocator;
    EXPECT_EQ(allocator.allocate("Kick"), "Kick");
    // Names are compared without regard to case, as some file systems do, but each keeps the
    // spelling it was asked for.
    EXPECT_EQ(allocator.allocate("kick"), "kick 2");
    EXPECT_EQ(allocator.allocate("KICK"), "KICK 3");
    // The extension is part of the compared name, so "Kick.wav" is free although "Kick" has been
    // given out three times over.
    EXPECT_EQ(allocator.allocate("Kick", "wav"), "Kick.wav");
    EXPECT_EQ(allocator.allocate("kick", "WAV"), "kick 2.WAV");
    EXPECT_EQ(allocator.allocate("a/b"), "a-b");
    // Composed and decomposed forms of the same letters share a key.
    EXPECT_EQ(SamplePackNames::Allocator::key("Caf\xC3\xA9"), SamplePackNames::Allocator::key("CAFE\xCC\x81"));
    EXPECT_EQ(allocator.allocate("Caf\xC3\xA9"), "Caf\xC3\xA9");
    // Composed and decomposed spellings collide, so the second is numbered, yet it keeps its own
    // bytes rather than being normalized.
    EXPECT_EQ(allocator.allocate("Cafe\xCC\x81"), "Cafe\xCC\x81 2");

    // Numbered names taken directly, before or between repeats, are skipped,
    // and the numbering of a stem goes on from where it stopped.
    SamplePackNames::Allocator numbered;
    // "hat" would get 3, but that was taken directly, so it gets 4; after "Hat 5" the next repeat
    // moves on to 6. "Hat 2" clashes with the earlier "HAT 2" and is numbered as a stem of its
    // own. The accented names count up together across case and composition.
    for (const auto& [stem, name] : std::vector<std::pair<std::string, std::string>>{
             {"Hat 3", "Hat 3"}, {"Hat", "Hat"}, {"HAT", "HAT 2"}, {"hat", "hat 4"}, {"Hat 5", "Hat 5"},
             {"Hat", "Hat 6"}, {"Hat 2", "Hat 2 2"}, {"h\xC3\xA1t", "h\xC3\xA1t"}, {"ha\xCC\x81t", "ha\xCC\x81t 2"},
             {"H\xC3\x81T", "H\xC3\x81T 3"}})
        EXPECT_EQ(numbered.allocate(stem), name) << stem;
    // Many names: the table grows and keeps every key.
    SamplePackNames::Allocator many;
    for (int i = 0; i < 3000; ++i) EXPECT_EQ(many.allocate("Tom"), i == 0 ? "Tom" : "Tom " + std::to_string(i + 1));
    // "Tom 1500" was given out in the loop, so asking for it directly must clash; this finds a key
    // lost while the table grew. With it, 3000 + 1 names are in use.
    EXPECT_EQ(many.allocate("tom 1500"), "tom 1500 2");
    EXPECT_EQ(many.used.size(), 3001u);
}

namespace {

SamplePackSample packSample(std::int64_t id, const std::string& name, const std::string& ext = "wav") {
    SampleRecord s{};
    s.id = id;
    s.name = name;
    s.ext = ext;
    // The dot is added just when there is an extension, so a sample without one has its bare name
    // as path.
    s.relPath = name + (ext.empty() ? "" : "." + ext);
    return {s};
}

// Collects the stems in plan order, so a comparison checks names and order at once.
std::vector<std::string> planStems(const SamplePackPlan& plan) {
    std::vector<std::string> out;
    for (const auto& item : plan.items) out.push_back(item.fileNameStem);
    return out;
}

// Sub-collections that got no samples are included, with whatever folder name the plan holds for
// them.
std::vector<std::string> planFolders(const SamplePackPlan& plan) {
    std::vector<std::string> out;
    for (const auto& sub : plan.subCollections) out.push_back(sub.folderName);
    return out;
}

}  // namespace

TEST(SamplePackPlan, EachSamplePlacedOnce) {
    test::TempDir dir;
    const auto kick = packSample(1, "Kick");
    const auto snare = packSample(2, "Snare");
    // Kick is already among the pack's own samples, so neither child gets it again. That leaves
    // "Only kick" without samples, and "Both" keeps one Snare out of two.
    const std::vector<SamplePackSource> children = {{"Only kick", std::nullopt, std::nullopt, {kick}},
                                                    {"Both", std::nullopt, std::nullopt, {kick, snare, snare}}};
    const auto plan = SamplePackPlan::make("Drums", std::nullopt, std::nullopt, {kick, kick}, children, {}, "{name}",
                                           dir.path());
    EXPECT_EQ(planStems(plan), (std::vector<std::string>{"Kick", "Snare"}));
    EXPECT_FALSE(plan.items[0].subCollection);
    EXPECT_EQ(plan.items[1].subCollection, "Both");
    ASSERT_EQ(plan.subCollections.size(), 2u);
    EXPECT_EQ(plan.subCollections[0].sampleCount, 0);
    // An empty sub-collection gets no folder, so its name stays blank, but it remains in the plan
    // and can be listed as empty.
    EXPECT_EQ(plan.subCollections[0].folderName, "");
    EXPECT_EQ(plan.subCollections[1].sampleCount, 1);
    EXPECT_EQ(plan.emptySubCollections(), (std::vector<std::string>{"Only kick"}));
    EXPECT_EQ(plan.rootFolderName, "Drums");
}

TEST(SamplePackPlan, NamesPerFolder) {
    test::TempDir dir;
    fs::create_directories(dir / "Drums");
    fs::create_directories(dir / "Drums 2");
    // "kicks" clashes with "Kicks" when case is ignored. "readme.txt" gets a number although no
    // other child has that name, because it is reserved at the top of the pack.
    const std::vector<SamplePackSource> children = {
        {"Kicks", std::nullopt, std::nullopt, {packSample(10, "a")}},
        {"kicks", std::nullopt, std::nullopt, {packSample(11, "b")}},
        {"readme.txt", std::nullopt, std::nullopt, {packSample(12, "c")}},
        {"Loops", std::nullopt, std::nullopt, {packSample(13, "d")}},
    };
    // A template without fields gives all six samples the same stem, so any number in the result
    // comes from a clash within one folder.
    const auto made = SamplePackPlan::make("Drums", "About", std::nullopt, {packSample(1, "x"), packSample(2, "y")},
                                           children, {}, "Loop", dir.path());
    EXPECT_EQ(made.rootFolderName, "Drums 3");
    EXPECT_EQ(planFolders(made), (std::vector<std::string>{"Kicks", "kicks 2", "readme.txt 2", "Loops"}));
    // Own files share a folder with the sub-collection folders; each
    // sub-collection folder is a namespace of its own.
    EXPECT_EQ(planStems(made), (std::vector<std::string>{"Loop", "Loop 2", "Loop", "Loop", "Loop", "Loop"}));
    EXPECT_EQ(made.description, "About");
    EXPECT_EQ(made.templateText, "Loop");
}

TEST(SamplePackPlan, StemsPositionsAndFormats) {
    test::TempDir dir;
    struct Case {
        std::string what;
        std::vector<SamplePackSample> own;
        std::vector<SamplePackSource> children;
        std::string templateText;
        std::vector<std::string> stems;
    };
    // An extension in the name is dropped when it is the sample's own, so ".aif" on a WAV sample
    // stays. Positions run on from the pack's own samples through the children: a, b and c become
    // 01, 02 and 03. Stems equal to readme.txt or cover.jpg are numbered, since those names are
    // reserved at the top level.
    const Case cases[] = {
        {"extension dropped", {packSample(1, "Kick"), packSample(2, "Snare", "WAV")}, {}, "{name}", {"Kick", "Snare"}},
        {"other extension kept", {packSample(1, "Kick")}, {}, "{name}.aif", {"Kick.aif"}},
        {"no own samples", {}, {{"Sub", std::nullopt, std::nullopt, {packSample(1, "a"), packSample(2, "b")}}},
         "{n}", {"01", "02"}},
        {"positions continue", {packSample(1, "a")},
         {{"S", std::nullopt, std::nullopt, {packSample(2, "b")}},
          {"T", std::nullopt, std::nullopt, {packSample(3, "c")}}},
         "{n} {name}", {"01 a", "02 b", "03 c"}},
        {"empty template result", {packSample(1, "...", ""), packSample(2, "...", "")}, {}, "{key}",
         {"Untitled", "Untitled 2"}},
        {"reserved own names", {packSample(1, "readme.txt", ""), packSample(2, "cover.jpg", "")}, {}, "{name}",
         {"readme.txt 2", "cover.jpg 2"}},
    };
    for (const auto& c : cases) {
        const auto plan = SamplePackPlan::make("P", std::nullopt, std::nullopt, c.own, c.children, {}, c.templateText,
                                               dir.path());
        EXPECT_EQ(planStems(plan), c.stems) << c.what;
    }
    const auto packWav24 = *PackFormat::fromID("wav-24-48000");
    const auto flac = *PackFormat::fromID("flac-16-source");
    // A repeated format is dropped and the first mention sets the order. The plan has no samples
    // at all, which must not matter to its formats.
    const auto plan = SamplePackPlan::make("P", std::nullopt, std::nullopt, {}, {},
                                           {packWav24, flac, packWav24, PackFormat::original()}, "{name}", dir.path());
    EXPECT_EQ(plan.formats, (std::vector<PackFormat>{packWav24, flac, PackFormat::original()}));
}

namespace {

using FileLine = SamplePackManifest::FileLine;

// The result is used without a check, so the text must be an id that fromID accepts.
const PackFormat packWav24 = *PackFormat::fromID("wav-24-48000");
const PackFormat packWav16 = *PackFormat::fromID("wav-16-44100");

// The address comes from the same function that the app uses, so the expected text follows a
// change there.
std::string readmeClosingLine() { return "Made with Tessmere \xE2\x80\x94 " + PublicWebsite::home() + "\n"; }

FileLine readmeFile(std::string path) {
    FileLine file;
    file.path = std::move(path);
    file.bitDepth = 16;
    file.sampleRate = 44100;
    file.channels = 2;
    // 1.25 is exact in binary, a true tie at one decimal. Rounding half to even prints it as 1.2,
    // which the expected lines rely on.
    file.seconds = 1.25;
    return file;
}

SamplePackManifest oneFileManifest(std::optional<std::string> description) {
    SamplePackManifest manifest;
    manifest.name = "Pack";
    manifest.description = std::move(description);
    manifest.sampleCount = 1;
    // One file in one format is the smallest readme with a format section, so the tests can add a
    // single part and see just its effect.
    manifest.formats = {{packWav16, {readmeFile("a.wav")}}};
    return manifest;
}

}  // namespace

TEST(SamplePackManifest, DrumBasicsExample) {
    FileLine kick;
    kick.path = "Kick.wav";
    kick.bitDepth = 24;
    kick.sampleRate = 48000;
    kick.channels = 1;
    kick.seconds = 0.5;
    kick.category = "Kick";
    kick.bpm = 120;
    FileLine hat;
    hat.path = "Hats/Hat.wav";
    hat.bitDepth = 16;
    hat.sampleRate = 44100;
    hat.channels = 2;
    hat.seconds = 1.2;
    hat.fromLossy = AudioContainer::mp3;
    // The same samples again as they look in the original format. Without a depth the kick reads
    // "unknown format", while the hat shows its lossy container instead.
    FileLine kickOriginal = kick;
    kickOriginal.bitDepth.reset();
    FileLine hatOriginal = hat;
    hatOriginal.path = "Hats/Hat.mp3";
    hatOriginal.bitDepth.reset();
    // "From MP3" belongs to the converted file alone; the original is the MP3 and is described by
    // its container.
    hatOriginal.fromLossy.reset();
    hatOriginal.lossyContainer = AudioContainer::mp3;

    SamplePackManifest manifest;
    manifest.name = "Drum Basics";
    manifest.description = "Punchy one-shots.";
    manifest.sampleCount = 2;
    manifest.formats = {{packWav24, {kick, hat}}, {PackFormat::original(), {kickOriginal, hatOriginal}}};
    manifest.subDescriptions = {{"Hats", "Open and closed hats."}};
    // Cover paths start at the top of the pack, so a sub-collection's cover is listed once for
    // each format folder.
    manifest.covers = {{"cover.jpg", 1000, 1000},
                       {"WAV 24-bit 48 kHz/Hats/cover.jpg", 800, 800},
                       {"Original/Hats/cover.jpg", 800, 800}};
    manifest.skips = {{"Snare", "the file is not found"}};
    // Sections come in a fixed order with one blank line between them. The two samples count once
    // each, but in two formats they make four audio files.
    const std::string expected =
        "Drum Basics\n"
        "\n"
        "Punchy one-shots.\n"
        "\n"
        "2 samples, 4 audio files, 2 formats\n"
        "\n"
        "WAV 24-bit 48 kHz \xE2\x80\x94 2 files\n"
        "  Kick.wav \xE2\x80\x94 24-bit, 48 kHz, mono, 0.5 s \xE2\x80\x94 Kick, 120 BPM\n"
        "  Hats/Hat.wav \xE2\x80\x94 16-bit (from MP3), 44.1 kHz, stereo, 1.2 s\n"
        "\n"
        "Original \xE2\x80\x94 2 files\n"
        "  Kick.wav \xE2\x80\x94 unknown format, 48 kHz, mono, 0.5 s \xE2\x80\x94 Kick, 120 BPM\n"
        "  Hats/Hat.mp3 \xE2\x80\x94 MP3, 44.1 kHz, stereo, 1.2 s\n"
        "\n"
        "Sub-collections\n"
        "  Hats\n"
        "    Open and closed hats.\n"
        "\n"
        "Covers\n"
        "  cover.jpg \xE2\x80\x94 1000 \xC3\x97 1000\n"
        "  WAV 24-bit 48 kHz/Hats/cover.jpg \xE2\x80\x94 800 \xC3\x97 800\n"
        "  Original/Hats/cover.jpg \xE2\x80\x94 800 \xC3\x97 800\n"
        "\n"
        "Left out\n"
        "  Snare \xE2\x80\x94 the file is not found\n"
        "\n" +
        readmeClosingLine();
    EXPECT_EQ(manifest.render(), expected);
}

TEST(SamplePackManifest, DescriptionsTable) {
    const std::string head = "Pack\n";
    const std::string rest = "\n1 sample, 1 audio file, 1 format\n\nWAV 16-bit 44.1 kHz \xE2\x80\x94 1 file\n"
                             "  a.wav \xE2\x80\x94 16-bit, 44.1 kHz, stereo, 1.2 s\n\n" +
                             readmeClosingLine();
    // A missing description and an empty one add nothing, not even a blank line. Tabs become
    // spaces, and CRLF or a lone CR becomes one line end, so "a\\r\\n\\r\\nb" keeps exactly one
    // blank line.
    const std::vector<std::pair<std::optional<std::string>, std::string>> cases = {
        {std::nullopt, ""},
        {"", ""},
        {"a\n\nb", "\na\n\nb\n"},
        {"x\ty", "\nx y\n"},
        {"a\r\nb\rc", "\na\nb\nc\n"},
        {"a\r\n\r\nb", "\na\n\nb\n"},
    };
    for (const auto& [description, added] : cases)
        EXPECT_EQ(oneFileManifest(description).render(), head + added + rest) << description.value_or("(none)");

    const std::string bare = oneFileManifest(std::nullopt).render();
    // Title, blank, counts, blank, format heading, file line, blank and closing line make eight
    // line ends, so no stray blank line marks the absent sections.
    EXPECT_EQ(std::count(bare.begin(), bare.end(), '\n'), 8);

    // Sub-collection descriptions are indented four spaces; other line ends
    // come out as plain lines.
    SamplePackManifest subs = oneFileManifest(std::nullopt);
    // Indenting goes by the line feeds, and the lone CR is turned into one afterwards. So the
    // empty line still gets its four spaces, while "three" starts at the margin.
    subs.subDescriptions = {{"Hats", "one\n\ntwo\rthree"}};
    subs.emptySubCollections = {"Gone"};
    const std::string text = subs.render();
    EXPECT_NE(text.find("Sub-collections\n  Hats\n    one\n    \n    two\nthree\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nEmpty sub-collections\n  Gone\n\nMade with"), std::string::npos) << text;
    EXPECT_EQ(text.find('\r'), std::string::npos);
}

TEST(SamplePackManifest, FileLinesTable) {
    // Starts from the standard file and applies one change, so each row differs from the first
    // line just where it says.
    const auto with = [](auto change) {
        FileLine file = readmeFile("f.wav");
        change(file);
        return file;
    };
    const std::string head = "f.wav \xE2\x80\x94 ";
    const std::string dash = " \xE2\x80\x94 ";
    // The float flag outranks the depth, which is still 16 in that row. An empty category adds
    // nothing, not even the dash, and an unknown one is printed as it stands. Details keep a fixed
    // order of tempo, key and tags, and a tempo of 99.5 rounds to 100.
    const std::vector<std::pair<FileLine, std::string>> cases = {
        {readmeFile("f.wav"), head + "16-bit, 44.1 kHz, stereo, 1.2 s"},
        {with([](FileLine& f) { f.category = ""; }), head + "16-bit, 44.1 kHz, stereo, 1.2 s"},
        {with([](FileLine& f) { f.category = "not-a-category"; }),
         head + "16-bit, 44.1 kHz, stereo, 1.2 s" + dash + "not-a-category"},
        {with([](FileLine& f) { f.channels = 6; }), head + "16-bit, 44.1 kHz, 6 channels, 1.2 s"},
        {with([](FileLine& f) { f.channels = 1; }), head + "16-bit, 44.1 kHz, mono, 1.2 s"},
        {with([](FileLine& f) { f.isFloat = true; }), head + "32-bit float, 44.1 kHz, stereo, 1.2 s"},
        {with([](FileLine& f) {
             f.key = "A minor";
             f.bpm = 99.5;
             f.tags = {"dry", "short"};
         }),
         head + "16-bit, 44.1 kHz, stereo, 1.2 s" + dash + "100 BPM, A minor, tags: dry, short"},
        {with([](FileLine& f) {
             f.bitDepth.reset();
             f.sampleRate = 96000;
             f.seconds = 12;
         }),
         head + "unknown format, 96 kHz, stereo, 12.0 s"},
    };
    for (const auto& [file, line] : cases) EXPECT_EQ(SamplePackManifest::fileLine(file), line);
}

// Lengths and tempos are written as the C library's "%.1f" and "%.0f" write
// them: the exact binary value rounded half to even.
TEST(SamplePackManifest, LengthsAndTemposRoundAsPrintfDoes) {
    // Picked where a shortcut goes wrong. 0.25 is an exact tie and gives 0.2, 0.15 is stored
    // slightly below its decimal value and gives 0.1, and 0.05 slightly above and gives 0.1. Very
    // large, very small and negative values and minus zero are there as well.
    std::vector<double> values = {0, 0.05, 0.15, 0.25, 0.35, 0.45, 0.5, 1.5, 2.5, 0.95, 9.95, 99.95, 1e-320, 1e-5,
                                  0x1p43 + 0.5, 0x1p44 - 1, 1e12 + 0.05, 123456.25, 0.049999999999999996,
                                  999.95, 999.96, 9999.5, 9999.94, 9999.96, 10000.04, 99999.5, 0x1p44, -0.0, -1.0};
    // Steps of 0.005 up to 100 pass close to the rounding limits on both sides.
    for (int k = 0; k <= 20000; ++k) values.push_back(k * 0.005);
    // These are exact ties at one decimal: .25 must go down to .2 and .75 up to .8.
    for (int k = 0; k <= 2000; ++k) values.push_back(k * 0.5 + 0.25);
    for (const double value : values) {
        FileLine file = readmeFile("f.wav");
        file.seconds = value;
        file.bpm = value;
        char seconds[64], tempo[64];
        std::snprintf(seconds, sizeof seconds, "%.1f", value);
        std::snprintf(tempo, sizeof tempo, "%.0f", value);
        const std::string line = SamplePackManifest::fileLine(file);
        // Length and tempo are looked for as one piece, so both must be right and next to each
        // other; a loose match elsewhere in the line can't pass.
        EXPECT_NE(line.find(std::string(", ") + seconds + " s \xE2\x80\x94 " + tempo + " BPM"), std::string::npos)
            << value << ": " << line;
    }
}

// A long section is written through a line buffer and texts kept from one
// line to the next: every line must still read as it does alone, across
// buffer ends, pieces longer than the buffer and formats, channels and
// categories that change back and forth.
TEST(SamplePackManifest, LongSectionsReadLineByLine) {
    const std::string dash = " \xE2\x80\x94 ";
    const auto printed = [](const char* format, double value) {
        char text[64];
        std::snprintf(text, sizeof text, format, value);
        return std::string(text);
    };
    SamplePackManifest manifest = oneFileManifest(std::nullopt);
    manifest.formats[0].files.clear();
    std::string expected;
    for (int i = 0; i < 3000; ++i) {
        FileLine file;
        // The fields change at different intervals, so a text kept from the line before often has
        // to be replaced while others stay. The padding varies the line length, which shifts where
        // the buffer ends fall.
        file.path = "Folder " + std::to_string(i % 7) + "/" + std::string(std::size_t(i % 61), 'p') + ".wav";
        if (i == 1000) file.path = std::string(5000, 'L') + ".wav";
        file.bitDepth = i % 11 == 0 ? 16 : 24;
        file.isFloat = i % 13 == 0;
        file.sampleRate = i % 17 == 0 ? 44100 : 48000;
        file.channels = i % 9 == 0 ? 6 : 1 + i % 2;
        file.seconds = i * 0.37 + (i % 5 == 0 ? 10000 : 0);
        const std::string categories[] = {"kick", "not-a-category", "", "snare"};
        // A third of the files have no category. Others get an empty one, which must read the same
        // as none.
        if (i % 3) file.category = categories[i % 4];
        if (i % 4 == 0) file.bpm = 60 + i * 0.25;
        if (i % 6 == 0) file.key = "A minor";
        // The second tag can be empty, at i = 0 for instance; the line then ends in "dry, ", and
        // the expected text keeps that.
        if (i % 5 == 0) file.tags = {"dry", std::string(std::size_t(i % 23), 't')};
        if (i == 2000) file.tags = {std::string(4100, 'T')};

        // Built with plain string operations from the same fields, so the expected text shares no
        // buffering or kept text with the renderer.
        std::string line = "  " + file.path + dash +
                           (file.isFloat ? std::string("32-bit float") : std::to_string(*file.bitDepth) + "-bit") +
                           ", " + PackRate::label(file.sampleRate) + ", " +
                           (file.channels == 1   ? std::string("mono")
                            : file.channels == 2 ? std::string("stereo")
                                                 : std::to_string(file.channels) + " channels") +
                           ", " + printed("%.1f", file.seconds) + " s";
        std::vector<std::string> extras;
        if (file.category && !file.category->empty()) extras.push_back(SoundCategories::displayName(*file.category));
        if (file.bpm) extras.push_back(printed("%.0f", *file.bpm) + " BPM");
        if (file.key) extras.push_back(*file.key);
        if (!file.tags.empty()) {
            std::string tags = "tags: ";
            for (std::size_t t = 0; t < file.tags.size(); ++t) tags += (t ? ", " : "") + file.tags[t];
            extras.push_back(tags);
        }
        // The dash comes before the first detail and commas before the rest; a file without
        // details gets neither.
        for (std::size_t e = 0; e < extras.size(); ++e) line += (e ? ", " : dash) + extras[e];
        expected += line + "\n";
        // Moved last, because the expected line has to read the file's fields first.
        manifest.formats[0].files.push_back(std::move(file));
    }
    const std::string text = manifest.render();
    const std::string heading = "WAV 16-bit 44.1 kHz \xE2\x80\x94 3,000 files\n";
    const std::size_t start = text.find(heading);
    // Stops the test here, since the substrings below would start from a meaningless position if
    // the heading were not found.
    ASSERT_NE(start, std::string::npos) << text.substr(0, 200);
    EXPECT_EQ(text.substr(start + heading.size(), expected.size()), expected);
    // Nothing but the blank line and the closing line may follow, so a repeated or leftover piece
    // of the buffer at the end is caught.
    EXPECT_EQ(text.substr(start + heading.size() + expected.size()), "\n" + readmeClosingLine());
}

TEST(SamplePackManifest, SkipsAndCounts) {
    SamplePackManifest manifest = oneFileManifest(std::nullopt);
    // The sample count is printed as given, with a thousands separator, and is not worked out from
    // the files: 1,000 samples stand beside one audio file.
    manifest.sampleCount = 1000;
    // A skip without a format concerns the sample as a whole; one with a format names it in
    // brackets after the reason.
    manifest.skips = {{"Snare", "the file is not found"},
                      {"Pad", "this format holds at most 8 channels", *PackFormat::fromID("flac-24-96000")},
                      {"Hat", "it could not be copied", PackFormat::original()}};
    const std::string text = manifest.render();
    EXPECT_NE(text.find("1,000 samples, 1 audio file, 1 format\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  Snare \xE2\x80\x94 the file is not found\n"), std::string::npos);
    EXPECT_NE(text.find("  Pad \xE2\x80\x94 this format holds at most 8 channels (FLAC 24-bit 96 kHz)\n"),
              std::string::npos);
    EXPECT_NE(text.find("  Hat \xE2\x80\x94 it could not be copied (Original)\n"), std::string::npos);
    // A section without files keeps its heading.
    manifest.formats.push_back({PackFormat::original(), {}});
    EXPECT_NE(manifest.render().find("\nOriginal \xE2\x80\x94 0 files\n"), std::string::npos);
}
