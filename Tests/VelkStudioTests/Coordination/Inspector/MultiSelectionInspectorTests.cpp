// The inspector of several samples over a real library: what it shows from
// the selection's records, the stored trims and places, and the steps its
// controls record.

#include <gtest/gtest.h>

#include "../SoundEditFixture.hpp"
#include "VelkCore/Model/Editing/SampleEdit.hpp"
#include "VelkCore/Model/Records/FieldRecording.hpp"
#include "VelkCore/Model/Records/Places.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/Storage/Store/Areas/Places/LibraryPlaces.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkStudio/Composition/Library/MultiSelectionValues.hpp"
#include "VelkStudio/Coordination/NoiseReduction/NoiseReductionCoordinator.hpp"
#include "VelkStudio/Coordination/Places/PlacesCoordinator.hpp"
#include "VelkStudio/Coordination/Inspector/InspectorCoordinator.hpp"
#include "VelkStudio/Coordination/LibraryActions/LibraryActionsCoordinator.hpp"
#include "VelkStudio/Coordination/TempoAndTags/TempoAndTagsCoordinator.hpp"
#include "VelkStudio/Coordination/Trims/TrimCoordinator.hpp"
#include "VelkStudio/Coordination/Undo/UndoCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkCore/State/Library/SelectionState.hpp"

namespace velk {
namespace {

using IDs = std::vector<std::int64_t>;

// Starts each test with a, b and c selected; a test that needs another selection sets its own.
// Results are returned by value, so one held in a variable shows the state from before any later
// edit and has to be asked for again.
class MultiSelectionInspector : public test::SoundEditFixture {
protected:
    void SetUp() override {
        test::SoundEditFixture::SetUp();
        area<SelectionState>(model()).setIDs({a, b, c});
    }

