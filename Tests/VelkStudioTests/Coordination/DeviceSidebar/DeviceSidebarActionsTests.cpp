/*
 * Checks that an item of the device sidebar's menus turns into the right call, request or mark. A
 * test builds an item, passes it to DeviceSidebarActions::perform with a recording
 * DeviceSidebarCalls, and compares what was collected: lines of text in `log`, send requests in
 * `requests`, folder lists in `shown`. The recorder owns a real DevicesState, so rename marks and
 * the normalize request are read from there and not from the log. These lists keep growing, which
 * is why the loops clear the one they compare before each item. The file manager cases also need
 * real folders on disk, made in SetUp.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "TestSupport/TempDir.hpp"
#include "VelkCore/State/Devices/DevicesState.hpp"
#include "VelkCore/Support/State/Preferences.hpp"
#include "VelkStudio/Composition/Devices/DeviceSidebarRows.hpp"
#include "VelkStudio/Coordination/DeviceSidebar/DeviceSidebarCalls.hpp"

using namespace velk;

namespace {

namespace fs = std::filesystem;
using DeviceAction = DeviceMenuItem::Action;

// Every call the section's menus make, one line each.
class RecordingCalls final : public DeviceSidebarCalls {
public:
    // The preferences are declared before the devices state because the state is constructed from
    // them.
    RecordingCalls() : devices_(preferences_) {}

    DevicesState& devices() override { return devices_; }
    std::vector<std::int64_t> actionTargets() const override { return targets; }
    void newSet(const std::string& drive) override { log.push_back("newSet " + drive); }
    // The line ends in " (marked)" if a rename mark is still set at the moment of the call. That
    // makes the order of clearing the mark and renaming visible in the log.
    void renameSet(const std::string& drive, const std::string& from, const std::string& to) override {
        log.push_back("renameSet " + drive + " " + from + " " + to + marker());
    }
    void trashSet(const std::string& drive, const std::string& name) override {
        log.push_back("trashSet " + drive + " " + name);
    }
    void newBank(const std::string& drive, const std::optional<std::string>& set) override {
        log.push_back("newBank " + drive + " " + set.value_or("-"));
    }
    void duplicateBank(const std::string& drive, const std::optional<std::string>& set, std::int64_t n) override {
        log.push_back("duplicateBank " + drive + " " + set.value_or("-") + " " + std::to_string(n));
    }
    void trashBank(const std::string& drive, const std::optional<std::string>& set, std::int64_t n) override {
        log.push_back("trashBank " + drive + " " + set.value_or("-") + " " + std::to_string(n));
    }
    void trashPoolFolder(const std::string& drive, const std::vector<std::string>& path,
                         const std::optional<std::string>& set) override {
        // Each part gets a leading slash, so {"A", "B"} is logged as "/A/B".
        std::string joined;
        for (const auto& name : path) joined += "/" + name;
        log.push_back("trashPoolFolder " + drive + " " + joined + " " + set.value_or("-"));
    }
    // Requests are kept whole rather than as text, so a test compares them with == and a wrong
    // field cannot hide behind a short log line.
    void openDeviceSend(const DeviceSendRequest& request) override { requests.push_back(request); }
    void requestSetUp(const UsbDrive& drive, const DeviceProfile& device) override {
        log.push_back("requestSetUp " + drive.id() + " " + device.id);
    }
    void ejectUsb(const UsbDrive& drive) override { log.push_back("eject " + drive.id()); }
    // Only the fact of a selection is logged; a test that cares which row was selected cannot
    // learn it from here.
    void selectSidebar(const SidebarSelection& selection) override {
        (void)selection;
        log.push_back("select");
    }
    void showFolders(const std::vector<fs::path>& folders) override { shown.push_back(folders); }

    std::string marker() const { return devices_.renamingUsb() ? " (marked)" : ""; }

    // The ids that actionTargets() reports; the send cases expect exactly these two in their
    // requests.
    std::vector<std::int64_t> targets{7, 9};
    std::vector<std::string> log;
    std::vector<DeviceSendRequest> requests;
    std::vector<std::vector<fs::path>> shown;

private:
    InMemoryPreferences preferences_;
    DevicesState devices_;
};

// An item for the drive "X", the card of SetUp. With no area it stands for the drive itself, and a
// case about another drive overwrites `drive` afterwards.
DeviceMenuItem item(DeviceAction action, std::optional<UsbSelection::Area> area = std::nullopt, bool pool = false) {
    DeviceMenuItem made;
    made.action = action;
    made.drive = "X";
    made.area = std::move(area);
    made.pool = pool;
    return made;
}

class DeviceSidebarActionsTest : public testing::Test {
protected:
    // Two drives are known: "X" with a device profile, and "B" among the other drives without one.
    // On disk X has only the set Live with Bank 1, so a case can name a bank that has no folder,
    // such as Bank 5.
    void SetUp() override {
        UsbDrive usb;
        usb.url = card_.path();
        usb.name = "CARD";
        usb.volumeID = "X";
        calls_.devices().setDrives({DeviceDrive{usb, DeviceProfile::squidSalmple()}});
        UsbDrive blank;
        blank.url = card_ / "blank";
        blank.name = "BLANK";
        blank.volumeID = "B";
        calls_.devices().setOtherDrives({blank});
        fs::create_directories(card_ / "ALM022" / "Set Live" / "Bank 1");
        fs::create_directories(card_ / "blank");
    }

    test::TempDir card_{"card"};
    RecordingCalls calls_;
};

}  // namespace

TEST_F(DeviceSidebarActionsTest, EachActionReachesTheModelOnce) {
    struct Case {
        DeviceMenuItem item;
        std::vector<std::string> log;
    };
    const std::optional<std::string> live = std::string("Live");
    // Set-up is asked for on "B", which is listed only among the other drives, so this case also
    // shows that the lookup covers them. The item carries the id of the profile to set up with.
    DeviceMenuItem setUp = item(DeviceAction::setUpWith);
    setUp.drive = "B";
    setUp.profileID = DeviceProfile::squidSalmple().id;
    DeviceMenuItem eject = item(DeviceAction::eject);
    const std::vector<Case> cases{
            {item(DeviceAction::newSet), {"newSet X"}},
            {item(DeviceAction::trashSet, UsbSelection::Set{live}), {"trashSet X Live"}},
            {item(DeviceAction::newBank, UsbSelection::Set{live}), {"newBank X Live"}},
            {item(DeviceAction::newBank, UsbSelection::Set{std::nullopt}), {"newBank X -"}},
            {item(DeviceAction::duplicateBank, UsbSelection::Bank{live, 2}), {"duplicateBank X Live 2"}},
            {item(DeviceAction::trashBank, UsbSelection::Bank{std::nullopt, 3}), {"trashBank X - 3"}},
            {item(DeviceAction::trashPoolFolder, UsbSelection::PoolFolder{{"A", "B"}}), {"trashPoolFolder X /A/B -"}},
            {item(DeviceAction::trashPoolFolder, UsbSelection::SetPoolFolder{"One", {"A"}}), {"trashPoolFolder X /A One"}},
            {setUp, {"requestSetUp B " + DeviceProfile::squidSalmple().id}},
            {eject, {"eject X"}},
            {item(DeviceAction::renameBank, UsbSelection::Bank{live, 2}), {"select"}},
    };
    // The whole log is compared, so a second call or an extra one fails the case just as a missing
    // one does.
    for (const Case& c : cases) {
        calls_.log.clear();
        DeviceSidebarActions::perform(c.item, calls_);
        EXPECT_EQ(calls_.log, c.log) << (c.log.empty() ? "" : c.log.front());
    }
    // Reads the mark left by the renameBank case of the loop. The log showed only "select" for it,
    // so the bank itself is checked here; a later case that set another mark would break this
    // line.
    EXPECT_EQ(calls_.devices().renamingUsb(), (UsbRename{UsbRename::Bank{"X", live, 2}})) << "rename bank marks the bank";

    // Renaming from the menu only marks the set, which opens the way for a new name; the card is
    // changed later, through commitSetRename.
    DeviceSidebarActions::perform(item(DeviceAction::renameSet, UsbSelection::Set{live}), calls_);
    EXPECT_EQ(calls_.devices().renamingUsb(), (UsbRename{UsbRename::Set{"X", "Live"}}));
    // Normalize makes no recorded call either: the drive is left in the devices state as a
    // request, and its id shows that the right one was taken.
    DeviceSidebarActions::perform(item(DeviceAction::normalize), calls_);
    ASSERT_TRUE(calls_.devices().normalizeRequest());
    EXPECT_EQ(calls_.devices().normalizeRequest()->id(), "X");

    // A drive no longer connected: nothing happens.
    calls_.log.clear();
    // The id "gone" is in neither list of drives, while the action is one that logs a line for "X"
    // above. An empty log therefore means the missing drive stopped it.
    DeviceMenuItem gone = item(DeviceAction::newSet);
    gone.drive = "gone";
    DeviceSidebarActions::perform(gone, calls_);
    EXPECT_TRUE(calls_.log.empty());
}

TEST_F(DeviceSidebarActionsTest, SendsCarryTheirTargets) {
    struct Case {
        const char* name;
        DeviceMenuItem item;
        DeviceSendRequest request;
    };
    const std::optional<std::string> live = std::string("Live");
    // The expected values are, in order, the sample ids, the drive, the set, whether the Pool is
    // meant, the bank number and the folder inside the Pool. The folder's parts are joined by
    // slashes with none in front: {"A", "B"} becomes "A/B". Outside a Pool folder that last value
    // is empty.
    const std::vector<Case> cases{
            {"the drive", item(DeviceAction::sendHere), {{7, 9}, "X", std::nullopt, false, std::nullopt, ""}},
            {"a set", item(DeviceAction::sendHere, UsbSelection::Set{live}), {{7, 9}, "X", live, false, std::nullopt, ""}},
            {"a bank", item(DeviceAction::sendHere, UsbSelection::Bank{live, 4}), {{7, 9}, "X", live, false, 4, ""}},
            {"the Pool", item(DeviceAction::sendHere, UsbSelection::Pool{}, true), {{7, 9}, "X", std::nullopt, true, std::nullopt, ""}},
            {"a Pool folder", item(DeviceAction::sendHere, UsbSelection::PoolFolder{{"A", "B"}}, true),
             {{7, 9}, "X", std::nullopt, true, std::nullopt, "A/B"}},
            {"a set's Pool folder", item(DeviceAction::sendHere, UsbSelection::SetPoolFolder{"Live", {"A", "B"}}, true),
             {{7, 9}, "X", live, true, std::nullopt, "A/B"}},
    };
    for (const Case& c : cases) {
        calls_.requests.clear();
        DeviceSidebarActions::perform(c.item, calls_);
        // The size is asserted first because front() on an empty vector is undefined.
        ASSERT_EQ(calls_.requests.size(), 1u) << c.name;
        EXPECT_EQ(calls_.requests.front(), c.request) << c.name;
    }
}

TEST_F(DeviceSidebarActionsTest, ShowInFileManagerOpensTheFirstFolderThatIsThere) {
    struct Case {
        const char* name;
        DeviceMenuItem item;
        fs::path folder;
    };
    const fs::path root = card_ / "ALM022";
    // Bank 1 of Live exists and is shown itself. Bank 5 does not, and the expected folder is then
    // the device's root folder, not Set Live, although that one exists. The unnamed set has no
    // folder of its own, so the root folder is shown for it too.
    const std::vector<Case> cases{
            {"the drive", item(DeviceAction::showInFileManager), card_.path()},
            {"a set", item(DeviceAction::showInFileManager, UsbSelection::Set{std::string("Live")}), root / "Set Live"},
            {"the unnamed set", item(DeviceAction::showInFileManager, UsbSelection::Set{std::nullopt}), root},
            {"a bank whose folder is gone", item(DeviceAction::showInFileManager, UsbSelection::Bank{std::string("Live"), 5}),
             root},
            {"a bank", item(DeviceAction::showInFileManager, UsbSelection::Bank{std::string("Live"), 1}),
             root / "Set Live" / "Bank 1"},
    };
    for (const Case& c : cases) {
        calls_.shown.clear();
        DeviceSidebarActions::perform(c.item, calls_);
        // One call with one folder is expected: the fallback is settled before the file manager is
        // asked, not by offering it several folders.
        ASSERT_EQ(calls_.shown.size(), 1u) << c.name;
        EXPECT_EQ(calls_.shown.front(), std::vector<fs::path>{c.folder}) << c.name;
    }

    // A link in the card's place of a folder is never handed on.
    fs::remove_all(root);
    fs::create_directories(card_ / "elsewhere");
    // The link leads to a folder that exists, so a check that merely followed it would accept it.
    // The unnamed set is asked for because its folder is the linked root itself, and the result
    // has to be empty rather than the card's top folder.
    fs::create_directory_symlink(card_ / "elsewhere", root);
    EXPECT_EQ(DeviceSidebarActions::folderToShow(item(DeviceAction::showInFileManager, UsbSelection::Set{std::nullopt}),
                                                 calls_.devices()),
              std::nullopt);
}

TEST_F(DeviceSidebarActionsTest, RenameClearsTheMarkerBeforeTheCardChanges) {
    // The mark is set by hand, as if the name field of set A were open.
    calls_.devices().setRenamingUsb(UsbRename{UsbRename::Set{"X", "A"}});
    DeviceSidebarActions::cancelRename(calls_);
    EXPECT_FALSE(calls_.devices().renamingUsb());
    EXPECT_TRUE(calls_.log.empty()) << "Escape touches nothing";

    calls_.devices().setRenamingUsb(UsbRename{UsbRename::Set{"X", "A"}});
    DeviceSidebarActions::commitSetRename(calls_, "X", "A", "B");
    // The line has to lack the " (marked)" ending. Were the mark cleared only after the card's
    // rename, it would read "renameSet X A B (marked)", and the check below alone would not
    // notice.
    EXPECT_EQ(calls_.log, std::vector<std::string>{"renameSet X A B"});
    EXPECT_FALSE(calls_.devices().renamingUsb());
}
