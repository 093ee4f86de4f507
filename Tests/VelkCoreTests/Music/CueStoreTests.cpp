/*
 * Checks how cue edits travel from the database into WAV files. An edit of a cue whose file can
 * hold cues leaves a mark with a generation number; writeCuesToFile puts the stored cues into the
 * file and clears the mark if no newer edit came in between. The tests follow that path through
 * plain edits, undo and redo, an edit in mid-write, failing reads and the list of pending writes.
 * CueCycle, tested last, needs no library: it steps through cue times.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "CueLibraryFixture.hpp"
#include "VelkCore/Features/Music/Cues/CueCycle.hpp"
#include "VelkCore/Features/Music/Cues/CueEditor.hpp"
#include "VelkCore/Features/Music/Cues/CueFileReader.hpp"
#include "VelkCore/Features/Music/Cues/CueStorage.hpp"
#include "VelkCore/Model/Records/IndexRecords.hpp"
#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Store/Areas/Editing/LibraryCues.hpp"
#include "VelkCore/Storage/Store/Areas/Samples/LibrarySamples.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/Files/AtomicFileReplace.hpp"
#include "VelkCore/Support/Files/FileFingerprint.hpp"

namespace velk {
namespace {

using test::readFile;

class CueStoreTest : public test::CueLibraryFixture {};

TEST_F(CueStoreTest, OnlyChangesOfFilesThatKeepCuesAreMarked) {
    struct Case {
        const char* name;
        std::string file;
        bool onDrive;
        // No value means the sample has no mark; otherwise each edit raises the generation by one,
        // so an insert gives 1 and the update after it 2.
        std::optional<std::int64_t> afterOne;
        std::optional<std::int64_t> afterTwo;
    };
    const std::vector<Case> cases = {
        {"WAV on an added folder", "a.wav", false, 1, 2},
        {"upper-case WAVE", "b.WAVE", false, 1, 2},
        {"AIFF", "c.aif", false, std::nullopt, std::nullopt},
        {"WAV on a sampler drive", "d.wav", true, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto id = addSample(c.file, wav(), c.onDrive);
        const CuePoint cue = store->cues().insertCue(id, 10, "x");
        EXPECT_EQ(generation(id), c.afterOne);
        // No label given leaves the label as it is: the cue ends at frame 20 and is still called
        // x.
        store->cues().updateCue(cue.id, 20, std::nullopt);
        EXPECT_EQ(generation(id), c.afterTwo);
        EXPECT_EQ(store->cues().cue(cue.id), (CuePoint{cue.id, id, 20, "x"}));
    }
    // An id without a sample gives database rather than an error.
    EXPECT_EQ(store->cues().cueStorage(999), CueStorage::database);
    EXPECT_EQ(CueStorages::make("WAV", false), CueStorage::inFile);
    EXPECT_EQ(CueStorages::make("flac", false), CueStorage::database);
}

TEST_F(CueStoreTest, EditorEditsAndWhatItRefuses) {
    const auto id = addSample("a.wav");
    CueEditor editor(*store);
    const CuePoint added = editor.add(id, -5, "start");
    EXPECT_EQ(added.positionFrames, 0);
    EXPECT_EQ(store->cues().cue(added.id), added);

    // Moving below 0 from 0 changes nothing and records nothing.
    EXPECT_FALSE(editor.move(added.id, -1));
    EXPECT_FALSE(editor.rename(added.id, "start"));
    EXPECT_FALSE(editor.move(12345, 9));
    EXPECT_FALSE(editor.remove(12345));
    EXPECT_EQ(generation(id), 1);

    // An empty label is a real value here, unlike the missing one that updateCue takes as no
    // change.
    EXPECT_TRUE(editor.rename(added.id, ""));
    EXPECT_EQ(store->cues().cue(added.id)->label, "");
    EXPECT_EQ(editor.undo(), id);
    EXPECT_EQ(store->cues().cue(added.id)->label, "start");
    // The refused move left nothing behind: the next undo takes the add.
    EXPECT_EQ(editor.undo(), id);
    EXPECT_EQ(store->cues().cue(added.id), std::nullopt);
    EXPECT_FALSE(editor.canUndo());
    EXPECT_EQ(editor.undo(), std::nullopt);

    // Redo brings the cue back under its id.
    EXPECT_EQ(editor.redo(), id);
    EXPECT_EQ(store->cues().cue(added.id), added);
    // Two actions were undone and one redone, so the rename is still waiting.
    EXPECT_TRUE(editor.canRedo());

    // A new edit empties the redo stack.
    EXPECT_TRUE(editor.move(added.id, 300));
    EXPECT_FALSE(editor.canRedo());
    EXPECT_EQ(editor.undo(), id);
    EXPECT_EQ(store->cues().cue(added.id)->positionFrames, 0);
    EXPECT_EQ(editor.redo(), id);
    EXPECT_EQ(store->cues().cue(added.id)->positionFrames, 300);
}

TEST_F(CueStoreTest, UndoingARemovalOfASoundThatIsGoneKeepsTheAction) {
    const auto id = addSample("a.wav");
    CueEditor editor(*store);
    const CuePoint cue = editor.add(id, 40, "hit");
    EXPECT_TRUE(editor.remove(cue.id));
    db().run("DELETE FROM samples WHERE id = ?", {id});
    try {
        editor.undo();
        ADD_FAILURE() << "restored";
    } catch (const LibraryStoreError& e) {
        EXPECT_EQ(std::string(e.what()), "That sample is no longer in the library.");
    }
    EXPECT_EQ(cueCount(), 0);
    // The failed undo leaves its action where it was: still to be undone, and not moved over to
    // redo.
    EXPECT_TRUE(editor.canUndo());
    EXPECT_FALSE(editor.canRedo());

    // Once the sound is back, the same undo works.
    db().run("INSERT INTO samples(id, root_id, rel_path, name, ext, size, mtime, status) "
             "VALUES(?, ?, 'a.wav', 'a.wav', 'wav', 0, 0, 'ok')",
             {id, rootID});
    EXPECT_EQ(editor.undo(), id);
    EXPECT_EQ(store->cues().cue(cue.id), cue);
}

TEST_F(CueStoreTest, WritingCuesIntoTheFile) {
    const auto id = addSample("a.wav");
    store->cues().insertCue(id, 500, "B");
    store->cues().insertCue(id, 100, "A");
    // Same frame as the cue before it, so only the id can decide their order.
    store->cues().insertCue(id, 100, "");
    ASSERT_EQ(generation(id), 3);
    const auto file = store->samples().sampleFile(id);
    ASSERT_TRUE(file);
    EXPECT_EQ(store->cues().writeCuesToFile(*file, false), std::nullopt);

    // In the order read: position, then id.
    EXPECT_EQ(CueFileReader::read(fileOf("a.wav")), (std::vector<FileCue>{{100, "A"}, {100, ""}, {500, "B"}}));
    EXPECT_EQ(generation(id), std::nullopt);
    struct stat status {};
    ::stat(fileOf("a.wav").c_str(), &status);
    // Writing cues changes the file's size, time and fingerprint, so the row must take the new
    // values; the row added by the fixture had mtime 0.
    const auto stored = store->samples().sampleFile(id);
    EXPECT_EQ(stored->size, status.st_size);
    EXPECT_GT(stored->mtime, 0);
    // SQL compares the stored fingerprint with a fresh one of the file, and gives 1 when they are
    // equal.
    EXPECT_EQ(db().scalarInt("SELECT fingerprint = ? FROM samples WHERE id = ?",
                             {*FileFingerprint::computeURL(fileOf("a.wav")), id}),
              1);
}

// Makes a cue edit while the file is being written.
struct EditDuringWrite : FileSystemCalls {
    std::function<void()> edit;
    void step(std::string_view name) override {
        // By this step the cues for the file have been read, so the edit comes too late for this
        // write.
        if (name == "verify") edit();
    }
};

TEST_F(CueStoreTest, AnEditDuringTheWriteKeepsTheMark) {
    const auto id = addSample("a.wav");
    const CuePoint cue = store->cues().insertCue(id, 1, "a");
    store->cues().updateCue(cue.id, 2, std::nullopt);
    store->cues().updateCue(cue.id, 3, std::nullopt);
    ASSERT_EQ(generation(id), 3);
    EditDuringWrite calls;
    calls.edit = [&] { store->cues().updateCue(cue.id, 4, std::nullopt); };
    // The write goes out with generation 3 while the edit raises the mark to 4. The file gets
    // position 3, the database holds 4, and the mark stays so that the newer position is still due
    // to be written.
    store->cues().writeCuesToFile(*store->samples().sampleFile(id), false, calls);
    EXPECT_EQ(generation(id), 4);
    EXPECT_EQ(CueFileReader::read(fileOf("a.wav")), (std::vector<FileCue>{{3, "a"}}));
}

TEST_F(CueStoreTest, AFailedReadChangesNothing) {
    const auto id = addSample("a.wav");
    const auto before = readFile(fileOf("a.wav"));
    store->cues().insertCue(id, 7, "kept");

    // The cues cannot be read: the write fails before the file is touched.
    db().run("ALTER TABLE cue_points RENAME TO cue_points_aside");
    EXPECT_THROW(store->cues().writeCuesToFile(*store->samples().sampleFile(id), false), DBError);
    EXPECT_EQ(readFile(fileOf("a.wav")), before);
    EXPECT_EQ(generation(id), 1);
    db().run("ALTER TABLE cue_points_aside RENAME TO cue_points");

    // The marks cannot be read: an import keeps the stored cues.
    db().run("ALTER TABLE cue_outbox RENAME TO cue_outbox_aside");
    // Without the marks the import cannot know whether the stored cue still waits to be written,
    // so replacing it with the file's could lose the edit.
    store->cues().importFileCues(id, {{99, "from the file"}}, true);
    db().run("ALTER TABLE cue_outbox_aside RENAME TO cue_outbox");
    ASSERT_EQ(store->cues().cues(id).size(), 1u);
    EXPECT_EQ(store->cues().cues(id)[0].label, "kept");
}

TEST_F(CueStoreTest, PendingWritesListOnlyIndexedSounds) {
    const auto a = addSample("a.wav");
    const auto b = addSample("b.wav");
    const auto c = addSample("c.wav");
    for (auto id : {c, a, b}) store->cues().insertCue(id, 1, "");
    db().run("UPDATE samples SET status = 'missing' WHERE id = ?", {b});
    // The cues went in as c, a, b but the list is not in that order, and b drops out because its
    // status is no longer ok.
    EXPECT_EQ(store->cues().samplesNeedingCueWrite(), (std::vector<std::int64_t>{a, c}));
    store->cues().clearCueWrite(a, 2);  // another generation: stays
    EXPECT_EQ(store->cues().cueGeneration(a), 1);
    store->cues().clearCueWrite(a, 1);
    EXPECT_EQ(store->cues().cueGeneration(a), std::nullopt);
}

TEST(CueCycle, StepsThroughTheCuesInsideTheTrim) {
    CueCycle cycle;
    const std::vector<double> cues{3.0, 1.0, 2.0};
    std::vector<double> seen;
    // The times are given unsorted; the cycle goes through them in ascending order and wraps, so
    // the fourth step is 1.0 again.
    for (int i = 0; i < 4; ++i) seen.push_back(*cycle.next(cues, std::nullopt));
    EXPECT_EQ(seen, (std::vector<double>{1.0, 2.0, 3.0, 1.0}));

    CueCycle trimmed;
    // Just 2.0 lies within 1.5 to 2.5, so the cycle returns it each time.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(trimmed.next(cues, ClosedRange{1.5, 2.5}), 2.0);

    // The trim's ends have a small tolerance: 0.4 ms outside still counts, 0.6 ms outside does
    // not.
    EXPECT_TRUE(CueCycle::isUsable(2.5004, ClosedRange{1.0, 2.5}));
    EXPECT_FALSE(CueCycle::isUsable(2.5006, ClosedRange{1.0, 2.5}));
    EXPECT_TRUE(CueCycle::isUsable(0.9996, ClosedRange{1.0, 2.5}));

    CueCycle played;
    played.played(2.0);
    EXPECT_EQ(played.next(cues, std::nullopt), 3.0);

    // Nothing usable forgets the last position.
    EXPECT_EQ(played.next(cues, ClosedRange{5.0, 6.0}), std::nullopt);
    EXPECT_EQ(played.last, std::nullopt);
}

}  // namespace
}  // namespace velk
