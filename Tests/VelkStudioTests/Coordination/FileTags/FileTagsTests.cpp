/*
 * Checks three tag operations on a model opened over sound files and a SQLite library: keywords
 * turned into tags, tags written into WAV files, and field recordings made regular samples. The
 * tests add their files before opening the model and look up the ids afterwards. Two helpers open
 * connections of their own to the library file, so a test can plant keywords behind the model's
 * back and compare the stored rows with the samples in memory. File writing and indexing finish
 * through library.queue, so the tests pump it until a condition holds before they check the
 * outcome.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "../IndexingDoubles.hpp"
#include "../ModelLibrary.hpp"
#include "TestSupport/SoundFiles.hpp"
#include "VelkCore/Model/Vocabulary/SoundCategories.hpp"
#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Composition/Library/LibraryCache.hpp"
#include "VelkStudio/Coordination/LibraryActions/LibraryActionsCoordinator.hpp"
#include "VelkStudio/Coordination/FileTags/FileTagsCoordinator.hpp"
#include "VelkStudio/Coordination/Indexing/IndexingCoordinator.hpp"
#include "VelkStudio/Coordination/Undo/UndoCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/Messages/MessagesCoordinator.hpp"

namespace velk {
namespace {

using test::ModelLibrary;

// The words go into one column, parted by the unit separator 0x1F, so commas and spaces inside a
// word are kept as they are. A second call for the same sample replaces its words instead of
// adding to them.
void keywords(const ModelLibrary& library, std::int64_t id, const std::vector<std::string>& words) {
    std::string joined;
    for (const auto& word : words) {
        if (!joined.empty()) joined += '\x1f';
        joined += word;
    }
    SQLiteDB db(library.file());
    db.run("INSERT OR REPLACE INTO file_meta(sample_id, keywords) VALUES(?, ?)", {id, joined});
}

// Counts the samples linked to the tag as stored, whatever the model holds in memory. A tag
// without links gives 0, while -1 stands for no answer and can match no expected count.
std::int64_t links(const ModelLibrary& library, const std::string& name) {
    SQLiteDB db(library.file());
    return db.scalarInt("SELECT COUNT(*) FROM sample_tags JOIN tags ON tags.id = tag_id WHERE tags.name = ?", {name})
        .value_or(-1);
}

// ---- Keywords made tags -----------------------------------------------------

TEST(FileKeywordsTest, OneEntryPerKeyNamedByTheFirstFormAndUndoneAsOneStep) {
    ModelLibrary library;
    library.addFiles({"A.wav", "B.wav", "C.wav", "D.wav"});
    auto& model = library.open();
    const auto a = library.idOf("A"), b = library.idOf("B"), c = library.idOf("C"), d = library.idOf("D");

    auto& fileTags = area<FileTagsCoordinator>(model);
    // Nothing has been planted yet, so the import ends with a message alone.
    fileTags.importFileKeywords({a, b});
    auto& messages = area<MessagesCoordinator>(model);
    EXPECT_EQ(messages.statusMessage(), "These files carry no keywords.");

    // The tag exists in lower case before the import, so "Rain" and "RAIN" have a stored form to
    // meet.
    ASSERT_TRUE(fileTags.applyTags({{"rain", {c}}}, true));
    // The middle entry holds only commas and spaces and must yield no tag, which leaves rain and
    // wind for this sample.
    keywords(library, a, {"Rain", " , ,", "wind"});
    keywords(library, b, {"rain"});
    keywords(library, c, {"RAIN"});  // has the tag already
    fileTags.importFileKeywords({c});
    EXPECT_EQ(messages.statusMessage(), "Their keywords are already tags.");

    // Sample a gains rain and wind, b gains rain, c has it already and d has no keywords. The
    // message counts different tags and changed samples, 2 and 2, not the three new links.
    fileTags.importFileKeywords({a, b, c, d});
    EXPECT_EQ(messages.statusMessage(), "Added 2 tags to 2 samples");
    // The stored form of the existing tag names the link.
    auto& libraryData = area<LibraryDataCoordinator>(model);
    EXPECT_EQ(libraryData.sampleByID()[a]->tags, (std::vector<std::string>{"rain", "wind"}));
    EXPECT_EQ(libraryData.sampleByID()[b]->tags, std::vector<std::string>{"rain"});
    // Three links: the one c had before the import, and the new ones of a and b.
    EXPECT_EQ(links(library, "rain"), 3);
    EXPECT_EQ(test::undoStepNames(model).back(), "Use Keywords as Tags");

    // One undo takes back what the import added and no more: c keeps the link it had before, so
    // rain falls from 3 to 1 and wind to 0.
    area<UndoCoordinator>(model).undoLastEdit();
    EXPECT_TRUE(libraryData.sampleByID()[a]->tags.empty());
    EXPECT_TRUE(libraryData.sampleByID()[b]->tags.empty());
    EXPECT_EQ(libraryData.sampleByID()[c]->tags, std::vector<std::string>{"rain"});
    EXPECT_EQ(links(library, "rain"), 1);
    EXPECT_EQ(links(library, "wind"), 0);
}

TEST(FileKeywordsTest, ThreeSamplesTwoNewTags) {
    ModelLibrary library;
    library.addFiles({"A.wav", "B.wav", "C.wav"});
    auto& model = library.open();
    const auto a = library.idOf("A"), b = library.idOf("B"), c = library.idOf("C");
    // No tag exists beforehand, so the first form met names it: "Zebra" and "apple" from a. The
    // other spellings in b and c join these, giving 2 tags on 3 samples.
    keywords(library, a, {"Zebra", "apple"});
    keywords(library, b, {"zebra"});
    keywords(library, c, {"Apple"});
    area<FileTagsCoordinator>(model).importFileKeywords({a, b, c});
    EXPECT_EQ(area<MessagesCoordinator>(model).statusMessage(), "Added 2 tags to 3 samples");
    // The order ignores case. By plain character codes "Zebra" would come before "apple".
    EXPECT_EQ(area<LibraryDataCoordinator>(model).sampleByID()[a]->tags, (std::vector<std::string>{"apple", "Zebra"}));
    EXPECT_EQ(area<LibraryDataCoordinator>(model).sampleByID()[c]->tags, std::vector<std::string>{"apple"});
}

// The undo of an import removes every tag or none: the second removal
// failing leaves both the library and memory as they were.
TEST(FileKeywordsTest, AFailingRemovalLeavesEveryTag) {
    ModelLibrary library;
    library.addFiles({"A.wav", "B.wav"});
    auto& model = library.open();
    const auto a = library.idOf("A"), b = library.idOf("B");
    keywords(library, a, {"alpha"});
    keywords(library, b, {"beta"});
    area<FileTagsCoordinator>(model).importFileKeywords({a, b});
    // Without this link the trigger below would have nothing to refuse, and the test would prove
    // nothing.
    ASSERT_EQ(links(library, "beta"), 1);
    // Only the deletion of b's link is refused; a's could go through. In SQLite, ABORT takes back
    // just the failing statement, so a removal of a's link by an earlier statement is undone only
    // if the whole transaction is rolled back.
    test::runSQL(library.file(), "CREATE TRIGGER refuse BEFORE DELETE ON sample_tags WHEN OLD.sample_id = " +
                                     std::to_string(b) + " BEGIN SELECT RAISE(ABORT, 'refused'); END");
    area<UndoCoordinator>(model).undoLastEdit();
    EXPECT_EQ(area<MessagesCoordinator>(model).errorMessage(), "Could not save the tags.");
    EXPECT_EQ(links(library, "alpha"), 1);
    EXPECT_EQ(area<LibraryDataCoordinator>(model).sampleByID()[a]->tags, std::vector<std::string>{"alpha"});
    EXPECT_EQ(area<LibraryDataCoordinator>(model).sampleByID()[b]->tags, std::vector<std::string>{"beta"});
}

// ---- Tags written into files --------------------------------------------------

TEST(FileTagWritesTest, OnlyWavFilesOffDrivesAreWrittenAndOneFailureNamesItsFile) {
    ModelLibrary library;
    // Broken.wav gets no sound written into it below and is the one expected to fail. E.mp3 is
    // there to be passed over for its type.
    library.addFiles({"A.wav", "B.wav", "C.wav", "Broken.wav", "E.mp3", "F.wav"});
    const auto root = library.data / "Sounds";
    // The four files get the same format, rate and length, 800 frames at 8000 Hz, so they are
    // equally large. The size of F.wav can then serve as the starting size of the other three.
    for (const char* name : {"A.wav", "B.wav", "C.wav", "F.wav"})
        ASSERT_TRUE(
            test::writeSoundFile(root / name, test::SoundFormat::wav16, 8000, 1, std::vector<float>(800, 0.1f)));
    auto& model = library.open();
    std::vector<std::int64_t> ids;
    for (const char* name : {"A", "B", "C", "Broken", "E"}) ids.push_back(library.idOf(name));
    const auto f = library.idOf("F");

    // A drive's file is left alone, without a message.
    area<LibraryCache>(model).usbSampleIDs = IDSet(f + 1);
    area<LibraryCache>(model).usbSampleIDs.insert(f);
    const auto before = std::filesystem::file_size(root / "F.wav");
    auto& fileTags = area<FileTagsCoordinator>(model);
    fileTags.writeTagsToFiles({f}, false);
    auto& messages = area<MessagesCoordinator>(model);
    EXPECT_NE(messages.statusMessage(), "Writing tags into files");
    EXPECT_EQ(std::filesystem::file_size(root / "F.wav"), before);

    // This tags the samples in the library only; the files change with the call that follows.
    ASSERT_TRUE(fileTags.applyTags({{"dusty", ids}}, true));
    fileTags.writeTagsToFiles(ids, false);
    EXPECT_EQ(messages.statusMessage(), "Writing tags into files");
    // The message above is there before the queue is pumped, but the result is not. The count
    // reaches 1 with this run, so the call for the drive's file must not have counted as one.
    ASSERT_TRUE(test::pumpUntil(library.queue, [&] { return fileTags.tagWritesFinished() == 1; }));
    ASSERT_TRUE(messages.errorMessage().has_value());
    // Five ids were passed but the total is 4, because the mp3 is left out of the count rather
    // than reported as a failure.
    EXPECT_TRUE(messages.errorMessage()->starts_with("Could not write 1 of 4 files. Broken: "))
        << *messages.errorMessage();
    EXPECT_EQ(messages.statusMessage(), "");
    for (const char* name : {"A.wav", "B.wav", "C.wav"}) {
        EXPECT_GT(std::filesystem::file_size(root / name), before) << name;
        const auto id = library.idOf(std::string(name).substr(0, 1));
        // The tags made the file longer, and the record in memory must have taken over the new
        // size.
        EXPECT_EQ(area<LibraryDataCoordinator>(model).sampleByID()[id]->size,
                  static_cast<std::int64_t>(std::filesystem::file_size(root / name)));
    }
}

// ---- Regular samples ----------------------------------------------------------

TEST(RegularSamplesTest, ARecordingMadeRegularLosesItsFieldCategoryAndUndoGivesItBack) {
    ModelLibrary library;
    auto work = std::make_shared<test::ScriptedWork>();
    // The test keeps its own hold on the scripted work, so it can count the scans the model asks
    // for. The factory is set before open().
    library.indexingWork = [work](LibraryStore&, LibraryAnalyzer&) { return work; };
    library.addFiles({"A.wav", "B.wav"});
    auto& model = library.open();
    auto& indexing = area<IndexingCoordinator>(model);
    // The first indexing has to settle here, or its scans could be mistaken for those caused by
    // the calls below.
    ASSERT_TRUE(test::pumpUntil(library.queue, [&] { return indexing.isIdle(); }));
    const auto a = library.idOf("A"), b = library.idOf("B");
    const std::string field(SoundCategories::fieldRecording);

    area<FileTagsCoordinator>(model).treatAsRegularSamples({a, b});  // neither is a recording
    EXPECT_TRUE(test::undoStepNames(model).empty());

    area<LibraryActionsCoordinator>(model).setCategory(a, field);
    ASSERT_TRUE(test::pumpUntil(library.queue, [&] { return indexing.isIdle(); }));
    const auto scans = work->syncedRoots().size();
    area<FileTagsCoordinator>(model).treatAsRegularSamples({a, b});
    // The list holds this one name, so neither the call without recordings nor setCategory left a
    // step.
    EXPECT_EQ(test::undoStepNames(model), std::vector<std::string>{"Treat as Regular Sample"});
    // Being idle is not enough, since that may hold before the new scan has begun. The higher
    // count shows that a scan ran, and the flag that its outcome reached memory.
    ASSERT_TRUE(test::pumpUntil(library.queue, [&] {
        return indexing.isIdle() && work->syncedRoots().size() > scans &&
               area<LibraryDataCoordinator>(model).sampleByID()[a]->isRegularSample;
    }));
    EXPECT_EQ(area<LibraryDataCoordinator>(model).sampleByID()[a]->categoryManual, std::nullopt);

    // Counted afresh, because the undo must bring about a scan of its own.
    const auto scansAfter = work->syncedRoots().size();
    area<UndoCoordinator>(model).undoLastEdit();
    ASSERT_TRUE(test::pumpUntil(library.queue, [&] {
        return indexing.isIdle() && work->syncedRoots().size() > scansAfter &&
               area<LibraryDataCoordinator>(model).sampleByID()[a]->categoryManual == field;
    }));
    EXPECT_FALSE(area<LibraryDataCoordinator>(model).sampleByID()[a]->isRegularSample);
}

}  // namespace
}  // namespace velk
