// The inspector's face for several samples on the offscreen platform: a
// slider writes once when let go and once per key step, a click that does
// not move it writes nothing, the tempo field reverts a refused entry, the
// tag field empties, and the checkbox and chips act on every sample.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

#include "../App/OffscreenApp.hpp"
#include "../Coordination/ModelLibrary.hpp"
#include "VelkCore/State/Editor/EditorState.hpp"
#include "VelkStudio/Views/Inspector/SeveralSamplesPanel.hpp"
#include "VelkStudio/Coordination/NoiseReduction/NoiseReductionCoordinator.hpp"
#include "VelkStudio/Coordination/Inspector/InspectorCoordinator.hpp"
#include "VelkStudio/Coordination/TempoAndTags/TempoAndTagsCoordinator.hpp"
#include "VelkStudio/Coordination/Trims/TrimCoordinator.hpp"
#include "VelkStudio/Coordination/Undo/UndoCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkCore/State/Library/SelectionState.hpp"

namespace velk {
namespace {

using MultiEdit::Setting;
using IDs = std::vector<std::int64_t>;

// Opens a library with three samples, selects them all and shows the inspector's panel for them
// with its edit part open. The tests work the controls through view, then read the result back
// from the model through edit() and steps(), calling render() to bring the panel up to date.
struct SeveralSamplesViewTest : testing::Test {
    SeveralSamplesViewTest() {
        test::offscreenApplication();
        library.addFiles({"a.wav", "b.wav", "c.wav"});
        library.open();
        // The samples reach the model through the queue, so the ids and records below can be used
        // only once all three are there. A constructor cannot hold a fatal assertion, hence
        // EXPECT.
        EXPECT_TRUE(test::pumpUntil(library.queue,
                                    [&] { return area<LibraryDataCoordinator>(model()).sampleByID().count() == 3; }));
        for (const auto* name : {"a", "b", "c"}) ids.push_back(library.idOf(name));
        for (const std::int64_t id : ids)
            area<LibraryDataCoordinator>(model()).mutate(id, [](SampleRecord& record) { record.duration = 10; });
        // With several samples selected the coordinator has a detail to show; render() needs it
        // not to be null.
        area<SelectionState>(model()).setIDs({ids.begin(), ids.end()});
        view = std::make_unique<SeveralSamples>(InspectorContext{model(), library.queue}, nullptr);
        owner.reset(view->widget());
        render();
        view->openEditPanel();
    }

    AppModel& model() { return *library.model; }
    // Hands the coordinator's present detail to the panel. A test calls it after changing the
    // model and before reading a text or using a control that depends on the new state.
    void render() {
        const auto* detail = area<InspectorCoordinator>(model()).multiSelectionDetailShown();
        ASSERT_NE(detail, nullptr);
        view->show(*detail);
    }
    std::size_t steps() { return area<UndoCoordinator>(model()).undoList().undoable().size(); }
    // A sample without a stored trim counts as having a default edit, so untouched samples can be
    // compared too.
    SampleEdit edit(std::int64_t id) {
        const auto trim = area<EditorState>(model()).trim(id);
        return trim ? trim->edit : SampleEdit{};
    }

    test::ModelLibrary library;
    IDs ids;
    std::unique_ptr<SeveralSamples> view;
    // Declared last, so the widget is destroyed before view, and both before the library whose
    // model they use.
    std::unique_ptr<QWidget> owner;
};

TEST_F(SeveralSamplesViewTest, ASliderWritesOnceWhenLetGoAndOncePerKeyStep) {
    // The slider passes through three values, but the last one, 1.5, is what is written, as a
    // single undo step covering all three samples.
    view->drag(Setting::speed, {0.5, 1.0, 1.5});
    EXPECT_EQ(steps(), 1u);
    EXPECT_EQ(area<UndoCoordinator>(model()).undoList().undoable().back().name, "Edit Sound for 3 samples");
    for (const std::int64_t id : ids) EXPECT_EQ(edit(id).speedSemitones, 1.5);
    render();
    EXPECT_EQ(view->sliderText(Setting::speed), "+1.5 st");

    view->drag(Setting::volume, {});  // pressed and let go without moving
    EXPECT_EQ(steps(), 1u);

    view->stepSlider(Setting::volume, true);
    EXPECT_EQ(steps(), 2u);
    // One key step up from 0 is 0.1 dB. It is a second undo step and leaves the speed from the
    // drag as it was.
    EXPECT_EQ(edit(ids[0]).gainDB, 0.1);
    EXPECT_EQ(edit(ids[0]).speedSemitones, 1.5);

    view->drag(Setting::lowPass, {0.5, 0.995});  // into the off zone: no filter, but still one step
    // A filter that is off is stored as no value, not as a very high frequency.
    EXPECT_EQ(edit(ids[1]).lowPassHz, std::nullopt);
}

TEST_F(SeveralSamplesViewTest, TheReverseBoxAndResetActOnEverySample) {
    // Makes the selection mixed: a is reversed, b and c are not. The first press must turn all
    // three on; flipping each one would turn a off.
    area<TrimCoordinator>(model()).changeEdits({ids[0]}, std::nullopt, [](SampleEdit& e) { e.reverse = true; });
    render();
    view->clickReverse();
    for (const std::int64_t id : ids) EXPECT_TRUE(edit(id).reverse);
    // The panel has to see that all three are now reversed before the next press can mean off.
    render();
    view->clickReverse();
    for (const std::int64_t id : ids) EXPECT_FALSE(edit(id).reverse);

    // Set on c alone, so the check after the reset shows that it reaches beyond the first sample.
    area<NoiseReductionCoordinator>(model()).setNoiseReduction({ids[2]}, 0.5);
    render();
    view->clickReset();
    EXPECT_TRUE(edit(ids[2]).isNeutral());
}

TEST_F(SeveralSamplesViewTest, TempoFieldAndTagField) {
    // a and b become loops at 120, while c stays without a loop. The field shows the tempo of the
    // loops, so c does not make it mixed.
    for (const std::int64_t id : {ids[0], ids[1]})
        area<LibraryDataCoordinator>(model()).mutate(id, [](SampleRecord& record) {
            record.isLoop = true;
            record.bpm = 120;
        });
    render();
    EXPECT_EQ(view->tempoFieldText(), "120");
    // 401 is refused: the field goes back to 120 and no undo step is made.
    view->submitTempo("401");
    EXPECT_EQ(view->tempoFieldText(), "120");
    EXPECT_EQ(steps(), 0u);
    // A decimal comma is accepted, and the value is shown again with a point, as 98.5.
    view->submitTempo("98,5");
    render();
    EXPECT_EQ(view->tempoFieldText(), "98.5");
    // c is not a loop, so the new tempo passes it by.
    EXPECT_EQ(area<LibraryDataCoordinator>(model()).sampleByID()[ids[2]]->bpmManual, std::nullopt);

    view->submitTag("drums");
    EXPECT_EQ(view->newTagText(), "");
    // The tag went to all three samples. Taking it from a leaves b and c, so the chip counts 2.
    area<TempoAndTagsCoordinator>(model()).removeTag("drums", {ids[0]});
    render();
    EXPECT_EQ(view->chipTexts(), (std::vector<std::string>{"drums (2)"}));
    // Takes the tag from the samples that still have it, after which no chip is left.
    view->removeTag("drums");
    render();
    EXPECT_TRUE(view->chipTexts().empty());
}

}  // namespace
}  // namespace velk
