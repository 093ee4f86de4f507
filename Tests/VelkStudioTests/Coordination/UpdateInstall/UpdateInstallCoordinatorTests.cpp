// Installing an update on the manual queue, over a scripted download and
// installation whose steps the tests hold open.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "../ModelLibrary.hpp"
#include "TestSupport/TempDir.hpp"
#include "UpdateInstallDoubles.hpp"
#include "VelkCore/Features/Updates/ReleaseInstallError.hpp"
#include "VelkCore/Features/Updates/UpdateActivity.hpp"
#include "VelkCore/Support/Files/TempDirectory.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/Messages/MessagesCoordinator.hpp"
#include "VelkStudio/Coordination/UpdateInstall/UpdateInstallCoordinator.hpp"
#include "VelkStudio/Coordination/Updates/UpdatesCoordinator.hpp"

namespace velk {
namespace {

namespace fs = std::filesystem;

// Takes an update from the request through download, verification and installation to the restart,
// with doubles in place of the transfer and the installer. Their work runs off the test's thread
// and reports through the manual queue, so a test holds a step, pumps the queue until the wanted
// state shows, and then releases the step. Progress, the ready state and the pending restart live
// in the UpdateActivity kept by UpdatesCoordinator, which update checks share. Restarting takes
// two calls in order: restartAfterUpdate, then finishUpdateRestart.
const std::string downloading = "Downloading Tessmere 1.5.0\u2026";
const std::string verifying = "Verifying and installing the update\u2026";
const fs::path installedApp = "/home/user/Applications/tessmere";

class UpdateInstallTest : public testing::Test {
protected:
    // The doubles go into the library before make(), so that the model is built with them.
    UpdateInstallTest() {
        library.updateDownloader = downloader;
        library.updateInstaller = installer;
        library.make();
    }
    // This body runs before the members are destroyed, so the steps open before the library takes
    // the model down. A test that stops at a failed ASSERT can leave one of them held.
    ~UpdateInstallTest() override {
        // Nothing may stay held while the model waits for its work.
        downloader->step.release();
        installer->packsStep.release();
        installer->installStep.release();
    }

    AppModel& model() { return *library.model; }
    UpdateInstallCoordinator& install() { return area<UpdateInstallCoordinator>(model()); }
    const UpdateActivity& activity() { return area<UpdatesCoordinator>(model()).updateActivity(); }
    void setActivity(UpdateActivity activity) {
        area<UpdatesCoordinator>(model()).setUpdateActivity(std::move(activity));
    }
    std::optional<std::string> alert() { return area<MessagesCoordinator>(model()).errorMessage(); }

    bool pump(const std::function<bool()>& done) { return test::pumpUntil(library.queue, done); }
    // Runs the queue until the work has reported back.
    bool settle() { return pump([&] { return !install().isRunning(); }); }
    // Starts the offered update and runs until its download has begun.
    void start() {
        install().installUpdate(test::offeredUpdate());
        // The downloader notes the offer before its held step, so this is met while the transfer
        // is still held. The note stays set afterwards, so within one test it tells the first
        // download alone.
        ASSERT_TRUE(pump([&] { return downloader->offered().has_value(); }));
    }
    // Installs the offered update to its ready state.
    void installToReady() {
        install().installUpdate(test::offeredUpdate());
        ASSERT_TRUE(settle());
        ASSERT_TRUE(activity().isReady());
    }

    // The download folders left in the temporary folder.
    static std::vector<fs::path> updateFolders() {
        std::vector<fs::path> found;
        // Looks directly under the temporary root and passes over names without the coordinator's
        // prefix, so other temporary folders do not count.
        for (const auto& entry : fs::directory_iterator(TempDirectory::root()))
            if (entry.path().filename().string().starts_with(UpdateInstallCoordinator::folderPrefix))
                found.push_back(entry.path());
        return found;
    }

