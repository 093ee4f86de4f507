// The undo history: notifications of empty takes and the sequencer gesture
// closed before an undo.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../ModelLibrary.hpp"
#include "VelkCore/Support/State/NotificationRecorder.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Coordination/Core/SequencerState.hpp"
#include "VelkStudio/Coordination/Drums/DrumsCoordinator.hpp"
#include "VelkStudio/Coordination/Undo/UndoCoordinator.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"

namespace velk {
namespace {

using test::ModelLibrary;

// Exercises the undo history of a whole model in two situations. Undo and redo on empty lists must
// still announce the list, and an undo that arrives in the middle of a sequencer gesture must take
// back that gesture and not the step recorded before it. The second part records a marker step,
// opens a gesture without ending it, and then looks at which step moved to the redo side.
TEST(UndoCoordinatorTest, EmptyListsStillNotifyAndAnOpenSequencerGestureIsUndoneFirst) {
    ModelLibrary library;
    auto& model = *library.make();
    NotificationRecorder notes(area<UndoCoordinator>(model).observables());
    area<UndoCoordinator>(model).undoLastEdit();
    area<UndoCoordinator>(model).redoLastEdit();
    EXPECT_EQ(notes.take(), (std::vector<std::string>{"undoList", "undoList"}));

    std::vector<std::string> done;
    // Both actions of a step just log their name in done, so an empty log proves that neither of
    // them ran.
    const auto step = [&](std::string name) {
        return UndoStep{name, [&done, name] { done.push_back("undo " + name); },
                        [&done, name] { done.push_back("redo " + name); }};
    };
    area<UndoCoordinator>(model).record(step("Hide"));
    // A drag still open when Undo comes: it becomes its step, which is undone.
    DrumsCoordinator& drums = area<DrumsCoordinator>(model);
    // The gesture is left open on purpose; undoLastEdit has to close and record it before it picks
    // the step to undo.
    drums.beginSequencerGesture("Drums");
    drums.setDrumSwing(0.25, "Drums");
    area<UndoCoordinator>(model).undoLastEdit();
    EXPECT_FALSE(area<AppServices>(model).sequencerGestureOpen);
    // Hide was not undone, while the swing went from 0.25 back to 0. Drums is now redoable and
    // Hide is still the newest undoable step.
    EXPECT_TRUE(done.empty());
    EXPECT_EQ(area<DrumState>(model).pattern().swing, 0);
    ASSERT_EQ(area<UndoCoordinator>(model).undoList().redoable().size(), 1u);
    EXPECT_EQ(area<UndoCoordinator>(model).undoList().redoable().back().name, "Drums");
    EXPECT_EQ(area<UndoCoordinator>(model).undoList().undoable().back().name, "Hide");
}

}  // namespace
}  // namespace velk
