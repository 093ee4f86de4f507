/*
 * Runs the edits of DeviceManager on sets, banks, slots and Pool entries against cards built as
 * real folders, and checks both the sentence an edit refuses with and what is left on disk.
 * Refusals are read through editRefusal, which turns a DeviceSendError into its sentence and
 * success into nullopt. The Trash is handed in as a function, so a test can record the moves or
 * make them fail. Several tests run edit after edit on one card, so a step relies on what the
 * steps before it left there.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "TestSupport/CardBuilder.hpp"
#include "TestSupport/CardFaults.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Features/Devices/Drives/DeviceSendError.hpp"
#include "VelkCore/Features/Devices/Profiles/DeviceProfile.hpp"
#include "VelkCore/Features/Devices/Sending/CardEdits/DeviceManager.hpp"
#include "VelkCore/Features/Devices/Sending/LiveCardFileManager.hpp"
#include "VelkCore/Support/Files/Cards/CardSnapshot.hpp"

namespace velk {
namespace {

namespace fs = std::filesystem;
using Edit = std::function<void(const DeviceManager&, const fs::path&, CardFileManager&)>;

// The file manager used by the edits here, except in the fault runs of the duplicate test, which
// are handed their own.
CardFileManager& editFiles() { return LiveCardFileManager::shared(); }

// The sentence an edit refused or failed with; nothing when it went through.
std::optional<std::string> editRefusal(const DeviceProfile& profile, const fs::path& volume, const Edit& edit) {
    // Only DeviceSendError is turned into a sentence. Another exception leaves this function and
    // fails the test, so an unplanned failure is not mistaken for a refusal.
    try {
        edit(DeviceManager(profile.layout()), volume, editFiles());
    } catch (const DeviceSendError& error) {
        return std::string(error.what());
    }
    return std::nullopt;
}

// Trash calls, moved into the card's own Trash as the application does.
struct EditTrashRecord {
    std::vector<std::string> items;  // relative to the card
    fs::path volume;
    DeviceManager::Trash action() {
        // The function returned here points back at this record, so the record has to outlive it.
        return [this](const fs::path& item) {
            // Noted before the move is tried, so items also lists an entry whose move then fails.
            items.push_back(item.lexically_relative(volume).string());
            return DeviceManager::moveToTrash(volume, editFiles())(item);
        };
    }
};

// Throws a TrashError, which editRefusal does not catch, so a sentence comes back only if the
// manager wraps the error in a DeviceSendError. The return type is written out because a body that
// only throws would be deduced as void.
DeviceManager::Trash editRefusingTrash() {
    return [](const fs::path&) -> TrashedItem { throw TrashError("The Trash is full."); };
}

// Looks at the entry itself and not at what a link points to, so a dangling link still counts as
// present.
bool onCard(const fs::path& path) { return fs::exists(fs::symlink_status(path)); }

// Follows one set through its life on a single card: created as “Drums”, renamed to “drums”,
// refused by a name in use and by two failing Trashes, then trashed. The steps depend on each
// other in this order.
TEST(DeviceManagerTest, SetsAreMadeRenamedAndTrashedWithinTheModulesLimits) {
    const DeviceProfile& squid = DeviceProfile::squidSalmple();
    {
        // This card is filled with sixteen sets to reach the limit, so it has a scope of its own
        // and the rest of the test starts on a fresh one.
        test::CardBuilder card;
        card.folder("ALM022/Bank 1");
        for (int i = 1; i <= 16; ++i) card.folder("ALM022/Set S" + std::to_string(i));
        EXPECT_EQ(editRefusal(squid, card.volume(), [](auto& m, auto& v, auto& f) { m.createSet("More", v, f); }),
                  "The module reads at most 16 bank sets per stick.");
    }
    test::CardBuilder card;
    card.folder("Bank 1");
    EXPECT_EQ(editRefusal(DeviceProfile::queenOfPentacles(), card.volume(),
                      [](auto& m, auto& v, auto& f) { m.createSet("Live", v, f); }),
              "The module reads at most 0 bank sets per stick.");
    card.folder("ALM022");
    const auto blocked = editRefusal(squid, card.volume(), [](auto& m, auto& v, auto& f) { m.createSet("a/b", v, f); });
    // ASSERT stops the test here, because the next line reads through the optional. The expected
    // text comes from the layout's own check, so the manager must pass on its first blocker
    // unchanged.
    ASSERT_TRUE(blocked);
    EXPECT_EQ(*blocked, squid.layout().checkSetName("a/b", {}, std::nullopt).blockers.front());

    EXPECT_EQ(editRefusal(squid, card.volume(), [](auto& m, auto& v, auto& f) { m.createSet("Drums", v, f); }),
              std::nullopt);
    EXPECT_TRUE(fs::is_directory(card / "ALM022/Set Drums"));
    card.file("ALM022/Set Drums/Bank 1/info.txt", "Kicks\n");
    // Changes nothing but the case. On a filesystem that ignores case the new name already seems
    // to exist, and this must not be taken for a clash.
    EXPECT_EQ(editRefusal(squid, card.volume(), [](auto& m, auto& v, auto& f) { m.renameSet("Drums", "drums", v, f); }),
              std::nullopt);
    EXPECT_EQ(fs::directory_iterator(card / "ALM022") == fs::directory_iterator(), false);
    std::vector<std::string> names;
    // Reads the names as they are stored. Asking whether “Set drums” exists could succeed under
    // either spelling on a filesystem that ignores case.
    for (const auto& entry : fs::directory_iterator(card / "ALM022")) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Set drums"}));
    EXPECT_EQ(test::readFile(card / "ALM022/Set drums/Bank 1/info.txt"), "Kicks\n");
    // Renaming a set to the name it already has goes through without a refusal.
    EXPECT_EQ(editRefusal(squid, card.volume(), [](auto& m, auto& v, auto& f) { m.renameSet("drums", "drums", v, f); }),
              std::nullopt);
    // A plain file under the wanted name is enough to refuse the rename, so the check must not
    // look for folders alone.
    card.file("ALM022/Set Live", "not a folder");
    EXPECT_EQ(editRefusal(squid, card.volume(), [](auto& m, auto& v, auto& f) { m.renameSet("drums", "Live", v, f); }),
              "Set Live already exists on the stick.");
    EXPECT_EQ(editRefusal(squid, card.volume(),
                      [](auto& m, auto& v, auto& f) { m.trashSet("drums", v, editRefusingTrash(), f); }),
              "Could not move Set drums to the Trash: The Trash is full.");
    EXPECT_TRUE(fs::is_directory(card / "ALM022/Set drums"));
    {
        // The real Trash refusing: a file where the card's Trash folder goes.
        card.file(".Trash-" + std::to_string(::getuid()), "in the way");
        EditTrashRecord refused{{}, card.volume()};
        EXPECT_EQ(editRefusal(squid, card.volume(),
                          [&](auto& m, auto& v, auto& f) { m.trashSet("drums", v, refused.action(), f); }),
                  "Could not move Set drums to the Trash: the drive has no Trash folder that can be used.");
        EXPECT_TRUE(fs::is_directory(card / "ALM022/Set drums"));
        // Clears the way again, since the successful move below needs the card's Trash folder.
        fs::remove(card / (".Trash-" + std::to_string(::getuid())));
    }
    // “DRUMS” finds the set whatever its case, and the path handed to the Trash carries the name
    // as stored on the card.
    EditTrashRecord trash{{}, card.volume()};
    EXPECT_EQ(editRefusal(squid, card.volume(),
                      [&](auto& m, auto& v, auto& f) { m.trashSet("DRUMS", v, trash.action(), f); }),
              std::nullopt);
    EXPECT_EQ(trash.items, (std::vector<std::string>{"ALM022/Set drums"}));
    EXPECT_FALSE(onCard(card / "ALM022/Set drums"));
    EXPECT_EQ(editRefusal(squid, card.volume(), [&](auto& m, auto& v, auto& f) { m.trashSet("Gone", v, trash.action(), f); }),
              "Set Gone is no longer on the stick.");
}

TEST(DeviceManagerTest, BanksTakeTheFirstFreeNumberAndTheirNameFile) {
    const DeviceProfile& squid = DeviceProfile::squidSalmple();
    test::CardBuilder card;
    card.folder("ALM022/Set Live/Bank 1").folder("ALM022/Set Live/Bank 3");
    // With nullopt the bank gets the lowest free number. Banks 1 and 3 exist, so the gap at 2 is
    // filled before 4 is considered.
    const DeviceManager manager(squid.layout());
    EXPECT_EQ(manager.createBank("Live", std::nullopt, "", card.volume(), editFiles()), 2);
    EXPECT_TRUE(fs::is_directory(card / "ALM022/Set Live/Bank 2"));
    // An empty name writes no info.txt at all, not an empty one.
    EXPECT_FALSE(onCard(card / "ALM022/Set Live/Bank 2/info.txt"));
    // The set “New” is not on the card yet, so createBank has to make it along with its first
    // bank. The name is stored with a line break after it.
    EXPECT_EQ(manager.createBank("New", std::nullopt, "Lead", card.volume(), editFiles()), 1);
    EXPECT_EQ(test::readFile(card / "ALM022/Set New/Bank 1/info.txt"), "Lead\n");
    // A number asked for outright is not swapped for a free one: 120 is refused for its range and
    // 3 because it is taken.
    EXPECT_EQ(editRefusal(squid, card.volume(),
                      [](auto& m, auto& v, auto& f) { m.createBank("Live", 120, "", v, f); }),
              "Choose Bank 1 to Bank 99.");
    EXPECT_EQ(editRefusal(squid, card.volume(), [](auto& m, auto& v, auto& f) { m.createBank("Live", 3, "", v, f); }),
              "Bank 3 already exists on the stick.");
    // Bank 2 was made above, so adding 4 to 99 closes the last gap and leaves no number to give
    // out.
    for (int n = 4; n <= 99; ++n) card.folder("ALM022/Set Live/Bank " + std::to_string(n));
    EXPECT_EQ(editRefusal(squid, card.volume(),
                      [](auto& m, auto& v, auto& f) { m.createBank("Live", std::nullopt, "", v, f); }),
              "A set holds at most 99 banks.");
    // Bank 3 starts without an info.txt, so the first rename creates the file. The second must
    // replace the text and not add to it.
    manager.renameBank("Live", 3, "Pads", card.volume(), editFiles());
    EXPECT_EQ(test::readFile(card / "ALM022/Set Live/Bank 3/info.txt"), "Pads\n");
    manager.renameBank("Live", 3, "Keys", card.volume(), editFiles());
    EXPECT_EQ(test::readFile(card / "ALM022/Set Live/Bank 3/info.txt"), "Keys\n");

    EXPECT_EQ(editRefusal(DeviceProfile::rample(), card.volume(),
                      [](auto& m, auto& v, auto& f) { m.createBank(std::nullopt, std::nullopt, "", v, f); }),
              "A kit is made with its first sample, because the module does not list an empty one. Send a sample to "
              "it instead.");
    // The card has no bank 1 in this device's layout either, so the refusal about names must come
    // before the look for the bank.
    EXPECT_EQ(editRefusal(DeviceProfile::queenOfPentacles(), card.volume(),
                      [](auto& m, auto& v, auto& f) { m.renameBank(std::nullopt, 1, "Kicks", v, f); }),
              "This module does not keep bank names.");
}

TEST(DeviceManagerTest, ReelCardsHaveNoBanksToEdit) {
    test::CardBuilder card;
    card.file("mg1.wav");
    // The card has no bank 1, and the Trash handed to trashBank throws. Getting the same sentence
    // from all four edits shows that the layout is checked before the bank is looked up or the
    // Trash is called.
    const std::vector<Edit> edits = {
        [](auto& m, auto& v, auto& f) { m.createBank(std::nullopt, std::nullopt, "", v, f); },
        [](auto& m, auto& v, auto& f) { m.duplicateBank(std::nullopt, 1, v, f); },
        [](auto& m, auto& v, auto& f) { m.moveBank(std::nullopt, 1, std::nullopt, v, f); },
        [](auto& m, auto& v, auto& f) { m.trashBank(std::nullopt, 1, v, editRefusingTrash(), f); },
    };
    for (const Edit& edit : edits)
        EXPECT_EQ(editRefusal(DeviceProfile::morphagene(), card.volume(), edit),
                  "This module reads its samples straight from the top of the card, so there is no bank to create, "
                  "copy, move or delete. Remove single samples instead.");
    EXPECT_TRUE(onCard(card / "mg1.wav"));
}

TEST(DeviceManagerTest, ADuplicateIsCheckedBeforeItTakesItsNumber) {
    const DeviceProfile& squid = DeviceProfile::squidSalmple();
    // Builds the starting card for both the plain run and the fault runs. They have to begin
    // alike, or the snapshot of the plain run could not serve as the expected result.
    const test::CardMake make = [](const fs::path& volume) {
        test::writeFile(volume / "ALM022/Bank 1/info.txt", "Lead\n");
        test::writeFile(volume / "ALM022/Bank 1/1/kick.wav", "RIFF kick");
        test::writeFile(volume / "ALM022/Bank 1/2/snare.wav", "RIFF snare");
        fs::create_directories(volume / "ALM022/Bank 2");
    };
    test::CardBuilder card;
    make(card.volume());
    // The empty Bank 2 still holds its number, so the copy becomes 3.
    EXPECT_EQ(DeviceManager(squid.layout()).duplicateBank(std::nullopt, 1, card.volume(), editFiles()), 3);
    EXPECT_EQ(test::readFile(card / "ALM022/Bank 3/info.txt"), "Lead\n");
    EXPECT_EQ(test::readFile(card / "ALM022/Bank 3/2/snare.wav"), "RIFF snare");
    // A finished copy must leave no entry with the .velk- prefix beside the banks.
    for (const auto& entry : fs::directory_iterator(card / "ALM022"))
        EXPECT_FALSE(entry.path().filename().string().starts_with(".velk-"));
    const CardSnapshot copied = CardSnapshot::of(card.volume());

    // The edit must go through the files it is given, because the faults are raised there. With
    // editFiles() it would go past them.
    const test::CardWrite write = [&](CardFileManager& files, const fs::path& volume) {
        DeviceManager(squid.layout()).duplicateBank(std::nullopt, 1, volume, files);
    };
    // A run that reports an error must leave the card equal to before, and one that reports none
    // must equal the full copy. A half-filled Bank 3 matches neither.
    for (const test::CardFaultRun& run : test::runEveryCardFault(make, write)) {
        SCOPED_TRACE(run.callList);
        // Either the card is as it was, or (a last move that happened and then
        // failed) it holds the whole copy.
        EXPECT_TRUE(run.after == (run.error ? run.before : copied)) << "call " << run.call << " " << toString(run.mode);
    }
}

// The first half shows that a moved bank takes a free number in its target; the second puts links
// on the card and checks that nothing is written through them.
TEST(DeviceManagerTest, MovedBanksNeverReplaceAndFollowNoLinks) {
    const DeviceProfile& squid = DeviceProfile::squidSalmple();
    test::CardBuilder card;
    card.file("ALM022/Set Live/Bank 1/info.txt", "Lead\n").folder("ALM022/Set Live/Bank 2");
    const DeviceManager manager(squid.layout());
    EXPECT_EQ(editRefusal(squid, card.volume(),
                      [](auto& m, auto& v, auto& f) { m.moveBank("Live", 1, std::string("Other"), v, f); }),
              "Set Other is no longer on the stick.");
    // Moving a bank within its own set gives it a new number. Banks 1 and 2 both count as taken,
    // its own old number included, so it becomes 3.
    EXPECT_EQ(manager.moveBank("Live", 1, std::string("Live"), card.volume(), editFiles()), 3);
    EXPECT_EQ(test::readFile(card / "ALM022/Set Live/Bank 3/info.txt"), "Lead\n");
    // nullopt as the target means the banks that stand outside a set. There are none there yet, so
    // the bank becomes number 1.
    EXPECT_EQ(manager.moveBank("Live", 3, std::nullopt, card.volume(), editFiles()), 1);
    EXPECT_TRUE(onCard(card / "ALM022/Bank 1/info.txt"));

    test::TempDir elsewhere("elsewhere");
    test::writeFile(elsewhere / "outside.txt", "mine\n");
    // The real info.txt is removed first, as a link cannot be made where an entry exists. Both
    // links lead out of the card: one from a bank's name file, the other from a whole bank folder.
    card.remove("ALM022/Bank 1/info.txt").link("ALM022/Bank 1/info.txt", elsewhere / "outside.txt");
    card.link("ALM022/Bank 5", elsewhere.path());
    const std::string linked =
        "A folder on this drive points somewhere else on this computer, so nothing was written. Format the drive or "
        "choose another one.";
    const std::vector<Edit> edits = {
        [](auto& m, auto& v, auto& f) { m.renameBank(std::nullopt, 1, "Out", v, f); },
        [](auto& m, auto& v, auto& f) { m.renameBank(std::nullopt, 5, "Out", v, f); },
        [](auto& m, auto& v, auto& f) { m.duplicateBank(std::nullopt, 5, v, f); },
        [](auto& m, auto& v, auto& f) { m.moveBank(std::nullopt, 5, std::string("Live"), v, f); },
    };
    for (const Edit& edit : edits) {
        const auto sentence = editRefusal(squid, card.volume(), edit);
        // Either sentence will do, since a link may be reported as one or the bank treated as
        // absent. An edit that went through gives nullopt, which fails both halves; the check
        // before the arrow keeps it from being read.
        EXPECT_TRUE(sentence == linked || (sentence && sentence->ends_with("is no longer on the stick.")))
            << sentence.value_or("went through");
    }
    // The outside folder must still hold its single file with the old text. A second entry would
    // mean that a name file or a bank was written through the link.
    EXPECT_EQ(test::readFile(elsewhere / "outside.txt"), "mine\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(elsewhere.path()), fs::directory_iterator()), 1);
}

// trashSample is called directly, so a DeviceSendError would fail the test. An empty slot is
// therefore expected to do nothing, without an error.
TEST(DeviceManagerTest, ASlotsSampleGoesToTheTrashInTheDevicesOwnLayout) {
    struct Case {
        const char* name;
        const DeviceProfile& profile;
        std::vector<std::string> files;
        std::int64_t bank;
        std::int64_t slot;
        std::vector<std::string> trashed;
    };
    // Everything that belongs to the slot goes: on the Squid Salmple both the folder 3 and
    // Chan-3.wav, on the Queen of Pentacles both 2.wav and 02.wav. Radio Music slots count the
    // files in name order from 1, so among a, b and c slot 2 is b.wav, and slot 0 matches nothing.
    const std::vector<Case> cases = {
        {"squid channel folder then legacy file", DeviceProfile::squidSalmple(),
         {"ALM022/Bank 1/3/kick.wav", "ALM022/Bank 1/Chan-3.wav", "ALM022/Bank 1/Chan-4.wav"}, 1, 3,
         {"ALM022/Bank 1/3", "ALM022/Bank 1/Chan-3.wav"}},
        {"queen two files of one slot", DeviceProfile::queenOfPentacles(),
         {"1/2.wav", "1/02.wav", "1/3.wav"}, 1, 2, {"1/2.wav", "1/02.wav"}},
        {"radio music second in name order", DeviceProfile::radioMusic(),
         {"settings.txt", "00/b.wav", "00/a.wav", "00/c.wav"}, 0, 2, {"00/b.wav"}},
        {"radio music slot 0", DeviceProfile::radioMusic(), {"settings.txt", "00/a.wav"}, 0, 0, {}},
        {"empty slot", DeviceProfile::squidSalmple(), {"ALM022/Bank 1/1/kick.wav"}, 1, 5, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::CardBuilder card;
        for (const std::string& file : c.files) card.file(file);
        EditTrashRecord trash{{}, card.volume()};
        DeviceManager(c.profile.layout()).trashSample(std::nullopt, c.bank, c.slot, card.volume(), trash.action(),
                                                      editFiles());
        // Both lists are sorted, so the order in which a slot's files go to the Trash does not
        // matter. Equality still catches a neighbour's file being taken along.
        std::vector<std::string> sorted = trash.items;
        std::vector<std::string> expected = c.trashed;
        std::sort(sorted.begin(), sorted.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(sorted, expected);
        for (const std::string& item : c.trashed) EXPECT_FALSE(onCard(card / item));
    }
}

TEST(DeviceManagerTest, PoolEntriesAreCheckedBeforeTheyGo) {
    test::CardBuilder card;
    card.file("ALM022/Pool/Kicks/hard.wav");
    const DeviceProfile& squid = DeviceProfile::squidSalmple();
    EditTrashRecord trash{{}, card.volume()};
    const auto trashPool = [&](const DeviceProfile& profile, std::vector<std::string> path) {
        return editRefusal(profile, card.volume(), [&](auto& m, auto& v, auto& f) {
            m.trashPoolEntry(path, std::nullopt, v, trash.action(), f);
        });
    };
    // These paths would climb out of the Pool, name the Pool itself or hide two steps in one part,
    // as “a/b” does. They are refused with one sentence.
    for (const auto& path : std::vector<std::vector<std::string>>{{"Kicks", ".."}, {}, {"."}, {""}, {"a/b"}})
        EXPECT_EQ(trashPool(squid, path), "That is not a sample or folder inside the Pool.");
    EXPECT_EQ(trashPool(squid, {"Kicks", "x.wav"}), "Pool/Kicks/x.wav is no longer on the stick.");
    EXPECT_EQ(trashPool(squid, {"Kicks", "hard.wav"}), std::nullopt);
    // Only the entry that went through is recorded, so none of the refused paths above reached the
    // Trash.
    EXPECT_EQ(trash.items, (std::vector<std::string>{"ALM022/Pool/Kicks/hard.wav"}));

    // A fixed folder must stay because the device reads its samples from it, so trashing it is
    // refused. The file inside may go, and the emptied folder has to remain.
    card.file("_arbhar_library/1_1_sample/grain.wav").folder("_arbhar_scenes");
    const DeviceProfile& arbhar = DeviceProfile::arbhar();
    EXPECT_EQ(trashPool(arbhar, {"1_1_sample"}),
              "This is one of arbhar's fixed folders, so it stays. Its sample can be moved to the Trash.");
    EXPECT_EQ(trashPool(arbhar, {"1_1_sample", "grain.wav"}), std::nullopt);
    EXPECT_FALSE(onCard(card / "_arbhar_library/1_1_sample/grain.wav"));
    EXPECT_TRUE(onCard(card / "_arbhar_library/1_1_sample"));
}

}  // namespace
}  // namespace velk