    // Shared with the library, so a test steers the same objects the model works with. Members are
    // destroyed in reverse order, so the library goes before the doubles.
    std::shared_ptr<test::ScriptedUpdateDownloader> downloader = std::make_shared<test::ScriptedUpdateDownloader>();
    std::shared_ptr<test::ScriptedUpdateInstaller> installer = std::make_shared<test::ScriptedUpdateInstaller>();
    test::ModelLibrary library;
};

TEST_F(UpdateInstallTest, UpdateFromTheChecksPromptInstallsAndTheChecksEndLeavesIt) {
    UpdateActivity checking;
    ASSERT_TRUE(checking.beginCheck(true));
    setActivity(checking);
    // Held before the start; otherwise the download could be over before the installing state is
    // looked at.
    downloader->step.hold();
    start();
    EXPECT_TRUE(activity().isInstalling());
    EXPECT_EQ(activity().installMessage(), downloading);
    // The fraction is 0 from the beginning, before the transfer has reported anything.
    EXPECT_EQ(activity().installFraction(), 0.0);

    // The check finishing after the prompt ends only a check.
    UpdateActivity ended = activity();
    ended.endCheck();
    setActivity(ended);
    EXPECT_TRUE(activity().isInstalling());

    // A second request changes nothing and starts nothing.
    downloader->report(0.5);
    // Moves the progress away from 0 first, so that a download started anew by the second request
    // would show as a fall back.
    ASSERT_TRUE(pump([&] { return activity().installFraction() == 0.5; }));
    ReleaseUpdate other = test::offeredUpdate();
    other.version = *ReleaseVersion::parsed("2.0.0", "200");
    install().installUpdate(other);
    EXPECT_EQ(activity().installMessage(), downloading);
    EXPECT_EQ(activity().installFraction(), 0.5);

    downloader->step.release();
    ASSERT_TRUE(settle());
    EXPECT_TRUE(activity().isReady());
    EXPECT_EQ(installer->installedVersion(), "1.5.0");
    // The archive was still on disk when the installer was called, so the download folder is
    // cleared after the installation and not before it.
    EXPECT_TRUE(installer->archiveWasThere());
    EXPECT_EQ(downloader->offered()->version.version(), "1.5.0");
}

TEST_F(UpdateInstallTest, ProgressIsClampedAndIgnoredOnceVerifyingShows) {
    // The download is held so that reports arrive while it runs, and the packs step so that the
    // verifying state lasts long enough to be examined.
    downloader->step.hold();
    installer->packsStep.hold();
    start();
    struct Report {
        double given;
        double shown;
    };
    // The order makes each report a visible change. -1 is shown as 0 after 0.4, 2 is shown as 1,
    // and 0.25 then shows that progress may also go down.
    for (const Report report : {Report{0.4, 0.4}, Report{-1, 0}, Report{2, 1}, Report{0.25, 0.25}}) {
        SCOPED_TRACE(report.given);
        downloader->report(report.given);
        EXPECT_TRUE(pump([&] { return activity().installFraction() == report.shown; }));
        EXPECT_EQ(activity().installMessage(), downloading);
    }
    downloader->step.release();
    // The step is reached on the work's thread while the message changes on the queue, so both are
    // awaited, in whichever order they come.
    ASSERT_TRUE(pump([&] { return installer->packsStep.isWaiting() && activity().installMessage() == verifying; }));
    EXPECT_EQ(activity().installFraction(), std::nullopt);
    // A late report from the transfer.
    downloader->report(0.7);
    // Delivers whatever the late report posted, so the checks below see its effect if it had one.
    library.queue.runPending();
    EXPECT_EQ(activity().installFraction(), std::nullopt);
    EXPECT_EQ(activity().installMessage(), verifying);
    installer->packsStep.release();
    ASSERT_TRUE(settle());
    EXPECT_TRUE(activity().isReady());
}

TEST_F(UpdateInstallTest, TheDownloadFolderIsPrivateUnguessableAndGoneOnEveryRoad) {
    downloader->step.hold();
    start();
    // Read while the download is held, since the folder is gone once the installation has ended.
    const fs::path folder = downloader->folder();
    EXPECT_EQ(folder.parent_path(), TempDirectory::root());
    // After the prefix comes a random, version 4 UUID in capitals: the third group starts with 4
    // and the fourth with 8, 9, A or B.
    EXPECT_TRUE(std::regex_match(folder.filename().string(),
                                 std::regex("velk-update-[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-"
                                            "[0-9A-F]{12}")))
            << folder;
    struct stat status {};
    ASSERT_EQ(::stat(folder.c_str(), &status), 0);
    // The mask drops the file type bits. 0700 leaves the folder to its owner alone.
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    EXPECT_EQ(updateFolders(), std::vector<fs::path>{folder});
    downloader->step.release();
    ASSERT_TRUE(settle());
    EXPECT_TRUE(activity().isReady());
    // This is the road of success; the tests of cancelling, failing and restarting check the same
    // for theirs.
    EXPECT_TRUE(updateFolders().empty());
}

TEST_F(UpdateInstallTest, CancelStopsBeforeTheInstallerAndNeverDuringIt) {
    struct Case {
        std::string when;
        std::function<test::HeldStep&()> step;
        bool endsReady;
    };
    // The return type is spelled out because a HeldStep holds a mutex and cannot be copied; the
    // lambda has to hand back the double's own step.
    const std::vector<Case> cases = {
            {"during the download", [&]() -> test::HeldStep& { return downloader->step; }, false},
            {"while the packs are kept", [&]() -> test::HeldStep& { return installer->packsStep; }, false},
            {"while the installer runs", [&]() -> test::HeldStep& { return installer->installStep; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.when);
        test::HeldStep& step = c.step();
        step.hold();
        install().installUpdate(test::offeredUpdate());
        // Waits until the work stands inside the step, so the cancel falls exactly there.
        ASSERT_TRUE(pump([&] { return step.isWaiting(); }));
        install().cancelUpdateInstall();
        // Still installing until the work reaches its next check.
        EXPECT_TRUE(activity().isInstalling());
        step.release();
        ASSERT_TRUE(settle());
        // The downloader checks the token itself, but the packs double ignores it, so the work
        // must check again before it installs. A cancel during the installation changes nothing. A
        // ready update counts as busy, hence the same expectation for both.
        EXPECT_EQ(activity().isReady(), c.endsReady);
        EXPECT_EQ(activity().isBusy(), c.endsReady);
        EXPECT_EQ(alert(), std::nullopt);
        EXPECT_TRUE(updateFolders().empty());
        // Later: the ready state goes, nothing is started.
        install().cancelUpdateInstall();
        install().finishUpdateRestart();
        EXPECT_FALSE(activity().isBusy());
        EXPECT_TRUE(library.platform->relaunches.empty());
    }
}

TEST_F(UpdateInstallTest, FailuresEndIdleWithOneAlertNamingTheProduct) {
    struct Case {
        std::string name;
        std::function<void()> script;
        std::string alert;
    };
    // The refusal is thrown by the installer, after the archive has arrived, and the mismatch by
    // the downloader, so one failure comes from each half of the work.
    const std::vector<Case> cases = {
            {"refused outside Applications",
             [&] { installer->refusal = [] { throw ReleaseInstallError::notInApplications("tessmere"); }; },
             "Could not update Tessmere. Move tessmere to ~/Applications and try again."},
            {"checksum mismatch",
             [&] {
                 downloader->failure = [] {
                     throw ReleaseInstallError(ReleaseInstallError::Case::checksumMismatch);
                 };
             },
             "Could not update Tessmere. The download did not match the release checksum. The installed app was "
             "kept."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The doubles and the model serve both cases, so the previous script and its alert are
        // cleared; an old alert could otherwise pass for a new one.
        downloader->failure = nullptr;
        installer->refusal = nullptr;
        area<MessagesCoordinator>(model()).setErrorMessage(std::nullopt);
        c.script();
        install().installUpdate(test::offeredUpdate());
        ASSERT_TRUE(settle());
        EXPECT_FALSE(activity().isBusy());
        EXPECT_EQ(alert(), c.alert);
        EXPECT_EQ(area<MessagesCoordinator>(model()).errorDetail(), std::nullopt);
        EXPECT_TRUE(updateFolders().empty());
    }
}

TEST_F(UpdateInstallTest, TheReadyMessageTellsOfTheOldCopyAndThePacksNotKept) {
    struct Case {
        std::string name;
        bool oldAppRemains;
        std::optional<BundledPacksResult> packs;
        std::string message;
    };
    const std::string installed = "Tessmere 1.5.0 is installed. Restart to use it.";
    // Extra paragraphs follow the installed sentence, the old copy before the packs. A pack with a
    // known title is shown by it, as clap is, and foo by its bare id. Kept packs and a missing
    // store add nothing.
    const std::vector<Case> cases = {
            {"all kept", false, BundledPacksResult{{"clap"}, {}}, installed},
            {"old copy and packs left",
             true,
             BundledPacksResult{{}, {"clap", "foo"}},
             installed +
                     "\n\nThe new app is installed. The old copy in ~/Applications could not be removed; delete it by "
                     "hand.\n\nSome models could not be kept for the new version: Listening model and foo. Download "
                     "them again in Settings > Models."},
            {"no model store", false, std::nullopt, installed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        installer->outcome = ReleaseInstallOutcome{installedApp, c.oldAppRemains};
        installer->packs = c.packs;
        installToReady();
        EXPECT_EQ(activity().readyMessage(), c.message);
        EXPECT_EQ(activity().readyApp(), installedApp);
        // Leaves the ready state, so the next case starts from idle.
        install().cancelUpdateInstall();
    }
}

TEST_F(UpdateInstallTest, RestartStartsTheNewProgramOnceTheSheetHasGone) {
    installer->outcome = ReleaseInstallOutcome{installedApp, false};
    // Not ready: nothing to restart into.
    install().restartAfterUpdate();
    install().finishUpdateRestart();
    EXPECT_TRUE(library.platform->relaunches.empty());

    installToReady();
    // The first half hides the sheet, so the activity is no longer busy, but it keeps the pending
    // restart. Nothing is launched until the second half.
    install().restartAfterUpdate();
    EXPECT_FALSE(activity().isBusy());
    EXPECT_NE(activity(), UpdateActivity{}) << "the restart waits for the sheet to go";
    EXPECT_TRUE(library.platform->relaunches.empty());
    install().finishUpdateRestart();
    // The installer returns the app's folder; the program to start is bin/tessmere inside it.
    EXPECT_EQ(library.platform->relaunches, std::vector<fs::path>{installedApp / "bin" / "tessmere"});
    EXPECT_EQ(library.platform->terminations, 1);
    EXPECT_EQ(activity(), UpdateActivity{});
    // Taken once.
    install().finishUpdateRestart();
    EXPECT_EQ(library.platform->relaunches.size(), 1u);
    EXPECT_EQ(alert(), std::nullopt);
    EXPECT_TRUE(updateFolders().empty());
}

TEST_F(UpdateInstallTest, ARestartThatCannotStartSaysWhereTheNewAppIs) {
    installer->outcome = ReleaseInstallOutcome{installedApp, false};
    // The platform still records the attempt but reports that the program did not start.
    library.platform->relaunchStarts = false;
    installToReady();
    install().restartAfterUpdate();
    install().finishUpdateRestart();
    EXPECT_EQ(library.platform->relaunches.size(), 1u);
    // The running app stays open, because quitting now would leave the user with neither program.
    EXPECT_EQ(library.platform->terminations, 0);
    EXPECT_FALSE(activity().isBusy());
    EXPECT_EQ(alert(), "Installed at /home/user/Applications/tessmere, but Tessmere could not restart. Quit and open "
                       "it from ~/Applications.");
}

TEST(LiveUpdateInstaller, AModelStoreThatCannotBeOpenedKeepsNoPackAndDoesNotStopTheUpdate) {
    test::TempDir folder{"live-update"};
    const fs::path notAFolder = folder / "Models";
    // A plain file takes the folder's place, so the store cannot be opened. The temporary stream
    // closes at the end of the statement, before the installer looks.
    std::ofstream(notAFolder) << "a file where the models folder would be";
    const test::ScopedEnv models{"TESSMERE_MODELS_DIR", notAFolder.c_str()};
    // The result is empty and no exception comes out, so the installation can go on. An empty
    // result is also what the ready message gets for no model store.
    EXPECT_EQ(liveUpdateInstaller()->keepBundledPacks(nullptr), std::nullopt);
}

}  // namespace
}  // namespace velk
