// The undo history: notifications of empty takes and the sequencer gesture
// closed before an undo.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../ModelLibrary.hpp"
#include "VelkCore/Support/State/NotificationRecorder.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Coordination/Undo/UndoCoordinator.hpp"

namespace velk {
namespace {

using test::ModelLibrary;

TEST(UndoCoordinatorTest, EmptyListsStillNotifyAndAnOpenSequencerGestureIsUndoneFirst) {
    ModelLibrary library;
    auto& model = *library.make();
    NotificationRecorder notes(model.undo().observables());
    model.undo().undoLastEdit();
    model.undo().redoLastEdit();
    EXPECT_EQ(notes.take(), (std::vector<std::string>{"undoList", "undoList"}));

    std::vector<std::string> done;
    const auto step = [&](std::string name) {
        return UndoStep{name, [&done, name] { done.push_back("undo " + name); },
                        [&done, name] { done.push_back("redo " + name); }};
    };
    model.undo().record(step("Hide"));
    model.services().sequencerGestureOpen = true;
    model.undo().sequencerEditFinisher = [&] { model.undo().record(step("Drums")); };
    model.undo().undoLastEdit();
    EXPECT_FALSE(model.services().sequencerGestureOpen);
    EXPECT_EQ(done, (std::vector<std::string>{"undo Drums"}));
    ASSERT_EQ(model.undo().undoList().redoable().size(), 1u);
    EXPECT_EQ(model.undo().undoList().redoable().back().name, "Drums");
    EXPECT_EQ(model.undo().undoList().undoable().back().name, "Hide");
}

}  // namespace
}  // namespace velk
