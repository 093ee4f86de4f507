/*
 * Checks the Melody menu against a real model: when its items are enabled, and what they do to the
 * notes of the shown track. MelodyMenuBar prepares a track with two notes and nothing selected.
 * The tests then change the state through the coordinator or run commands through the menus, and
 * read the result from a freshly built menu bar, the pitches and the selection.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "../ModelLibrary.hpp"
#include "VelkCore/Features/Music/Melody/MelodyPattern.hpp"
#include "VelkCore/State/Music/MelodyState.hpp"
#include "VelkStudio/Composition/Window/MenuValues.hpp"
#include "VelkStudio/Coordination/AppModelMenus.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/Melody/MelodyCoordinator.hpp"
#include "VelkStudio/Coordination/Menus/MenuRegistry.hpp"

namespace velk {
namespace {

// A library of one sound playing a melody track of two notes, and the Melody
// menu over it.
struct MelodyMenuBar {
    test::ModelLibrary library;
    // Points at the model the library opened; this struct does not own it. The menus are declared
    // last and so are destroyed before the library.
    AppModel* model = nullptr;
    std::unique_ptr<MenuModel> menus;

    // The order matters: the file must be in the library before it opens, the menus need the
    // model, and the notes need a track to go on.
    MelodyMenuBar() {
        library.addFiles({"bell.wav"});
        model = &library.open();
        menus = makeAppModelMenus(*model);
        melody().addToMelody({library.idOf("bell")});
        melody().addMelodyNoteAfterLast();
        melody().addMelodyNoteAfterLast();
        // Adding a note also selects it, so the selection is emptied to give the tests a known
        // start.
        melody().setMelodyNoteSelection({});
    }

    MelodyCoordinator& melody() { return area<MelodyCoordinator>(*model); }
    MelodyState& state() { return area<MelodyState>(*model); }
    // Needs a shown track, since the pointer is used unchecked. The pitches are copied, so a list
    // taken earlier stays as it was.
    std::vector<std::int64_t> pitches() {
        std::vector<std::int64_t> out;
        for (const auto& n : melody().currentMelodyTrack()->notes) out.push_back(n.pitch);
        return out;
    }

    // The bar is built anew on each call, so the answer reflects the state at that moment.
    std::optional<MenuItem> item(const std::string& command) const {
        const auto bar =
            MenuRegistry::buildMenuBar(menus->menuFacts(), [&](const std::string& c) { return menus->canPerform(c); });
        for (const auto& menu : bar)
            for (const auto& one : menu.items)
                if (one.command == command) return one;
        return std::nullopt;
    }
    // A missing item reads as disabled here, so a false result alone does not prove that the item
    // is on the bar.
    bool enabled(const std::string& command) const {
        const auto found = item(command);
        return found && found->enabled;
    }
};

// The items follow the panel, the track's notes and the selection as the
// piano roll changes them.
TEST(MelodyMenu, ItemsFollowThePanelTheNotesAndTheSelection) {
    MelodyMenuBar bar;
    const std::vector<std::string> changing = {"notesUpSemitone", "notesDownSemitone", "notesUpOctave",
                                               "notesDownOctave", "deselectNotes", "deleteNotes"};
    EXPECT_TRUE(bar.enabled("selectAllNotes"));
    for (const auto& command : changing) EXPECT_FALSE(bar.enabled(command)) << command;

    bar.melody().selectAllMelodyNotes();
    for (const auto& command : changing) EXPECT_TRUE(bar.enabled(command)) << command;

    // Closing the panel turns off even "selectAllNotes", although the track still has its notes.
    bar.melody().setMelodyOpen(false);
    EXPECT_FALSE(bar.enabled("selectAllNotes"));
    for (const auto& command : changing) EXPECT_FALSE(bar.enabled(command)) << command;
}

// Each item does what its key in the piano roll does.
TEST(MelodyMenu, ItemsEditTheShownTrack) {
    MelodyMenuBar bar;
    ASSERT_EQ(bar.pitches().size(), 2u);
    const auto start = bar.pitches();

    bar.menus->perform("selectAllNotes", "");
    EXPECT_EQ(bar.state().selectedNotes().size(), 2u);

    struct Case {
        const char* command;
        std::int64_t by;
    };
    const Case moves[] = {{"notesUpSemitone", 1}, {"notesUpOctave", 12}, {"notesDownSemitone", -1},
                          {"notesDownOctave", -12}};
    // The shifts add up to 1, 13, 12 and 0, so each move is checked against the starting pitches
    // and the notes end where they began.
    std::int64_t total = 0;
    for (const auto& move : moves) {
        SCOPED_TRACE(move.command);
        bar.menus->perform(move.command, "");
        total += move.by;
        for (std::size_t i = 0; i < start.size(); ++i) EXPECT_EQ(bar.pitches()[i], start[i] + total);
    }

    bar.menus->perform("deselectNotes", "");
    EXPECT_TRUE(bar.state().selectedNotes().empty());
    EXPECT_EQ(bar.pitches().size(), 2u);

    // Deleting works on the selection, which the deselect command has just emptied, so the notes
    // are selected again first.
    bar.menus->perform("selectAllNotes", "");
    bar.menus->perform("deleteNotes", "");
    EXPECT_TRUE(bar.pitches().empty());
    EXPECT_TRUE(bar.state().selectedNotes().empty());
}

}  // namespace
}  // namespace velk
