/*
 * Checks the sheet that sends samples to a device: how it fills its fields from the prepared send,
 * what it derives from fields and card, and what happens when a send is answered. Tests plug
 * drives into a recording host and prepare a send there, then make a sheet and either call
 * configure or set the fields by hand. The model reads the host anew after changes, so the last
 * tests change one input at a time and compare the model with a fresh one. Sends and main-queue
 * posts wait in the host until the test answers or runs them, which makes late answers and closed
 * sheets repeatable.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "RecordingSheetFixture.hpp"
#include "RecordingSheetHost.hpp"
#include "VelkStudio/Composition/Values/DeviceLastDestination.hpp"
#include "VelkStudio/Coordination/DeviceSheets/DeviceSendSheetModel.hpp"

using namespace velk;
using namespace velk::test;

namespace {

namespace C = DeviceSheetChoices;

// The host is a shared pointer that the table tests replace for a row. A sheet made earlier keeps
// the host it was made with, so make the sheet after the host has been replaced and filled.
class DeviceSendSheetModelTest : public RecordingSheetFixture {
protected:
    // The sheet comes unconfigured: its fields hold their defaults until configure is called or a
    // test sets them. Sheets of one test share the dismissals count, so a test with several cannot
    // tell from it which one was dismissed.
    std::shared_ptr<DeviceSendSheetModel> sheet() {
        auto made = std::make_shared<DeviceSendSheetModel>(host, [this] { ++dismissals; });
        return made;
    }
    // After `change`, the kept values `read` gives differ from those before
    // it and equal a fresh sheet's over the same choices.
    template <class Read>
    void expectFollows(DeviceSendSheetModel& model, const Read& read,
                       const std::function<void(DeviceSendSheetModel&, RecordingSheetHost&)>& change) {
        // This read is what fills the kept values. Without it the model would work everything out
        // after the change, and a value that went stale would not be noticed.
        const auto before = read(model);
        change(model, *host);
        // Guards the test itself: a change that left the values as they were would let the
        // comparison with the fresh sheet pass without proving anything. Written as a plain truth
        // test, so the compared values need no printing.
        EXPECT_TRUE(read(model) != before);
        auto fresh = sheet();
        // The fresh sheet shares the host and gets the same fields, so the one thing it lacks is
        // the values kept from the earlier read.
        fresh->fields = model.fields;
        EXPECT_TRUE(read(model) == read(*fresh));
    }
};

}  // namespace

TEST_F(DeviceSendSheetModelTest, WithoutASendOrADeviceTheDefaultDeviceHasNoDrives) {
    auto model = sheet();
    model->configure();
    EXPECT_EQ(model->device().id, DeviceProfile::defaultDevice().id);
    EXPECT_TRUE(model->drives().empty());
    EXPECT_FALSE(model->fields.driveID);
    // Must be harmless with no drive chosen: nothing reaches the host.
    model->send();
    EXPECT_TRUE(host->sends.empty());
}

TEST_F(DeviceSendSheetModelTest, ConfigureTakesTheTargetsDriveSetAndPoolChoice) {
    const DeviceProfile& squid = DeviceProfile::squidSalmple();
    const DeviceProfile& octatrack = DeviceProfile::octatrack();
    // The folder on this card is nested, with "Slow" inside "Loops", so finding it takes a walk
    // down the tree and not just a look at the top folders.
    DeviceContents squidCard{true, {sheetSet("Drums")}, true, {sheetFolder({"Loops"}, {sheetFolder({"Loops", "Slow"})})}};
    DeviceContents octaCard{true, {sheetSet("Live"), sheetSet("Studio")}, false, {}};
    struct Case {
        const char* name;
        const DeviceProfile& device;
        DeviceContents card;
        DeviceTarget target;
        std::string driveID;
        DeviceSetChoice set;
        DevicePoolChoice pool;
        std::string typedFolder;
    };
    // A set that is not on the card falls back by device: to the default set on the first one, to
    // the first set, "Live", where the pool belongs to a set. "loops/slow" matches without regard
    // to case and takes the card's spelling. "/Old//Kits/" matches nothing, so it becomes a new
    // folder, with the empty parts between slashes dropped: "Old/Kits".
    const std::vector<Case> cases = {
            {"second drive named", squid, squidCard, {.drive = "B-ID"}, "B-ID", C::DefaultSet{}, C::PoolTop{}, ""},
            {"no drive named: the first", squid, squidCard, {}, "A-ID", C::DefaultSet{}, C::PoolTop{}, ""},
            {"set on the card", squid, squidCard, {.set = "Drums"}, "A-ID", C::NamedSet{"Drums"}, C::PoolTop{}, ""},
            {"set not on the card", squid, squidCard, {.set = "Gone"}, "A-ID", C::DefaultSet{}, C::PoolTop{}, ""},
            {"per-set pool: its first set", octatrack, octaCard, {.set = "Gone"}, "A-ID", C::NamedSet{"Live"},
             C::PoolTop{}, ""},
            {"folder found, in the card's case", squid, squidCard, {.pool = true, .poolFolder = "loops/slow"},
             "A-ID", C::DefaultSet{}, C::ExistingFolder{"Loops/Slow"}, ""},
            {"folder gone: a new one of that path", squid, squidCard, {.pool = true, .poolFolder = "/Old//Kits/"},
             "A-ID", C::DefaultSet{}, C::NewFolder{}, "Old/Kits"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new host for each row, so no drive, send or remembered destination of the row before
        // can influence what configure picks.
        host = std::make_shared<RecordingSheetHost>();
        // Both drives get the same card, so a row that names drive B differs by its drive alone.
        plug(c.device, {{"A", c.card}, {"B", c.card}});
        prepare(c.device, {1, 2}, c.target);
        auto model = sheet();
        model->configure();
        EXPECT_EQ(model->fields.driveID, c.driveID);
        EXPECT_EQ(model->fields.setChoice, c.set);
        EXPECT_EQ(model->fields.poolChoice, c.pool);
        EXPECT_EQ(model->fields.newPoolFolder, c.typedFolder);
    }
}

TEST_F(DeviceSendSheetModelTest, ThePoolIsChosenOnlyWhereTheDeviceHasOne) {
    struct Case {
        const DeviceProfile& device;
        bool targetPool;
        bool toPool;
    };
    // The first device has nowhere else to send, so the pool is chosen although the target does
    // not ask for it. The second has no pool, so the target's wish is ignored. The third can do
    // both and follows the target.
    const std::vector<Case> cases = {
            {DeviceProfile::nebulae(), false, true},
            {DeviceProfile::queenOfPentacles(), true, false},
            {DeviceProfile::squidSalmple(), true, true},
            {DeviceProfile::squidSalmple(), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device.name);
        host = std::make_shared<RecordingSheetHost>();
        prepare(c.device, {1}, {.pool = c.targetPool});
        auto model = sheet();
        model->configure();
        EXPECT_EQ(model->fields.toPool, c.toPool);
    }
}

TEST_F(DeviceSendSheetModelTest, PickFreeBankPrefersAPinnedBankWithRoomElseTheFirstFreeNumber) {
    const DeviceProfile& squid = DeviceProfile::squidSalmple();
    struct Case {
        const char* name;
        std::vector<DeviceBank> banks;
        std::optional<std::int64_t> pinned;
        std::int64_t current;
        std::int64_t expected;
    };
    // Eight filled channels make a bank of this device full, so a pinned bank with these has no
    // room left.
    const std::set<std::int64_t> full = {1, 2, 3, 4, 5, 6, 7, 8};
    std::vector<DeviceBank> everyBank;
    // Banks 1 to 99 exist, which uses up the numbers this device can give; the search must then
    // end without a result and leave the bank as it was.
    for (std::int64_t n = 1; n <= 99; ++n) everyBank.push_back(sheetBank(std::nullopt, n, {1}));
    // Bank 4 with one sample has room, so the pin is followed. Full or missing, the pin is passed
    // over and the first unused number is taken: 1 is on the card, so 2. A current bank that is
    // not on the card, here 5, is already free and stays.
    const std::vector<Case> cases = {
            {"pinned with room", {sheetBank(std::nullopt, 1, {1}), sheetBank(std::nullopt, 4, {1})}, 4, 1, 4},
            {"pinned full", {sheetBank(std::nullopt, 1, {1}), sheetBank(std::nullopt, 4, full)}, 4, 1, 2},
            {"pinned missing", {sheetBank(std::nullopt, 1, {1})}, 7, 1, 2},
            {"current bank missing: stays", {sheetBank(std::nullopt, 1, {1})}, std::nullopt, 5, 5},
            {"every bank used: unchanged", everyBank, std::nullopt, 3, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceSet root;
        root.banks = c.banks;
        plug(squid, {{"A", DeviceContents{true, {root}, false, {}}}});
        auto model = sheet();
        model->fields.driveID = "A-ID";
        model->fields.pinnedBank = c.pinned;
        model->fields.bankNumber = c.current;
        // Set beforehand so that its clearing can be seen in each row, also in those where the
        // number does not change. A leftover replace would empty the bank that was just picked.
        model->fields.replace = true;
        model->pickFreeBank();
        EXPECT_EQ(model->fields.bankNumber, c.expected);
        EXPECT_FALSE(model->fields.replace);
    }
}

TEST_F(DeviceSendSheetModelTest, KitTextFollowsTheBankUnlessItAlreadyNamesIt) {
    prepare(DeviceProfile::rample(), {1});
    auto model = sheet();
    struct Case {
        std::string typed;
        std::int64_t bank;
        std::string kept;
    };
    // Bank 1 is written A0 and bank 2 A1, while 104 is B3. Text that already names the bank is
    // kept as typed, lower case included; "a0" with bank 2 no longer fits and becomes "A1", and an
    // empty text is filled in.
    for (const Case& c : std::vector<Case>{{"a0", 1, "a0"}, {"a0", 2, "A1"}, {"b3", 104, "b3"}, {"", 1, "A0"}}) {
        SCOPED_TRACE(c.typed + " " + std::to_string(c.bank));
        // Both fields are set in each row, so one model can serve them all: nothing of the row
        // before is left to matter.
        model->fields.kitText = c.typed;
        model->fields.bankNumber = c.bank;
        model->keepKitText();
        EXPECT_EQ(model->fields.kitText, c.kept);
    }
}

TEST_F(DeviceSendSheetModelTest, DerivedValuesOfTheCardRoomSetsAndPlan) {
    // Radio Music: 800 files on the whole card; 16 banks of 50 full.
    const DeviceProfile& radio = DeviceProfile::radioMusic();
    DeviceSet root;
    for (std::int64_t n = 0; n < 16; ++n) {
        std::set<std::int64_t> filled;
        // Bank 2 gets 3 files and bank 3 gets 50 + 47 = 97, the other fourteen 50 each: 3 + 97 +
        // 700 = 800. The card is full although bank 2 is nearly empty, so room in the bank alone
        // would give the wrong answer.
        for (std::int64_t s = 0; s < (n == 2 ? 3 : 50) + (n == 3 ? 47 : 0); ++s) filled.insert(s);
        root.banks.push_back(sheetBank(std::nullopt, n, filled, 250));
    }
    plug(radio, {{"A", DeviceContents{true, {root}, false, {}}}});
    prepare(radio, {1, 2, 3});
    auto model = sheet();
    model->fields.driveID = "A-ID";
    model->fields.bankNumber = 2;
    EXPECT_EQ(model->cardRoom(), 0);
    model->fields.replace = true;
    // Replacing frees the files of the chosen bank: 800 - 3 leaves room for 3, just enough for the
    // three samples prepared.
    EXPECT_EQ(model->cardRoom(), 3);

    // Joining with an estimate of 0: no plan entries.
    host->joinEstimate = 0;
    // The same model goes on with another device: it takes the device from the host's current send
    // and must not hold on to the one it saw first.
    prepare(DeviceProfile::squidSalmple(), {1, 2, 3});
    plug(DeviceProfile::squidSalmple(), {{"A", DeviceContents{true, {}, false, {}}}});
    model->fields.replace = false;
    model->fields.arrangement = DeviceArrangement::joined;
    EXPECT_TRUE(model->joining());
    EXPECT_TRUE(model->channelPlan().slots.empty());
    // The plan stays a joined one with no slots to show. An estimate of 0 empties the channel plan
    // but does not switch the arrangement.
    EXPECT_TRUE(std::holds_alternative<DevicePlanCases::Joined>(model->plan()));

    // A new set on a device without banks is always one too many.
    prepare(DeviceProfile::nebulae(), {1});
    model->fields.setChoice = C::NewSet{};
    EXPECT_TRUE(model->tooManySets());
    // The choice of a new set is still in the fields. The device alone changes, and with it the
    // answer.
    prepare(DeviceProfile::squidSalmple(), {1});
    EXPECT_FALSE(model->tooManySets());
    model->fields.newSetName = " Kits ";
    // The typed name is handed on with its spaces, so whoever needs a trimmed name has to trim it.
    EXPECT_EQ(model->chosenSet(), " Kits ");
}

// On this device the top of the pool is not a place to send to, so an empty choice has to move on.
// A choice already made, be it a folder or a new one, is left alone.
TEST_F(DeviceSendSheetModelTest, ARootPoolMovesAnEmptyChoiceToItsFirstFolderOnly) {
    const DeviceProfile& disting = DeviceProfile::distingSD();
    struct Case {
        const char* name;
        std::vector<DevicePoolFolder> folders;
        DevicePoolChoice before;
        DevicePoolChoice after;
    };
    const std::vector<Case> cases = {
            {"first folder", {sheetFolder({"Kicks"}), sheetFolder({"Pads"})}, C::PoolTop{}, C::ExistingFolder{"Kicks"}},
            {"no folders: a new one", {}, C::PoolTop{}, C::NewFolder{}},
            {"a folder stays", {sheetFolder({"Kicks"}), sheetFolder({"Pads"})}, C::ExistingFolder{"Pads"},
             C::ExistingFolder{"Pads"}},
            {"a new folder stays", {sheetFolder({"Kicks"})}, C::NewFolder{}, C::NewFolder{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        plug(disting, {{"A", DeviceContents{true, {}, true, c.folders}}});
        prepare(disting, {1});
        auto model = sheet();
        model->fields.driveID = "A-ID";
        // Set by hand without calling configure, so the move can be seen on its own, from a known
        // start.
        model->fields.poolChoice = c.before;
        model->chooseAFolderIfPoolIsRoot();
        EXPECT_EQ(model->fields.poolChoice, c.after);
    }
}

TEST_F(DeviceSendSheetModelTest, AFailedSendKeepsEveryChoiceAndASuccessRemembersTheDestination) {
    const DeviceProfile& squid = DeviceProfile::squidSalmple();
    plug(squid, {{"A", DeviceContents{true, {sheetSet("Drums")}, false, {}}}});
    prepare(squid, {1, 2}, {.set = "Drums"});
    auto model = sheet();
    model->configure();
    model->fields.arrangement = DeviceArrangement::sameChannel;
    model->fields.standardChannel = 3;
    // Taken after configure and the two edits, so it holds just what the user would see before
    // pressing Send.
    const DeviceSendSheetFields before = model->fields;

    model->send();
    ASSERT_EQ(host->sends.size(), 1u);
    EXPECT_TRUE(model->fields.busy);
    host->sends[0].answer(std::string("The drive is no longer connected."));
    EXPECT_FALSE(model->fields.busy);
    EXPECT_EQ(model->fields.problem, "The drive is no longer connected.");
    // The problem text is the one difference a failure may leave. With it removed from a copy, the
    // rest must equal the fields before the send, the busy flag included.
    DeviceSendSheetFields kept = model->fields;
    kept.problem.reset();
    EXPECT_EQ(kept, before);
    // Nothing is remembered on a failure; otherwise the next sheet would start from a destination
    // that did not work.
    EXPECT_FALSE(DeviceLastDestination::load(host->settings()));
    EXPECT_FALSE(DeviceArrangement::remembered(squid, host->settings()));
    EXPECT_EQ(dismissals, 0);

    model->send();
    EXPECT_FALSE(model->fields.problem);
    ASSERT_EQ(host->sends.size(), 2u);
    // The second attempt is built from the kept choices without configuring again. It writes into
    // a bank of the set, and overwriting a channel is not the same as replacing the bank: the
    // first is on, the second off.
    const auto* banks = std::get_if<DevicePlanCases::Banks>(&host->sends[1].plan);
    ASSERT_TRUE(banks);
    EXPECT_TRUE(banks->overwrite);
    EXPECT_FALSE(banks->replace);
    host->sends[1].answer(std::nullopt);
    EXPECT_EQ(dismissals, 1);
    // A bank send remembers drive, set and first bank, with the pool off and no folder. The bank
    // is taken from the plan, so the test does not fix which number the sheet picked.
    EXPECT_EQ(DeviceLastDestination::load(host->settings()),
              (DeviceLastDestination{"A-ID", false, "Drums", banks->firstBank, ""}));
    // The channel is kept with the arrangement, since "same channel" says nothing without its
    // number, here 3.
    EXPECT_EQ(DeviceArrangement::remembered(squid, host->settings()),
              (DeviceArrangement::Remembered{DeviceArrangement::sameChannel, 3}));
}

TEST_F(DeviceSendSheetModelTest, APoolSendRemembersItsFolderButNoArrangement) {
    const DeviceProfile& squid = DeviceProfile::squidSalmple();
    plug(squid, {{"A", DeviceContents{true, {}, true, {sheetFolder({"Loops"})}}}});
    prepare(squid, {1}, {.pool = true, .poolFolder = "Loops"});
    auto model = sheet();
    model->configure();
    // Set to something other than the default on purpose: a pool has no channels, so this choice
    // plays no part in the send and must not be stored for the device.
    model->fields.arrangement = DeviceArrangement::sameChannel;
    model->send();
    ASSERT_EQ(host->sends.size(), 1u);
    EXPECT_EQ(host->sends[0].plan, DevicePlan(DevicePlanCases::Pool{std::nullopt, "Loops"}));
    host->sends[0].answer(std::nullopt);
    // For a pool the set and the bank are empty and the folder is filled, the reverse of a bank
    // send.
    EXPECT_EQ(DeviceLastDestination::load(host->settings()),
              (DeviceLastDestination{"A-ID", true, std::nullopt, std::nullopt, "Loops"}));
    EXPECT_FALSE(DeviceArrangement::remembered(squid, host->settings()));
}

TEST_F(DeviceSendSheetModelTest, ASendAnsweringAfterItsSheetClosedNeverReachesALaterSheet) {
    const DeviceProfile& squid = DeviceProfile::squidSalmple();
    plug(squid, {{"A", DeviceContents{true, {}, false, {}}}});
    prepare(squid, {1});
    auto first = sheet();
    first->configure();
    first->send();
    // Drops the last owner while the send is unanswered. The callback kept in the host then has to
    // find out for itself that its sheet is gone.
    first.reset();
    auto later = sheet();
    later->configure();
    host->sends[0].answer(std::string("Could not write the bank."));
    // With its own sheet gone, the failure goes to the host. The later sheet is open at that
    // moment and must not show a problem of a send it did not start.
    EXPECT_EQ(host->failures, std::vector<std::string>{"Could not write the bank."});
    EXPECT_FALSE(later->fields.problem);
    EXPECT_FALSE(DeviceLastDestination::load(host->settings()));

    // A success after Cancel: remembered, and no sheet is dismissed.
    auto second = sheet();
    second->configure();
    second->send();
    second.reset();
    // The samples did arrive, so the destination is worth remembering even without a sheet.
    // Calling the dismiss callback here would close whichever sheet is now open.
    host->sends[1].answer(std::nullopt);
    EXPECT_EQ(dismissals, 0);
    EXPECT_TRUE(DeviceLastDestination::load(host->settings()));
    EXPECT_FALSE(later->fields.busy);
}

TEST_F(DeviceSendSheetModelTest, OnlyTheFinallyChosenDrivesLooseBytesLand) {
    // Nebulae keeps a size limit on its loose files.
    const DeviceProfile& nebulae = DeviceProfile::nebulae();
    plug(nebulae, {{"A", DeviceContents{}}, {"B", DeviceContents{}}});
    prepare(nebulae, {1});
    std::atomic<bool> releaseA = false;
    // Runs off the test's thread: the wait for drive A below would otherwise never end, as the
    // same thread sets the flag. The lambda holds the flag by reference, so the flag must outlive
    // the read.
    host->looseBytes = [&](const std::filesystem::path& volume) -> std::int64_t {
        if (volume.filename() == "A") {
            while (!releaseA) std::this_thread::yield();
            return 111;
        }
        return 222;
    };
    auto model = sheet();
    model->fields.driveID = "A-ID";
    model->readStickBytes();
    // The drive changes while the read for A is still held back, so two reads are under way and
    // the later one finishes first.
    model->fields.driveID = "B-ID";
    model->readStickBytes();
    // One limit of 20 seconds covers both waits, so a lost answer ends in a failed check and not
    // in a test that hangs.
    const auto give = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (model->fields.stickBytes != 222 && std::chrono::steady_clock::now() < give) {
        // The read posts its result to the main queue, and nothing lands in the fields until the
        // queue is run here.
        host->mainQueue.runPending();
        std::this_thread::yield();
    }
    // An expectation and not an assertion: returning here would leave the worker for A spinning on
    // a flag that no longer exists.
    EXPECT_EQ(model->fields.stickBytes, 222);
    // The first drive answers last: its post arrives and is dropped.
    releaseA = true;
    while (host->mainQueue.pendingCount() == 0 && std::chrono::steady_clock::now() < give) std::this_thread::yield();
    host->mainQueue.runPending();
    // Still 222 after the post for A has run. The late 111 belongs to a drive that is no longer
    // chosen and would otherwise show the wrong size.
    EXPECT_EQ(model->fields.stickBytes, 222);
}

// The banks' figures and the plan are kept between reads: a change of any
// input after a read must give what a sheet reading it afresh gives.
TEST_F(DeviceSendSheetModelTest, KeptValuesFollowEveryChangeOfTheirInputs) {
    const DeviceProfile& squid = DeviceProfile::squidSalmple();
    // Bank 1 is full, bank 2 is filled as the caller asks, and bank 3 is empty of samples but has
    // subfolders, so the figures for filled and unusable banks both have something to report.
    const auto card = [](std::set<std::int64_t> bankTwo) {
        DeviceBank subfolders = sheetBank("Kits", 3, {}, 8);
        subfolders.hasSubfolders = true;
        return DeviceContents{
                true, {sheetSet("Kits", {sheetBank("Kits", 1, {1, 2, 3, 4, 5, 6, 7, 8}, 8), sheetBank("Kits", 2, bankTwo, 8), subfolders}),
                       sheetSet("Loops", {sheetBank("Loops", 1, {1}, 8)})},
                false, {}};
    };
    // Each row changes the fields or the host, which are the two ways an input can move. The card
    // row fills bank 2 from one channel to six without touching a field, and the items row takes
    // the send from three samples to eight.
    const struct {
        const char* name;
        std::function<void(DeviceSendSheetModel&, RecordingSheetHost&)> change;
    } cases[] = {
            {"bank", [](auto& m, auto&) { m.fields.bankNumber = 2; }},
            {"replace", [](auto& m, auto&) {
                 m.fields.bankNumber = 2;
                 m.fields.replace = true;
             }},
            {"set", [](auto& m, auto&) { m.fields.setChoice = C::NamedSet{"Loops"}; }},
            {"arrangement", [](auto& m, auto&) { m.fields.arrangement = DeviceArrangement::sameChannel; }},
            {"channel", [](auto& m, auto&) {
                 m.fields.arrangement = DeviceArrangement::sameChannel;
                 m.fields.standardChannel = 4;
             }},
            {"joined estimate", [](auto& m, auto& h) {
                 m.fields.arrangement = DeviceArrangement::joined;
                 h.joinEstimate = 5;
             }},
            {"card", [&](auto&, auto& h) { h.state.setContents({{sheetDrive(squid, "A").id(), card({1, 2, 3, 4, 5, 6})}}); }},
            {"items", [](auto&, auto& h) { h.state.editSend([](DeviceSendSession& s) { s.add({7, 8, 9, 10, 11}); }); }},
            {"sample channel", [](auto&, auto& h) { h.state.editSend([](DeviceSendSession& s) { s.setChannel(6, 2); }); }},
            {"drive", [](auto& m, auto&) { m.fields.driveID.reset(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set again in each row because the host is shared between them and one row changes it to
        // 5.
        host->joinEstimate = 2;
        plug(squid, {{"A", card({1})}});
        prepare(squid, {1, 2, 3});
        auto model = sheet();
        // The drive is chosen by the id of the same helper the card row uses, so that row changes
        // the contents of the chosen drive and not of some other one.
        model->fields.driveID = sheetDrive(squid, "A").id();
        model->fields.setChoice = C::NamedSet{"Kits"};
        model->fields.bankNumber = 1;
        // The five values are compared together. One of them changing is enough to show that the
        // row does something, but all five must agree with the fresh sheet.
        const auto read = [](const DeviceSendSheetModel& m) {
            return std::tuple(m.filledBanks(), m.unusableBanks(), m.cardRoom(), m.channelPlan(), m.createdBanks());
        };
        expectFollows(*model, read, c.change);
    }
}

// The layout and the chosen set are kept between reads: each must follow a
// change of the device, the card or the set name made after a read.
TEST_F(DeviceSendSheetModelTest, TheKeptLayoutAndSetFollowTheDeviceCardAndSetName) {
    const DeviceProfile& squid = DeviceProfile::squidSalmple();
    // The two sets have a bank 1 with different filling, two channels against five, so a set that
    // went stale shows in the existing bank and not just in a name.
    const DeviceContents card{true,
                              {sheetSet("Kits", {sheetBank("Kits", 1, {1, 2}, 8)}),
                               sheetSet("Loops", {sheetBank("Loops", 1, {1, 2, 3, 4, 5}, 8)})},
                              false,
                              {}};
    const struct {
        const char* name;
        bool session;  // the device comes from the send, else from the registry
        std::function<void(DeviceSendSheetModel&, RecordingSheetHost&)> change;
    } cases[] = {
            {"send's device", true, [](auto&, auto& h) {
                 h.state.setSendSession(DeviceSendSession(DeviceProfile::octatrack(), {1, 2, 3}, {}));
             }},
            {"registry's profile", false, [&](auto&, auto& h) {
                 // Edits a copy and puts the whole registry back. The profile keeps its id, so a
                 // layout kept by id alone would miss the new limit of 12 banks and the new name.
                 DeviceRegistry edited = h.state.registry();
                 for (DeviceProfile& profile : edited.profiles)
                     if (profile.id == squid.id) {
                         profile.banks->maxBanksPerSet = 12;
                         profile.shortName = "Edited";
                     }
                 h.state.setRegistry(edited);
             }},
            {"card", true, [&](auto&, auto& h) {
                 DeviceContents renamed = card;
                 // Names and the number of sets and banks stay as they are and just the filling
                 // changes, so comparing names would not be enough to notice a new card.
                 renamed.sets.front().banks.front().filled = {1, 2, 3, 4, 5, 6, 7, 8};
                 h.state.setContents({{sheetDrive(squid, "A").id(), renamed}});
             }},
            {"set", true, [](auto& m, auto&) { m.fields.setChoice = C::NamedSet{"Loops"}; }},
            {"typed set name", true, [](auto& m, auto&) { m.fields.newSetName = "Loops"; }},
            {"drive", true, [](auto& m, auto&) { m.fields.driveID.reset(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        plug(squid, {{"A", card}});
        // The host is shared between rows, so a row that needs the registry's device has to take
        // away the send left by the row before it.
        if (c.session) prepare(squid, {1, 2, 3});
        else host->state.setSendSession(std::nullopt);
        auto model = sheet();
        model->fields.driveID = sheetDrive(squid, "A").id();
        // The typed name counts just while a new set is chosen, so its row starts from there; the
        // others start from the named set. The std::string makes this a comparison of text and not
        // of pointers.
        model->fields.setChoice = c.name == std::string("typed set name") ? DeviceSetChoice{C::NewSet{}}
                                                                           : DeviceSetChoice{C::NamedSet{"Kits"}};
        model->fields.newSetName = "Kits";
        model->fields.bankNumber = 1;
        // Covers what is drawn from the layout, from the chosen set and from both, so a stale
        // value in either one makes the comparison fail.
        const auto read = [](const DeviceSendSheetModel& m) {
            return std::tuple(m.layout().shortName(), m.layout().bankLayout(), m.existingBank(), m.bankEntries(),
                              m.poolFolderPaths(), m.summary());
        };
        expectFollows(*model, read, c.change);
    }
}
