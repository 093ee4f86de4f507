/*
 * Exports small sample packs into a temporary folder and compares the resulting tree, the readme,
 * the report and the error sentences. The fixture writes source files into a library folder, turns
 * them into a plan and runs the exporter on it with PackCalls in place of the plain file system
 * calls. Through its two hooks a test can make a named step fail, change files at a chosen moment
 * or answer a rename itself. Since the exporter works in a hidden staging folder and renames it at
 * the end, many checks list the destination to see that nothing is left behind.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "TestSupport/RiffBuilder.hpp"
#include "TestSupport/SoundFiles.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Features/Library/Collections/SamplePackExporter.hpp"
#include "VelkCore/Features/Library/Export/ExportFormat.hpp"
#include "VelkCore/Support/Files/PosixError.hpp"

namespace velk::packexporter {
namespace {

namespace fs = std::filesystem;
using test::RiffBuilder;
using test::WavFormat;

// The live calls with hooks: a step may throw or act, a rename may be
// answered with an error number before it reaches the system.
class PackCalls : public FileSystemCalls {
public:
    // Left empty, both hooks let the live calls through. A throw from this one reaches the
    // exporter as if the named step itself had failed.
    std::function<void(std::string_view)> onStep;
    // A number is handed back as the result and the system is not asked; no value lets the real
    // rename go ahead.
    std::function<std::optional<int>(const fs::path& from, const fs::path& to, unsigned flags)> onRename;

    void step(std::string_view name) override {
        if (onStep) onStep(name);
    }
    int renameAt(const fs::path& from, const fs::path& to, unsigned flags) override {
        // The hook runs before the real rename, so it can also create the target at the last
        // moment and let the system find it there.
        if (onRename)
            if (auto answer = onRename(from, to, flags)) return *answer;
        return FileSystemCalls::renameAt(from, to, flags);
    }
};

// Hidden entries are listed too, so a staging folder left behind shows up in every comparison with
// this list. Sorting is needed because a directory gives its entries in no fixed order.
std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Every path below `folder`, relative and sorted.
std::vector<std::string> treeOf(const fs::path& folder) {
    std::vector<std::string> paths;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        paths.push_back(fs::relative(entry.path(), folder).string());
    std::sort(paths.begin(), paths.end());
    return paths;
}

std::string wav16(int channels = 1, std::uint32_t rate = 44100, int frames = 4410) {
    // One value per channel and frame, with the channels interleaved. The defaults make a tenth of
    // a second.
    std::vector<std::int16_t> samples(std::size_t(frames * channels));
    // The subtraction is unsigned and wraps below zero; the cast to 16 bits brings the negative
    // value back, so i = 0 gives -1000. The values stay between -1000 and 999.
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = std::int16_t((i * 37) % 2000 - 1000);
    return RiffBuilder::wav(WavFormat::pcm(16, channels, rate), RiffBuilder::pcm16(samples));
}

// Meant for 8, 24 and 32 bits only: any other depth would get 32-bit data under a header that says
// otherwise. The defaults make exactly one second, which the trims below count on.
std::string wavOfDepth(int bits, std::uint32_t rate = 44100, int frames = 44100) {
    std::vector<std::int32_t> values(static_cast<std::size_t>(frames));
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = std::int32_t((i * 131) % 2000) - 1000;
    std::string data;
    if (bits == 8) {
        // 8-bit WAV samples are unsigned, so 128 is the middle, that is silence.
        std::vector<std::uint8_t> bytes(values.size(), 128);
        data = RiffBuilder::pcm8(bytes);
    } else if (bits == 24) {
        data = RiffBuilder::pcm24(values);
    } else {
        // Moves the value into the upper 16 of the 32 bits, so the sound is not lost when the
        // depth is cut to 16. The largest, 999 * 65536 = 65,470,464, still fits.
        for (auto& v : values) v *= 65536;
        data = RiffBuilder::pcm32(values);
    }
    return RiffBuilder::wav(WavFormat::pcm(bits, 1, rate), data);
}

int frameCount(const fs::path& file) {
    int channels = 0;
    const auto frames = velk::test::readSoundFile(file, &channels);
    // The samples are interleaved, so their number is divided by the channels. If the reader
    // leaves the channels at 0, the result is 0 and not a division by zero.
    return channels > 0 ? int(frames.size()) / channels : 0;
}

// Each format gets its own folder in the pack, named after it: "Original", "WAV 24-bit 48 kHz",
// "WAV 16-bit (source rate)" and "FLAC 24-bit (source rate)".
const PackFormat original = PackFormat::original();
const PackFormat wav24at48k = PackFormat::wav(24, PackFormat::HertzRate{48000});
const PackFormat wav16source = PackFormat::wav(16, PackFormat::SourceRate{});
const PackFormat flac24source{ExportContainer::flac, 24, PackFormat::SourceRate{}};

class SamplePackExporterTest : public ::testing::Test {
protected:
    SamplePackExporterTest() {
        fs::create_directories(library);
        fs::create_directories(destination);
    }

    // A sample whose file is written now (no bytes: no file).
    SamplePackSample sample(const std::string& fileName, const std::optional<std::string>& bytes,
                            std::optional<SampleTrim> trim = std::nullopt) {
        SampleRecord record{};
        // Every record gets its own id, even when a test uses the same file name again.
        record.id = ++lastID;
        record.rootPath = library.native();
        // Splits at the last dot. A name without one, such as "bare", becomes the whole name with
        // an empty extension.
        record.relPath = fileName;
        const auto dot = fileName.rfind('.');
        record.name = dot == std::string::npos ? fileName : fileName.substr(0, dot);
        record.ext = dot == std::string::npos ? "" : fileName.substr(dot + 1);
        record.duration = 1;
        if (bytes) velk::test::writeFile(library / fileName, *bytes);
        return {record, trim};
    }

    SamplePackPlan plan(const std::string& name, std::vector<SamplePackSample> own, std::vector<PackFormat> formats,
                        std::vector<SamplePackSource> children = {}) {
        // The "{name}" pattern makes each file in the pack take its sample's name, which is why
        // the tests can expect kick.wav by name.
        return SamplePackPlan::make(name, std::nullopt, std::nullopt, std::move(own), std::move(children), formats,
                                    "{name}", destination);
    }

    SamplePackReport run(const SamplePackPlan& plan) {
        // No progress and no cancelling, but the hooks in `calls` are in force.
        return SamplePackExporter::exportPack(plan, destination, {}, {}, calls);
    }

    // The sentence of what the export threw.
    std::string failure(const SamplePackPlan& plan, const SamplePackExporter::IsCancelled& isCancelled = {}) {
        try {
            // A success gives "no error", which equals none of the expected sentences. An
            // exception that is not a SamplePackError is not caught and fails the test.
            SamplePackExporter::exportPack(plan, destination, {}, isCancelled, calls);
        } catch (const SamplePackError& error) {
            return error.what();
        }
        return "no error";
    }

    // Must stay above the two paths: members are initialised in the order they are declared, and
    // both paths are built from it.
    velk::test::TempDir dir;
    fs::path library = dir / "library";
    fs::path destination = dir / "packs";
    // A hook set once stays in force for the rest of the test, over several exports, until it is
    // replaced.
    PackCalls calls;
    std::int64_t lastID = 0;
};

std::string readme(const fs::path& pack) { return velk::test::readFile(pack / "readme.txt"); }

// The readme line of one file.
std::string lineOf(const std::string& text, const std::string& path) {
    // The two spaces are the readme's indent and are part of what is returned. The first match
    // wins. On a last line without a newline the length becomes huge, and substr() cuts it at the
    // end of the text.
    const auto at = text.find("  " + path);
    if (at == std::string::npos) return "";
    return text.substr(at, text.find('\n', at) - at);
}

}  // namespace

TEST_F(SamplePackExporterTest, AMissingDestinationOrNoAudioLeavesNothing) {
    // The records exist but their files do not, so there is nothing to copy or convert.
    const auto missing = plan("Drums", {sample("kick.wav", std::nullopt), sample("snare.wav", std::nullopt)}, {original});
    EXPECT_EQ(failure(missing),
              "The pack was not made because there was no audio to write. Your library files are unchanged.");
    EXPECT_TRUE(namesIn(destination).empty());  // the hidden staging folder too

    const auto drums = plan("Drums", {sample("hat.wav", wav16())}, {original});
    // The plan is made while the folder still exists, so it is the export itself that finds it
    // gone.
    fs::remove_all(destination);
    EXPECT_EQ(failure(drums),
              "The pack could not be written: that folder no longer exists. Nothing in your library was changed.");
}

TEST_F(SamplePackExporterTest, ThePackTakesTheFirstFreeNameAndNeverReplacesOne) {
    struct Case {
        std::string name;
        std::function<std::optional<int>(const fs::path&, const fs::path&, unsigned)> onRename;
        std::string landsIn;
    };
    // Picks out the final rename of the staging folder by its ending, so other renames are left
    // alone.
    const auto isPack = [](const fs::path& from) { return from.filename().string().ends_with(".partial"); };
    int plainRenamesOntoNothing = 0;
    const std::vector<Case> cases = {
        {"Drums present", nullptr, "Drums 2"},
        {"Drums 2 made just before the rename",
         [&](const fs::path& from, const fs::path& to, unsigned) -> std::optional<int> {
             // Plays another program taking the name just after the exporter chose it: the real
             // rename then meets an existing folder and the exporter has to move on to "Drums 3".
             // The exists() test keeps the folder from being made twice.
             if (isPack(from) && to.filename() == "Drums 2" && !fs::exists(to)) fs::create_directory(to);
             return std::nullopt;
         },
         "Drums 3"},
        {"exclusive rename refused",
         [&](const fs::path& from, const fs::path& to, unsigned flags) -> std::optional<int> {
             // Answers as a file system that does not know the exclusive flag would, which forces
             // the exporter onto its other way of claiming a name.
             if (isPack(from) && flags == FileSystemCalls::noReplace) return EINVAL;
             // A plain rename onto a free name could replace whatever
             // appears there after a look; it must only ever meet the
             // empty folder this run made.
             if (isPack(from) && !fs::exists(to)) ++plainRenamesOntoNothing;
             return std::nullopt;
         },
         "Drums 2"},
    };
    for (const auto& c : cases) {
        fs::remove_all(destination);
        // "Drums" is taken before every case and holds a file, so the first free name is never the
        // plain one, and the file shows whether the folder was touched.
        fs::create_directories(destination / "Drums");
        velk::test::writeFile(destination / "Drums" / "mine.txt", "keep");
        calls.onRename = c.onRename;
        const auto report = run(plan("Drums", {sample("kick.wav", wav16())}, {original}));
        EXPECT_EQ(report.url, destination / c.landsIn) << c.name;
        EXPECT_EQ(treeOf(destination / "Drums"), std::vector<std::string>{"mine.txt"}) << c.name;
        EXPECT_EQ(velk::test::readFile(destination / "Drums" / "mine.txt"), "keep") << c.name;
        EXPECT_TRUE(fs::exists(report.url / "Original" / "kick.wav")) << c.name;
        for (const auto& name : namesIn(destination)) EXPECT_FALSE(name.starts_with(".")) << c.name;
    }

    EXPECT_EQ(plainRenamesOntoNothing, 0);

    // A refusal for lack of permission does not mean that the name is taken, so it must end the
    // export instead of leading to the next name. The 13 in the sentence is the number of EACCES.
    calls.onRename = [&](const fs::path& from, const fs::path&, unsigned) -> std::optional<int> {
        if (isPack(from)) return EACCES;
        return std::nullopt;
    };
    EXPECT_EQ(failure(plan("Drums", {sample("snare.wav", wav16())}, {original})),
              "The pack could not be written: the folder could not be renamed (13). Nothing in your library was "
              "changed.");
    // "Drums 2" is left from the last case above; the failed export adds neither a pack nor a
    // staging folder.
    EXPECT_EQ(namesIn(destination), (std::vector<std::string>{"Drums", "Drums 2"}));
}

TEST_F(SamplePackExporterTest, CopiesWhereTheFormatAllowsAndConvertsOtherwise) {
    const std::string source = wav16(1, 44100);
    const auto report = run(plan("Kit", {sample("kick.wav", source)}, {wav24at48k, flac24source}));
    // The format is an upper bound, not a target: 16 bits at 44.1 kHz lie under 24 bits at 48 kHz,
    // so the file is copied byte for byte and not blown up.
    EXPECT_EQ(velk::test::readFile(report.url / "WAV 24-bit 48 kHz" / "kick.wav"), source);
    const auto flac = AudioSourceFormat::read(report.url / "FLAC 24-bit (source rate)" / "kick.flac");
    EXPECT_EQ(flac.container, AudioContainer::flac);
    // FLAC needs a conversion, but the depth still stays at the source's 16 bits instead of rising
    // to 24.
    EXPECT_EQ(flac.bitDepth, 16);
    EXPECT_EQ(flac.sampleRate, 44100);
    // Both files came out below the depth their format allows. One sample in two formats counts as
    // two files but one sample.
    EXPECT_EQ(report.heldBack, 2);
    EXPECT_EQ(report.fileCount, 2);
    EXPECT_EQ(report.sampleCount, 1);
    EXPECT_EQ(report.formats, (std::vector<SamplePackReport::FormatCount>{{wav24at48k, 1}, {flac24source, 1}}));
}

TEST_F(SamplePackExporterTest, TheOriginalFormatKeepsDepthsItCanAndSaysWhatItWrote) {
    // The trim is what forces these files to be written anew; an untrimmed file in the original
    // format is copied, as song.mp3 is below. Half of one second at 44100 Hz leaves 22050 frames.
    const SampleTrim trim(0.25, 0.75, 0);
    // Only the record is made here; the sound itself is written by the next statement, because it
    // has to be encoded.
    const auto mp3 = sample("song.mp3", std::nullopt);
    ASSERT_TRUE(velk::test::writeSoundFile(library / "song.mp3", velk::test::SoundFormat::mp3, 44100, 1,
                                           std::vector<float>(4410, 0.1f)));
    const auto report = run(plan("Odds",
                                 {sample("deep.wav", wavOfDepth(24), trim), sample("lofi.wav", wavOfDepth(8), trim),
                                  sample("wide.wav", wavOfDepth(32), trim), mp3, sample("bare", wav16())},
                                 {original}));
    const fs::path folder = report.url / "Original";
    // The trimmed 8-bit file is missing, and the file that had no extension has been given one.
    EXPECT_EQ(namesIn(folder), (std::vector<std::string>{"bare.wav", "deep.wav", "song.mp3", "wide.wav"}));

    const auto deep = AudioSourceFormat::read(folder / "deep.wav");
    EXPECT_EQ(deep.bitDepth, 24);
    EXPECT_EQ(frameCount(folder / "deep.wav"), 22050);
    // A trimmed 32-bit file is written with 16 bits, and the readme has to state this depth and
    // not that of the source.
    EXPECT_EQ(AudioSourceFormat::read(folder / "wide.wav").bitDepth, 16);
    EXPECT_EQ(velk::test::readFile(folder / "song.mp3"), velk::test::readFile(library / "song.mp3"));

    const std::string text = readme(report.url);
    EXPECT_NE(lineOf(text, "wide.wav").find("16-bit"), std::string::npos) << lineOf(text, "wide.wav");
    EXPECT_NE(lineOf(text, "deep.wav").find("24-bit"), std::string::npos) << lineOf(text, "deep.wav");
    EXPECT_NE(lineOf(text, "song.mp3").find("MP3"), std::string::npos) << lineOf(text, "song.mp3");
    EXPECT_EQ(report.skips,
              (std::vector<SamplePackSkip>{{"lofi", "an 8-bit file cannot be written in this format", original}}));
}

TEST_F(SamplePackExporterTest, TenChannelsAreLeftOutOfFlacOnly) {
    const auto report = run(plan("Wide", {sample("room.wav", wav16(10))}, {flac24source, wav16source}));
    EXPECT_EQ(report.skips,
              (std::vector<SamplePackSkip>{{"room", "this format holds at most 8 channels", flac24source}}));
    // The FLAC folder is absent altogether, since its only file was skipped.
    EXPECT_EQ(treeOf(report.url),
              (std::vector<std::string>{"WAV 16-bit (source rate)", "WAV 16-bit (source rate)/room.wav", "readme.txt"}));
    EXPECT_NE(readme(report.url).find("\n  room \xE2\x80\x94 this format holds at most 8 channels (FLAC 24-bit "
                                      "(source rate))\n"),
              std::string::npos);
}

TEST_F(SamplePackExporterTest, FailedFilesLeaveTheirFoldersOutAndNoPartialFiles) {
    // Every conversion fails: the WAV folder goes, its section counts nothing.
    calls.onStep = [](std::string_view step) {
        // Only conversions pass this step; copies in the original format still succeed.
        if (step == SamplePackExporter::Steps::convert) throw PosixError("write", ENOSPC);
    };
    const auto flat = run(plan("Drums", {sample("kick.wav", wavOfDepth(24))}, {original, wav16source}));
    // A format whose files all failed stays in the report with a count of 0, although its folder
    // is gone.
    EXPECT_EQ(flat.formats, (std::vector<SamplePackReport::FormatCount>{{original, 1}, {wav16source, 0}}));
    EXPECT_EQ(treeOf(flat.url), (std::vector<std::string>{"Original", "Original/kick.wav", "readme.txt"}));
    EXPECT_NE(readme(flat.url).find("\nWAV 16-bit (source rate) \xE2\x80\x94 0 files\n"), std::string::npos);
    // The reason shown for a skipped file is the system's own text for the error number.
    EXPECT_EQ(flat.skips, (std::vector<SamplePackSkip>{{"kick", "No space left on device", wav16source}}));

    // A sub-collection folder holding only its cover stays.
    SamplePackSource kits{"Kits", std::nullopt, CollectionCover{{0xFF, 0xD8, 0xFF}, {}, 100, 100, 0},
                          {sample("tom.wav", wavOfDepth(24))}};
    // The failing hook is still set, so the WAV version of the kit gets no audio and only the
    // cover keeps its folder alive.
    const auto nested = run(plan("Toms", {}, {original, wav16source}, {kits}));
    EXPECT_EQ(treeOf(nested.url / "WAV 16-bit (source rate)"), (std::vector<std::string>{"Kits", "Kits/cover.jpg"}));

    // A copy failing half way: no partial or hidden file anywhere.
    int writes = 0;
    calls.onStep = [&](std::string_view step) {
        // Only the first write fails, which hits open.wav. The second sample must still arrive,
        // since one failed file does not stop the pack.
        if (step == "write" && ++writes == 1) throw PosixError("write", EIO);
    };
    const auto copied = run(plan("Hats", {sample("open.wav", wav16()), sample("closed.wav", wav16())}, {original}));
    EXPECT_EQ(treeOf(copied.url), (std::vector<std::string>{"Original", "Original/closed.wav", "readme.txt"}));
    EXPECT_EQ(copied.skips, (std::vector<SamplePackSkip>{{"open", "Input/output error", original}}));
}

TEST_F(SamplePackExporterTest, AWholePackFailureRemovesTheStagingFolderOrNamesIt) {
    const auto drums = plan("Drums", {sample("kick.wav", wav16())}, {original});
    calls.onStep = [&](std::string_view step) {
        // Changes the readme between its writing and its reading back. At that moment the
        // destination holds only the staging folder, so the loop finds it without knowing its
        // random name.
        if (step == SamplePackExporter::Steps::readmeReadBack) {
            for (const auto& entry : fs::directory_iterator(destination))
                velk::test::writeFile(entry.path() / "readme.txt", "changed");
        }
    };
    EXPECT_EQ(failure(drums),
              "The pack could not be written: its readme could not be saved: the file did not read back. Nothing in "
              "your library was changed.");
    EXPECT_TRUE(namesIn(destination).empty());

    // Two failures together: the readme ends the export, and the clean-up then cannot remove the
    // staging folder. The sentence about the folder left behind takes the place of the one about
    // the readme.
    calls.onStep = [](std::string_view step) {
        if (step == SamplePackExporter::Steps::removeStaging) throw PosixError("unlink", EBUSY);
        if (step == SamplePackExporter::Steps::readme) throw PosixError("open", EROFS);
    };
    const std::string sentence = failure(drums);
    // The hidden name is a dot, the collection's name, 36 characters of upper-case hexadecimal
    // digits and hyphens, and ".partial". The group captures it for the comparison with the disk
    // below.
    const std::regex expected(
        "The pack could not be written, and the hidden folder \xE2\x80\x9C(\\.Drums\\.[0-9A-F-]{36}\\.partial)"
        "\xE2\x80\x9D could not be removed\\. You can delete it yourself; nothing in your library was changed\\.");
    // The match points into `sentence`, so that string has to outlive it and cannot be a
    // temporary.
    std::smatch match;
    ASSERT_TRUE(std::regex_match(sentence, match, expected)) << sentence;
    // The folder named to the user must be the very one that is left on the disk.
    EXPECT_EQ(namesIn(destination), std::vector<std::string>{match[1].str()});
}

TEST_F(SamplePackExporterTest, ProgressComesBeforeEachItemAndCancellingRemovesEverything) {
    const auto three = plan("Set", {sample("a.wav", wav16()), sample("b.wav", wav16()), sample("c.wav", wav16())},
                            {original});
    std::vector<SamplePackProgress> reports;
    SamplePackExporter::exportPack(three, destination, [&](const SamplePackProgress& p) { reports.push_back(p); }, {},
                                   calls);
    // Each report comes before its item is written, so the number is that of the item just begun.
    // A last report with an empty name tells that all three are finished.
    EXPECT_EQ(reports, (std::vector<SamplePackProgress>{{1, 3, "a"}, {2, 3, "b"}, {3, 3, "c"}, {3, 3, ""}}));
    // Clears the finished pack away, so that the cases below can expect an empty destination.
    fs::remove_all(destination / "Set");

    struct Case {
        std::string name;
        std::function<bool()> isCancelled;
    };
    bool readmeDone = false;
    // By this step all the audio and the readme are written, so the second case cancels with the
    // pack almost complete.
    calls.onStep = [&](std::string_view step) {
        if (step == SamplePackExporter::Steps::readmeReadBack) readmeDone = true;
    };
    // Both questions read the variables above by reference while the export runs. The empty() test
    // is needed because the exporter may ask before the first report, when back() would have
    // nothing to return.
    const std::vector<Case> cases = {
        {"at item 2", [&] { return !reports.empty() && reports.back().done == 2; }},
        {"after the readme", [&] { return readmeDone; }},
    };
    for (const auto& c : cases) {
        // Both values are shared by the cases; a flag left from an earlier run would cancel the
        // next one too soon.
        reports.clear();
        readmeDone = false;
        EXPECT_THROW(SamplePackExporter::exportPack(
                         three, destination, [&](const SamplePackProgress& p) { reports.push_back(p); },
                         c.isCancelled, calls),
                     CancellationError)
            << c.name;
        // The staging folder has to go after a cancellation just as after a failure.
        EXPECT_TRUE(namesIn(destination).empty()) << c.name;
    }
}

TEST_F(SamplePackExporterTest, ALongCollectionNameStillFitsItsStagingFolder) {
    // Longer than the 255 bytes a file name can usually have. The staging folder needs 46
    // characters more than the name, for two dots, the 36 random characters and ".partial", so it
    // must be shortened further than the pack's own folder.
    const std::string name(300, 'n');
    const auto report = run(plan(name, {sample("kick.wav", wav16())}, {original}));
    EXPECT_TRUE(fs::exists(report.url / "Original" / "kick.wav"));
    EXPECT_LE(report.url.filename().native().size(), 255u);
}

}  // namespace velk::packexporter
