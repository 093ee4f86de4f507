/*
 * Tests moving a staged pack into the models folder, and recovering from an install that stopped
 * partway. The fixture writes "old" files with version 1.0 and stages "new" ones for 2.0, so
 * contents and the recorded version show which side won. ModelDownloader::place either completes
 * or puts the old files back. Recovery reads a journal that names the staging folder, the aside
 * folder and the files at each stage, then finishes the install or undoes it. Snapshots of the
 * folder tree show that nothing else changed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <set>

#include "ModelPackFixture.hpp"
#include "VelkCore/Features/Audio/ML/Hub/ModelInstallError.hpp"

namespace velk {
namespace {

using test::ModelPackFolders;
using test::readFile;
using test::writeFile;
namespace fs = std::filesystem;

// Every path below a folder with its content, to compare before and after.
std::map<std::string, std::string> placedSnapshot(const fs::path& folder) {
    // Keyed by relative path and sorted by the map, so two snapshots compare equal whatever order
    // the folder is walked in.
    std::map<std::string, std::string> items;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string relative = entry.path().lexically_relative(folder).string();
        // The link check must come first: is_regular_file follows links, so a link to a file would
        // be recorded with the content of its target.
        items[relative] = entry.is_symlink()        ? "<link>"
                          : entry.is_regular_file() ? readFile(entry.path())
                                                    : "<folder>";
    }
    return items;
}

std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    // Directory iteration has no set order. Byte order puts dot names first, then capitals, then
    // lower case, and the expected lists are written that way.
    std::sort(names.begin(), names.end());
    return names;
}

class ModelDownloaderPlaceTest : public ::testing::Test, protected ModelPackFolders {
protected:
    // Sits directly in the models folder, because place refuses a stage found elsewhere.
    // FailingMove also recognises it by the ".installing-" prefix.
    fs::path staging() const { return models() / ".installing-5C3E2D1A-0000-4000-8000-000000000001"; }

    void installOld() {
        writePack(models(), pack("clap"), "old");
        // The record is written with the store's record lock held; the guard lets go when this
        // function returns.
        std::lock_guard guard(ModelStore::recordLock());
        store().record("clap", "1.0");
    }

    ModelInstallError::Case placeFails(const ModelPack& p, const fs::path& from, FileSystemCalls& calls) {
        // Only ModelInstallError is caught, so another kind of exception fails the test instead of
        // passing as a refusal.
        try {
            ModelDownloader::place(p, "2.0", from, store(), calls);
        } catch (const ModelInstallError& e) {
            return e.errorCase();
        }
        // The value returned after an unexpected success is one that no caller here expects, so
        // the caller's comparison fails too.
        ADD_FAILURE() << "placing succeeded";
        return ModelInstallError::Case::offline;
    }
};

TEST_F(ModelDownloaderPlaceTest, RefusesAnIncompleteOrLinkedStagingFolderBeforeChangingAnything) {
    installOld();
    const auto& clap = pack("clap");
    writePack(staging(), clap, "new");
    fs::remove(staging() / "clap_merges.txt");
    // Taken after the file was removed, so it covers the incomplete staging folder as well: a
    // refusal must leave the stage as it found it.
    const auto before = placedSnapshot(models());
    auto& live = FileSystemCalls::live();
    EXPECT_EQ(placeFails(clap, staging(), live), ModelInstallError::Case::invalidArchive);
    EXPECT_EQ(placedSnapshot(models()), before);

    // All the names are present now, but one is a link, so checking that names exist is not
    // enough. The changed tree needs a snapshot of its own.
    fs::create_symlink("/etc/hostname", staging() / "clap_merges.txt");
    const auto linked = placedSnapshot(models());
    EXPECT_EQ(placeFails(clap, staging(), live), ModelInstallError::Case::invalidArchive);
    EXPECT_EQ(placedSnapshot(models()), linked);

    // The journal names the staging folder only by its last component.
    ModelPackFolders elsewhere;
    // This stage is complete, so its location alone causes the refusal: recovery would look for
    // "stage" inside the models folder.
    writePack(elsewhere.models() / "stage", clap, "new");
    EXPECT_EQ(placeFails(clap, elsewhere.models() / "stage", live), ModelInstallError::Case::invalidArchive);
    EXPECT_EQ(placedSnapshot(models()), linked);
}

TEST_F(ModelDownloaderPlaceTest, ReplacesAnInstalledPack) {
    installOld();
    const auto& clap = pack("clap");
    // The compiled model kept from the resources goes too; the compile cache stays.
    writeFile(models() / "CLAPAudio.ptc" / "model.pt", "old compiled");
    writeFile(models() / "CLAPAudio-compiled.ptc" / "model.pt", "cache");
    writePack(staging(), clap, "new");

    ModelDownloader::place(clap, "2.0", staging(), store());
    for (const auto& name : clap.files) EXPECT_EQ(contentOf(models() / name), "new" + name);
    // modelFileCandidates puts CLAPAudio.ptc ahead of the package, so an old one left here would
    // be chosen over the new model.
    EXPECT_FALSE(fs::exists(models() / "CLAPAudio.ptc"));
    EXPECT_EQ(readFile(models() / "CLAPAudio-compiled.ptc" / "model.pt"), "cache");
    EXPECT_EQ(store().installedVersions().at("clap"), "2.0");
    // place empties the staging folder but leaves the folder itself to its caller.
    EXPECT_TRUE(fs::is_directory(staging()));
    EXPECT_TRUE(fs::is_empty(staging()));
    // Listing the whole folder also proves that no journal and no aside folder stay behind.
    EXPECT_EQ(namesIn(models()),
              (std::vector<std::string>{".installing-5C3E2D1A-0000-4000-8000-000000000001", "CLAPAudio-compiled.ptc",
                                        "CLAPAudio.ptpackage", "CLAPText.ptpackage", "clap_merges.txt",
                                        "clap_vocab.json", "installed-models.json"}));
}

// Fails the move of one staged file into the models folder.
class FailingMove : public FileSystemCalls {
public:
    explicit FailingMove(std::string name) : name_(std::move(name)) {}
    int renameAt(const fs::path& from, const fs::path& to, unsigned flags) override {
        // Both the name and the parent must match, so only the move out of staging fails. Moving
        // the old file of the same name aside, or back again, passes through to the real call.
        if (from.filename() == name_ && from.parent_path().filename().string().starts_with(".installing-"))
            return EIO;
        return FileSystemCalls::renameAt(from, to, flags);
    }

private:
    std::string name_;
};

TEST_F(ModelDownloaderPlaceTest, AFailedMoveRollsBack) {
    installOld();
    const auto& clap = pack("clap");
    writePack(staging(), clap, "new");
    const auto before = placedSnapshot(models());
    // CLAPText comes after CLAPAudio, so one new file is already in place when the move fails and
    // there is something to roll back.
    FailingMove failing("CLAPText.ptpackage");
    EXPECT_EQ(placeFails(clap, staging(), failing), ModelInstallError::Case::installFailed);
    for (const auto& name : clap.files) EXPECT_EQ(contentOf(models() / name), "old" + name);
    EXPECT_EQ(store().installedVersions().at("clap"), "1.0");
    // Everything as before but the first new file, which is gone from staging too.
    auto after = placedSnapshot(models());
    auto expected = before;
    // CLAPAudio.ptpackage is a folder, so the prefix removes it together with its content. The
    // rollback discards the new copy that had arrived and does not return it to staging.
    std::erase_if(expected, [](const auto& item) { return item.first.starts_with(".installing-5C3E2D1A-0000-4000-8000-000000000001/CLAPAudio"); });
    EXPECT_EQ(after, expected);
}

// Recovery.

class ModelDownloaderRecoveryTest : public ModelDownloaderPlaceTest {
protected:
    const std::string asideName = ".replaced-5C3E2D1A-0000-4000-8000-000000000002";
    fs::path aside() const { return models() / asideName; }

    // arrived lists new files already in the models folder, pending those still to be moved, and
    // asideFiles the earlier copies moved out of the way. The version is 2.0 against an installed
    // 1.0, so the record shows whether recovery completed or undid the install.
    void writeJournal(std::vector<std::string> arrived, std::vector<std::string> pending,
                      std::vector<std::string> asideFiles) {
        const ModelInstallJournal journal{"clap",  "2.0", staging().filename().string(), asideName,
                                          arrived, pending, asideFiles};
        // Both folders are made even when a test puts nothing in them, so cleanedUp proves that
        // recovery removed them.
        fs::create_directories(aside());
        fs::create_directories(staging());
        writeFile(store().journalURL("clap"), journal.encoded());
    }
    void recover() { store().recoverInterruptedInstall(); }
    bool cleanedUp() const {
        return !fs::exists(staging()) && !fs::exists(aside()) && !fs::exists(store().journalURL("clap"));
    }
};

TEST_F(ModelDownloaderRecoveryTest, JournalRoundTripsAndRefusesNamesThatLeaveTheFolder) {
    const ModelInstallJournal journal{"clap", "2", ".installing-x", ".replaced-y", {"a"}, {"b", "c"}, {"d"}};
    // One run writes the journal and a later one reads it, so the exact key names are fixed here.
    EXPECT_EQ(journal.encoded(),
              R"({"packID":"clap","version":"2","staging":".installing-x","aside":".replaced-y","arrived":["a"],)"
              R"("pending":["b","c"],"asideFiles":["d"]})");
    EXPECT_EQ(ModelInstallJournal::decoded(journal.encoded()), journal);
    // Each row spoils one thing: an empty, "." or ".." name, a slash or a null character inside a
    // name, a missing key, a version that is a number, or no object at all. The names are joined
    // to folder paths, where "../x" would lead out of the folder.
    const std::vector<std::string> unreadable = {
        R"({"packID":"clap","version":"2","staging":"","aside":"a","arrived":[],"pending":[],"asideFiles":[]})",
        R"({"packID":"clap","version":"2","staging":"..","aside":"a","arrived":[],"pending":[],"asideFiles":[]})",
        R"({"packID":"clap","version":"2","staging":"s","aside":".","arrived":[],"pending":[],"asideFiles":[]})",
        R"({"packID":"clap","version":"2","staging":"s","aside":"a","arrived":["../x"],"pending":[],"asideFiles":[]})",
        R"({"packID":"clap","version":"2","staging":"s","aside":"a","arrived":[],"pending":["a\u0000b"],"asideFiles":[]})",
        R"({"packID":"clap","version":"2","staging":"s","aside":"a","arrived":[],"pending":[],"asideFiles":[".."]})",
        R"({"packID":"clap","version":"2","staging":"s","aside":"a","arrived":[],"pending":[]})",
        R"({"packID":"clap","version":2,"staging":"s","aside":"a","arrived":[],"pending":[],"asideFiles":[]})",
        R"([])",
    };
    for (const auto& text : unreadable) EXPECT_FALSE(ModelInstallJournal::decoded(text)) << text;
}

TEST_F(ModelDownloaderRecoveryTest, UnreadableJournalsAreDeletedAndNothingElseTouched) {
    installOld();
    writeFile(models() / ".install-clap.json", "{not json");
    writeFile(models() / ".install-birdnet.json",
              R"({"packID":"birdnet","version":"2","staging":"","aside":"..","arrived":[],"pending":[],"asideFiles":[]})");
    // The name lacks the ".json" ending of a journal, so the file must survive although its
    // content is just as unreadable.
    writeFile(models() / ".install-notes.txt", "{not json");
    // With no readable journal naming it, the staging folder is left alone.
    fs::create_directories(staging());
    writeFile(staging() / "clap_vocab.json", "new");
    auto before = placedSnapshot(models());
    recover();
    before.erase(".install-clap.json");
    before.erase(".install-birdnet.json");
    EXPECT_EQ(placedSnapshot(models()), before);
}

TEST_F(ModelDownloaderRecoveryTest, EmptyPendingListCompletes) {
    installOld();
    // All files have arrived, so what is left is to record 2.0 and clean up. The earlier copy in
    // the aside folder is thrown away, not put back.
    writeJournal(pack("clap").files, {}, {"clap_vocab.json"});
    writeFile(aside() / "clap_vocab.json", "older");
    recover();
    EXPECT_TRUE(cleanedUp());
    EXPECT_EQ(store().installedVersions().at("clap"), "2.0");
}

TEST_F(ModelDownloaderRecoveryTest, StagedFilesMoveInAndEarlierCopiesGoAside) {
    installOld();
    writeFile(models() / "CLAPAudio.ptc" / "model.pt", "old compiled");
    // Stopped before anything moved: the old files are still at their names.
    writeJournal({}, pack("clap").files, {});
    // Each pending file is in the stage, so recovery can go forward. The journal lists nothing
    // aside, so recovery must itself clear the old copies, and the old compiled model, out of the
    // way.
    writePack(staging(), pack("clap"), "new");
    recover();
    EXPECT_TRUE(cleanedUp());
    for (const auto& name : pack("clap").files) EXPECT_EQ(contentOf(models() / name), "new" + name);
    EXPECT_FALSE(fs::exists(models() / "CLAPAudio.ptc"));
    EXPECT_EQ(store().installedVersions().at("clap"), "2.0");
}

TEST_F(ModelDownloaderRecoveryTest, AMissingFileUndoes) {
    installOld();
    const auto& files = pack("clap").files;
    // The first file arrived after its earlier copy went aside; the second is lost.
    writeJournal({files[0]}, {files[1], files[2], files[3]}, {files[0]});
    // Sets up the halfway state by hand: the old copy goes aside first, then new content takes its
    // name.
    fs::rename(models() / files[0], aside() / files[0]);
    writeFile(models() / files[0] / "model.pt", "new");
    // This pending file is now neither staged nor installed, so version 2.0 can no longer be
    // completed.
    fs::remove_all(models() / files[1]);
    // This one is staged, but its old copy never went aside, so undoing must leave the installed
    // copy as it is.
    writeFile(staging() / files[2], "new");
    recover();
    EXPECT_TRUE(cleanedUp());
    EXPECT_EQ(contentOf(models() / files[0]), "old" + files[0]);
    // Undoing restores only what has a copy; the lost file stays missing.
    EXPECT_FALSE(fs::exists(models() / files[1]));
    EXPECT_EQ(contentOf(models() / files[2]), "old" + files[2]);
    EXPECT_EQ(store().installedVersions().at("clap"), "1.0");
}

TEST_F(ModelDownloaderRecoveryTest, AFailedRecordWriteLeavesEverythingForTheNextStart) {
    writeJournal(pack("clap").files, {}, {});
    writePack(models(), pack("clap"), "new");
    // A folder with something in it, standing at the record file's name, makes writing the record
    // fail.
    fs::create_directories(models() / "installed-models.json" / "blocked");
    recover();
    EXPECT_TRUE(fs::exists(staging()));
    EXPECT_TRUE(fs::exists(aside()));
    // The new files are in place but 2.0 is not recorded yet, so the journal has to stay for a
    // later recovery to finish the job. Once the obstacle is gone, the second call does so.
    EXPECT_TRUE(fs::exists(store().journalURL("clap")));
    fs::remove_all(models() / "installed-models.json");
    recover();
    EXPECT_TRUE(cleanedUp());
    EXPECT_EQ(store().installedVersions().at("clap"), "2.0");
}

}  // namespace
}  // namespace velk
