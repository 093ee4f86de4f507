// What a send makes where nothing was: a name already taken is refused and
// left alone, and undoing removes only what was made.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "TestSupport/CardBuilder.hpp"
#include "TestSupport/CardFaults.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Features/Devices/Drives/DeviceSendError.hpp"
#include "VelkCore/Features/Devices/Sending/LiveCardFileManager.hpp"
#include "VelkCore/Features/Devices/Sending/NewCardItems.hpp"
#include "VelkCore/Support/Files/Cards/CardSnapshot.hpp"

namespace velk {
namespace {

namespace fs = std::filesystem;

// Each case meets a card where Bank/Kick.wav belongs to the user. The call must be refused with
// the name that stood in the way, and the undo after it must leave the card as it was.
TEST(NewCardItemsTest, ATakenNameIsRefusedAndNeverRemoved) {
    test::TempDir library("library");
    test::writeFile(library / "Kick.wav", "new kick");
    const struct Case {
        const char* name;
        // A plain function pointer, so the lambdas can capture nothing and get the items, the card
        // root and the library as arguments. That lets the table be built before any card exists.
        void (*make)(NewCardItems& items, const fs::path& card, const fs::path& library);
        DeviceSendError error;
    } cases[] = {
        {"a file that appeared", [](NewCardItems& items, const fs::path& card,
                                    const fs::path& library) { items.copy(library / "Kick.wav", card / "Bank/Kick.wav"); },
         DeviceSendError::exists("Kick.wav")},
        {"a name file", [](NewCardItems& items, const fs::path& card,
                           const fs::path&) { items.write(card / "Bank/Kick.wav", "Kicks\n"); },
         DeviceSendError::exists("Kick.wav")},
        {"a folder that must be new", [](NewCardItems& items, const fs::path& card,
                                         const fs::path&) { items.makeFolders(card / "Bank", true); },
         DeviceSendError::exists("Bank")},
        {"a file on the way to a folder", [](NewCardItems& items, const fs::path& card,
                                             const fs::path&) { items.makeFolders(card / "Bank/Kick.wav/1", false); },
         DeviceSendError::exists("Kick.wav")},
    };
    for (const Case& c : cases) {
        // A fresh card for each case, so a case that did damage cannot affect the next.
        test::CardBuilder card;
        card.file("Bank/Kick.wav", "the user's kick");
        const CardSnapshot before = CardSnapshot::of(card.volume());
        LiveCardFileManager live;
        NewCardItems items(live);
        try {
            c.make(items, card.volume(), library.path());
            // Reached only if the call returned without throwing, which the catch below would not
            // notice.
            ADD_FAILURE() << "no error for " << c.name;
        } catch (const DeviceSendError& error) {
            EXPECT_EQ(error, c.error) << c.name << ": " << error.what();
        }
        // The refused name must not be recorded. If it were, removeAll would take it for something
        // the send made and delete the user's file.
        EXPECT_TRUE(items.made().empty()) << c.name;
        items.removeAll(card.volume());
        EXPECT_EQ(CardSnapshot::of(card.volume()), before) << c.name;
    }
}

TEST(NewCardItemsTest, FoldersAreMadeOneAtATimeAndUndoneNewestFirst) {
    test::TempDir library("library");
    test::writeFile(library / "Kick.wav", "new kick");
    test::CardBuilder card;
    card.folder("Set");
    const CardSnapshot before = CardSnapshot::of(card.volume());
    LiveCardFileManager live;
    // No fault is set here. The wrapper records the calls, so a failing comparison can print them
    // in order.
    test::FaultyCardFileManager files(live);
    NewCardItems items(files);
    // "Set" exists and is accepted because the last argument is false; with true an existing
    // folder is refused. Only "Bank 1" and "Bank 1/3" are recorded as made.
    items.makeFolders(card / "Set/Bank 1/3", false);
    items.copy(library / "Kick.wav", card / "Set/Bank 1/3/Kick.wav");
    EXPECT_EQ(items.made(), (std::vector<fs::path>{card / "Set/Bank 1", card / "Set/Bank 1/3",
                                                   card / "Set/Bank 1/3/Kick.wav"}));
    // The list runs from parent to child, so undoing goes backwards: Kick.wav, then "3", then
    // "Bank 1". In the other order the folders would not yet be empty when their turn came.
    items.removeAll(card.volume());
    EXPECT_EQ(CardSnapshot::of(card.volume()), before) << files.callList();
}

TEST(NewCardItemsTest, UndoingLeavesAMadeFolderThatTheUserFilledMeanwhile) {
    test::TempDir library("library");
    test::writeFile(library / "Kick.wav", "new kick");
    test::CardBuilder card;
    card.folder("Set");
    LiveCardFileManager live;
    NewCardItems items(live);
    items.makeFolders(card / "Set/Bank 1/3", false);
    items.copy(library / "Kick.wav", card / "Set/Bank 1/3/Kick.wav");
    items.makeFolders(card / "Set/Bank 2", false);
    // While the send runs the user saves files into folders it made.
    test::writeFile(card / "Set/Bank 1/mine.wav", "the user's");
    test::writeFile(card / "Set/Bank 1/3/also mine.wav", "the user's too");
    // Kick.wav and the empty "Bank 2" go. "Bank 1/3" still holds the user's file, so it stays, and
    // "Bank 1" stays with it. A recursive removal of the made folders would delete both user
    // files.
    items.removeAll(card.volume());
    EXPECT_FALSE(fs::exists(card / "Set/Bank 1/3/Kick.wav"));
    EXPECT_FALSE(fs::exists(card / "Set/Bank 2"));
    EXPECT_EQ(test::readFile(card / "Set/Bank 1/mine.wav"), "the user's");
    EXPECT_EQ(test::readFile(card / "Set/Bank 1/3/also mine.wav"), "the user's too");
}

}  // namespace
}  // namespace velk
