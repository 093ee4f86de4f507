// The pack sheet's and the export sheet's texts and rules, by tables.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "TestSupport/TempDir.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkStudio/Composition/SamplePacks/ExportSheetValues.hpp"
#include "VelkStudio/Composition/SamplePacks/SamplePackSheetValues.hpp"

namespace velk {
namespace {

namespace V = SamplePackSheetValues;
namespace E = ExportSheetValues;
using Notes = std::optional<std::string>;

// A real temporary directory is needed because rootName looks for folders that already exist at
// the destination. The notes receive just the typed name and the finished root, so they have to
// work out from those two what was changed.
TEST(SamplePackSheetValues, TheRootFolderAndItsNotes) {
    test::TempDir destination{"pack-notes"};
    // Takes the name that "a/b:c" turns into, so the first case has to be cleaned and then
    // numbered: "a-b-c" exists, so the root becomes "a-b-c 2".
    std::filesystem::create_directory(destination / "a-b-c");
    struct Case {
        std::string name, root;
        Notes renamed, reserved, numbered;
    };
    // One name can earn two notes, as the first case does. "aux" gets an underscore and the
    // reserved note but not the renamed one. "..." leaves nothing usable and becomes "Untitled"
    // without any note, and a name that needs no change gets none either.
    const std::vector<Case> cases = {
        {"a/b:c", "a-b-c 2", "The folder is called \u201Ca-b-c 2\u201D because a folder name cannot hold \u201C/\u201D.",
         std::nullopt, "A folder called \u201Ca-b-c\u201D is already there, so this pack goes into \u201Ca-b-c 2\u201D."},
        {"aux", "aux_", std::nullopt,
         "The folder is called \u201Caux_\u201D because some computers cannot use \u201Caux\u201D as a folder name.",
         std::nullopt},
        {"...", "Untitled", std::nullopt, std::nullopt, std::nullopt},
        {"Rain", "Rain", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        const std::string root = V::rootName(each.name, destination.path());
        EXPECT_EQ(root, each.root);
        EXPECT_EQ(V::renamedNote(each.name, root), each.renamed);
        EXPECT_EQ(V::reservedNote(each.name, root), each.reserved);
        EXPECT_EQ(V::numberedNote(each.name, root), each.numbered);
    }
}

TEST(SamplePackSheetValues, FormatsAreRestoredStoredAndSummed) {
    const auto wav = V::defaultFormat();
    const auto flac = PackFormat{ExportContainer::flac, 16, PackFormat::HertzRate{44100}};
    // The empty entry and the unknown one are skipped without dropping the good ones around them,
    // and the order is kept.
    EXPECT_EQ(V::restoredFormats("wav-24-source,,bogus,flac-16-44100"), (std::vector<PackFormat>{wav, flac}));
    // When nothing usable is stored the list falls back to the default format, so the sheet starts
    // with one row instead of none.
    EXPECT_EQ(V::restoredFormats(""), std::vector<PackFormat>{wav});
    EXPECT_EQ(V::restoredFormats("bogus"), std::vector<PackFormat>{wav});
    EXPECT_EQ(V::storedFormats(V::chosenFormats({wav, flac})), "wav-24-source,flac-16-44100");
    // A second default row is neither summed nor stored.
    EXPECT_EQ(V::chosenFormats({wav, wav}), std::vector<PackFormat>{wav});
    EXPECT_EQ(V::storedFormats(V::chosenFormats({wav, wav})), "wav-24-source");
    struct Case {
        std::vector<PackFormat> formats;
        std::string summary;
    };
    // The wording depends on how many formats remain after duplicates are dropped. Two default
    // rows count as one and get the sentence for a single WAV format; two different formats get
    // the count and are joined by "and".
    const std::vector<Case> cases = {
        {{wav, wav}, "WAV, up to 24-bit, at each file's own sample rate."},
        {{flac}, "FLAC 16-bit at 44.1 kHz."},
        {{wav, flac}, "2 formats: WAV 24-bit at source rate and FLAC 16-bit at 44.1 kHz."},
    };
    for (const auto& each : cases) EXPECT_EQ(V::formatSummary(V::chosenFormats(each.formats)), each.summary);
}

TEST(SamplePackSheetValues, TheFormatRowsMenus) {
    // 22,050 is a valid rate in a stored ID but has no place in the rate menu. The assertion stops
    // the test here because the value is dereferenced in the lines that follow.
    const auto odd = PackFormat::fromID("wav-16-22050");
    ASSERT_TRUE(odd);
    // A rate the menu does not list gives no choice instead of the nearest one, so the menu does
    // not claim a rate the format lacks. Choosing a row then replaces the rate, as the third check
    // shows.
    EXPECT_EQ(V::rateChoice(*odd), std::nullopt);
    EXPECT_EQ(V::rateChoice(V::defaultFormat()), 0u);
    EXPECT_EQ(V::rateChoice(V::withRateChoice(*odd, 2)), 2u);
    // Choosing a container keeps the rate, and the depth or 24.
    EXPECT_EQ(V::withContainer(*odd, ExportContainer::flac).id(), "flac-16-22050");
    // The original format brings no depth of its own, so a container chosen for it starts at 24
    // bits and the source rate.
    EXPECT_EQ(V::withContainer(PackFormat::original(), ExportContainer::aiff).id(), "aiff-24-source");
    // No container stands for the original format, and choosing it drops the depth and the rate as
    // well.
    EXPECT_EQ(V::withContainer(*odd, std::nullopt), PackFormat::original());
    EXPECT_EQ(V::removeHelp(false), "A pack needs at least one format");
    EXPECT_EQ(V::removeHelp(true), "Remove this format");
}

TEST(SamplePackSheetValues, TheDestinationAndTheLibraryNote) {
    test::TempDir music{"pack-music"};
    // A remembered folder that no longer exists, was never stored or is empty gives way to the
    // music folder passed as the fallback. The last check turns this round: the remembered folder
    // exists, so the fallback is ignored.
    EXPECT_EQ(V::preparedDestination(std::string("/no/such/folder"), music.path()), music.path().string());
    EXPECT_EQ(V::preparedDestination(std::nullopt, music.path()), music.path().string());
    EXPECT_EQ(V::preparedDestination(std::string(""), music.path()), music.path().string());
    EXPECT_EQ(V::preparedDestination(music.path().string(), "/elsewhere"), music.path().string());
    const std::vector<std::string> roots = {"/home/u/Sounds"};
    struct Case {
        std::string destination;
        bool inside;
    };
    // The library root itself and anything below it count as inside; its parent does not.
    // "Sounds2" begins with the same letters as the root, so a plain text prefix would accept it:
    // the match has to end at a folder boundary.
    for (const auto& each : std::vector<Case>{{"/home/u/Sounds", true},
                                               {"/home/u/Sounds/Packs", true},
                                               {"/home/u/Sounds2", false},
                                               {"/home/u", false}})
        EXPECT_EQ(V::insideLibrary(each.destination, roots), each.inside) << each.destination;
    EXPECT_EQ(V::libraryNote(),
              "This folder is inside your library, so Tessmere may add the new pack to it after it is written.");
}

TEST(SamplePackSheetValues, TitlesAndProgress) {
    // The numbers are the total, the collection's own samples and the count of sub-collections, so
    // the sub-collections' share is a difference: 5 - 3 = 2.
    EXPECT_EQ(V::subtitle("Rain", 5, 3, 1), "\u201CRain\u201D \u2014 3 samples in the collection and 2 in 1 sub-collection.");
    EXPECT_EQ(V::subtitle("Rain", 5, 5, 0), "\u201CRain\u201D \u2014 5 samples.");
    // The total can be smaller than the collection's own count. 2 - 3 is then shown as 0, not as a
    // negative or wrapped number.
    EXPECT_EQ(V::subtitle("Rain", 2, 3, 2), "\u201CRain\u201D \u2014 3 samples in the collection and 0 in 2 sub-collections.");
    EXPECT_EQ(V::exportTitle(1), "Export 1 Sample");
    // Zero takes the plural; 1 alone takes the singular.
    EXPECT_EQ(V::exportTitle(0), "Export 0 Samples");
    // The format list is the same in both calls, so the sample count decides here: nothing to
    // export blocks the button even with a format chosen.
    EXPECT_FALSE(V::canExport(0, {V::defaultFormat()}));
    EXPECT_TRUE(V::canExport(1, {V::defaultFormat()}));
    EXPECT_EQ(V::noSamplesNote("Rain", 0), "\u201CRain\u201D has no samples to export.");
    EXPECT_EQ(V::noSamplesNote("Rain", 1), std::nullopt);
    // Before the first file is written there is no name yet. The quotation marks stay, empty, and
    // the line keeps its shape.
    EXPECT_EQ(V::progressLine({0, 12, ""}), "Writing \u201C\u201D \u2014 0 of 12");
}

TEST(SamplePackSheetValues, TheResult) {
    // Five samples in two formats make ten files. The title counts samples and files separately
    // and takes the folder's name from the last part of the path.
    SamplePackReport report;
    report.url = "/music/Rain";
    report.sampleCount = 5;
    report.fileCount = 10;
    report.formats = {{V::defaultFormat(), 5}, {PackFormat{ExportContainer::flac, 16, PackFormat::HertzRate{44100}}, 5}};
    EXPECT_EQ(V::resultTitle(report), "Exported 5 samples as 10 files to \u201CRain\u201D.");
    EXPECT_EQ(V::resultFormats(report), "WAV 24-bit (source rate): 5 files. FLAC 16-bit 44.1 kHz: 5 files.");
    // A count of zero gives no line at all, so the sheet can leave the row out instead of showing
    // "0 files".
    EXPECT_EQ(V::heldBackLine(0), std::nullopt);
    EXPECT_EQ(V::heldBackLine(1), "1 file stayed at a lower bit depth or sample rate than you asked for, because "
                                  "that is how they were recorded.");
    EXPECT_EQ(V::skipsLine(0), std::nullopt);
    EXPECT_EQ(V::skipsLine(1), "1 sample was left out. The readme lists it.");
    // The pronoun changes with the number as well as the noun and verb: "lists it" for one, "lists
    // them" for more.
    EXPECT_EQ(V::skipsLine(3), "3 samples were left out. The readme lists them.");
    EXPECT_EQ(V::skipLine({"Hiss.wav", "the file could not be read"}), "Hiss.wav \u2014 the file could not be read");
}

// Fills in the name, extension and relative path and leaves the other fields value-initialised,
// which is enough for the file name preview.
SampleRecord exportRecord(const std::string& name) {
    SampleRecord record{};
    record.name = name;
    record.ext = "wav";
    record.relPath = name + ".wav";
    return record;
}

TEST(ExportSheetValues, TitlePreviewAndRules) {
    // Five records are one more than the preview shows, so the list must stop at the fourth.
    // Numbers start at 1 and are padded to two digits even for so few files.
    std::vector<SampleRecord> records;
    for (const char* name : {"Kick", "Snare", "Hat", "Clap", "Tom"}) records.push_back(exportRecord(name));
    EXPECT_EQ(E::previewNames("{n} {name}", records),
              (std::vector<std::string>{"01 Kick.wav", "02 Snare.wav", "03 Hat.wav", "04 Clap.wav"}));
    // Takes the total, not the remainder: 5 - 4 shown = 1 more. Its limit has to stay equal to the
    // number of names the preview lists, or the two would contradict each other.
    EXPECT_EQ(E::moreLine(5), "and 1 more");
    EXPECT_EQ(E::moreLine(4), std::nullopt);
    EXPECT_EQ(E::title(8), "Copy 8 samples");
    EXPECT_EQ(E::title(0), "Copy 0 samples");
    EXPECT_EQ(E::editedLine(0), std::nullopt);
    EXPECT_EQ(E::editedLine(1), "1 trimmed or edited sample is written as WAV.");
    EXPECT_EQ(E::editedLine(2), "2 trimmed or edited samples are written as WAV.");
    struct Case {
        ExportFormat::BitDepth depth;
        bool mono;
        double rate;
        bool shown;
    };
    // Any single change of depth, channels or rate is enough to show the note. A rate of 0 means
    // the rate is kept, so the first row changes nothing.
    for (const auto& each : std::vector<Case>{{ExportFormat::BitDepth::keep, false, 0, false},
                                               {ExportFormat::BitDepth::keep, true, 0, true},
                                               {ExportFormat::BitDepth::int16, false, 0, true},
                                               {ExportFormat::BitDepth::keep, false, 48000, true}})
        EXPECT_EQ(E::showsWrittenAsWAV(E::format(each.depth, each.mono, each.rate)), each.shown);
    // Unknown stored text means keep the depth, so a bad setting does not convert anything.
    EXPECT_EQ(E::bitDepthFrom(std::string("bogus")), ExportFormat::BitDepth::keep);
    EXPECT_EQ(E::bitDepthFrom(std::string("float32")), ExportFormat::BitDepth::float32);
    // float32 can be read from storage but has no row in the depth menu, so the menu shows no
    // choice. An unlisted rate behaves the same way, while 0, keeping the rate, is the first row.
    EXPECT_EQ(E::depthChoice(ExportFormat::BitDepth::float32), std::nullopt);
    EXPECT_EQ(E::rateChoice(22050), std::nullopt);
    EXPECT_EQ(E::rateChoice(0), 0u);
}

}  // namespace
}  // namespace velk
