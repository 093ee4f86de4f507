// The send sheet's sentences, entries and item rows, worked out by its
// model over a recording host.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "RecordingSheetFixture.hpp"
#include "RecordingSheetHost.hpp"
#include "VelkCore/Features/Devices/Cards/DevicePlaces.hpp"
#include "VelkCore/Features/Devices/Sending/SendSummary.hpp"
#include "VelkStudio/Coordination/DeviceSheets/DeviceSendSheetModel.hpp"

using namespace velk;
using namespace velk::test;

namespace {

namespace C = DeviceSheetChoices;

// Gives the slots 1 to `count`, both ends included, so a count of 0 gives an empty set.
// `slotsUpTo(8)` fills a Squid bank and `slotsUpTo(5)` leaves 3 channels free.
std::set<std::int64_t> slotsUpTo(std::int64_t count) {
    std::set<std::int64_t> slots;
    for (std::int64_t s = 1; s <= count; ++s) slots.insert(s);
    return slots;
}

// The name is the file up to its first dot, so "s1.wav" is named "s1"; a file without a dot keeps
// its whole text, because substr takes everything when find returns npos. The root "/lib" matters
// to the drop tests, which hand the model paths such as "/lib/s1.wav" and expect them to match
// these records.
SampleRecord textsRecord(std::int64_t id, const std::string& file, double duration = 1) {
    SampleRecord record{};
    record.id = id;
    record.rootPath = "/lib";
    record.relPath = file;
    record.name = file.substr(0, file.find('.'));
    record.duration = duration;
    return record;
}

// Each `open` replaces `host`, so in a test that opens several models `host` belongs to the one
// opened last. Records, trims or sizes meant for a model have to be set after its own `open` and
// before the next one.
class DeviceSendSheetTextsTest : public RecordingSheetFixture {
protected:
    // A sheet for `device` with the send's `items`, over one drive "A" holding
    // `card` (none: no drive), opened as the sheet opens.
    std::shared_ptr<DeviceSendSheetModel> open(const DeviceProfile& device, std::optional<DeviceContents> card,
                                                 std::vector<std::int64_t> items, DeviceTarget target = {},
                                                 const std::string& format = "FAT32") {
        // A new host for each sheet keeps drives, records and sends of an earlier model in the
        // same test out of this one.
        host = std::make_shared<RecordingSheetHost>();
        // Without a card the state gets no drive at all, which is how the "Choose a drive." case
        // is reached. An empty card is different: the drive is there, its contents hold nothing.
        if (card) {
            DeviceDrive drive = sheetDrive(device, "A");
            drive.drive.formatDescription = format;
            host->state.setDrives({drive});
            // Contents are stored under the drive's id, so they have to use the id of the same
            // drive that went into setDrives.
            host->state.setContents({{drive.id(), *card}});
        }
        // Runs before prepare, because `items` is moved from there and may be empty afterwards.
        // Sample 3 becomes "s3.wav"; a test that needs an id without a record erases it later.
        for (const std::int64_t id : items) host->records.emplace(id, textsRecord(id, "s" + std::to_string(id) + ".wav"));
        prepare(device, std::move(items), target);
        auto model = std::make_shared<DeviceSendSheetModel>(host, [] {});
        model->configure();
        return model;
    }
};

// A readable card without sets or Pool folders. Tests that put folders in the Pool build their own
// contents with the third value true.
const DeviceContents emptyCard{true, {}, false, {}};

// Puts the banks in one set without a name, the set that the picker lists as "Default".
DeviceContents cardWithBanks(std::vector<DeviceBank> banks) { return DeviceContents{true, {sheetSet(std::nullopt, std::move(banks))}, false, {}}; }

}  // namespace

