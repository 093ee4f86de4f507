/*
 * Exercises the state that holds drives, device profiles, the prepared send and the queue of drive
 * jobs, and records the names it notifies. Whole assignments notify only when the value changes,
 * while edits in place notify each time. Settings are read from the preferences when the state is
 * made, so tests store them first. Taking the recorded names also clears them, so a take before an
 * action keeps earlier notifications out of its result.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "TestSupport/DriveFixtures.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/State/Devices/DevicesState.hpp"
#include "VelkCore/Support/State/NotificationRecorder.hpp"
#include "VelkCore/Support/State/Preferences.hpp"

using namespace velk;

namespace {

using NotifiedNames = std::vector<std::string>;

// Settings that count their writes, so a save of an unchanged value shows.
class WriteCountingPreferences final : public InMemoryPreferences {
public:
    // Counts before forwarding, so a write of the value already stored counts like any other.
    void set(std::string_view key, PreferenceValue value) override {
        ++writes;
        InMemoryPreferences::set(key, std::move(value));
    }
    int writes = 0;
};

// Keeps the order and any duplicates, so comparisons cover both as well as the ids.
std::vector<std::string> profileIDsOf(const std::vector<DeviceProfile>& profiles) {
    std::vector<std::string> ids;
    for (const auto& profile : profiles) ids.push_back(profile.id);
    return ids;
}

}  // namespace

TEST(DevicesStateTest, SettingsAreReadAtCreationAndMatchLevelsIsWrittenOnEveryAssignment) {
    WriteCountingPreferences empty;
    DevicesState fresh(empty);
    // With nothing stored, matching levels is on, no device is owned and only the built-in
    // profiles are known.
    EXPECT_TRUE(fresh.deviceMatchLevels());
    EXPECT_TRUE(fresh.ownedIDs().empty());
    EXPECT_EQ(fresh.registry(), DeviceRegistry::builtInOnly());

    NotificationRecorder notified(fresh.observables());
    fresh.setDeviceMatchLevels(true);  // the value it holds
    // The write happens although the value is unchanged, which puts the default into the settings;
    // only the notification is held back. A count of 1 also shows that making the state wrote
    // nothing.
    EXPECT_EQ(empty.writes, 1);
    EXPECT_EQ(empty.boolValue(DevicesState::matchLevelsKey), true);
    EXPECT_TRUE(notified.take().empty());
    fresh.setDeviceMatchLevels(false);
    EXPECT_EQ(empty.writes, 2);
    EXPECT_EQ(notified.take(), NotifiedNames{"deviceMatchLevels"});

    WriteCountingPreferences stored;
    // Has to come before the state is made, since that is when the settings are read.
    stored.set(DevicesState::matchLevelsKey, false);
    // The repeated "a" disappears because the ids are held as a set.
    stored.set("devices.owned", std::vector<std::string>{"a", "a", "b"});
    DevicesState read(stored);
    EXPECT_FALSE(read.deviceMatchLevels());
    EXPECT_EQ(read.ownedIDs(), (std::set<std::string>{"a", "b"}));
}

TEST(DevicesStateTest, WholeAssignmentsNotifyOnlyOnChangeAndInPlaceChangesAlways) {
    InMemoryPreferences preferences;
    DevicesState state(preferences);
    NotificationRecorder notified(state.observables());

    // Each of these is already empty, so assigning an empty value is no change.
    state.setDrives({});
    state.setOtherDrives({});
    state.setContents({});
    EXPECT_TRUE(notified.take().empty());

    const DeviceDrive card = test::deviceDrive("card-1", "CARD");
    state.setDrives({card});
    // An equal list is not a change, so the two assignments leave a single "drives" behind.
    state.setDrives({card});
    EXPECT_EQ(notified.take(), NotifiedNames{"drives"});
    EXPECT_TRUE(state.hasDevices());

    // The send's item list is edited in place: observers hear of it even
    // when nothing changed; without a send nothing is there to edit.
    state.editSend([](DeviceSendSession&) { FAIL() << "no send is prepared"; });
    EXPECT_EQ(notified.take(), NotifiedNames{"send"});
    state.setSendSession(DeviceSendSession(card.device, {4, 5}, DeviceTarget{}));
    // Throws away what assigning the session notified, so the next take shows the edit alone.
    notified.take();
    // The channel comes first and the item second: item 5 gets channel 2, and the map below is
    // keyed by item.
    state.editSend([](DeviceSendSession& session) { session.setChannel(2, 5); });
    EXPECT_EQ(notified.take(), NotifiedNames{"send"});
    EXPECT_EQ(state.sendItems(), (std::vector<std::int64_t>{4, 5}));
    EXPECT_EQ(state.sendChannels(), (std::map<std::int64_t, std::int64_t>{{5, 2}}));
    // Items and channels are read from the session, so both turn empty when it goes.
    state.setSendSession(std::nullopt);
    EXPECT_TRUE(state.sendItems().empty());
    EXPECT_TRUE(state.sendChannels().empty());

    notified.take();
    state.setPoolFolderClosed("key", false);  // already open
    EXPECT_EQ(notified.take(), NotifiedNames{"closedPoolFolders"});
}

TEST(DevicesStateTest, ConnectedProfilesFollowTheRegistryAndListEachDeviceOnce) {
    InMemoryPreferences preferences;
    DevicesState state(preferences);
    // The drives arrive with the Queen first and two Squids after it. The result lists the Squid
    // once and ahead of the Queen, in the registry's order and not in that of the drives.
    state.setDrives({test::deviceDrive("q", "QUEEN", DeviceProfile::queenOfPentacles()),
                     test::deviceDrive("s1", "SQUID"), test::deviceDrive("s2", "SQUID2")});
    EXPECT_EQ(profileIDsOf(state.connectedProfiles()),
              (std::vector<std::string>{DeviceProfile::squidSalmple().id, DeviceProfile::queenOfPentacles().id}));
    EXPECT_EQ(profileIDsOf(state.joinableProfiles()), profileIDsOf(state.registry().joinableProfiles()));
}

TEST(DevicesStateTest, DriveLookupTakesTheFirstDriveOfAnIdAndTrimsTheMountSlash) {
    InMemoryPreferences preferences;
    DevicesState state(preferences);
    // The mount path ends in a slash here but is looked up without one below, so the two forms
    // must be treated as the same drive.
    UsbDrive bare{"/media/u/CARD/", "CARD", "FAT32", {}, {}, false, std::nullopt};
    DeviceDrive first = test::deviceDrive("clone", "FIRST");
    DeviceDrive second = test::deviceDrive("clone", "SECOND");
    state.setDrives({DeviceDrive{bare, DeviceProfile::squidSalmple()}, first, second});

    EXPECT_EQ(state.drive("unknown"), std::nullopt);
    ASSERT_TRUE(state.drive("/media/u/CARD"));
    EXPECT_EQ(state.drive("/media/u/CARD")->name(), "CARD");
    // Both drives answer to "clone", as copied cards may; the one earlier in the list is returned.
    EXPECT_EQ(state.drive("clone"), first);
}

TEST(DevicesStateTest, SetUpProfilesLeaveOutProfilesWithProblems) {
    InMemoryPreferences preferences;
    DevicesState state(preferences);
    DeviceProfile broken = DeviceProfile::squidSalmple();
    broken.id = "broken";
    broken.name = "";
    broken.recognition.setUpFileText = "set up";
    // Without a problem in the profile the rest of the test would prove nothing, so it stops here
    // if the empty name is accepted.
    ASSERT_FALSE(broken.problems().empty());
    state.setRegistry(DeviceRegistry(DeviceProfile::builtIn(), {broken}, {}));

    const auto offered = profileIDsOf(state.setUpProfiles());
    EXPECT_EQ(std::count(offered.begin(), offered.end(), "broken"), 0);
    // A valid profile is still offered, which shows that only the broken one was left out and not
    // the whole list.
    EXPECT_EQ(std::count(offered.begin(), offered.end(), DeviceProfile::morphagene().id), 1);
    // Being left out of the set-up list does not stop the profile from counting as custom.
    EXPECT_TRUE(state.isCustom(broken));
}

TEST(DevicesStateTest, ASettingsDeviceShowsWhenOwnedOrConnected) {
    InMemoryPreferences preferences;
    DevicesState state(preferences);
    // A device without sample parameters would be missing for another reason, so this has to hold
    // before the checks below mean anything.
    ASSERT_TRUE(DeviceProfile::squidSalmple().supportsSampleParameters());
    EXPECT_TRUE(state.settingsDevices().empty());
    state.setOwnedIDs({DeviceProfile::squidSalmple().id});
    EXPECT_EQ(profileIDsOf(state.settingsDevices()), std::vector<std::string>{DeviceProfile::squidSalmple().id});
    // Ownership is cleared before the drive is added, so the second result comes from the
    // connection alone.
    state.setOwnedIDs({});
    state.setDrives({test::deviceDrive("s", "SQUID")});
    EXPECT_EQ(profileIDsOf(state.settingsDevices()), std::vector<std::string>{DeviceProfile::squidSalmple().id});
    for (const auto& profile : state.settingsProfiles()) EXPECT_TRUE(profile.supportsSampleParameters());
}

TEST(DevicesStateTest, AFinishWithAnotherTicketChangesNothingButStillNotifies) {
    InMemoryPreferences preferences;
    DevicesState state(preferences);
    const DeviceDrive card = test::deviceDrive("card", "CARD");
    // Nothing is running yet, so the first job starts at once with ticket 1. The second one, for
    // the same drive, has to wait with ticket 2.
    EXPECT_EQ(state.requestDriveJob(DriveJob::normalize(card)), DriveTasks::Admission(DriveTasks::Started{1}));
    EXPECT_EQ(state.requestDriveJob(DriveJob::setUp(card)), DriveTasks::Admission(DriveTasks::Queued{2}));
    const DriveTasks before = state.driveTasks();

    NotificationRecorder notified(state.observables());
    // Ticket 2 is only queued. Finishing it returns an empty result and leaves both jobs where
    // they were.
    const auto wrong = state.finishDriveJob(2, "card", true);
    EXPECT_EQ(wrong, DriveTasks::Finished{});
    EXPECT_EQ(state.driveTasks(), before);
    // The tasks are changed in place, so the name is notified although the value compares equal.
    EXPECT_EQ(notified.take(), NotifiedNames{"driveTasks"});

    const auto right = state.finishDriveJob(1, "card", true);
    // Finishing the running job hands back the waiting one. Its ticket is the one given when it
    // was queued, not a new one.
    ASSERT_TRUE(right.next);
    EXPECT_EQ(right.next->ticket, 2);
}

TEST(DriveSetUpRequestTest, TitleAndMessageFollowThePlan) {
    const UsbDrive card = test::mountedDrive("card", "CARD");
    const DeviceProfile& squid = DeviceProfile::squidSalmple();
    using Plan = DriveInitializer::Plan;
    // Starts from a default plan and sets only what a case needs, so every other field keeps its
    // default.
    const auto plan = [](auto change) {
        Plan made;
        change(made);
        return made;
    };
    struct Case {
        const char* what;
        DeviceProfile device;
        Plan plan;
        std::string title;
        std::string message;
    };
    const std::string setUpTitle = "Set up CARD for " + squid.name + "?";
    // The order of precedence shows in these cases: already set up comes before a problem, and
    // files to create come before folders. The first two titles use the profile's short name, the
    // questions its full name.
    const std::vector<Case> cases = {
        {"already set up wins over a problem", squid, plan([](Plan& p) {
             p.isAlreadySetUp = true;
             // Set on purpose beside the flag above; this text must appear in neither the title
             // nor the message.
             p.problem = "Read-only.";
         }),
         "CARD is already set up for Squid", "Nothing was changed."},
        {"a problem", squid, plan([](Plan& p) { p.problem = "The card is read-only."; }),
         "CARD cannot be set up for Squid", "The card is read-only."},
        {"remembered kits", DeviceProfile::rample(), plan([](Plan& p) { p.remembersOnly = true; }),
         "Set up CARD for " + DeviceProfile::rample().name + "?",
         "Writes nothing to the card; remembered for Rample until Tessmere quits, and recognized automatically "
         "after the first kit."},
        {"remembered reels", DeviceProfile::morphagene(), plan([](Plan& p) { p.remembersOnly = true; }),
         "Set up CARD for " + DeviceProfile::morphagene().name + "?",
         "Writes nothing to the card; remembered for Morphagene until Tessmere quits, and recognized "
         "automatically after the first reel."},
        {"files name the first only", squid, plan([](Plan& p) {
             p.createFiles = {"playlist.txt", "other.txt"};
             // A folder is planned as well, but the message speaks only of the first file.
             p.create = {"ALM022"};
         }),
         setUpTitle, "Creates one file on the drive: playlist.txt. Existing files are not touched."},
        {"one folder", squid, plan([](Plan& p) { p.create = {"ALM022"}; }), setUpTitle,
         "Creates 1 empty folder on the drive: ALM022. Existing files are not touched."},
        {"three folders", squid, plan([](Plan& p) {
             p.create = {"A", "B", "C"};
             // Already on the drive, so it is neither counted nor named: the message says 3
             // folders, not 4.
             p.existing = {"D"};
         }),
         setUpTitle, "Creates 3 empty folders on the drive: A, B, and C. Existing files are not touched."},
    };
    // The expected titles spell out "Squid", so a changed short name stops the test here with a
    // clear cause.
    ASSERT_EQ(squid.shortName, "Squid");
    for (const Case& each : cases) {
        const DriveSetUpRequest request{card, each.device, each.plan};
        EXPECT_EQ(request.title(), each.title) << each.what;
        EXPECT_EQ(request.message(), each.message) << each.what;
    }
}

TEST(DevicesStateTest, ReloadingProfilesReadsTheChosenFolderAndAnUnchangedOneNotifiesNobody) {
    test::TempDir folder("profiles");
    InMemoryPreferences preferences;
    // Tells the state which folder to read, so the test does not depend on any folder outside its
    // own.
    preferences.set(DeviceProfileFolder::preferenceKey, folder.path().string());
    // The unnamed stream closes at the end of the statement, so the file is complete before the
    // state reads it.
    std::ofstream(folder / DeviceProfileFolder::exampleFileName) << DeviceProfileFolder::exampleJSON();
    // Not valid JSON. It must turn up as a problem under its file name without keeping the example
    // next to it from loading.
    std::ofstream(folder / "Broken.json") << "{";
    DevicesState state(preferences);

    state.reloadProfiles();
    // Only the example adds a profile. It comes after the built-in ones, which is why back() finds
    // it.
    EXPECT_EQ(state.profiles().size(), DeviceProfile::builtIn().size() + 1);
    EXPECT_EQ(state.profiles().back().id, "example-sampler");
    EXPECT_TRUE(state.isCustom(state.profiles().back()));
    ASSERT_EQ(state.profileProblems().size(), 1u);
    EXPECT_EQ(state.profileProblems()[0].file, "Broken.json");

    NotificationRecorder notified(state.observables());
    // The folder is read again, but an equal result is not a change.
    state.reloadProfiles();
    EXPECT_TRUE(notified.take().empty());
    std::filesystem::remove(folder / "Broken.json");
    state.reloadProfiles();
    // The profiles stay the same and only the list of problems shrinks. It counts as part of the
    // registry, so "registry" is the name notified.
    EXPECT_EQ(notified.take(), NotifiedNames{"registry"});
    EXPECT_TRUE(state.profileProblems().empty());
}
