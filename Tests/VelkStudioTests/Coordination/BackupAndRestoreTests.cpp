/*
 * Drives the library's backup and restore through the coordinators, with a platform double that
 * answers panels and alerts from lists filled by the test. A test queues its answers first, starts
 * the action, pumps the main queue until the coordinator is no longer busy, and then checks the
 * recorded alerts, panels and terminations against the rows of the store and the files on disk. A
 * "marker" row written after a backup tells which library is in place: it is gone once the backup
 * has replaced the current one. Gates and held checks stop background work at a known point, so
 * that a restore can be asked for in the middle of it.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <string_view>
#include <memory>
#include <string>
#include <vector>

#include "IndexingDoubles.hpp"
#include "ModelLibrary.hpp"
#include "TestSupport/HeldFileChecks.hpp"
#include "VelkCore/Features/App/Diagnostics/SystemDescription.hpp"
#include "VelkCore/Features/Music/Cues/CueFileSync.hpp"
#include "VelkCore/State/Library/IndexingState.hpp"
#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Store/LibraryBackup.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/Files/PosixError.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Coordination/StandIns/RecordingAppPlatform.hpp"
#include "VelkStudio/Coordination/Backup/BackupCoordinator.hpp"
#include "VelkStudio/Coordination/Indexing/IndexingCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryOpeningCoordinator.hpp"
#include "VelkStudio/Coordination/Drums/SequencerDocumentsCoordinator.hpp"
#include "VelkStudio/Coordination/Places/PlacesCoordinator.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/Messages/MessagesCoordinator.hpp"

using namespace velk;
using namespace velk::test;

namespace {

// A library of one sample in one folder, and a place for backups beside it.
struct BackupFixture {
    ModelLibrary library;
    TempDir elsewhere{"backups"};

    // The file is there before the model opens, so opening finds it. The alerts' "1 sample in 1
    // folder" and idOf("a") both rest on it.
    BackupFixture() { library.addFiles({"a.wav"}); }
    AppModel& open() { return library.open(); }
    RecordingAppPlatform& platform() { return *library.platform; }
    // Needs a model, so open() or library.make() has to come first.
    LibraryStore& store() { return *area<AppServices>(*library.model).store; }
    // The coordinator reports its outcome on the main queue, so the flag falls only while that
    // queue is pumped. A true result says that the work has ended, not that it succeeded; callers
    // check the outcome themselves.
    bool settled() {
        return pumpUntil(library.queue, [&] { return !area<BackupCoordinator>(*library.model).isBackingUpLibrary(); });
    }
    // A backup of the library as it is now.
    std::filesystem::path backUp(const std::string& name) {
        // Queued before the call, because the panel is answered while backUpLibrary() runs.
        platform().saveAnswers.emplace_back(elsewhere / name);
        area<BackupCoordinator>(*library.model).backUpLibrary();
        // An EXPECT, since ASSERT macros return without a value and cannot stand in a function
        // that returns one. The path therefore comes back even when the backup failed.
        EXPECT_TRUE(settled());
        return elsewhere / name;
    }
    void restore(const std::filesystem::path& backup) {
        platform().openAnswers.emplace_back(backup);
        platform().alertAnswers.emplace_back(0);  // "Restore and Restart"
        area<BackupCoordinator>(*library.model).restoreLibrary();
        // A failure here leaves this helper only; the calling test runs on.
        ASSERT_TRUE(settled());
    }
};

TEST(BackupTest, SuccessNamesTheBackupAndWhatItHolds) {
    // Singular and plural are chosen for each count by itself.
    EXPECT_EQ(BackupCoordinator::describeBackup(1, 1), "1 sample in 1 folder");
    EXPECT_EQ(BackupCoordinator::describeBackup(250, 3), "250 samples in 3 folders");

    BackupFixture f;
    AppModel& model = f.open();
    const auto backup = f.backUp("Monday");
    ASSERT_EQ(f.platform().savePanels.size(), 1u);
    EXPECT_EQ(f.platform().savePanels[0].prompt, "Back Up");
    // Only the start of the suggested name is compared. The alert below names the folder that was
    // chosen, "Monday", and not this suggestion.
    EXPECT_TRUE(f.platform().savePanels[0].name.starts_with("Tessmere Library "));
    ASSERT_EQ(f.platform().alerts.size(), 1u);
    EXPECT_EQ(f.platform().alerts[0].message, "Library backed up");
    EXPECT_EQ(f.platform().alerts[0].informative, "“Monday” holds 1 sample in 1 folder.");
    // No alert answer was queued, which leaves the backup unshown. The second backup below queues
    // one.
    EXPECT_TRUE(f.platform().shownFiles.empty()) << "Done";
    // The same fallback as in the backup: a build without a version is recorded as "development".
    EXPECT_EQ(LibraryBackup::inspect(backup).appVersion,
              SystemDescription::current().appVersion.value_or("development"));

    EXPECT_TRUE(std::filesystem::exists(backup / "drums.json"));
    EXPECT_TRUE(std::filesystem::exists(backup / "melody.json"));

    // An unsaved melody is named, and the second button shows the backup.
    area<SequencerDocumentsCoordinator>(model).setFileWriter([](const std::filesystem::path& file, std::string_view) {
        // One failing document is enough to bring the extra sentence into the alert. The backup
        // itself still completes, with the file that was already on disk.
        if (file.filename() == "melody.json") throw PosixError("rename", EACCES);
        // The drums' write goes through.
    });
    // Button indexes start at 0, so 1 is the second button. It is queued after the first alert has
    // been answered and so goes to the second.
    f.platform().alertAnswers.emplace_back(1);
    f.backUp("Tuesday");
    EXPECT_EQ(f.platform().alerts[1].informative,
              "“Tuesday” holds 1 sample in 1 folder. The drum pattern or melody could not be written, so the backup "
              "holds the copy from before.");
    EXPECT_EQ(f.platform().shownFiles, (std::vector<std::vector<std::filesystem::path>>{{f.elsewhere / "Tuesday"}}));
    // The problem outlives the backup and names the melody alone, while the alert speaks of either
    // document.
    EXPECT_EQ(area<SequencerDocumentsCoordinator>(model).patternSaveProblem(),
              SequencerDocumentsCoordinator::melodySaveProblem);
}

TEST(BackupTest, NothingElseStartsWhileABackupRuns) {
    BackupFixture f;
    AppModel& model = f.open();
    f.platform().saveAnswers.emplace_back(f.elsewhere / "First");
    auto& backup = area<BackupCoordinator>(model);
    backup.backUpLibrary();
    // Nothing has pumped the queue since the call, so the coordinator is certain to be busy here,
    // however fast the copy was.
    ASSERT_TRUE(backup.isBackingUpLibrary());  // its outcome waits for the main queue
    EXPECT_FALSE(backup.canRestoreLibrary());
    // Both calls have to return before they open a panel: the save panels stay at one and no open
    // panel appears.
    backup.backUpLibrary();
    backup.restoreLibrary();
    EXPECT_EQ(f.platform().savePanels.size(), 1u);
    EXPECT_TRUE(f.platform().openPanels.empty());
    ASSERT_TRUE(f.settled());
    EXPECT_TRUE(backup.canRestoreLibrary());

    // A cancelled panel changes nothing.
    backup.backUpLibrary();
    // With no answer left the panel counts as cancelled. The one alert is still that of the first
    // backup.
    EXPECT_FALSE(backup.isBackingUpLibrary());
    EXPECT_EQ(f.platform().alerts.size(), 1u);
}

TEST(RestoreTest, AFolderThatIsNoBackupIsRefusedBeforeAnythingIsAsked) {
    BackupFixture f;
    AppModel& model = f.open();
    std::filesystem::create_directories(f.elsewhere / "Photos");
    f.platform().openAnswers.emplace_back(f.elsewhere / "Photos");
    area<BackupCoordinator>(model).restoreLibrary();
    // The refusal is there as soon as the call returns, so nothing needs pumping. It goes to the
    // messages and not into an alert, which keeps the confirmation from ever appearing.
    EXPECT_EQ(area<MessagesCoordinator>(model).errorMessage(),
              "This folder is not a Tessmere library backup. Your current library was not changed.");
    EXPECT_TRUE(f.platform().alerts.empty());
    EXPECT_FALSE(area<BackupCoordinator>(model).isBackingUpLibrary());
    EXPECT_FALSE(area<BackupCoordinator>(model).isLibraryFrozen());
}

TEST(RestoreTest, OutsideTheApplicationTheRestoredLibraryIsFrozenUntilQuit) {
    BackupFixture f;
    AppModel& model = f.open();
    const auto backup = f.backUp("Before");
    // Written after the backup, so this row exists only in the current library. Its absence later
    // proves that the rows were replaced.
    f.store().setMeta("marker", "after the backup");
    f.restore(backup);
    // Index 0 is the "Library backed up" alert of the backup above.
    const auto& confirmation = f.platform().alerts[1];
    EXPECT_EQ(confirmation.message, "Replace your library with this backup?");
    EXPECT_TRUE(confirmation.informative.starts_with("From "));
    // What stands between "From " and the counts is left unchecked.
    EXPECT_TRUE(confirmation.informative.ends_with(
        " (1 sample in 1 folder). Your current library is backed up first, audio files stay unchanged, and Tessmere "
        "will restart."));
    EXPECT_EQ(confirmation.buttons, (std::vector<std::string>{"Restore and Restart", "Cancel"}));

    EXPECT_EQ(f.store().meta("marker"), std::nullopt) << "the backup's library";
    EXPECT_TRUE(area<BackupCoordinator>(model).isLibraryFrozen());
    EXPECT_TRUE(area<AppServices>(model).isRestoringLibrary);
    EXPECT_FALSE(area<BackupCoordinator>(model).canRestoreLibrary());
    EXPECT_EQ(f.platform().alerts.back().message, "The library was restored");
    // This fixture names no program to relaunch, so the restart that the confirmation spoke of
    // becomes a quit by hand.
    EXPECT_EQ(f.platform().alerts.back().buttons, (std::vector<std::string>{"Quit Tessmere"}));
    EXPECT_EQ(f.platform().terminations, 1);
    // The restored store can still be read, as the marker check above does, but a write throws.
    EXPECT_THROW(f.store().setMeta("marker", "x"), std::exception);

    // One safety copy, and quitting saves no document.
    std::vector<std::string> safety;
    for (const auto& entry : std::filesystem::directory_iterator(f.library.data / "Backups"))
        safety.push_back(entry.path().filename().string());
    ASSERT_EQ(safety.size(), 1u);
    EXPECT_TRUE(safety[0].starts_with("Before restore "));
    int writes = 0;
    // Set after the restore, so it counts just the writes caused by quitting and by the backup
    // call that follows.
    area<SequencerDocumentsCoordinator>(model).setFileWriter(
        [&writes](const std::filesystem::path&, std::string_view) { ++writes; });
    f.platform().willTerminate.emit();
    area<BackupCoordinator>(model).backUpLibrary();  // a frozen library may still be backed up
    EXPECT_EQ(writes, 0);
}

TEST(RestoreTest, TheApplicationStartsAgainAndTheStoreStaysShut) {
    for (const bool starts : {true, false}) {
        BackupFixture f;
        AppModel& model = f.open();
        const auto backup = f.backUp("Before");
        // With a program to relaunch, the restore tries to start it. relaunchStarts decides
        // whether that works.
        f.platform().relaunchable = "/opt/tessmere/bin/tessmere";
        f.platform().relaunchStarts = starts;
        f.restore(backup);
        EXPECT_EQ(f.platform().relaunches, (std::vector<std::filesystem::path>{"/opt/tessmere/bin/tessmere"}));
        EXPECT_EQ(f.platform().terminations, 1);
        // After a successful start nothing follows the confirmation, and the library is not
        // reported as frozen. After a failed one the coordinator falls back to the frozen library
        // and its closing alert. The application terminates once in both cases.
        EXPECT_EQ(area<BackupCoordinator>(model).isLibraryFrozen(), !starts);
        EXPECT_EQ(f.platform().alerts.back().message,
                  starts ? "Replace your library with this backup?" : "The library was restored");
        // Quit observers and late writers find the restored library shut on both roads.
        EXPECT_THROW(f.store().setMeta("marker", "x"), std::exception);
    }
}

// Chosen while the library file is still being checked: the restore goes
// through once the check has reported (its file is replaced only then).
TEST(RestoreTest, ARestoreChosenWhileTheFileIsCheckedReplacesItOnceTheCheckReported) {
    BackupFixture f;
    const auto backup = f.elsewhere / "Before";
    {
        // The backup is made directly on the storage layer, before there is a model. The block
        // closes this store before the model opens the same file.
        LibraryStore store(f.library.file());
        LibraryBackup::create(store, f.library.data.path(), backup, "1.0", 1'798'653'600);
        store.setMeta("marker", "after the backup");
    }
    // Has to exist before bootstrap(), so that the check started there is caught.
    HeldFileChecks held;
    AppModel& model = *f.library.make();
    area<LibraryOpeningCoordinator>(model).bootstrap();
    // Waits for both: the check is held, and the sample is already listed. The library is thus in
    // use while its file is still being checked.
    ASSERT_TRUE(pumpUntil(f.library.queue, [&] { return held.held() == 1 && f.library.listedNames().size() == 1; }));
    f.platform().openAnswers.emplace_back(backup);
    f.platform().alertAnswers.emplace_back(0);  // "Restore and Restart"
    area<BackupCoordinator>(model).restoreLibrary();
    // The restore has been accepted and counts as running, yet the marker can still be read:
    // nothing is replaced while the check is held.
    EXPECT_TRUE(area<BackupCoordinator>(model).isBackingUpLibrary());
    EXPECT_EQ(f.store().meta("marker"), "after the backup");
    held.release();
    ASSERT_TRUE(f.settled());
    EXPECT_EQ(area<MessagesCoordinator>(model).errorMessage(), std::nullopt);
    EXPECT_EQ(f.platform().alerts.back().message, "The library was restored");
    EXPECT_EQ(f.store().meta("marker"), std::nullopt) << "the backup's library";
}

TEST(RestoreTest, AFailedCopyLetsTheLibraryGoOnAsBefore) {
    BackupFixture f;
    AppModel& model = f.open();
    const auto backup = f.backUp("Before");
    // A plain file takes the name of the folder, so the folder for the copies cannot be created.
    writeFile(f.library.data / "Backups", "a file where the safety copies go");
    f.restore(backup);
    // No safety copy could be made, so none is spoken of.
    const std::string message = area<MessagesCoordinator>(model).errorMessage().value_or("");
    // The reason in the brackets is not compared, only the text on both sides of it.
    EXPECT_TRUE(message.starts_with("The library was not restored: the copy of your current library could not be "
                                    "saved in \u201C" + (f.library.data / "Backups").string() + "\u201D ("))
        << message;
    EXPECT_TRUE(message.ends_with("). Your current library was not changed.")) << message;
    EXPECT_FALSE(area<BackupCoordinator>(model).isLibraryFrozen());
    auto& services = area<AppServices>(model);
    // A failed restore has to give back what it took: the restoring flag, the right to restore,
    // write access to the store and the cue writes. Each is checked here, since one left behind
    // would block the library until the next start.
    EXPECT_FALSE(services.isRestoringLibrary);
    EXPECT_TRUE(area<BackupCoordinator>(model).canRestoreLibrary());
    EXPECT_NO_THROW(f.store().setMeta("marker", "still writable"));
    services.cueSync->markChanged(f.library.idOf("a"));
    EXPECT_EQ(services.cueSync->waitingCount(), 1u) << "cue writes go on";
    EXPECT_EQ(f.platform().terminations, 0);
}

TEST(RestoreTest, OnlyTheListeningPhaseOfIndexingAllowsARestore) {
    BackupFixture f;
    auto work = std::make_shared<ScriptedWork>();
    // Set before open(), so the model's indexing works with this object. The shared pointer lets
    // the test steer it meanwhile.
    f.library.indexingWork = [work](LibraryStore&, LibraryAnalyzer&) { return work; };
    AppModel& model = f.open();
    // Opening may run indexing of its own. Waiting for idle makes sure that the gate below catches
    // the pass started by this test.
    ASSERT_TRUE(pumpUntil(f.library.queue, [&] { return area<IndexingCoordinator>(model).isIdle(); }));
    const auto backup = f.backUp("Before");
    f.platform().alertAnswers.emplace_back(std::nullopt);

    work->pending = 1;
    work->indexGate.close();
    area<IndexingCoordinator>(model).startIndexing(IndexingSchedule::Scan::none());
    // One waiter at the gate proves that the pass is inside its indexing step and not merely
    // scheduled.
    ASSERT_TRUE(pumpUntil(f.library.queue, [&] { return work->indexGate.waiting() == 1; }));
    // A backup runs during indexing; a restore does not.
    f.backUp("During");
    // One alert for each backup. The second came while the gate was still closed, so the backup
    // did not wait for the indexing.
    EXPECT_EQ(f.platform().alerts.size(), 2u);
    EXPECT_FALSE(area<BackupCoordinator>(model).canRestoreLibrary());
    area<BackupCoordinator>(model).restoreLibrary();
    EXPECT_TRUE(f.platform().openPanels.empty());
    // The pass is waiting in the gate, so it is let go and run to its end before the fixture is
    // torn down.
    work->indexGate.open();
    ASSERT_TRUE(pumpUntil(f.library.queue, [&] { return area<IndexingCoordinator>(model).isIdle(); }));
    (void)backup;
}

// The listening pass and a waiting cue write belong to the library being
// replaced: they end before the copy, and nothing of them reaches the
// backup's rows afterwards.
TEST(RestoreTest, AListeningPassAndACueWriteLeaveTheBackupsRowsAlone) {
    BackupFixture f;
    auto work = std::make_shared<ScriptedWork>();
    f.library.indexingWork = [work](LibraryStore&, LibraryAnalyzer&) { return work; };
    AppModel& model = f.open();
    ASSERT_TRUE(pumpUntil(f.library.queue, [&] { return area<IndexingCoordinator>(model).isIdle(); }));
    f.platform().alertAnswers.emplace_back(std::nullopt);
    const auto backup = f.backUp("Before");

    LibraryStore* store = &f.store();
    work->speciesDouble.ready = true;
    work->speciesDouble.needing = 1;
    work->speciesDouble.runGate.close();
    // Leaves a trace in whichever library is in place when the listening ends. Before the copy
    // that is the old library; any later, the row would show up among the restored ones.
    work->speciesDouble.afterRun = [store] { store->setMeta("species", "found in the old library"); };
    area<PlacesCoordinator>(model).placeChangedForSpecies({f.library.idOf("a")});
    ASSERT_TRUE(pumpUntil(f.library.queue, [&] { return work->speciesDouble.runGate.waiting() == 1; }));
    EXPECT_EQ(area<IndexingState>(model).phase(), IndexingSchedule::Phase::listening);
    ASSERT_TRUE(area<BackupCoordinator>(model).canRestoreLibrary());
    area<AppServices>(model).cueSync->markChanged(f.library.idOf("a"));
    // A scan asked for meanwhile waits, and must not start afterwards.
    area<IndexingCoordinator>(model).startIndexing(IndexingSchedule::Scan::all());
    // Counted before the restore and compared at the end, which shows whether the waiting scan
    // ever ran.
    const auto synced = work->syncedRoots().size();

    f.restore(backup);
    // The gate opens only after the restore has settled, so the restore had to end the listening
    // itself and could not wait for the gate.
    work->speciesDouble.runGate.open();
    // Gives late work its chance to run, as the checks for absence below would otherwise prove
    // little.
    f.library.settle();
    EXPECT_EQ(f.store().meta("species"), std::nullopt);
    // The listening was stopped and ended before the copy: what it found is
    // in the old library, which the safety copy holds.
    std::filesystem::path safety;
    for (const auto& entry : std::filesystem::directory_iterator(f.library.data / "Backups")) safety = entry.path();
    // Opened as a plain database, apart from the model, to read the rows of the replaced library.
    SQLiteDB old(safety / "library.sqlite");
    const auto found = old.query("SELECT value FROM meta WHERE key = 'species'", [](Row& row) { return row.text(0); });
    EXPECT_EQ(found, (std::vector<std::string>{"found in the old library"}));
    EXPECT_EQ(area<AppServices>(model).cueSync->waitingCount(), 0u);
    // The same call leaves one write waiting after a failed restore. Here it has to leave none.
    area<AppServices>(model).cueSync->markChanged(f.library.idOf("a"));
    EXPECT_EQ(area<AppServices>(model).cueSync->waitingCount(), 0u) << "cue writes stay held";
    EXPECT_EQ(work->syncedRoots().size(), synced) << "no pass after the restore";
    EXPECT_TRUE(area<BackupCoordinator>(model).isLibraryFrozen());
}

}  // namespace

// Each document of a backup is read with the bound of its kind and never
// through a link; the refusal names the file, changes nothing and speaks of
// no safety copy.
TEST(RestoreTest, ADocumentPastItsBoundOrALinkIsRefusedByName) {
    struct Case {
        const char* name;
        // Runs on a finished backup, just before the restore is asked for.
        std::function<void(const std::filesystem::path& backup, const std::filesystem::path& elsewhere)> damage;
        bool asked;  // the backup passes the first look, so the restore is confirmed
        std::string sentence;
    };
    const Case cases[] = {
        {"a listed drums.json of 2 GiB, sparse",
         [](const auto& backup, const auto&) {
             const auto file = backup / "drums.json";
             // resize_file needs an existing file.
             if (!std::filesystem::exists(file)) writeFile(file, "{}");
             // Grows the file without writing its content. The cast comes before the shift because
             // 2 << 30 does not fit a 32-bit int; the result is 2,147,483,648 bytes, which the
             // sentence rounds to 2.15 GB.
             std::filesystem::resize_file(file, std::uintmax_t(2) << 30);
             auto manifest = nlohmann::json::parse(readFile(backup / "backup.json"));
             // The manifest lists the same size, so the listed and the real size agree and the
             // bound is what refuses the file.
             manifest["files"]["drums.json"] = std::uintmax_t(2) << 30;
             writeFile(backup / "backup.json", manifest.dump(2));
         },
         false,
         "This backup is damaged and cannot be restored (drums.json holds 2.15 GB, more than a drum or melody "
         "document can). Your current library was not changed."},
        {"an unlisted drums.json that is a link",
         [](const auto& backup, const auto& elsewhere) {
             writeFile(elsewhere / "secret", "private");
             // The name has to be free before a link can take it.
             std::filesystem::remove(backup / "drums.json");
             std::filesystem::create_symlink(elsewhere / "secret", backup / "drums.json");
             auto manifest = nlohmann::json::parse(readFile(backup / "backup.json"));
             // Without its entry the file gives the first look nothing to object to. The link is
             // met only after the confirmation, hence true below.
             manifest["files"].erase("drums.json");
             writeFile(backup / "backup.json", manifest.dump(2));
         },
         true,
         "This backup is damaged and cannot be restored (drums.json is a link, not a file). Your current library "
         "was not changed."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BackupFixture f;
        AppModel& model = f.open();
        const auto backup = f.backUp("Before");
        c.damage(backup, f.elsewhere.path());
        const auto drums = f.library.data / "drums.json";
        // A missing document is held as empty text, and the comparison after the refusal reads it
        // the same way.
        const std::string drumsBefore = std::filesystem::exists(drums) ? readFile(drums) : "";
        // Drops the alert of the backup, so the count below covers the restore alone.
        f.platform().alerts.clear();
        if (c.asked) {
            f.restore(backup);
        } else {
            f.platform().openAnswers.emplace_back(backup);
            // Refused within the call, so there is nothing to wait for.
            area<BackupCoordinator>(model).restoreLibrary();
        }
        EXPECT_EQ(area<MessagesCoordinator>(model).errorMessage(), c.sentence);
        EXPECT_EQ(f.platform().alerts.size(), c.asked ? 1u : 0u) << "only the confirmation";
        // The folder does not even exist, which shows that the backup's documents are examined
        // before the current library is copied.
        EXPECT_FALSE(std::filesystem::exists(f.library.data / "Backups")) << "no safety copy";
        EXPECT_EQ(std::filesystem::exists(drums) ? readFile(drums) : "", drumsBefore);
        EXPECT_FALSE(area<BackupCoordinator>(model).isLibraryFrozen());
        EXPECT_NO_THROW(f.store().setMeta("marker", "still writable"));
    }
}