// Each row starts from a freshly opened sheet, applies one edit and compares the exact sentence.
// Rows are independent, so one can be added or moved without touching the others.
TEST_F(DeviceSendSheetTextsTest, TheBlockerIsTheFirstRuleThatApplies) {
    const DeviceProfile& squid = DeviceProfile::squidSalmple();
    // Set1 to Set16 bring the card exactly to the Squid's limit, so one more new set is the first
    // that is refused.
    std::vector<DeviceSet> sixteen;
    for (int n = 1; n <= 16; ++n) sixteen.push_back(sheetSet("Set" + std::to_string(n)));
    // Banks 0 to 15 with 50 files each make 16 * 50 = 800 files, exactly the card's limit, so one
    // further sample is too many.
    std::vector<DeviceBank> radioFull;
    for (std::int64_t n = 0; n < 16; ++n) radioFull.push_back(sheetBank(std::nullopt, n, slotsUpTo(50), 250));
    // One filled slot leaves plenty of room, so the subfolder is what blocks this bank and not a
    // lack of space.
    DeviceBank withFolder = sheetBank(std::nullopt, 3, {1}, 250);
    withFolder.hasSubfolders = true;
    // The first reel's number is read from the layout, so the full bank is the one the sheet
    // starts on without the test fixing a number.
    const std::int64_t firstReel = DeviceLayout(DeviceProfile::morphagene()).bankLayout().bankNumbers.lowerBound;
    using Edit = std::function<void(DeviceSendSheetModel&)>;
    // `device` is a reference, so a profile named in the table must outlive it. An empty `edit`
    // leaves the sheet as it opened, and a `blocker` of nullopt means the send must be allowed.
    struct Case {
        const char* name;
        const DeviceProfile& device;
        std::optional<DeviceContents> card;
        std::vector<std::int64_t> items;
        DeviceTarget target;
        Edit edit;
        std::optional<std::string> blocker;
    };
    // Shared by three rows: "7A" has letter and number swapped, "A100" is past 99 and the empty
    // text names no kit. "b3" passes, so a small letter is accepted.
    const std::string kitSentence = "Type a kit folder such as A0, or another letter and number from A0 to Z99.";
    const std::vector<Case> cases = {
            {"no drive", squid, std::nullopt, {1}, {}, {}, "Choose a drive."},
            {"no samples", squid, emptyCard, {}, {}, {}, "Add samples to send."},
            {"kit 7A", DeviceProfile::rample(), emptyCard, {1}, {}, [](auto& m) { m.setKitText("7A"); }, kitSentence},
            {"kit A100", DeviceProfile::rample(), emptyCard, {1}, {}, [](auto& m) { m.setKitText("A100"); }, kitSentence},
            {"kit empty", DeviceProfile::rample(), emptyCard, {1}, {}, [](auto& m) { m.setKitText(""); }, kitSentence},
            {"kit b3", DeviceProfile::rample(), emptyCard, {1}, {}, [](auto& m) { m.setKitText("b3"); }, std::nullopt},
            {"per-set Pool without sets", DeviceProfile::octatrack(), emptyCard, {1}, {.pool = true}, {},
             "This card has no set with an AUDIO folder."},
            {"per-set Pool without a set chosen", DeviceProfile::octatrack(),
             DeviceContents{true, {sheetSet("Live")}, false, {}}, {1}, {.pool = true},
             [](auto& m) { m.fields.setChoice = C::DefaultSet{}; }, "Choose a set."},
            {"a folder the device keeps", DeviceProfile::distingSD(), emptyCard, {1}, {.pool = true},
             [](auto& m) {
                 // The folder choice comes first, then the typed name. In "MIDI/x" the first part
                 // alone is what the device keeps, and the sentence names that part, not the whole
                 // path.
                 m.choosePoolFolder(C::NewFolder{});
                 m.setNewPoolFolder("MIDI/x");
             },
             "\u201CMIDI\u201D is a folder disting mk4/EX keeps for itself. Choose another name."},
            {"a new folder of slashes", squid, emptyCard, {1}, {.pool = true},
             [](auto& m) {
                 // Slashes only separate folders, so "///" leaves no folder name and counts as
                 // nothing typed.
                 m.choosePoolFolder(C::NewFolder{});
                 m.setNewPoolFolder("///");
             },
             "Type a name for the new folder."},
            {"a new set of spaces", squid, emptyCard, {1}, {},
             [](auto& m) {
                 // A name made of spaces counts as empty, so the sheet asks for a name instead of
                 // creating a blank set.
                 m.chooseSet(C::NewSet{}, true);
                 m.setNewSetName("   ");
             },
             "Type a name for the new set."},
            {"a 17th set", squid, DeviceContents{true, sixteen, false, {}}, {1}, {},
             [](auto& m) {
                 // "Extra" is an acceptable name, so the refusal comes from the count of sets
                 // alone.
                 m.chooseSet(C::NewSet{}, true);
                 m.setNewSetName("Extra");
             },
             "The module reads at most 16 sets."},
            {"a Radio Music bank with a subfolder", DeviceProfile::radioMusic(), cardWithBanks({withFolder}), {1}, {},
             [](auto& m) { m.setBankNumber(3); },
             "Bank 03 holds a subfolder, which the app does not manage. Choose another bank."},
            {"a full bank", squid, cardWithBanks({sheetBank(std::nullopt, 2, slotsUpTo(8))}), {1}, {},
             [](auto& m) { m.setBankNumber(2); }, "Bank 2 is full. Choose another bank, or replace it."},
            {"a full bank replaced", squid, cardWithBanks({sheetBank(std::nullopt, 2, slotsUpTo(8))}), {1}, {},
             [](auto& m) {
                 // The same full bank as in the row before, so the replace choice is the one
                 // difference and lifts the block.
                 m.setBankNumber(2);
                 m.setReplace(true);
             },
             std::nullopt},
            {"a full Morphagene", DeviceProfile::morphagene(),
             cardWithBanks({sheetBank(std::nullopt, firstReel, slotsUpTo(32), 32)}), {1}, {}, {},
             "Every reel on the card is used."},
            {"same channel skips the full bank", squid, cardWithBanks({sheetBank(std::nullopt, 2, slotsUpTo(8))}), {1},
             {},
             [](auto& m) {
                 // With the same channel arrangement the samples spread over following banks, so a
                 // full bank 2 is no dead end and the send stays possible.
                 m.setArrangement(DeviceArrangement::sameChannel);
                 m.setBankNumber(2);
             },
             std::nullopt},
            {"a duplicate pick", squid, emptyCard, {1, 2}, {},
             [](auto& m) {
                 // The channel comes first, then the sample id: samples 1 and 2 are both put on
                 // channel 3. The model keeps both picks and blocks the send until one is changed.
                 m.pickChannel(3, 1);
                 m.pickChannel(3, 2);
             },
             "Fix the warnings in red first."},
            {"a full Radio Music card", DeviceProfile::radioMusic(), cardWithBanks(radioFull), {1}, {}, {},
             "The card holds its limit of 800 audio files."},
    };
    for (const Case& c : cases) {
        // Adds the row's name to a failure message; without it a failure in the loop would not
        // tell which row it came from.
        SCOPED_TRACE(c.name);
        auto model = open(c.device, c.card, c.items, c.target);
        // Calling an empty std::function throws std::bad_function_call, so rows without an edit
        // must be skipped here.
        if (c.edit) c.edit(*model);
        EXPECT_EQ(model->blocker(), c.blocker);
        // Ties the button to the sentence: the send is enabled exactly when there is no blocker,
        // so a disabled button in these rows comes with a reason.
        EXPECT_EQ(model->sendEnabled(), !c.blocker.has_value());
        // A blocked sheet falls back to the plain title, with no count or bank in it.
        if (c.blocker) {
            EXPECT_EQ(model->sendTitle(), "Send");
        }
    }
}

