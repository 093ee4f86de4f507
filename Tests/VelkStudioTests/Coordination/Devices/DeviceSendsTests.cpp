/*
 * Runs sends, set-ups and level matching against folders that act as mounted cards, then checks
 * the answers, the status and error lines and the files left on the card. Most fixture tests plug
 * cards, open the model, put sample ids into a send session and ask for a send; the answer then
 * arrives through the library's queue, so the test has to pump that queue before it looks at
 * results. The plan says where samples go while the session says which samples they are, and the
 * two are matched by position. Tests about turns hold a drive inside level matching, so that later
 * work on it has to queue. A few plain tests check stored bytes and report texts without a model.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "../ModelLibrary.hpp"
#include "TestSupport/BankSends.hpp"
#include "TestSupport/CardBuilder.hpp"
#include "VelkCore/Features/Devices/Profiles/DeviceLayout.hpp"
#include "VelkCore/Features/Devices/Sending/CollectionPlan.hpp"
#include "VelkCore/Features/Devices/Setup/DriveFileCalls.hpp"
#include "VelkCore/Features/Devices/Volumes/FolderVolumeSource.hpp"
#include "VelkCore/Features/Library/Metadata/WavMetadataWriter.hpp"
#include "VelkCore/State/Editor/EditorState.hpp"
#include "VelkCore/State/Library/LibraryState.hpp"
#include "VelkCore/State/Library/SelectionState.hpp"
#include "VelkCore/Storage/Store/Areas/Collections/LibraryCollections.hpp"
#include "VelkCore/Support/State/Preferences.hpp"
#include "VelkCore/Support/Text/Plural.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Composition/Values/DeviceLastDestination.hpp"
#include "VelkStudio/Coordination/AppModelMenus.hpp"
#include "VelkStudio/Coordination/Menus/DeviceMenuEntries.hpp"
#include "VelkStudio/Coordination/Collections/CollectionsCoordinator.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkCore/State/Devices/DevicesState.hpp"
#include "VelkStudio/Coordination/Devices/DeviceSendsCoordinator.hpp"
#include "VelkStudio/Coordination/Devices/DevicesCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Messages/MessagesCoordinator.hpp"

using namespace velk;
using namespace velk::test;

namespace fs = std::filesystem;

namespace {

using Answer = std::optional<std::string>;
using Banks = DevicePlanCases::Banks;
using Pool = DevicePlanCases::Pool;
using Joined = DevicePlanCases::Joined;

// Every file on a card, relative to it.
std::set<std::string> cardFiles(const CardBuilder& card) {
    // Folders are not listed, so a card with nothing but empty folders gives an empty set, and
    // comparing two results cannot show that a folder was made.
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(card.volume()))
        if (entry.is_regular_file()) files.insert(entry.path().lexically_relative(card.volume()).string());
    return files;
}

// A level matcher that holds each drive until the test lets it go.
class HeldNormalizer {
public:
    // Gets the device root, such as the ALM022 folder, so the parent's folder name identifies the
    // card. The returned report is empty, which the summary turns into 0 samples changed and 0
    // already matched.
    DeviceNormalizeReport operator()(const fs::path& root) {
        std::unique_lock lock(mutex_);
        // Noted before the wait, so a test can pump until the job is known to be inside and only
        // then queue more work behind it.
        entered_.insert(root.parent_path().filename().string());
        changed_.notify_all();
        // The wait gives up the mutex, which lets release and entered run meanwhile. Because the
        // condition reads a stored set, a release that came before the job arrived still counts.
        changed_.wait(lock, [&] { return released_.contains(root.parent_path().filename().string()); });
        return {};
    }
    // A released card stays released, so any later run on the same card passes straight through.
    void release(const std::string& card) {
        std::lock_guard lock(mutex_);
        released_.insert(card);
        changed_.notify_all();
    }
    // Takes the lock because the test polls this while a job may be adding its card.
    bool entered(const std::string& card) {
        std::lock_guard lock(mutex_);
        return entered_.contains(card);
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    // Both sets hold card folder names rather than drive ids, only grow, and are touched under
    // mutex_ alone.
    std::set<std::string> entered_, released_;
};

// The model over a library of three real sounds and the cards the test plugs.
class DeviceSendsTest : public testing::Test {
protected:
    // Runs before each test and leaves the model unmade, so a test can plug its cards first and
    // have them found on opening.
    void SetUp() override {
        // Names that suggest no category, so only the categories a test sets count.
        library.addFiles({"alpha.wav", "bravo.wav", "charlie.wav"});
        // Opening the stream truncates, so whatever stood under these names is replaced by a
        // generated sound, with a different seed for each name.
        for (const auto& [name, seed] : std::map<std::string, int>{{"alpha", 1}, {"bravo", 7}, {"charlie", 13}})
            std::ofstream(library.data / "Sounds" / (name + ".wav"), std::ios::binary) << bankSendWav(400, seed);
        // The fixture and the library share this one object. That is why plug assigns a new value
        // into it instead of pointing at a new source, which the library would not see.
        volumes = std::make_shared<FolderVolumeSource>(std::vector<fs::path>{}, std::vector<VolumeFacts>{});
        library.volumes = volumes;
    }

    // Mounts the card (before the model is made, or refreshes after).
    void plug(const CardBuilder& card, const std::string& name, std::optional<std::string> id) {
        // An id of nullopt describes a drive that the system gives no identifier, a case that
        // set-up has to refuse to remember.
        VolumeFacts facts;
        facts.mountPath = card.volume();
        facts.name = name;
        facts.formatDescription = "FAT32";
        facts.uuid = std::move(id);
        facts.isRemovable = true;
        // Starts from the volumes already given, so cards plugged earlier stay mounted. The media
        // roots are carried over the same way, and the source is then rebuilt from both lists.
        std::vector<VolumeFacts> mounted = volumes->givenVolumes();
        mounted.push_back(facts);
        std::vector<fs::path> roots = volumes->mediaRoots();
        roots.push_back(card.volume().parent_path());
        *volumes = FolderVolumeSource(roots, mounted);
        // Without a model there is nothing to refresh yet, and open settles the drives itself.
        if (library.model) settleDrives();
    }
    // Finds the drive by its display name, not its id, and needs an open model because it settles
    // the drives. The card's folder stays on disk, so its files can still be examined.
    void unplug(const std::string& name) {
        std::vector<VolumeFacts> mounted = volumes->givenVolumes();
        std::erase_if(mounted, [&](const VolumeFacts& facts) { return facts.name == name; });
        volumes->setVolumes(mounted);
        settleDrives();
    }

    // Cards plugged before this call are known when it returns. The sample ids are valid only from
    // here on.
    AppModel& open() {
        AppModel& model = library.open();
        // Uses EXPECT because ASSERT can only leave a function that returns void. The ids below
        // can be looked up only once the three records are loaded.
        EXPECT_TRUE(pumpUntil(library.queue, [&] { return area<LibraryDataCoordinator>(model).sampleByID().count() == 3; }));
        kick = library.idOf("alpha");
        snare = library.idOf("bravo");
        hat = library.idOf("charlie");
        settleDrives();
        return model;
    }
    void settleDrives() {
        // Waits for two things at once: the callback must have run and no drive work may be left,
        // since either one alone could hold while the other is still open.
        bool settled = false;
        drives().afterDrivesSettle([&] { settled = true; });
        ASSERT_TRUE(pumpUntil(library.queue, [&] { return settled && !drives().hasWorkInFlight(); }));
    }
    // Lets every write, job and refresh end.
    void quiet() {
        // Both coordinators are tested in the same condition because a finished send can start a
        // reading of the drive. Waiting for one and then the other could miss work passed between
        // them.
        ASSERT_TRUE(pumpUntil(library.queue, [&] { return !sends().hasWorkInFlight() && !drives().hasWorkInFlight(); }));
    }

    // These accessors dereference the model, so they may be used only after open.
    DevicesCoordinator& drives() { return area<DevicesCoordinator>(*library.model); }
    DeviceSendsCoordinator& sends() { return area<DeviceSendsCoordinator>(*library.model); }
    DevicesState& devices() { return area<DevicesState>(*library.model); }
    MessagesCoordinator& messages() { return area<MessagesCoordinator>(*library.model); }
    Preferences& preferences() { return area<Preferences>(*library.model); }

    // Replaces the current session. A send takes its samples from here, and a bank plan's slots
    // line up with these ids by position, so the two lists must be written together.
    void prepare(std::vector<std::int64_t> items, const DeviceProfile& device = DeviceProfile::squidSalmple()) {
        devices().setSendSession(DeviceSendSession(device, std::move(items), {}));
    }
    // Asks the send and keeps its answer in `answers` under `tag`.
    void ask(const DevicePlan& plan, const std::string& drive, int tag) {
        // Answers are appended as they arrive, so the order of the list shows which send ended
        // first and the tag tells which send it was. An answer of nullopt means success; text is
        // the reason for a failure.
        sends().sendToDevice(plan, drive, [this, tag](Answer answer) { answers.emplace_back(tag, std::move(answer)); });
    }
    // Sends and waits for the answer and for the drive reading that may follow, so the card can be
    // compared right away. It clears earlier answers, so it does not mix with tagged asks whose
    // answers are still wanted.
    Answer send(const DevicePlan& plan, const std::string& drive) {
        answers.clear();
        ask(plan, drive, 0);
        EXPECT_TRUE(pumpUntil(library.queue, [&] { return !answers.empty(); }));
        quiet();
        // The fallback text keeps a send that gave no answer apart from nullopt, which would read
        // as success.
        return answers.empty() ? Answer("no answer") : answers.front().second;
    }
    // Changes the loaded record, not the file. A drive reading reloads the records, so a test that
    // sends twice has to make its change again in between.
    void mutate(std::int64_t id, const std::function<void(SampleRecord&)>& change) {
        area<LibraryDataCoordinator>(*library.model).mutate(id, change);
    }

    ModelLibrary library;
    std::shared_ptr<FolderVolumeSource> volumes;
    // Zero until open has looked the ids up by file name.
    std::int64_t kick = 0, snare = 0, hat = 0;
    std::vector<std::pair<int, Answer>> answers;
};

// The entry at index i places the session's item i, and nullopt leaves that item out. The first
// bank is fixed at 1, so a slot in bank 2 counts as a later bank.
Banks bankPlan(std::vector<std::optional<DeviceSlot>> slots, bool replace = false) {
    Banks plan;
    plan.firstBank = 1;
    plan.bankName = "Kit";
    plan.slots = std::move(slots);
    plan.replace = replace;
    return plan;
}

// ---- The remembered destination -------------------------------------------------------------

TEST(DeviceLastDestinationTest, StoredBytesReadBackOnlyWithTheirNeededKeys) {
    struct Case {
        const char* what;
        std::string json;
        // An empty value means the stored bytes must be refused as a whole, not read in part.
        std::optional<DeviceLastDestination> read;
    };
    // The set and bank may be null and unknown keys are skipped, but a missing pool folder, a pool
    // that is not a boolean or broken JSON makes the whole value unreadable.
    const std::vector<Case> cases = {
        {"every key", R"({"drive":"C","pool":false,"set":"Live","bank":3,"poolFolder":""})",
         DeviceLastDestination{"C", false, "Live", 3, ""}},
        {"set and bank null, others ignored", R"({"drive":"C","pool":true,"set":null,"bank":null,"poolFolder":"A/B","x":1})",
         DeviceLastDestination{"C", true, std::nullopt, std::nullopt, "A/B"}},
        {"no poolFolder", R"({"drive":"C","pool":true})", std::nullopt},
        {"pool as text", R"({"drive":"C","pool":"yes","poolFolder":""})", std::nullopt},
        {"damaged", R"({"drive":"C",)", std::nullopt},
    };
    for (const Case& c : cases) {
        InMemoryPreferences preferences;
        // The value is stored as raw bytes; a string under the same key is a different type and is
        // refused further down.
        preferences.set(DeviceLastDestination::key, std::vector<std::uint8_t>(c.json.begin(), c.json.end()));
        EXPECT_EQ(DeviceLastDestination::load(preferences), c.read) << c.what;
    }
    // A fresh store, so the first check sees a key that was never set.
    InMemoryPreferences preferences;
    EXPECT_FALSE(DeviceLastDestination::load(preferences));
    preferences.set(DeviceLastDestination::key, std::string("not bytes"));
    EXPECT_FALSE(DeviceLastDestination::load(preferences));
    // Has a bank but no set, so the round trip also covers an absent optional value.
    const DeviceLastDestination saved{"C", false, std::nullopt, 2, ""};
    saved.save(preferences);
    EXPECT_EQ(DeviceLastDestination::load(preferences), saved);
    // An absent set is left out of the JSON instead of being written as null. The plain text
    // search works because no other key or value here contains those letters.
    EXPECT_EQ(saved.json().find("set"), std::string::npos);
}

// ---- Opening a send ---------------------------------------------------------------------------

TEST_F(DeviceSendsTest, WithoutARecognisedDriveNothingOpensAndTheTargetIsEmpty) {
    // Opened with no card plugged, so the requested device has no drive to send to. The request
    // must leave no half-made session behind.
    open();
    DeviceSendRequest request;
    request.ids = {kick};
    request.device = DeviceProfile::squidSalmple().id;
    sends().openDeviceSend(request);
    EXPECT_FALSE(devices().sendSession());
    EXPECT_EQ(sends().deviceTarget(), DeviceTarget{});
}

// The order of choice is the drive argument, then a sidebar selection on a drive of the chosen
// device, then the last send, and finally the device's drive with nothing further picked.
TEST_F(DeviceSendsTest, TheFirstDestinationComesFromTheArgumentsTheSidebarOrTheLastSend) {
    CardBuilder squid, octa;
    // The card needs a set named Drums with a bank 3, and a pool folder two levels deep, for the
    // selections below to point at something that exists.
    squid.file("ALM022/Set Drums/Bank 3/1/x.wav", "RIFF").folder("ALM022/Pool/A/B");
    octa.file("Live/AUDIO/a.wav", "RIFF");
    plug(squid, "SQUID", "SQUID-ID");
    plug(octa, "OCTA", "OCTA-ID");
    open();
    ASSERT_EQ(devices().drives().size(), 2u);
    // The mount path serves the case in which the remembered drive is stored as a path instead of
    // an id.
    const std::string squidPath = squid.volume().string();

    // The fields are the inputs in order, then the expected target. An empty storedDriveAfter
    // means the stored value is not checked for that case.
    struct Case {
        const char* what;
        std::optional<UsbSelection> selection;
        std::optional<std::string> remembered;  // the stored JSON
        DeviceProfile device;
        std::optional<std::string> driveArgument;
        DeviceTarget expected;
        std::optional<std::string> storedDriveAfter;
    };
    const DeviceProfile squidProfile = DeviceProfile::squidSalmple();
    const DeviceProfile octatrack = DeviceProfile::octatrack();
    // For the deleted set, the stored set Gone and bank 4 are both dropped, yet the pool choice
    // and folder Loops are kept, although the card has only A/B in its pool. For the drive that
    // carries another device, nothing of the stored value is kept, so even its pool choice falls
    // back to false.
    const std::vector<Case> cases = {
        {"the sidebar's bank on the chosen device's drive, the last send ignored",
         UsbSelection{"SQUID-ID", UsbSelection::Bank{"Drums", 3}},
         R"({"drive":"SQUID-ID","pool":true,"poolFolder":"A"})", squidProfile, std::nullopt,
         {"SQUID-ID", "Drums", false, 3, ""}, std::nullopt},
        {"a set on a device with a pool per set", UsbSelection{"OCTA-ID", UsbSelection::Set{"Live"}}, std::nullopt,
         octatrack, std::nullopt, {"OCTA-ID", "Live", true, std::nullopt, ""}, std::nullopt},
        {"a pool folder two levels deep", UsbSelection{"SQUID-ID", UsbSelection::PoolFolder{{"A", "B"}}}, std::nullopt,
         squidProfile, std::nullopt, {"SQUID-ID", std::nullopt, true, std::nullopt, "A/B"}, std::nullopt},
        {"the selection on another device's drive: the last send applies",
         UsbSelection{"OCTA-ID", UsbSelection::Pool{}},
         R"({"drive":"SQUID-ID","pool":false,"set":"Drums","bank":2,"poolFolder":""})", squidProfile, std::nullopt,
         {"SQUID-ID", "Drums", false, 2, ""}, std::nullopt},
        {"a remembered set deleted from the card", std::nullopt,
         R"({"drive":"SQUID-ID","pool":true,"set":"Gone","bank":4,"poolFolder":"Loops"})", squidProfile,
         std::nullopt, {"SQUID-ID", std::nullopt, true, std::nullopt, "Loops"}, std::nullopt},
        {"a remembered drive carrying another device", std::nullopt,
         R"({"drive":"OCTA-ID","pool":true,"set":"Live","poolFolder":""})", squidProfile, std::nullopt,
         {"SQUID-ID", std::nullopt, false, std::nullopt, ""}, std::nullopt},
        {"a remembered volume path is rewritten to the drive key", std::nullopt,
         R"({"drive":")" + squidPath + R"(","pool":false,"set":"Drums","bank":3,"poolFolder":""})", squidProfile,
         std::nullopt, {"SQUID-ID", "Drums", false, 3, ""}, "SQUID-ID"},
        {"a drive argument: the arguments alone", UsbSelection{"SQUID-ID", UsbSelection::Bank{"Drums", 3}},
         R"({"drive":"SQUID-ID","pool":true,"poolFolder":"A"})", squidProfile, "SQUID-ID",
         {"SQUID-ID", std::nullopt, false, std::nullopt, ""}, std::nullopt},
    };
    for (const Case& c : cases) {
        // Set for every case, also when empty, so that the selection of the case before does not
        // linger.
        area<LibraryState>(*library.model).modifyInputs([&](LibraryInputs& inputs) { inputs.usb = c.selection; });
        // Cases share one model and one store, so the value left by the case before has to go
        // first; otherwise a case with no remembered send would still find one.
        preferences().remove(DeviceLastDestination::key);
        if (c.remembered)
            preferences().set(DeviceLastDestination::key,
                              std::vector<std::uint8_t>(c.remembered->begin(), c.remembered->end()));
        DeviceSendRequest request;
        // The same id twice shows that the session keeps duplicates and does not fold them into
        // one item.
        request.ids = {kick, kick};
        request.device = c.device.id;
        request.drive = c.driveArgument;
        sends().openDeviceSend(request);
        ASSERT_TRUE(devices().sendSession()) << c.what;
        EXPECT_EQ(devices().sendSession()->device().id, c.device.id) << c.what;
        EXPECT_EQ(devices().sendSession()->items(), (std::vector<std::int64_t>{kick, kick})) << c.what;
        EXPECT_EQ(sends().deviceTarget(), c.expected) << c.what;
        // Opening the send also repairs the store: the mount path is replaced by the drive's id,
        // so the next load finds SQUID-ID.
        if (c.storedDriveAfter) {
            EXPECT_EQ(DeviceLastDestination::load(preferences())->drive, *c.storedDriveAfter) << c.what;
        }
    }
}

// The trim is checked against the record's length at the time the source is asked for, while
// settings depend on the device passed in.
TEST_F(DeviceSendsTest, ASourceTakesAClampedTrimAndSettingsOnlyForADeviceWithParameters) {
    CardBuilder squid;
    squid.folder("ALM022");
    plug(squid, "SQUID", "SQUID-ID");
    open();
    mutate(kick, [](SampleRecord& record) {
        record.duration = 1;
        record.categoryManual = "Kick";
    });
    // The trim runs from 2 to 3 seconds but the record is 1 second long, so nothing of it is left
    // and the source has no trim.
    area<EditorState>(*library.model).setTrim(SampleTrim(2, 3, 0), kick);
    area<EditorState>(*library.model).setTrim(SampleTrim(0.25, 0.5, 0), snare);
    // Gives bravo a length that holds the whole trim from 0.25 to 0.5, so its start comes back
    // unchanged.
    mutate(snare, [](SampleRecord& record) { record.duration = 1; });
    SampleParameterValues values;
    values.values["pitch"] = 3;
    // Values are stored under both devices on purpose. When the second device then gets none, the
    // cause is the device and not a lack of stored values.
    devices().setValues({{kick, {{DeviceProfile::squidSalmple().id, values}, {DeviceProfile::octatrack().id, values}}}});

    const auto source = sends().deviceSource(kick, DeviceProfile::squidSalmple());
    ASSERT_TRUE(source);
    EXPECT_FALSE(source->trim);  // the file is now shorter than the trim's start
    EXPECT_EQ(source->name, "alpha");
    EXPECT_EQ(source->category, "Kick");
    EXPECT_EQ(source->settings, values);
    EXPECT_FALSE(sends().deviceSource(kick, DeviceProfile::octatrack())->settings);
    // With no device named there are no parameters to match, so the stored values are left out;
    // the trim below does not depend on a device and is still given.
    EXPECT_FALSE(sends().deviceSource(kick, std::nullopt)->settings);
    ASSERT_TRUE(sends().deviceSource(snare, std::nullopt)->trim);
    EXPECT_DOUBLE_EQ(sends().deviceSource(snare, std::nullopt)->trim->start, 0.25);
    // An id that is not in the library gives no source at all, rather than one with empty fields.
    EXPECT_FALSE(sends().deviceSource(99, std::nullopt));
}

// Follows both menu entries from the facts that fill the menu to the state that performing them
// leaves behind.
TEST_F(DeviceSendsTest, TheFileMenuSendsTheSelectionAndSetsUpADriveNotSetUpYet) {
    CardBuilder squid, blank;
    // The ALM022 folder is what makes this card count as a known device. The other card has only
    // an unrelated folder and so is offered for set-up.
    squid.folder("ALM022");
    blank.folder("Other");
    plug(squid, "SQUID", "SQUID-ID");
    plug(blank, "BLANK", "BLANK-ID");
    AppModel& model = open();
    area<SelectionState>(model).setSelection({snare, kick});
    const auto menus = makeAppModelMenus(model);
    const auto facts = menus->menuFacts().get<DeviceMenuFacts>();
    const std::string squidID = DeviceProfile::squidSalmple().id;
    ASSERT_EQ(facts.connectedProfiles.size(), 1u);
    EXPECT_EQ(facts.connectedProfiles[0].id, squidID);
    EXPECT_EQ(facts.connectedProfiles[0].name, "Squid");
    ASSERT_EQ(facts.otherDrives.size(), 1u);
    EXPECT_EQ(facts.otherDrives[0].id, "BLANK-ID");
    EXPECT_FALSE(facts.setUpProfiles.empty());

    ASSERT_TRUE(menus->canPerform("sendToDevice"));
    menus->perform("sendToDevice", squidID);
    ASSERT_TRUE(devices().sendSession());
    EXPECT_EQ(devices().sendSession()->device().id, squidID);
    // Compared with the action targets rather than with the literal selection, because those
    // decide which ids are used and in what order.
    EXPECT_EQ(devices().sendSession()->items(), area<SelectionState>(model).actionTargets());
    EXPECT_EQ(sends().deviceTarget().drive, "SQUID-ID");

    ASSERT_TRUE(menus->canPerform("setUpDrive"));
    // The entry carries two ids in one argument, the drive first and the device second, parted by
    // the character 0x1F.
    menus->perform("setUpDrive", std::string("BLANK-ID") + '\x1F' + squidID);
    // The request is not there when perform returns; it arrives through the queue with a finished
    // plan.
    ASSERT_TRUE(pumpUntil(library.queue, [&] { return devices().setUpRequest().has_value(); }));
    EXPECT_EQ(devices().setUpRequest()->drive.id(), "BLANK-ID");
    EXPECT_EQ(devices().setUpRequest()->device.id, squidID);
    EXPECT_TRUE(devices().setUpRequest()->plan.canRun());
    // Choosing the entry only raises a request to confirm, so no file may have been written yet.
    EXPECT_EQ(cardFiles(blank), std::set<std::string>{});
}

// ---- Running sends ----------------------------------------------------------------------------

TEST_F(DeviceSendsTest, SendsThatCannotRunSaySoAndLeaveTheCardAsItWas) {
    CardBuilder squid;
    squid.file("ALM022/Bank 1/1/old.wav", "RIFF");
    plug(squid, "SQUID", "SQUID-ID");
    open();
    // A drive of a device without cues, known only until the next reading.
    const auto addQueen = [&] {
        // Works on a copy of the list and puts it back whole. No card lies behind this drive,
        // which is enough because the send is refused before anything is written.
        auto drives = devices().drives();
        drives.push_back(DeviceDrive{UsbDrive{"/media/u/QUEEN", "QUEEN", "FAT32", {}, {}, false, "QUEEN-ID"},
                                     DeviceProfile::queenOfPentacles()});
        devices().setDrives(std::move(drives));
    };
    // A slot is a bank followed by a channel, so bank2 means bank 2, channel 1.
    const DeviceSlot bank1{1, 1}, bank2{2, 1};
    Joined joined;
    joined.name = "Joined";
    struct Case {
        const char* what;
        std::vector<std::int64_t> items;
        DevicePlan plan;
        std::string drive;
        std::string answer;
    };
    // Ids 98 and 99 are not in the library. The second case has a sample, but it sits in bank 2
    // while the plan replaces bank 1, so the bank to be replaced would end up empty and the send
    // is refused.
    const std::vector<Case> cases = {
        {"every item gone from the library", {98, 99}, bankPlan({bank1, bank2}), "SQUID-ID",
         "Add at least one sample."},
        {"replace with samples only in later banks", {kick}, bankPlan({bank2}, true), "SQUID-ID",
         "Add at least one sample."},
        {"nothing placed", {kick, snare}, bankPlan({std::nullopt}), "SQUID-ID", "Add at least one sample."},
        {"the drive unplugged", {kick}, Pool{}, "GONE-ID", "The drive is no longer connected."},
        {"joined for a device without cues", {kick}, joined, "QUEEN-ID",
         "Endorphin.es Queen of Pentacles does not read cue points, so samples cannot be joined for it."},
        {"joined with every item gone", {99}, joined, "SQUID-ID", "Add at least one sample."},
    };
    const auto before = cardFiles(squid);
    for (const Case& c : cases) {
        // A reading of the drives between two cases drops the drive added by hand, so it is put
        // back whenever it is gone.
        if (!devices().drive("QUEEN-ID")) addQueen();
        prepare(c.items);
        EXPECT_EQ(send(c.plan, c.drive), c.answer) << c.what;
        EXPECT_EQ(cardFiles(squid), before) << c.what;
    }
}

TEST_F(DeviceSendsTest, ABankSendWritesWhatIsStillInTheLibraryAndReReadsTheDrive) {
    CardBuilder squid;
    squid.folder("ALM022/Bank 1");
    plug(squid, "SQUID", "SQUID-ID");
    open();
    messages().setStatusMessage("before");
    // Counts how often the drive list has been published; comparing it before and after shows
    // whether the drives were read again.
    const auto reads = drives().publishCount();
    // The missing id stands in the middle to show that its slot stays empty and the others do not
    // move up: alpha goes to channel 2, channel 3 gets nothing, and bravo goes to channel 4.
    prepare({kick, 99, snare});
    EXPECT_EQ(send(bankPlan({DeviceSlot{1, 2}, DeviceSlot{1, 3}, DeviceSlot{1, 4}}), "SQUID-ID"), std::nullopt);
    const auto files = cardFiles(squid);
    // Only the channel folder is matched, so the test does not depend on the file name the writer
    // picks.
    EXPECT_EQ(std::count_if(files.begin(), files.end(), [](const std::string& f) { return f.starts_with("ALM022/Bank 1/2/"); }), 1);
    EXPECT_EQ(std::count_if(files.begin(), files.end(), [](const std::string& f) { return f.starts_with("ALM022/Bank 1/3/"); }), 0);
    EXPECT_EQ(std::count_if(files.begin(), files.end(), [](const std::string& f) { return f.starts_with("ALM022/Bank 1/4/"); }), 1);
    // Checks for more readings, not an exact number, because one send may cause several.
    EXPECT_GT(drives().publishCount(), reads);
    EXPECT_EQ(messages().statusMessage(), "before");  // no notes: the status line stays
    ASSERT_TRUE(devices().contents("SQUID-ID"));
}

TEST_F(DeviceSendsTest, WhatTheWritersNotedShowsInTheStatusLineOnePerLine) {
    CardBuilder squid;
    squid.folder("ALM022/Pool");
    plug(squid, "SQUID", "SQUID-ID");
    open();
    // A category that cannot be read back from the file is only noted.
    for (const auto id : {kick, snare}) mutate(id, [](SampleRecord& record) { record.categoryManual = "\xff"; });
    prepare({kick, snare});
    // Notes do not make a send fail: the samples are written and the answer stays empty, so the
    // status line is the only place the notes appear.
    ASSERT_EQ(send(Pool{}, "SQUID-ID"), std::nullopt);
    const std::string status = messages().statusMessage();
    // Two notes with a single line break between them, and none after the last.
    EXPECT_EQ(std::count(status.begin(), status.end(), '\n'), 1) << status;
    EXPECT_NE(status.find("alpha.wav: the category could not be written into the file."), std::string::npos) << status;
    EXPECT_NE(status.find("bravo.wav: the category could not be written into the file."), std::string::npos) << status;
}

// Replacing covers the first bank only, so a send over several banks can end half done. The answer
// then has to say which part reached the card.
TEST_F(DeviceSendsTest, AReplacedFirstBankWhoseLaterBanksFailSaysSoAndStillReReadsTheDrive) {
    CardBuilder squid;
    // Bank 2, channel 1 is taken in advance. Alpha replaces bank 1 without trouble, then bravo
    // meets this file in bank 2 and the rest of the send stops.
    squid.file("ALM022/Bank 2/1/old.wav", "RIFF");
    plug(squid, "SQUID", "SQUID-ID");
    open();
    const auto reads = drives().publishCount();
    prepare({kick, snare});
    const Answer answer = send(bankPlan({DeviceSlot{1, 1}, DeviceSlot{2, 1}}, true), "SQUID-ID");
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->starts_with("Bank 1 was replaced, but the following banks were not written. ")) << *answer;
    // Being longer than the fixed sentence proves that the reason for the failure follows it.
    EXPECT_GT(answer->size(), std::string("Bank 1 was replaced, but the following banks were not written. ").size());
    const auto files = cardFiles(squid);
    // The file that blocked the later bank must survive, since that bank was not the one being
    // replaced.
    EXPECT_TRUE(files.contains("ALM022/Bank 2/1/old.wav"));
    EXPECT_TRUE(std::any_of(files.begin(), files.end(), [](const std::string& f) { return f.starts_with("ALM022/Bank 1/1/"); }));
    // Although the send failed, bank 1 has changed, so the drive must be read again for the model
    // to match the card.
    EXPECT_GT(drives().publishCount(), reads);
}

TEST_F(DeviceSendsTest, AJoinedSendTakesTheOneCategoryAndAFailedOneLeavesTheDriveUnread) {
    CardBuilder squid;
    squid.folder("ALM022/Bank 1");
    plug(squid, "SQUID", "SQUID-ID");
    open();
    // 400 frames at 44,100 per second come to about 0.009 seconds, so these joined files stay
    // tiny.
    for (const auto id : {kick, snare, hat}) mutate(id, [](SampleRecord& record) { record.duration = 400.0 / 44'100; });
    mutate(kick, [](SampleRecord& record) { record.categoryManual = "Kick"; });
    Joined plan;
    plan.firstBank = 1;
    plan.channel = 2;
    plan.name = "Joined";
    // The genre of the joined file on channel 2 of bank `bank`.
    const auto genreIn = [&](int bank) -> std::optional<std::string> {
        // Looks inside the channel folder and takes the first file found, because a join leaves
        // its sound there under a name the test does not fix.
        for (const auto& entry : fs::recursive_directory_iterator(squid / ("ALM022/Bank " + std::to_string(bank) + "/2")))
            if (entry.is_regular_file()) return WavInfo::genre(entry.path());
        // A text rather than nullopt, so that a missing file is not mistaken for a file without a
        // genre.
        return "no file";
    };
    // Alpha has the category Kick and charlie has none. A sample without a category does not count
    // against the others, so the joined file still gets Kick.
    prepare({kick, hat});
    ASSERT_EQ(send(plan, "SQUID-ID"), std::nullopt);
    EXPECT_EQ(genreIn(1), "Kick");

    // The records as the send finds them (a drive reading reloads them).
    mutate(kick, [](SampleRecord& record) { record.categoryManual = "Kick"; });
    mutate(snare, [](SampleRecord& record) { record.categoryManual = "Snare"; });
    // Moves on to bank 2, so genreIn cannot pick up the file from the first join.
    plan.firstBank = 2;
    prepare({kick, snare});
    ASSERT_EQ(send(plan, "SQUID-ID"), std::nullopt);
    // Kick and Snare disagree, so the joined file gets no genre rather than one of the two.
    EXPECT_EQ(genreIn(2), std::nullopt);

    // Cuts the file to four bytes while its record stays in the library. The send therefore passes
    // the check for missing items and fails only when the sound itself is read.
    std::ofstream(library.data / "Sounds" / "charlie.wav", std::ios::binary | std::ios::trunc) << "RIFF";
    const auto reads = drives().publishCount();
    const auto before = cardFiles(squid);
    prepare({hat});
    plan.firstBank = 3;
    const Answer failed = send(plan, "SQUID-ID");
    ASSERT_TRUE(failed);
    EXPECT_TRUE(failed->starts_with("Could not join and send the samples: ")) << *failed;
    EXPECT_TRUE(failed->ends_with(" Your library files were only read, never changed.")) << *failed;
    // Nothing was written, so there is no reason to read the drive again. This differs from the
    // half-done bank send, where the card had changed.
    EXPECT_EQ(drives().publishCount(), reads);
    EXPECT_EQ(cardFiles(squid), before);
}

TEST_F(DeviceSendsTest, TheJoinEstimateUsesThreeHundredSecondFilesWithoutALimit) {
    open();
    for (const auto id : {kick, snare, hat}) mutate(id, [](SampleRecord& record) { record.duration = 120; });
    // The unknown id shows that the estimate and the source list both skip items that are gone.
    prepare({kick, snare, hat, 99});
    DeviceProfile unlimited = DeviceProfile::squidSalmple();
    // Takes away the device's own limit on length, which leaves the estimate to fall back on 300
    // seconds.
    unlimited.audio.maxSeconds.reset();
    const auto estimate = [&](double longest) {
        return JoinPlanner::estimatedFileCount({120, 120, 120}, JoinSettings{longest, unlimited.cues->silenceSeconds,
                                                                              unlimited.cues->maxPerFile, true});
    };
    // Guards the next check. Three sounds of 120 seconds make 360, which is too long for one file
    // of 300 but not for one of 1000; if both limits gave the same count, the check could not tell
    // which was used.
    ASSERT_NE(estimate(300), estimate(1000));
    EXPECT_EQ(sends().deviceJoinEstimate(unlimited), estimate(300));
    // A device without cue points cannot take a joined file, so the estimate is 0 files.
    EXPECT_EQ(sends().deviceJoinEstimate(DeviceProfile::queenOfPentacles()), 0);
    const auto sources = sends().deviceJoinSources();
    ASSERT_EQ(sources.size(), 3u);
    EXPECT_EQ(sources[1].sampleID, snare);
    EXPECT_EQ(sources[1].name, "bravo");
}

// ---- Collection sends -------------------------------------------------------------------------

TEST_F(DeviceSendsTest, ACollectionsShapeKeepsTheLibrarysSamplesAndAFailedSendChangesNothing) {
    CardBuilder squid;
    squid.folder("ALM022");
    plug(squid, "SQUID", "SQUID-ID");
    AppModel& model = open();
    LibraryCollections& collections = area<AppServices>(model).store->collections();
    // Alpha is put in the parent and in the child as well, to show that the shape keeps a sample
    // in both places.
    const auto top = collections.createCollection("Kit", std::vector<std::int64_t>{kick, snare}, std::nullopt);
    const auto child = collections.createCollection("Hats", std::vector<std::int64_t>{hat, kick}, top.id);
    // The collections were written straight to the store, so the coordinator has to load them
    // again before it can find their ids.
    area<CollectionsCoordinator>(model).reloadCollections();
    library.settle();

    using Input = DeviceSendsCoordinator::CollectionInput;
    // A collection gives its name, its own samples in order, and its sub-collections with theirs.
    // Samples of a child are not merged into the parent's list.
    EXPECT_EQ(sends().deviceCollectionInput(top.id), (Input{"Kit", {kick, snare}, {{"Hats", {hat, kick}}}}));
    EXPECT_EQ(sends().deviceCollectionInput(child.id), (Input{"Hats", {hat, kick}, {}}));
    EXPECT_FALSE(sends().deviceCollectionInput(999));

    // Id 99 is not in the library, which makes this plan fail when it is sent. The plan is built
    // from the drive's contents as last read, so the drive must have settled first.
    const auto plan = DeviceCollectionPlan::make("Kit", {kick, 99}, {}, *devices().contents("SQUID-ID"),
                                                 DeviceLayout(DeviceProfile::squidSalmple()), std::nullopt);
    const auto drivesBefore = devices().drives();
    const auto reads = drives().publishCount();
    const auto before = cardFiles(squid);
    answers.clear();
    sends().sendCollectionToDevice(plan, "SQUID-ID", [&](Answer answer) { answers.emplace_back(0, answer); });
    ASSERT_TRUE(pumpUntil(library.queue, [&] { return !answers.empty(); }));
    quiet();
    ASSERT_TRUE(answers[0].second);
    // The fixed opening and ending frame the reason, which is left open here.
    EXPECT_TRUE(answers[0].second->starts_with("Could not send the collection: ")) << *answers[0].second;
    EXPECT_TRUE(answers[0].second->ends_with(" The folder that was already there was not changed."));
    EXPECT_EQ(cardFiles(squid), before);
    EXPECT_EQ(drives().publishCount(), reads);
    // A failed collection send must leave the drive list equal to the one before, besides causing
    // no new reading.
    EXPECT_EQ(devices().drives(), drivesBefore);

    answers.clear();
    sends().sendCollectionToDevice(plan, "GONE", [&](Answer answer) { answers.emplace_back(0, answer); });
    // No pumping here: a drive that is not connected is answered before the call returns.
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].second, "The drive is no longer connected.");
}

TEST_F(DeviceSendsTest, ASubCollectionIsFoundWhereverChildlessCollectionsSortAroundIt) {
    AppModel& model = open();
    LibraryCollections& collections = area<AppServices>(model).store->collections();
    // Childless collections both before and after ones with children, so the
    // search must pass over an empty top-level node in either position.
    collections.createCollection("Ambient", std::vector<std::int64_t>{hat}, std::nullopt);
    // Has a child but no samples of its own, so a search that judged a collection by its samples
    // would miss Kicks.
    const auto drums = collections.createCollection("Drums", std::vector<std::int64_t>{}, std::nullopt);
    const auto kicks = collections.createCollection("Kicks", std::vector<std::int64_t>{kick}, drums.id);
    collections.createCollection("Zither", std::vector<std::int64_t>{}, std::nullopt);
    const auto pads = collections.createCollection("Pads", std::vector<std::int64_t>{snare}, std::nullopt);
    const auto warm = collections.createCollection("Warm", std::vector<std::int64_t>{snare, hat}, pads.id);
    area<CollectionsCoordinator>(model).reloadCollections();
    library.settle();

    using Input = DeviceSendsCoordinator::CollectionInput;
    EXPECT_EQ(sends().deviceCollectionInput(kicks.id), (Input{"Kicks", {kick}, {}}));
    EXPECT_EQ(sends().deviceCollectionInput(warm.id), (Input{"Warm", {snare, hat}, {}}));
    // A parent without samples still gives its name and an empty list, with Kicks beneath it. Pads
    // keeps bravo for itself even though its child holds bravo too.
    EXPECT_EQ(sends().deviceCollectionInput(drums.id), (Input{"Drums", {}, {{"Kicks", {kick}}}}));
    EXPECT_EQ(sends().deviceCollectionInput(pads.id), (Input{"Pads", {snare}, {{"Warm", {snare, hat}}}}));
}

// ---- Drive jobs -------------------------------------------------------------------------------

TEST(DriveJobTextTest, TheLevelReportNamesFiveSkippedFilesAndThreeFailures) {
    const std::vector<std::string> seven = {"a", "b", "c", "d", "e", "f", "g"};
    struct Case {
        const char* what;
        // The values in order are the samples changed, those already matching, the names skipped
        // and the failures.
        DeviceNormalizeReport report;
        std::string text;
    };
    // With seven skipped files the count says 7, the first five are named and an ellipsis follows;
    // with exactly five there is no ellipsis. Failures stop after three, so the count of 4 is the
    // only sign of the fourth. A count of 1 switches to the singular.
    const std::vector<Case> cases = {
        {"nothing to change", {}, "Levels on CARD: 0 samples changed, 0 already matched."},
        {"one changed", {1, 2, {}, {}}, "Levels on CARD: 1 sample changed, 2 already matched."},
        {"seven skipped", {0, 0, seven, {}},
         "Levels on CARD: 0 samples changed, 0 already matched.\n7 not 16-bit WAV, left as they are: " +
             localizedList({"a", "b", "c", "d", "e"}) + "…"},
        {"five skipped", {0, 0, {"a", "b", "c", "d", "e"}, {}},
         "Levels on CARD: 0 samples changed, 0 already matched.\n5 not 16-bit WAV, left as they are: " +
             localizedList({"a", "b", "c", "d", "e"})},
        {"four failures", {0, 0, {}, {"a: x", "b: y", "c: z", "d: w"}},
         "Levels on CARD: 0 samples changed, 0 already matched.\nCould not change 4: a: x; b: y; c: z"},
    };
    for (const Case& c : cases) EXPECT_EQ(DeviceSendsCoordinator::normalizeSummary(c.report, "CARD"), c.text) << c.what;
}

// Set-up's file calls with folder making refused.
class RefusedFolders final : public DriveFileCalls {
public:
    // Fails the way the system call does, with -1 and a code in errno. The other file calls keep
    // their inherited behaviour, so set-up gets as far as making its first folder.
    int mkdirAt(int, const char*, mode_t) override {
        errno = EIO;
        return -1;
    }
};

// Two set-ups are submitted back to back for one drive, followed by one on a second card whose
// folders cannot be made.
TEST_F(DeviceSendsTest, SetUpsOnOneDriveRunInTurnAndSayWhatTheyMade) {
    CardBuilder blank;
    blank.folder("Other");
    plug(blank, "CARD", "CARD-ID");
    open();
    ASSERT_EQ(devices().otherDrives().size(), 1u);
    // A copy, because the card leaves the list of other drives once it has been set up.
    const UsbDrive card = devices().otherDrives()[0];
    const DeviceProfile squid = DeviceProfile::squidSalmple();

    // Every status line is kept: the new card root's indexing may replace one
    // within the same turn of the queue.
    std::vector<std::string> statuses;
    const auto connection = messages().statusMessageObserved().changed().connect(
            [&] { statuses.push_back(messages().statusMessage()); });
    const auto shown = [&](const auto& matches) {
        return std::find_if(statuses.begin(), statuses.end(), matches) != statuses.end();
    };
    // Neither job is pumped before the next is submitted, so the second finds the drive busy and
    // has to wait for the first.
    sends().submitDriveTask(DriveJob::setUp(DeviceDrive{card, squid}));
    sends().submitDriveTask(DriveJob::setUp(DeviceDrive{card, squid}));
    // The notice of waiting is shown at once, within the submitting call.
    EXPECT_EQ(messages().statusMessage(), "CARD is busy. This will run when the current task on it is done.");
    const auto madeLine = [](const std::string& line) {
        return line.starts_with("Set up CARD for Squid: ") && line.ends_with(" made.");
    };
    // The second ran once the drive had been read again as a Squid card.
    const auto alreadyLine = [](const std::string& line) { return line == "CARD is already set up for Squid"; };
    // Waits for the later of the two lines; by then the earlier one should have been recorded too.
    ASSERT_TRUE(pumpUntil(library.queue, [&] { return shown(alreadyLine); }));
    const auto made = std::find_if(statuses.begin(), statuses.end(), madeLine);
    // Compares positions in the recorded list. If the first line had not been seen, its position
    // would be the end of the list and the check would fail.
    EXPECT_LT(made - statuses.begin(), std::find_if(statuses.begin(), statuses.end(), alreadyLine) - statuses.begin())
            << ::testing::PrintToString(statuses);
    quiet();
    // The drive is free again only when its last waiting job is done.
    EXPECT_FALSE(devices().driveTasks().isBusy("CARD-ID"));
    ASSERT_EQ(devices().drives().size(), 1u);
    EXPECT_EQ(devices().drives()[0].device.id, squid.id);

    CardBuilder second;
    second.folder("Other");
    plug(second, "SECOND", "SECOND-ID");
    RefusedFolders refused;
    // Only a pointer is handed over, so the object has to outlive the jobs that use it. That is
    // why the test goes quiet and then sets the pointer back to null before its scope ends.
    sends().setDriveFileCalls(&refused);
    const UsbDrive other = devices().otherDrives().at(0);
    sends().submitDriveTask(DriveJob::setUp(DeviceDrive{other, squid}));
    // A failed set-up is reported as an error message, whereas a successful one uses the status
    // line.
    ASSERT_TRUE(pumpUntil(library.queue, [&] { return messages().errorMessage().has_value(); }));
    EXPECT_EQ(messages().errorMessage(), "The drive could not be set up. Your files were not changed.");
    quiet();
    sends().setDriveFileCalls(nullptr);
    EXPECT_EQ(cardFiles(second), std::set<std::string>{});
}

// Covers plans that write nothing: one with a problem, one that only remembers the drive, and one
// whose drive cannot be remembered.
TEST_F(DeviceSendsTest, AConfirmedSetUpThatOnlyRemembersMarksTheDriveOrSaysItCannot) {
    CardBuilder blank, nameless;
    blank.folder("Kits");
    nameless.folder("Kits");
    plug(blank, "CARD", "CARD-ID");
    plug(nameless, "NOID", std::nullopt);
    open();
    const DeviceProfile rample = DeviceProfile::rample();
    // Looks drives up by name because one of them has no id to search for.
    const auto otherDrive = [&](const std::string& name) {
        for (const UsbDrive& drive : devices().otherDrives())
            if (drive.name == name) return drive;
        // Records the failure without leaving, as the lambda must return a drive; the empty one
        // only lets the test go on.
        ADD_FAILURE() << name;
        return UsbDrive{};
    };
    DriveSetUpRequest refused{otherDrive("CARD"), rample, {}};
    // A plan with a problem must not run. Confirming it still takes the request away, but no task
    // is started on the drive.
    refused.plan.problem = "No.";
    // Placed in the state first, so that the check below can show the request being cleared.
    devices().setSetUpRequest(refused);
    sends().setUp(refused);
    EXPECT_FALSE(devices().setUpRequest());
    EXPECT_FALSE(devices().driveTasks().isBusy("CARD-ID"));

    DriveSetUpRequest remember{otherDrive("CARD"), rample, {}};
    remember.plan.remembersOnly = true;
    sends().setUp(remember);
    // Remembering needs no job, so the line is there as soon as the call returns.
    EXPECT_EQ(messages().statusMessage(),
              "CARD is remembered as a Rample card until Tessmere quits. Nothing was written to it.");
    // Lets the drives be read again; only then is the card listed under the chosen device.
    quiet();
    ASSERT_TRUE(devices().drive("CARD-ID"));
    EXPECT_EQ(devices().drive("CARD-ID")->device.id, rample.id);

    DriveSetUpRequest noID{otherDrive("NOID"), rample, {}};
    noID.plan.remembersOnly = true;
    // A drive is remembered by its identifier, so without one the request ends in an error and not
    // in a mark that could not be found again.
    sends().setUp(noID);
    EXPECT_EQ(messages().errorMessage(), "The system gives NOID no identifier, so Tessmere cannot remember it. "
                                         "Nothing was written to the drive.");
    EXPECT_FALSE(messages().errorDetail());
    EXPECT_EQ(cardFiles(blank), std::set<std::string>{});
}

// Drives are independent of each other, while jobs on one drive wait in line. Unplugging cancels
// what waits but does not stop the job already running.
TEST_F(DeviceSendsTest, NormalisingRunsPerDriveAndAnUnpluggedDriveDropsWhatWaited) {
    CardBuilder a, b;
    a.folder("ALM022");
    b.folder("ALM022");
    plug(a, "A", "A-ID");
    plug(b, "B", "B-ID");
    open();
    HeldNormalizer held;
    // Wrapped in a lambda that refers to the object, since a class with a mutex cannot be copied
    // and the test must release the same object the jobs wait on.
    sends().setNormalizer([&](const fs::path& root) { return held(root); });
    const auto drive = [&](const std::string& id) { return *devices().drive(id); };
    // The folders the normaliser sees are the device roots, named by their card's folder.
    const std::string aCard = a.volume().filename().string(), bCard = b.volume().filename().string();

    sends().submitDriveTask(DriveJob::normalize(drive("A-ID")));
    sends().submitDriveTask(DriveJob::normalize(drive("B-ID")));
    // Both jobs are inside before either has been released, which can only happen if the two
    // drives run side by side.
    ASSERT_TRUE(pumpUntil(library.queue, [&] { return held.entered(aCard) && held.entered(bCard); }));
    sends().submitDriveTask(DriveJob::setUp(drive("A-ID")));  // waits behind A's run
    EXPECT_EQ(messages().statusMessage(), "A is busy. This will run when the current task on it is done.");

    held.release(bCard);
    // B comes free while A is still held, so the end of one drive's job does not depend on the
    // other.
    ASSERT_TRUE(pumpUntil(library.queue, [&] { return !devices().driveTasks().isBusy("B-ID"); }));
    // The level report is shown through the error message even when nothing went wrong.
    EXPECT_EQ(messages().errorMessage(), "Levels on B: 0 samples changed, 0 already matched.");
    // Cleared so that the report for A cannot be confused with the one just read for B.
    messages().setErrorMessage(std::nullopt);

    // Done while A is still held inside its run, so one job is running and one is waiting at the
    // moment the drive goes away.
    unplug("A");
    held.release(aCard);
    ASSERT_TRUE(pumpUntil(library.queue, [&] { return !devices().driveTasks().isBusy("A-ID"); }));
    // The running job still ends normally and reports, while the waiting set-up leaves only the
    // notice of its cancellation in the status line.
    EXPECT_EQ(messages().errorMessage(), "Levels on A: 0 samples changed, 0 already matched.");
    EXPECT_EQ(messages().statusMessage(), "A was disconnected, so the work that was waiting was canceled. Work "
                                          "already running may have written to the drive.");
    quiet();
    EXPECT_TRUE(devices().drive("B-ID"));
}

// ---- Turns ------------------------------------------------------------------------------------

TEST_F(DeviceSendsTest, ASendWaitsForTheJobOnItsDriveAndSendsToOneDriveKeepTheirOrder) {
    CardBuilder a, b;
    a.folder("ALM022/Pool");
    b.folder("ALM022/Pool");
    plug(a, "A", "A-ID");
    plug(b, "B", "B-ID");
    open();
    HeldNormalizer held;
    sends().setNormalizer([&](const fs::path& root) { return held(root); });
    const std::string aCard = a.volume().filename().string();
    sends().submitDriveTask(DriveJob::normalize(*devices().drive("A-ID")));
    ASSERT_TRUE(pumpUntil(library.queue, [&] { return held.entered(aCard); }));

    prepare({kick});
    const auto before = cardFiles(a);
    // Two sends go to the held drive and one to the free drive. The answers must come back as 3,
    // 1, 2: the free drive first, then the held drive's sends in the order they were asked.
    ask(Pool{}, "A-ID", 1);
    ask(Pool{std::nullopt, "Later"}, "A-ID", 2);
    ask(Pool{}, "B-ID", 3);
    ASSERT_TRUE(pumpUntil(library.queue, [&] { return answers.size() == 1; }));
    EXPECT_EQ(answers[0], (std::pair<int, Answer>{3, std::nullopt}));  // the other drive did not wait
    // Runs whatever is still pending, giving the sends to A a chance to go ahead too early before
    // the card is compared.
    library.queue.runPending();
    EXPECT_EQ(cardFiles(a), before);  // nothing reached A while its levels were matched
    EXPECT_EQ(answers.size(), 1u);

    held.release(aCard);
    ASSERT_TRUE(pumpUntil(library.queue, [&] { return answers.size() == 3; }));
    quiet();
    EXPECT_EQ(answers[1], (std::pair<int, Answer>{1, std::nullopt}));
    EXPECT_EQ(answers[2], (std::pair<int, Answer>{2, std::nullopt}));
    const auto after = cardFiles(a);
    // The same sample reaches two places because the second plan names a pool folder: one copy
    // goes straight into the pool and one into Later.
    EXPECT_TRUE(after.contains("ALM022/Pool/alpha.wav"));
    EXPECT_TRUE(after.contains("ALM022/Pool/Later/alpha.wav"));
}

// A plan can be out of date by the time its turn comes, so the channel has to be checked again
// when the send runs and not only when it was planned.
TEST_F(DeviceSendsTest, TwoSendsPlannedOnTheSameFreeChannelNeverBothWriteIt) {
    CardBuilder squid;
    squid.folder("ALM022/Bank 1");
    plug(squid, "SQUID", "SQUID-ID");
    open();
    HeldNormalizer held;
    sends().setNormalizer([&](const fs::path& root) { return held(root); });
    const std::string card = squid.volume().filename().string();
    sends().submitDriveTask(DriveJob::normalize(*devices().drive("SQUID-ID")));
    ASSERT_TRUE(pumpUntil(library.queue, [&] { return held.entered(card); }));

    // Both were planned while channel 1 was free; the second finds it filled.
    prepare({kick});
    ask(bankPlan({DeviceSlot{1, 1}}), "SQUID-ID", 1);
    // The session is replaced while the first send is still waiting. That send must already hold
    // its own items, as the card ends up with alpha and not bravo in the channel.
    prepare({snare});
    ask(bankPlan({DeviceSlot{1, 1}}), "SQUID-ID", 2);
    held.release(card);
    ASSERT_TRUE(pumpUntil(library.queue, [&] { return answers.size() == 2; }));
    quiet();
    EXPECT_EQ(answers[0], (std::pair<int, Answer>{1, std::nullopt}));
    EXPECT_EQ(answers[1].first, 2);
    // The first send filled channel 1, so the second is refused with a reason instead of adding to
    // the channel or overwriting it.
    EXPECT_EQ(answers[1].second, "Channel 1 of Bank 1 already exists on the stick.");
    // Comparing the whole set also shows that the refused send left nothing elsewhere on the card.
    EXPECT_EQ(cardFiles(squid), (std::set<std::string>{"ALM022/Bank 1/1/alpha.wav"}));
}

}  // namespace
