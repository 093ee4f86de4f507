/*
 * Exercises importing keywords as tags, writing tags into WAV files and turning field recordings
 * into regular samples, all through the coordinators that the model hands out. Setup has a fixed
 * order: files are added, the model is opened, and the ids are looked up by name. Results are read
 * from the model's samples and messages, and for tag links also from the database over a separate
 * connection. Indexing and file writing complete while library.queue is pumped, so their effects
 * are checked only after a wait.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "IndexingDoubles.hpp"
#include "ModelLibrary.hpp"
#include "TestSupport/SoundFiles.hpp"
#include "VelkCore/Model/Vocabulary/SoundCategories.hpp"
#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Composition/LibraryCache.hpp"
#include "VelkStudio/Coordination/LibraryActions/LibraryActionsCoordinator.hpp"
#include "VelkStudio/Coordination/FileTags/FileTagsCoordinator.hpp"
#include "VelkStudio/Coordination/Indexing/IndexingCoordinator.hpp"
#include "VelkStudio/Coordination/Undo/UndoCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Messages/MessagesCoordinator.hpp"

namespace velk {
namespace {

using test::ModelLibrary;

// Joins the words with the character 0x1F and stores them directly in the library file, without
// telling the model. The row is replaced as a whole, so the last call for a sample decides its
// keywords.
void keywords(const ModelLibrary& library, std::int64_t id, const std::vector<std::string>& words) {
    std::string joined;
    for (const auto& word : words) {
        if (!joined.empty()) joined += '\x1f';
        joined += word;
    }
    SQLiteDB db(library.file());
    db.run("INSERT OR REPLACE INTO file_meta(sample_id, keywords) VALUES(?, ?)", {id, joined});
}

// Reads the number of links from the database rather than from the model, which shows whether a
// change was really stored. No link gives 0; the fallback -1 keeps a missing answer from passing
// as that.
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

    // Neither sample has keywords at this point, so the call changes nothing and says so.
    model.fileTags().importFileKeywords({a, b});
    EXPECT_EQ(model.messages().statusMessage(), "These files carry no keywords.");

    // Puts "rain" on c first. The import must then reuse this tag and its spelling for the files'
    // "Rain" and "RAIN".
    ASSERT_TRUE(model.fileTags().applyTags({{"rain", {c}}}, true));
    // An entry made only of commas and spaces counts as empty, so a brings two tags, not three.
    keywords(library, a, {"Rain", " , ,", "wind"});
    keywords(library, b, {"rain"});
    keywords(library, c, {"RAIN"});  // has the tag already
    model.fileTags().importFileKeywords({c});
    EXPECT_EQ(model.messages().statusMessage(), "Their keywords are already tags.");

    // Two samples change: a gets rain and wind, b gets rain. Sample c is already linked and d
    // carries nothing, so neither is counted.
    model.fileTags().importFileKeywords({a, b, c, d});
    EXPECT_EQ(model.messages().statusMessage(), "Added 2 tags to 2 samples");
    // The stored form of the existing tag names the link.
    EXPECT_EQ(model.libraryData().sampleByID()[a]->tags, (std::vector<std::string>{"rain", "wind"}));
    EXPECT_EQ(model.libraryData().sampleByID()[b]->tags, std::vector<std::string>{"rain"});
    // The link c had from the start, plus one each for a and b.
    EXPECT_EQ(links(library, "rain"), 3);
    EXPECT_EQ(test::undoStepNames(model).back(), "Use Keywords as Tags");

    model.undo().undoLastEdit();
    EXPECT_TRUE(model.libraryData().sampleByID()[a]->tags.empty());
    EXPECT_TRUE(model.libraryData().sampleByID()[b]->tags.empty());
    // The undo must not touch the link that was there before the import, although the import was
    // given c as well.
    EXPECT_EQ(model.libraryData().sampleByID()[c]->tags, std::vector<std::string>{"rain"});
    EXPECT_EQ(links(library, "rain"), 1);
    EXPECT_EQ(links(library, "wind"), 0);
}

TEST(FileKeywordsTest, ThreeSamplesTwoNewTags) {
    ModelLibrary library;
    library.addFiles({"A.wav", "B.wav", "C.wav"});
    auto& model = library.open();
    const auto a = library.idOf("A"), b = library.idOf("B"), c = library.idOf("C");
    // Four keywords in two spellings each come down to two tags. The spelling met first wins, so c
    // ends up with "apple" although its file says "Apple".
    keywords(library, a, {"Zebra", "apple"});
    keywords(library, b, {"zebra"});
    keywords(library, c, {"Apple"});
    model.fileTags().importFileKeywords({a, b, c});
    EXPECT_EQ(model.messages().statusMessage(), "Added 2 tags to 3 samples");
    // Sorted without regard to case; a plain comparison would put the capital Z first.
    EXPECT_EQ(model.libraryData().sampleByID()[a]->tags, (std::vector<std::string>{"apple", "Zebra"}));
    EXPECT_EQ(model.libraryData().sampleByID()[c]->tags, std::vector<std::string>{"apple"});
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
    model.fileTags().importFileKeywords({a, b});
    // Makes sure the import stored the link whose removal is to fail.
    ASSERT_EQ(links(library, "beta"), 1);
    // The trigger blocks the deletion for b alone. If the undo kept what it had managed before the
    // error, the link of a would be gone, which the counts and the samples in memory below would
    // reveal.
    test::runSQL(library.file(), "CREATE TRIGGER refuse BEFORE DELETE ON sample_tags WHEN OLD.sample_id = " +
                                     std::to_string(b) + " BEGIN SELECT RAISE(ABORT, 'refused'); END");
    model.undo().undoLastEdit();
    EXPECT_EQ(model.messages().errorMessage(), "Could not save the tags.");
    EXPECT_EQ(links(library, "alpha"), 1);
    EXPECT_EQ(model.libraryData().sampleByID()[a]->tags, std::vector<std::string>{"alpha"});
    EXPECT_EQ(model.libraryData().sampleByID()[b]->tags, std::vector<std::string>{"beta"});
}

// ---- Tags written into files --------------------------------------------------

TEST(FileTagWritesTest, OnlyWavFilesOffDrivesAreWrittenAndOneFailureNamesItsFile) {
    ModelLibrary library;
    // The files differ in what should happen to them: A, B and C can be written, Broken.wav is
    // given no sound and fails, E.mp3 has the wrong type, and F.wav is to count as lying on a
    // drive.
    library.addFiles({"A.wav", "B.wav", "C.wav", "Broken.wav", "E.mp3", "F.wav"});
    const auto root = library.data / "Sounds";
    for (const char* name : {"A.wav", "B.wav", "C.wav", "F.wav"})
        ASSERT_TRUE(test::writeSoundFile(root / name, test::SoundFormat::wav16, 8000, 1, std::vector<float>(800, 0.1f)));
    auto& model = library.open();
    std::vector<std::int64_t> ids;
    // F is kept out of this list, since it is tried by itself first.
    for (const char* name : {"A", "B", "C", "Broken", "E"}) ids.push_back(library.idOf(name));
    const auto f = library.idOf("F");

    // A drive's file is left alone, without a message.
    model.cache().usbSampleIDs = IDSet(f + 1);
    model.cache().usbSampleIDs.insert(f);
    // F.wav has the same sound as A, B and C, so this size is also the one they are measured
    // against at the end.
    const auto before = std::filesystem::file_size(root / "F.wav");
    model.fileTags().writeTagsToFiles({f}, false);
    // The progress message would show that a run had started, so its absence means the drive's
    // file was dropped before any writing.
    EXPECT_NE(model.messages().statusMessage(), "Writing tags into files");
    EXPECT_EQ(std::filesystem::file_size(root / "F.wav"), before);

    ASSERT_TRUE(model.fileTags().applyTags({{"dusty", ids}}, true));
    model.fileTags().writeTagsToFiles(ids, false);
    EXPECT_EQ(model.messages().statusMessage(), "Writing tags into files");
    // The writing ends on the queue, so the error and the new sizes can be read only after this
    // wait.
    ASSERT_TRUE(test::pumpUntil(library.queue, [&] { return model.fileTags().tagWritesFinished() == 1; }));
    ASSERT_TRUE(model.messages().errorMessage().has_value());
    // The mp3 does not enter the total: of five samples four are tried, and one of these fails.
    // The failure does not keep A, B and C from being written.
    EXPECT_TRUE(model.messages().errorMessage()->starts_with("Could not write 1 of 4 files. Broken: ")) << *model.messages().errorMessage();
    EXPECT_EQ(model.messages().statusMessage(), "");
    for (const char* name : {"A.wav", "B.wav", "C.wav"}) {
        EXPECT_GT(std::filesystem::file_size(root / name), before) << name;
        // The library knows the samples by name without the extension, here the first letter of
        // the file name.
        const auto id = library.idOf(std::string(name).substr(0, 1));
        // The size in the model must follow the file, or the record would describe the file as it
        // was before the tags went in.
        EXPECT_EQ(model.libraryData().sampleByID()[id]->size, static_cast<std::int64_t>(std::filesystem::file_size(root / name)));
    }
}

// ---- Regular samples ----------------------------------------------------------

TEST(RegularSamplesTest, ARecordingMadeRegularLosesItsFieldCategoryAndUndoGivesItBack) {
    ModelLibrary library;
    auto work = std::make_shared<test::ScriptedWork>();
    // Hands the model a work object that the test also holds, so syncedRoots() can be read while
    // the model uses it.
    library.indexingWork = [work](LibraryStore&, LibraryAnalyzer&) { return work; };
    library.addFiles({"A.wav", "B.wav"});
    auto& model = library.open();
    // Waits out the indexing that follows the opening, so that the scan counts below start from
    // rest.
    ASSERT_TRUE(test::pumpUntil(library.queue, [&] { return model.indexing().isIdle(); }));
    const auto a = library.idOf("A"), b = library.idOf("B");
    const std::string field(SoundCategories::fieldRecording);

    model.fileTags().treatAsRegularSamples({a, b});  // neither is a recording
    EXPECT_TRUE(test::undoStepNames(model).empty());

    model.actions().setCategory(a, field);
    ASSERT_TRUE(test::pumpUntil(library.queue, [&] { return model.indexing().isIdle(); }));
    // Taken once the category change has settled, so a higher count later comes from
    // treatAsRegularSamples.
    const auto scans = work->syncedRoots().size();
    model.fileTags().treatAsRegularSamples({a, b});
    // Both ids were passed but there is a single step, and setCategory added none of its own.
    EXPECT_EQ(test::undoStepNames(model), std::vector<std::string>{"Treat as Regular Sample"});
    // All three conditions are needed: idle could be true before the scan starts, the count proves
    // that one ran, and the flag shows that the sample in memory was renewed.
    ASSERT_TRUE(test::pumpUntil(library.queue, [&] {
        return model.indexing().isIdle() && work->syncedRoots().size() > scans && model.libraryData().sampleByID()[a]->isRegularSample;
    }));
    EXPECT_EQ(model.libraryData().sampleByID()[a]->categoryManual, std::nullopt);

    // The undo is expected to start another scan, so the count is taken again before it.
    const auto scansAfter = work->syncedRoots().size();
    model.undo().undoLastEdit();
    ASSERT_TRUE(test::pumpUntil(library.queue, [&] {
        return model.indexing().isIdle() && work->syncedRoots().size() > scansAfter &&
               model.libraryData().sampleByID()[a]->categoryManual == field;
    }));
    // The undo must restore both halves: the manual category is back, which the wait above
    // checked, and the regular mark is gone.
    EXPECT_FALSE(model.libraryData().sampleByID()[a]->isRegularSample);
}

}  // namespace
}  // namespace velk