// Compares with the first sentence of the name check itself instead of fixed wording, so a
// reworded check does not break this test, while a blocker that picks another sentence does.
TEST_F(DeviceSendSheetTextsTest, ARefusedSetNameBlocksWithTheChecksFirstSentence) {
    auto model = open(DeviceProfile::squidSalmple(), emptyCard, {1});
    model->chooseSet(C::NewSet{}, true);
    model->setNewSetName("Bad:Name");
    const DeviceNameReport report = model->setReport();
    // Stops the test here if the name is accepted, because front() on an empty vector is
    // undefined.
    ASSERT_TRUE(report.isBlocked());
    EXPECT_EQ(model->blocker(), report.blockers.front());
}

TEST_F(DeviceSendSheetTextsTest, AKitTextNamesItsBankAndTheSameBankChangesNothing) {
    auto model = open(DeviceProfile::rample(), emptyCard, {1});
    model->setKitText("b3");
    // The value fits kits counted from A0 as 1 with 100 to a letter: B3 is 100 + 3 + 1 = 104.
    EXPECT_EQ(model->fields.bankNumber, 104);
    // Set directly on the fields, so the next call is the one thing that could clear it. Retyping
    // the kit in another letter case gives bank 104 again and must not drop the user's choice to
    // replace.
    model->fields.replace = true;
    model->setKitText("B3");  // the same kit, typed again
    EXPECT_TRUE(model->fields.replace);
    EXPECT_EQ(model->fields.bankNumber, 104);
}