    // As the view reads it: over the selection's own detail, whose reading
    // the model keeps until the selection or its records change.
    MultiSelectionShown shown() {
        const auto* detail = area<InspectorCoordinator>(model()).multiSelectionDetailShown();
        // An ASSERT returns from its function without a value, so it cannot be used here. A
        // missing detail is recorded as a failure, and the null check below then gives an empty
        // result instead of reading through the pointer.
        EXPECT_NE(detail, nullptr);
        return detail ? area<InspectorCoordinator>(model()).multiSelectionShown(detail->records, detail->summary)
                      : MultiSelectionShown{};
    }
    // Over a copy of those records, read afresh.
    MultiSelectionShown shownOfCopy() {
        const auto* own = area<InspectorCoordinator>(model()).multiSelectionDetailShown();
        EXPECT_NE(own, nullptr);
        if (!own) return {};
        // A separate object from the detail the model holds, so the reading below cannot be the
        // kept one and serves as the reference for it.
        const SelectionState::Detail copy = *own;
        return area<InspectorCoordinator>(model()).multiSelectionShown(copy.records, copy.summary);
    }
    // Reads the panel again on each call and returns the value of the first row with this label. A
    // row that is absent gives "(no row)", which a test can tell from a row with an empty value.
    std::string grid(const std::string& label) {
        for (const auto& row : shown().grid)
            if (row.label == label) return row.value;
        return "(no row)";
    }
    // Gives a sample a speed, and a gain of -6 dB if it is a. The gain that differs between
    // samples shows whether a later change to the speed leaves the other settings alone.
    void setEdit(std::int64_t id, double speed) {
        SampleEdit edit;
        edit.speedSemitones = speed;
        edit.gainDB = id == a ? -6 : 0;
        area<TrimCoordinator>(model()).setTrim(SampleTrim(0, 10, 0, edit), id, "Setup");
    }
    // Changes the record directly and records no undo step, so a test can still expect an empty
    // undo list after calling it.
    void makeLoop(std::int64_t id, double bpm) {
        area<LibraryDataCoordinator>(model()).mutate(id, [&](SampleRecord& record) {
            record.isLoop = true;
            record.bpm = bpm;
        });
    }
};

TEST_F(MultiSelectionInspector, ASpeedReleasedOverMixedSpeedsIsOneStepThatSetsSpeedAlone) {
    setEdit(a, 2);
    setEdit(b, -3);
    area<SelectionState>(model()).setIDs({a, b});
    const auto before = shown();
    EXPECT_EQ(MultiEdit::row(before.edits, MultiEdit::Setting::speed, std::nullopt).text, "Mixed");
    EXPECT_EQ(before.edits.ids, (IDs{a, b}));

    // Counted after the two set-up edits, so the next check sees only what the shared change adds:
    // one step for both samples.
    const auto steps = undoNames().size();
    area<TrimCoordinator>(model()).changeEdits(before.edits.ids, std::nullopt,
                                               MultiEdit::change(MultiEdit::Setting::speed, 1.5));
    ASSERT_EQ(undoNames().size(), steps + 1);
    EXPECT_EQ(undoNames().back(), "Edit Sound for 2 samples");
    EXPECT_EQ(stored(a)->edit.speedSemitones, 1.5);
    // The change is applied to each sample's own edit: a keeps its -6 dB and b its 0 dB while both
    // take the speed 1.5.
    EXPECT_EQ(stored(a)->edit.gainDB, -6);
    EXPECT_EQ(stored(b)->edit.gainDB, 0);
    EXPECT_EQ(MultiEdit::row(shown().edits, MultiEdit::Setting::speed, std::nullopt).text, "+1.5 st");

    // A tiny value is stored as none, and the panel follows undo.
    area<TrimCoordinator>(model()).changeEdits(before.edits.ids, std::nullopt,
                                               MultiEdit::change(MultiEdit::Setting::speed, 0.04));
    // Checked on b because its gain is 0: with 0.04 stored as no speed, nothing is left to keep.
    // The gain of -6 on a would still be an edit.
    EXPECT_EQ(stored(b), std::nullopt);  // whole file, neutral: no trim row
    area<UndoCoordinator>(model()).undoLastEdit();
    // Undo brings both samples back to 1.5 in one go, so the selection shares one speed again
    // instead of showing a mixed one.
    EXPECT_EQ(shown().edits.speed, Shared<double>::same(1.5));
}

TEST_F(MultiSelectionInspector, ResetShowsForNoiseReductionAloneAndClearsEveryEdit) {
    EXPECT_FALSE(shown().edits.hasEdits);
    // Set through another coordinator and on b alone, yet it has to count as an edit of the
    // selection, or the panel would offer no way to reset it.
    area<NoiseReductionCoordinator>(model()).setNoiseReduction({b}, 0.5);
    const auto edits = shown().edits;
    EXPECT_TRUE(edits.hasEdits);
    EXPECT_EQ(edits.reverse, MixedState::off);

    area<TrimCoordinator>(model()).changeEdits(edits.ids, std::nullopt, MultiEdit::resetChange());
    EXPECT_EQ(stored(b), std::nullopt);
    EXPECT_FALSE(shown().edits.hasEdits);
    // A second reset finds nothing to change and must not leave an empty step in the undo list.
    const auto steps = undoNames().size();
    area<TrimCoordinator>(model()).changeEdits(edits.ids, std::nullopt, MultiEdit::resetChange());  // already neutral
    EXPECT_EQ(undoNames().size(), steps);
}

TEST_F(MultiSelectionInspector, TheTempoOfTheLoopsOnly) {
    // None of the samples is a loop yet, so the row is left out altogether instead of being shown
    // empty.
    EXPECT_EQ(grid("Tempo"), "(no row)");
    makeLoop(a, 120);
    makeLoop(b, 121.5);
    auto now = shown();
    EXPECT_EQ(now.countLine, "3 samples selected");
    EXPECT_EQ(now.loopIDs, (IDs{a, b}));
    // 120 and 121.5 differ, so the text for the tempo field is empty while the grid row says
    // "Mixed".
    EXPECT_EQ(now.tempoText, "");
    EXPECT_EQ(grid("Tempo"), "Mixed");
    EXPECT_EQ(now.loopNote, "Applies to the 2 loops only");

    // 19 and 401 fall outside the accepted tempos and "fast" is no number. Each is dropped without
    // an undo step.
    for (const char* refused : {"19", "401", "fast"})
        area<InspectorCoordinator>(model()).commitLoopTempo(refused, now.loopIDs);
    EXPECT_TRUE(undoNames().empty());
    // Spaces around the number are ignored and a comma is taken as the decimal point, so this is
    // stored and named as 98.5.
    area<InspectorCoordinator>(model()).commitLoopTempo(" 98,5 ", now.loopIDs);
    EXPECT_EQ(undoNames(), (std::vector<std::string>{"Set Tempo to 98.5 for 2 samples"}));
    // c is not a loop and so not among the ids passed; it must not get a manual tempo.
    EXPECT_EQ(area<LibraryDataCoordinator>(model()).sampleByID()[c]->bpmManual, std::nullopt);
    now = shown();
    EXPECT_EQ(now.tempoText, "98.5");
    EXPECT_TRUE(now.hasManualTempo);
}

TEST_F(MultiSelectionInspector, TheKeptReadingFollowsTheRecordsTheSelectionAndTheEdits) {
    // Compares the kept reading with one made afresh from the same records, so a kept reading that
    // was not renewed after a change shows up as a difference. Returns the kept one for further
    // checks.
    const auto same = [&] {
        const auto kept = shown();
        const auto fresh = shownOfCopy();
        EXPECT_EQ(kept.grid, fresh.grid);
        EXPECT_EQ(kept.loopIDs, fresh.loopIDs);
        EXPECT_EQ(kept.tempoText, fresh.tempoText);
        EXPECT_EQ(kept.edits.ids, fresh.edits.ids);
        EXPECT_EQ(kept.edits.speed, fresh.edits.speed);
        EXPECT_EQ(kept.writable, fresh.writable);
        return kept;
    };
    makeLoop(a, 120);
    makeLoop(b, 120);
    EXPECT_EQ(same().tempoText, "120");
    makeLoop(b, 121.5);  // a selected record changed
    EXPECT_EQ(same().tempoText, "");
    setEdit(a, 2);  // an edit: the records stay as they are
    // a now has speed 2 while b and c have none, so the speed is mixed. The kept reading has to
    // notice edits as well as changed records.
    EXPECT_EQ(same().edits.speed, Shared<double>::mixed());
    // Leaving b out removes the loop at 121.5, so the single loop left gives the tempo 120 again.
    area<SelectionState>(model()).setIDs({a, c});
    const auto now = same();
    EXPECT_EQ(now.loopIDs, (IDs{a}));
    EXPECT_EQ(now.tempoText, "120");
    EXPECT_EQ(now.writable, (IDs{a, c}));
}

TEST_F(MultiSelectionInspector, AMoodOnSomeIsAddedToAllThenRemovedFromAll) {
    area<SelectionState>(model()).setIDs({a, b});
    auto& actions = area<LibraryActionsCoordinator>(model());
    actions.changeMoods({a}, "Setup", [](const auto&) { return std::vector<std::string>{"Dreamy"}; });
    auto& inspector = area<InspectorCoordinator>(model());
    const auto* detail = inspector.multiSelectionDetailShown();
    auto change = MultiSelection::moodChange(detail->summary, "Dreamy");
    actions.changeMoods(inspector.multiSelectionTargets(), change.name, change.transform);
    // The mood is on a but not on b, so the change adds it. Both samples are targets, but the step
    // counts only the one that gains the mood.
    EXPECT_EQ(undoNames().back(), "Add Mood Dreamy for 1 sample");
    EXPECT_EQ(grid("Mood"), "Dreamy");

    // The summary has to be read again, since it decides between adding and removing. Now both
    // samples have the mood, so the same call gives a removal that counts 2.
    detail = inspector.multiSelectionDetailShown();
    change = MultiSelection::moodChange(detail->summary, "Dreamy");
    actions.changeMoods(inspector.multiSelectionTargets(), change.name, change.transform);
    EXPECT_EQ(undoNames().back(), "Remove Mood Dreamy for 2 samples");
    EXPECT_EQ(grid("Mood"), "None");
}

TEST_F(MultiSelectionInspector, PlacesOfTheFieldRecordingsOnly) {
    for (const std::int64_t id : {a, b})
        area<LibraryDataCoordinator>(model()).mutate(
            id, [](SampleRecord& record) { record.categoryManual = std::string(FieldRecording::categoryName); });
    // Only a gets a place. One recording with a place and one without count as mixed.
    area<InspectorCoordinator>(model()).writePlace(GeoPoint::make(1.5, 2), {a});
    auto now = shown();
    EXPECT_EQ(now.recordingIDs, (IDs{a, b}));
    EXPECT_EQ(MultiSelection::placeTitle(now.place), "Mixed");
    EXPECT_EQ(now.fieldRecordingNote, "Applies to the 2 field recordings only");

    // A place stored behind the model's back is still read.
    store().places().setLocation(GeoPoint::make(1.5, 2), {b});
    EXPECT_EQ(MultiSelection::placeTitle(shown().place), "1.5000, 2.0000");

    area<InspectorCoordinator>(model()).writePlace(std::nullopt, now.recordingIDs);
    now = shown();
    EXPECT_EQ(MultiSelection::placeTitle(now.place), "Choose on Map\u2026");
    EXPECT_FALSE(MultiSelection::showsPlaceReset(now.place));
    // c is no field recording, so its id is not in recordingIDs and neither write may reach it.
    EXPECT_EQ(store().places().location(c), std::nullopt);
}

TEST_F(MultiSelectionInspector, APlaceChangeIsOneStepThatGivesEachRecordingBackItsOwnPlace) {
    auto& inspector = area<InspectorCoordinator>(model());
    auto& undo = area<UndoCoordinator>(model());
    const auto oslo = GeoPoint::make(59.9139, 10.7522);
    const auto lima = GeoPoint::make(-12.0464, -77.0428);
    const auto paris = GeoPoint::make(48.8566, 2.3522);
    store().places().setLocation(oslo, {a});
    store().places().setLocation(lima, {b});
    // Reads the places of a, b and c, in that order, from the store itself, so the checks do not
    // depend on what the model keeps in memory.
    const auto places = [&] {
        return std::vector<std::optional<GeoPoint>>{store().places().location(a), store().places().location(b),
                                                    store().places().location(c)};
    };
    using Places = std::vector<std::optional<GeoPoint>>;

    inspector.writePlace(paris, {a, b, c});
    ASSERT_FALSE(undoNames().empty());
    EXPECT_EQ(undoNames().back(), "Set Place");
    EXPECT_EQ(places(), (Places{paris, paris, paris}));
    undo.undoLastEdit();
    // One undo has to restore three different states: Oslo for a, Lima for b and no place for c,
    // whose new place is removed again.
    EXPECT_EQ(places(), (Places{oslo, lima, std::nullopt}));
    EXPECT_EQ(area<PlacesCoordinator>(model()).locations().at(b), *lima);  // the map and the filters follow
    undo.redoLastEdit();
    EXPECT_EQ(places(), (Places{paris, paris, paris}));

    const std::size_t steps = undo.undoList().undoable().size();
    inspector.writePlace(paris, {a, b});  // the same place again: nothing to take back
    EXPECT_EQ(undo.undoList().undoable().size(), steps);

    inspector.writePlace(std::nullopt, {a, c});
    EXPECT_EQ(undoNames().back(), "Clear Place");
    // b was not among the ids, so it keeps Paris between the two cleared places.
    EXPECT_EQ(places(), (Places{std::nullopt, paris, std::nullopt}));
    undo.undoLastEdit();
    EXPECT_EQ(places(), (Places{paris, paris, paris}));
}

TEST_F(MultiSelectionInspector, TagChipsAndTheActionTargets) {
    auto& tempoAndTags = area<TempoAndTagsCoordinator>(model());
    tempoAndTags.addTag("drums", {a, b});
    auto& inspector = area<InspectorCoordinator>(model());
    tempoAndTags.addTag("kick", inspector.multiSelectionTargets());
    const auto now = shown();
    ASSERT_EQ(now.chips.size(), 2u);
    // drums is on two of the three samples, so its chip carries the count and is drawn at 0.6.
    // kick is on all of them and gets the full 1.0 without a count.
    EXPECT_EQ(now.chips[0], (MultiSelection::Chip{"drums (2)", 0.6, "Remove drums"}));
    EXPECT_EQ(now.chips[1], (MultiSelection::Chip{"kick", 1.0, "Remove kick"}));
    EXPECT_EQ(now.writable, (IDs{a, b, c}));
    EXPECT_EQ(grid("Format"), "WAV");

    tempoAndTags.removeTag("drums", inspector.multiSelectionTargets());
    EXPECT_EQ(shown().chips.size(), 1u);

    area<SelectionState>(model()).setIDs({a});
    // With a single sample selected there are no targets, so actions for several samples cannot
    // reach it by this way.
    EXPECT_TRUE(inspector.multiSelectionTargets().empty());
}

}  // namespace
}  // namespace velk