// The title follows the arrangement: a plain send counts samples, a replacing one names the bank,
// and a joined one says so and still counts the 12 samples that go in.
TEST_F(DeviceSendSheetTextsTest, TitlesCountWhatTheSendWrites) {
    const DeviceProfile& squid = DeviceProfile::squidSalmple();
    auto three = open(squid, emptyCard, {1, 2, 3});
    EXPECT_EQ(three->sendTitle(), "Send 3 Samples");
    auto replacing = open(squid, cardWithBanks({sheetBank(std::nullopt, 2, slotsUpTo(8))}), {1});
    replacing->setBankNumber(2);
    replacing->setReplace(true);
    EXPECT_EQ(replacing->sendTitle(), "Replace Bank 2");
    auto joined = open(squid, emptyCard, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    // Set after `open`, since that call has just made the host this model uses.
    host->joinEstimate = 1;
    joined->setArrangement(DeviceArrangement::joined);
    EXPECT_EQ(joined->sendTitle(), "Join and Send 12 Samples");
    // A busy sheet goes back to the plain title and is disabled, although nothing about its
    // samples has changed.
    joined->fields.busy = true;
    EXPECT_EQ(joined->sendTitle(), "Send");
    EXPECT_FALSE(joined->sendEnabled());
}

TEST_F(DeviceSendSheetTextsTest, TheSettingsNoteCountsPlacedSamplesWithStoredValues) {
    const DeviceProfile& squid = DeviceProfile::squidSalmple();
    // A profile without sample parameters would give this test nothing to count, so it stops at
    // once instead of failing further down.
    ASSERT_TRUE(squid.sampleParameters);
    auto model = open(squid, emptyCard, {1, 2, 3});
    EXPECT_EQ(model->settingsNote(), std::nullopt);
    DevicesState::Values values;
    // Values are kept by sample id, then by device id. Sample 1 has a value, sample 2 has an entry
    // with nothing in it and sample 3 has no entry, so the note counts 1 of the 3 placed samples.
    values[1][squid.id].values["pitch"] = 3;
    values[2][squid.id] = {};  // stored, but holding nothing
    host->state.setValues(values);
    EXPECT_EQ(model->settingsNote(), "1 sample carries the Squid settings you chose.");
    // A Pool send carries no such settings, so the note goes away even though the stored values
    // are still there.
    model->setToPool(true);
    EXPECT_EQ(model->settingsNote(), std::nullopt);
}

TEST_F(DeviceSendSheetTextsTest, ACleanedFolderNameIsLookedUpAsTheSendWritesIt) {
    const DeviceProfile& squid = DeviceProfile::squidSalmple();
    struct Case {
        const char* name;
        std::string onCard;
        std::string typed;
        std::string note;
        bool isNew;
    };
    // The lookup uses the cleaned name and ignores letter case. "Café" becomes "Cafe", which does
    // not match a folder called "Café" on the card, so a new folder is announced; a folder called
    // "Cafe" does match. For "loops" the note shows the card's own spelling, "Loops".
    const std::vector<Case> cases = {
            {"the typed name cleans to another", "Caf\u00E9", "Caf\u00E9", "Created as Pool/Cafe.", true},
            {"the typed name cleans to the card's", "Cafe", "Caf\u00E9", "Pool/Cafe exists. Samples are added to it.",
             false},
            {"another letter case", "Loops", "loops", "Pool/Loops exists. Samples are added to it.", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto model = open(squid, DeviceContents{true, {}, true, {sheetFolder({c.onCard})}}, {1}, {.pool = true});
        model->choosePoolFolder(C::NewFolder{});
        model->setNewPoolFolder(c.typed);
        EXPECT_EQ(model->newPoolFolderNote(), c.note);
        const DeviceLayout layout(squid);
        // The summary must agree with the note on whether the folder is new. Its expected path is
        // worked out from the typed name, also in the row where the note shows the card's
        // spelling.
        EXPECT_EQ(model->summary(),
                  DeviceSendSummary::pool(1, layout.poolPath(c.typed), c.isNew, "Pool", false, std::nullopt));
    }
}

TEST_F(DeviceSendSheetTextsTest, ThePoolOnACustomPerSetDeviceMovesOffATypedNewSet) {
    // A copy, so the changes below do not touch the built-in profile. It stays in scope until the
    // test ends, as `open` takes the profile by reference.
    DeviceProfile custom = DeviceProfile::squidSalmple();
    custom.id = "custom-per-set";
    custom.pool->perSet = true;
    auto model = open(custom, DeviceContents{true, {sheetSet("Live"), sheetSet("Studio")}, false, {}}, {1});
    model->setToPool(false);
    model->chooseSet(C::NewSet{}, true);
    model->setNewSetName("Fresh");
    // A Pool that lives inside a set needs a set that is on the card. The typed "Fresh" does not
    // exist yet, so the choice moves to "Live", the first of the two sets, and the send is not
    // blocked.
    model->setToPool(true);
    EXPECT_EQ(model->fields.setChoice, DeviceSetChoice{C::NamedSet{"Live"}});
    EXPECT_EQ(model->blocker(), std::nullopt);
    // std::get throws if the plan is of another kind, so this line also checks that a Pool plan
    // was made.
    const auto planned = std::get<DevicePlanCases::Pool>(model->plan());
    EXPECT_EQ(planned.set, "Live");
}

TEST_F(DeviceSendSheetTextsTest, PickerEntriesFollowTheCard) {
    const DeviceProfile& squid = DeviceProfile::squidSalmple();
    // 5 of 8 channels are filled, which gives the "3 free" in the title below.
    DeviceBank drums = sheetBank(std::nullopt, 2, {1, 2, 3, 4, 5});
    drums.name = "Drums";
    auto model = open(squid,
                      DeviceContents{true,
                                     {sheetSet(std::nullopt, {drums, sheetBank(std::nullopt, 3, {})}), sheetSet("Live")},
                                     true,
                                     {sheetFolder({"Kicks"}, {sheetFolder({"Kicks", "Hard"})})}},
                      {1});
    const auto banks = model->bankEntries();
    // Guards the indexes below. Entry 1 is bank 2, because the list starts at bank 1. A bank found
    // on the card shows its name or "unnamed" and its free channels, while bank 4, which is not
    // there, has the bare title.
    ASSERT_GE(banks.size(), 4u);
    EXPECT_EQ(banks[1].title, "Bank 2 (Drums, 3 free)");
    EXPECT_EQ(banks[2].title, "Bank 3 (unnamed, 8 free)");
    EXPECT_EQ(banks[3].title, "Bank 4");
    std::vector<std::string> sets;
    // An entry without a value is a divider, written here as "-" so that its place in the list is
    // checked too.
    for (const auto& entry : model->bankSetEntries()) sets.push_back(entry.value ? entry.title : "-");
    EXPECT_EQ(sets, (std::vector<std::string>{"Default", "Live", "-", "New set\u2026"}));
    // Titles and values are compared together because they differ: a nested folder reads "Kicks /
    // Hard" but is chosen as "Kicks/Hard". The empty title with no value is a divider again.
    std::vector<std::pair<std::string, std::optional<DevicePoolChoice>>> folders;
    for (const auto& entry : model->poolFolderEntries()) folders.emplace_back(entry.title, entry.value);
    const std::vector<std::pair<std::string, std::optional<DevicePoolChoice>>> expected = {
            {"Pool (no folder)", C::PoolTop{}},
            {"", std::nullopt},
            {"Kicks", C::ExistingFolder{"Kicks"}},
            {"Kicks / Hard", C::ExistingFolder{"Kicks/Hard"}},
            {"", std::nullopt},
            {"New folder\u2026", C::NewFolder{}}};
    EXPECT_EQ(folders, expected);
    std::vector<std::string> channels;
    for (const auto& entry : model->channelEntries()) channels.push_back(entry.title);
    EXPECT_EQ(channels.front(), "Channel 1");
    EXPECT_EQ(channels.back(), "Channel 8");

    auto disting = open(DeviceProfile::distingSD(), DeviceContents{true, {}, true, {sheetFolder({"Kicks"})}}, {1});
    EXPECT_EQ(disting->poolFolderEntries().front().title, "Kicks");  // no "(no folder)" at a root Pool
    auto arbhar = open(DeviceProfile::arbhar(), emptyCard, {1});
    // This device takes no new Pool folder, so the closing entry of the Squid's list must be
    // missing.
    for (const auto& entry : arbhar->poolFolderEntries()) EXPECT_NE(entry.title, "New folder\u2026");
    auto octatrack = open(DeviceProfile::octatrack(), DeviceContents{true, {sheetSet(std::nullopt), sheetSet("Live")}, false, {}},
                          {1}, {.pool = true});
    // The card has two sets, but the one without a name is not offered for a per-set Pool, which
    // leaves "Live". The size is asserted first because front() needs an entry.
    ASSERT_EQ(octatrack->poolSetEntries().size(), 1u);
    EXPECT_EQ(octatrack->poolSetEntries().front().title, "Live");
}

TEST_F(DeviceSendSheetTextsTest, TypedFoldersAndTheFormatNote) {
    auto model = open(DeviceProfile::squidSalmple(), emptyCard, {1}, {.pool = true}, "ExFAT");
    model->choosePoolFolder(C::NewFolder{});
    // The text is split at the slashes, each part is trimmed and empty parts are dropped, so the
    // two slashes at the end add nothing.
    model->setNewPoolFolder(" Breaks / 707 //");
    EXPECT_EQ(model->typedPoolFolder(), (std::vector<std::string>{"Breaks", "707"}));
    // No part is left after trimming, so the note falls back to its hint and the subfolder is
    // empty, which is the top of the Pool.
    model->setNewPoolFolder("/ /");
    EXPECT_EQ(model->newPoolFolderNote(), "Use / for nested folders.");
    EXPECT_EQ(model->poolSubfolder(), "");
    // Stops before the optional is dereferenced below, which is undefined when it holds nothing.
    ASSERT_TRUE(model->formatNote());
    EXPECT_EQ(model->formatNote()->text, "This drive is formatted as ExFAT. The module reads FAT32.");
    EXPECT_TRUE(model->offersSendTo());
    auto rample = open(DeviceProfile::rample(), emptyCard, {1}, {}, "ExFAT");
    EXPECT_EQ(rample->formatNote(), std::nullopt);  // the profile lists no file systems
    EXPECT_FALSE(rample->offersSendTo());
}

// The warning compares the bytes already on the drive plus the estimated bytes of the samples with
// the device's limit. Reaching the limit is allowed; passing it by one byte warns.
TEST_F(DeviceSendSheetTextsTest, TheLoadWarningCountsTheDriveAndTheRewrittenFiles) {
    const DeviceProfile& nebulae = DeviceProfile::nebulae();
    const std::int64_t limit = *DeviceLayout(nebulae).poolLayout().maxTotalBytes;
    struct Case {
        const char* name;
        std::string file;
        std::int64_t size;
        std::int64_t onDrive;
        bool matchLevels;
        bool warns;
    };
    // Most rows leave 1000 bytes free. When levels are matched, 600 bytes of FLAC count as 1200
    // and 101 bytes of MP3 as 1010, so both go over; the same FLAC counts as 600 without matching
    // and fits. In the last row the drive is already at its limit, and a file of unknown size adds
    // 0, so there is no warning.
    const std::vector<Case> cases = {
            {"exactly at the limit", "a.wav", 1000, limit - 1000, false, false},
            {"one byte over", "a.wav", 1001, limit - 1000, false, true},
            {"flac counts twice when rewritten", "a.flac", 600, limit - 1000, true, true},
            {"flac counts once otherwise", "a.flac", 600, limit - 1000, false, false},
            {"mp3 counts ten times", "a.mp3", 101, limit - 1000, true, true},
            {"an unreadable size counts 0", "", 0, limit, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Opened without samples, so that the record and its size are in the host before addItems
        // brings sample 7 in.
        auto model = open(nebulae, emptyCard, {});
        host->state.setDeviceMatchLevels(c.matchLevels);
        const SampleRecord record = textsRecord(7, c.file.empty() ? "gone.wav" : c.file);
        host->records.emplace(7, record);
        // Sizes are looked up by the record's full path. The row with an empty file name leaves
        // this out, which is what makes its size unreadable.
        if (!c.file.empty()) host->fileSizes[record.url().string()] = c.size;
        model->addItems({7});
        model->fields.stickBytes = c.onDrive;
        EXPECT_EQ(model->loadWarning().has_value(), c.warns);
    }
}

TEST_F(DeviceSendSheetTextsTest, ItemRowsShowWhereEachSampleLands) {
    const DeviceProfile& squid = DeviceProfile::squidSalmple();
    // Missing records are listed, removable and not counted.
    auto missing = open(squid, emptyCard, {1, 2});
    // Erased after `open`, so the id is still part of the send while its record is gone. The row
    // stays so that the user can remove it, but the count says "1 sample" for two rows.
    host->records.erase(2);
    auto shown = missing->items();
    ASSERT_EQ(shown.rows.size(), 2u);
    EXPECT_TRUE(shown.rows[1].missing);
    EXPECT_EQ(shown.rows[1].name, "Missing sample");
    EXPECT_EQ(shown.count, "1 sample");
    missing->removeItem(2);
    EXPECT_EQ(host->state.sendItems(), (std::vector<std::int64_t>{1}));

    // A Pool send: no menus, labels, Automatic button or issues.
    auto pool = open(squid, emptyCard, {1, 2}, {.pool = true});
    shown = pool->items();
    EXPECT_FALSE(shown.rows[0].hasMenu);
    EXPECT_FALSE(shown.automaticTitle);
    EXPECT_TRUE(shown.issues.empty());
    EXPECT_EQ(shown.listHeight, 200);
    EXPECT_EQ(shown.hint, "Drag to reorder");

    // Joined: numbered from 1.
    auto joined = open(squid, emptyCard, {1, 2});
    joined->setArrangement(DeviceArrangement::joined);
    shown = joined->items();
    EXPECT_EQ(shown.rows[0].position, 1);
    EXPECT_EQ(shown.rows[1].position, 2);
    EXPECT_FALSE(shown.rows[0].hasMenu);

    // Named files: no menu, nothing dimmed.
    auto radio = open(DeviceProfile::radioMusic(), emptyCard, {1});
    shown = radio->items();
    EXPECT_FALSE(shown.rows[0].hasMenu);
    EXPECT_FALSE(shown.rows[0].notSent);
    EXPECT_EQ(shown.hint, "Drag to reorder");

    // Two banks: labels on placed rows and the first bank's help.
    std::vector<std::int64_t> nine = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    auto two = open(squid, emptyCard, nine);
    shown = two->items();
    EXPECT_EQ(shown.rows[0].bankLabel, 1);
    EXPECT_EQ(shown.rows[8].bankLabel, 2);
    EXPECT_EQ(shown.menuHelp, "Channel on the first bank. Choose another, or Automatic to follow the order.");
    EXPECT_EQ(shown.hint, "Click a channel to change; drag to reorder");
    // Nothing has been picked by hand yet, so there is nothing to set back to automatic. The picks
    // in the next block turn this on.
    EXPECT_FALSE(shown.automaticEnabled);

    // A conflict is red even when picked.
    auto conflict = open(squid, cardWithBanks({sheetBank(std::nullopt, 1, {4})}), {1, 2, 3});
    conflict->setBankNumber(1);
    // Samples 1 and 2 are both put on channel 2. The clash outranks the tone of a pick, so row 0
    // is a conflict, while sample 3 keeps an automatic channel.
    conflict->pickChannel(2, 1);
    conflict->pickChannel(2, 2);
    shown = conflict->items();
    EXPECT_EQ(shown.rows[0].channelTone, DeviceSendItemRow::ChannelTone::conflict);
    EXPECT_EQ(shown.rows[2].channelTone, DeviceSendItemRow::ChannelTone::automatic);
    EXPECT_TRUE(shown.automaticEnabled);
    // Three rows here are lower than the two rows of the Pool send above, so the height does not
    // follow from the number of rows alone.
    EXPECT_EQ(shown.listHeight, 112);
    // The same channel over following banks lands on a filled one: an overwrite.
    auto overwrite = open(squid, cardWithBanks({sheetBank(std::nullopt, 2, {1})}), {1, 2});
    overwrite->setArrangement(DeviceArrangement::sameChannel);
    overwrite->setBankNumber(1);
    shown = overwrite->items();
    EXPECT_EQ(shown.rows[1].channelTone, DeviceSendItemRow::ChannelTone::overwrite);
    EXPECT_EQ(shown.rows[0].channelTone, DeviceSendItemRow::ChannelTone::automatic);

    // A sample that does not fit: a dash, "not sent".
    std::vector<std::int64_t> many;
    // 99 banks of 8 channels hold 792 samples, so the last of these 793 has no place.
    for (std::int64_t id = 1; id <= 8 * 99 + 1; ++id) many.push_back(id);
    auto overflow = open(squid, emptyCard, many);
    shown = overflow->items();
    EXPECT_TRUE(shown.rows.back().notSent);
    EXPECT_EQ(shown.rows.back().channelText, "\u2013");

    // A long sample without a usable trim is cut.
    auto longOne = open(squid, emptyCard, {1, 2});
    // Both samples last 30 s, past the 11 s named in the note. The trim leaves sample 2 short
    // enough, so it gets no note, while sample 1 is cut.
    host->records.at(1).duration = 30;
    host->records.at(2).duration = 30;
    host->trims.emplace(2, SampleTrim(0, 5, 0));
    shown = longOne->items();
    EXPECT_EQ(shown.rows[0].lengthNote, "cut at 11 s");
    EXPECT_EQ(shown.rows[1].lengthNote, std::nullopt);
}

TEST_F(DeviceSendSheetTextsTest, EditsWithoutASendDoNothing) {
    auto model = open(DeviceProfile::squidSalmple(), emptyCard, {1});
    // The session ends while the model is still alive. The host is then given samples that could
    // be added, so an edit that started a new session or added a row would show up below.
    host->state.setSendSession(std::nullopt);
    host->selected = {4};
    host->drumTracks = {5};
    model->addSelected();
    model->addFromDrums();
    model->dropFiles({"/lib/s1.wav"});
    model->useAutomaticChannels();
    EXPECT_FALSE(host->state.sendSession());
    EXPECT_TRUE(model->items().rows.empty());
}

TEST_F(DeviceSendSheetTextsTest, AddingSkipsSamplesAlreadySentAndFilesOutsideTheLibrary) {
    auto model = open(DeviceProfile::squidSalmple(), emptyCard, {1});
    host->records.emplace(2, textsRecord(2, "two.wav"));
    // Three outcomes in one drop: sample 2 is added, the path outside the library has no record
    // and is skipped, and sample 1 is already in the send and is not added twice.
    model->dropFiles({"/lib/two.wav", "/elsewhere/none.wav", "/lib/s1.wav"});
    EXPECT_EQ(host->state.sendItems(), (std::vector<std::int64_t>{1, 2}));
    // Sample 2 is skipped as already there. Sample 3 is added although the host has no record for
    // it, so ids from the drum tracks are taken without a lookup.
    host->drumTracks = {2, 3};
    model->addFromDrums();
    EXPECT_EQ(host->state.sendItems(), (std::vector<std::int64_t>{1, 2, 3}));
    // The 2 is a position counted from 0, not a sample id: it moves the third item, sample 3, to
    // the front. Taken as an id it would have put sample 2 there.
    model->moveItems({2}, 0);
    EXPECT_EQ(host->state.sendItems(), (std::vector<std::int64_t>{3, 1, 2}));
}

TEST_F(DeviceSendSheetTextsTest, AFailureStaysUntilTheSummaryChanges) {
    auto model = open(DeviceProfile::squidSalmple(), emptyCard, {1, 2});
    model->send();
    ASSERT_EQ(host->sends.size(), 1u);
    // The send stays open until the host answers. Answering with a sentence reports a failure,
    // which the model keeps as its problem.
    host->sends.front().answer(std::string("The card went away."));
    EXPECT_EQ(model->fields.problem, "The card went away.");
    // The problem is tied to the summary, not to edits as such. The join name plays no part in a
    // banks send and leaves the message; another bank changes what would be sent, so the old
    // failure no longer applies.
    model->setJoinName("Other");  // no part of a banks summary
    EXPECT_EQ(model->fields.problem, "The card went away.");
    model->setBankNumber(5);
    EXPECT_EQ(model->fields.problem, std::nullopt);
}
