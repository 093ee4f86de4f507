/*
 * Exercises the place, species, sound and noise sections for one recording against a whole
 * application model with a library file on disk. ScriptedWork stands behind the indexing, so
 * species refilter requests can be read back, and ScriptedSpeciesHeard answers which species were
 * heard. FieldSections keeps what it has loaded: refresh() loads again when the recording or a
 * revision counter in FieldState has moved, and returns how many loads it ran. A test therefore
 * changes the data, moves the matching counter and calls refresh() again.
 */
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "../IndexingDoubles.hpp"
#include "../ModelLibrary.hpp"
#include "VelkCore/Model/Editing/SampleEdit.hpp"
#include "VelkCore/Model/Records/Places.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/State/Editor/EditorState.hpp"
#include "VelkCore/State/Library/FieldState.hpp"
#include "VelkCore/State/Library/LibraryState.hpp"
#include "VelkCore/Storage/Store/Areas/Places/LibraryPlaces.hpp"
#include "VelkCore/Storage/Store/Areas/Tags/LibrarySoundTags.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Coordination/Inspector/FieldSections.hpp"
#include "VelkStudio/Composition/Format.hpp"
#include "VelkStudio/Coordination/Core/ModelState.hpp"
#include "VelkStudio/Coordination/NoiseReduction/NoiseReductionCoordinator.hpp"
#include "VelkStudio/Coordination/Inspector/InspectorCoordinator.hpp"
#include "VelkStudio/Coordination/Indexing/IndexingCoordinator.hpp"
#include "VelkStudio/Coordination/Places/PlacesCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/Messages/MessagesCoordinator.hpp"

using namespace velk;
using namespace velk::test;

namespace {

// Species heard per recording, with a kind per scientific name.
class ScriptedSpeciesHeard final : public SpeciesOccurrenceReader {
public:
    std::vector<SpeciesOccurrence> speciesOccurrences(std::int64_t sampleID, double minimumConfidence) override {
        ++reads;
        // Checks the caller rather than the double: asking with another threshold fails whichever
        // test is running.
        EXPECT_DOUBLE_EQ(minimumConfidence, 0.8);
        const auto found = bySample.find(sampleID);
        // A recording without an entry was heard to hold nothing, which is an empty list and not
        // an error.
        return found != bySample.end() ? found->second : std::vector<SpeciesOccurrence>{};
    }
    // A name without an entry has no known kind, so tests fill `kinds` for the species they want
    // to filter by.
    std::optional<SpeciesKind> kind(std::string_view scientific) override {
        const auto found = kinds.find(std::string(scientific));
        if (found == kinds.end()) return std::nullopt;
        return found->second;
    }

    std::map<std::int64_t, std::vector<SpeciesOccurrence>> bySample;
    std::map<std::string, SpeciesKind> kinds;
    int reads = 0;
};

// Spans last two seconds and start ten apart: 3 gives 0 to 2, 10 to 12 and 20 to 22. The count
// also goes into the last field, so it agrees with the list. The confidence of 0.9 lies above the
// 0.8 that the reader expects to be asked for.
SpeciesOccurrence heard(const std::string& scientific, int spans) {
    SpeciesOccurrence out{scientific, scientific, {0, 0, scientific, scientific, 0.9f}, {}, spans};
    for (int i = 0; i < spans; ++i) out.spans.push_back({i * 10.0, i * 10.0 + 2});
    return out;
}

// Opens a library of two recordings, swaps in both doubles and waits for indexing to come to rest,
// so that each test starts from a quiet model.
class FieldSectionsTest : public testing::Test {
protected:
    FieldSectionsTest() {
        // Hands out the one shared object, so `work` in a test is the very double that the model's
        // indexing calls.
        library.indexingWork = [this](LibraryStore&, LibraryAnalyzer&) { return work; };
        library.addFiles({"dawn.wav", "creek.wav"});
        library.open();
        auto reader = std::make_unique<ScriptedSpeciesHeard>();
        // The pointer is taken before ownership moves to the inspector coordinator. It does not
        // own the reader and is valid just as long as the coordinator keeps it.
        species = reader.get();
        area<InspectorCoordinator>(model()).setSpeciesOccurrences(std::move(reader));
        // Lets indexing finish first, so that nothing left over from opening mixes with the calls
        // a test counts.
        pumpUntil(library.queue, [&] { return area<IndexingCoordinator>(model()).isIdle(); });
        dawn = record("dawn");
        creek = record("creek");
    }

    AppModel& model() { return *library.model; }
    SampleRecord record(const std::string& name) {
        // A copy: the longer duration below is not written to the store, whose row keeps its own
        // length.
        SampleRecord out = *area<LibraryDataCoordinator>(model()).sampleByID()[library.idOf(name)];
        out.duration = 120;  // long enough to count as a field recording
        return out;
    }

    // Declared before `library`, so it is still there while the library is torn down.
    std::shared_ptr<ScriptedWork> work = std::make_shared<ScriptedWork>();
    ModelLibrary library;
    ScriptedSpeciesHeard* species = nullptr;
    SampleRecord dawn{};
    SampleRecord creek{};
};

TEST_F(FieldSectionsTest, AChosenPlaceIsWrittenThenPlacesReloadThenThatRecordingsSpecies) {
    FieldSections sections;
    sections.refresh(model(), dawn);
    const std::int64_t places = area<FieldState>(model()).revision().places;

    sections.choosePlace(model(), GeoPoint::make(1.5, 2));
    EXPECT_EQ(sections.place(), GeoPoint::make(1.5, 2)) << "shown at once";
    EXPECT_EQ(area<AppServices>(model()).store->places().location(dawn.id), GeoPoint::make(1.5, 2));
    EXPECT_EQ(area<AppServices>(model()).store->places().location(creek.id), std::nullopt) << "this one recording only";
    EXPECT_EQ(area<PlacesCoordinator>(model()).locations().at(dawn.id), GeoPoint::make(1.5, 2));
    EXPECT_EQ(area<FieldState>(model()).revision().places, places + 1);
    // The place is stored and published by the time choosePlace() returns, but the refilter
    // reaches the work through the background, so the queue has to be pumped for it.
    ASSERT_TRUE(pumpUntil(library.queue, [&] { return !work->speciesDouble.refiltered().empty(); }));
    EXPECT_EQ(work->speciesDouble.refiltered(),
              (std::vector<std::optional<std::vector<std::int64_t>>>{std::vector<std::int64_t>{dawn.id}}));
    // Coordinates are shown with four decimals, so 1.5 becomes 1.5000.
    EXPECT_EQ(sections.placeValues(model()).button, "1.5000, 2.0000");

    // The places counter moved: the next render reads the stored place back.
    EXPECT_GE(sections.refresh(model(), dawn), 1);
    EXPECT_EQ(sections.place(), GeoPoint::make(1.5, 2));
    // Choosing nothing removes the recording's entry from the locations altogether; no empty place
    // is left behind.
    sections.choosePlace(model(), std::nullopt);
    sections.refresh(model(), dawn);
    EXPECT_EQ(sections.place(), std::nullopt);
    EXPECT_FALSE(area<PlacesCoordinator>(model()).locations().contains(dawn.id));
}

TEST_F(FieldSectionsTest, AFailedWriteSaysSoOnceAndRefreshesNothing) {
    FieldSections sections;
    sections.refresh(model(), dawn);
    // The trigger aborts each update of a latitude, so the store's own write fails inside SQLite
    // with the rest of the library still working.
    runSQL(library.file(), "CREATE TRIGGER refuse BEFORE UPDATE OF latitude ON samples "
                           "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    const std::int64_t places = area<FieldState>(model()).revision().places;

    sections.choosePlace(model(), GeoPoint::make(1.5, 2));
    EXPECT_EQ(area<MessagesCoordinator>(model()).errorMessage(), "Could not save the place.");
    EXPECT_EQ(area<FieldState>(model()).revision().places, places);
    // Lets queued work run out first; otherwise the empty list could just mean that a refilter had
    // not arrived yet.
    library.settle();
    EXPECT_TRUE(work->speciesDouble.refiltered().empty());
    EXPECT_EQ(sections.place(), GeoPoint::make(1.5, 2)) << "the choice stays shown until the next load";
}

TEST_F(FieldSectionsTest, TheLibrarysPlaceStandsInAndIsReadOnEveryRender) {
    FieldSections sections;
    sections.refresh(model(), dawn);
    EXPECT_EQ(sections.mapsPlace(model()), std::nullopt);
    // Written straight to the store, with no counter moved and no refresh() after it. The values
    // below still show it, because the library's place is read at each call and not kept.
    area<AppServices>(model()).store->places().setDefaultLocation(GeoPoint::make(48.8566, 2.3522));
    const FieldPlace::Values values = sections.placeValues(model());
    EXPECT_EQ(values.button, "48.8566, 2.3522 (library)");
    EXPECT_FALSE(values.own);
    EXPECT_EQ(sections.mapsPlace(model()), GeoPoint::make(48.8566, 2.3522));
}

TEST_F(FieldSectionsTest, LoadsRunOnlyWhenTheirKeysChange) {
    FieldSections sections;
    // There are three loads in all. A new recording or a species change runs all three, a tag
    // change just one, and unchanged keys none.
    EXPECT_EQ(sections.refresh(model(), dawn), 3);
    EXPECT_EQ(sections.refresh(model(), dawn), 0);
    EXPECT_EQ(sections.refresh(model(), creek), 3);
    area<FieldState>(model()).tagsChanged();
    EXPECT_EQ(sections.refresh(model(), creek), 1) << "only the sounds follow the tags";
    area<FieldState>(model()).speciesChanged();
    EXPECT_EQ(sections.refresh(model(), creek), 3);
}

TEST_F(FieldSectionsTest, RowsCollapseForANewRecordingAndTheKindIsKeptWhileHeard) {
    species->kinds = {{"Turdus", SpeciesKind::bird}, {"Gryllus", SpeciesKind::insect}};
    species->bySample[dawn.id] = {heard("Turdus", 5), heard("Gryllus", 1)};
    species->bySample[creek.id] = {heard("Turdus", 6), heard("Gryllus", 2)};
    FieldSections sections;
    sections.refresh(model(), dawn);
    EXPECT_EQ(FieldSpecies::kindMenu(FieldSpecies::kindsHeard(sections.kinds())),
              (std::vector<std::string>{"All Kinds", "", "Birds", "Insects"}));
    const SpeciesOccurrence turdus = sections.species()[0];
    // A collapsed row shows four timestamps: five spans leave "+1" and six leave "+2".
    EXPECT_EQ(sections.speciesChips(turdus).title, "+1");
    sections.toggleSpecies(turdus);
    EXPECT_EQ(sections.speciesChips(turdus).title, "Show Fewer");
    sections.setShownKind(SpeciesKind::insect);

    // A dismissal reloads the same recording: the row stays expanded.
    species->bySample[dawn.id][0] = heard("Turdus", 4);
    area<FieldState>(model()).speciesChanged();
    sections.refresh(model(), dawn);
    // Four spans fit without collapsing, so there is nothing for a button to do.
    EXPECT_EQ(sections.speciesChips(sections.species()[0]).button, TimestampChips::Layout::Button::none);

    sections.refresh(model(), creek);
    EXPECT_EQ(sections.shownKind(), SpeciesKind::insect) << "the other recording has insects too";
    // species() ignores the chosen kind, so its first entry is still Turdus, with six spans.
    // listedSpecies() applies the kind and is left with Gryllus alone.
    EXPECT_EQ(sections.speciesChips(sections.species()[0]).title, "+2") << "a new recording starts collapsed";
    ASSERT_EQ(sections.listedSpecies().size(), 1u);

    // The last insect dismissed: back to all kinds.
    species->bySample[creek.id] = {heard("Turdus", 6)};
    area<FieldState>(model()).speciesChanged();
    sections.refresh(model(), creek);
    // Had the kind been kept, no row would match it and the list would be empty; with it reset,
    // Turdus is listed.
    EXPECT_EQ(sections.shownKind(), std::nullopt);
    EXPECT_EQ(sections.listedSpecies().size(), 1u);
}

TEST_F(FieldSectionsTest, SpeciesFoundHideADetectedBirdsRowUntilTheUserTagsBirds) {
    LibraryStore& store = *area<AppServices>(model()).store;
    // The fixture lengthens just its own copy of the record, so the stored row needs a duration of
    // its own.
    runSQL(library.file(), "UPDATE samples SET duration = 120");  // a tag needs the recording's length
    store.soundTags().addSoundTag(dawn.id, "Wind", 0, 15);
    species->bySample[dawn.id] = {heard("Turdus", 1)};
    FieldSections sections;
    sections.refresh(model(), dawn);
    EXPECT_TRUE(sections.speciesNamed());
    // Just the Wind tag is listed, from 0 to 15 seconds, which gives the total of 15.0s.
    ASSERT_EQ(sections.shownSounds().size(), 1u);
    EXPECT_EQ(Format::duration(sections.shownSounds()[0].total()), "15.0s");

    // A tag set by the user counts even though a bird species is already named, so Wind and Birds
    // are both shown after the reload.
    store.soundTags().addSoundTag(dawn.id, "Birds", 20, 22);
    area<FieldState>(model()).tagsChanged();
    sections.refresh(model(), dawn);
    EXPECT_EQ(sections.shownSounds().size(), 2u) << "the user's own Birds tag is shown";
}

// This build's hub list pins no species model: the section says so and
// never offers the sheet.
TEST_F(FieldSectionsTest, ASpeciesModelThisBuildCannotObtainIsANoteNotAnOffer) {
    FieldSections sections;
    sections.refresh(model(), dawn);
    EXPECT_EQ(sections.speciesContent(model()), FieldSpecies::Content::notOffered);
    ASSERT_TRUE(FieldSections::speciesNotOffered(model()));
    EXPECT_NE(FieldSections::speciesNotOffered(model())->find("does not offer the species model"), std::string::npos);
    // The call is made all the same, to show that it opens no prompt when the model is not on
    // offer.
    FieldSections::offerSpeciesModel(model());
    EXPECT_FALSE(area<ModelState>(model()).prompt());
}

TEST_F(FieldSectionsTest, WithoutTheSpeciesModelTheOfferOpensTheModelSheet) {
    auto& modelState = area<ModelState>(model());
    // The offer depends on this hook, and `availability` then decides whether the sheet opens: a
    // feature that is not available prompts, an available one does not.
    modelState.offered = [](const ModelPack&) { return true; };  // a build whose list offers it
    FieldSections sections;
    sections.refresh(model(), dawn);
    EXPECT_EQ(sections.speciesContent(model()), FieldSpecies::Content::offer);
    modelState.availability = [](ModelFeature) { return false; };
    FieldSections::offerSpeciesModel(model());
    ASSERT_TRUE(modelState.prompt());
    EXPECT_EQ(modelState.prompt()->feature, ModelFeature::species);
    EXPECT_TRUE(modelState.downloads().isLoadingManifest()) << "the list is loaded for the sizes";

    // Cleared first, so that a prompt found below could only come from the second call.
    modelState.setPrompt(std::nullopt);
    modelState.availability = [](ModelFeature) { return true; };
    FieldSections::offerSpeciesModel(model());
    EXPECT_FALSE(modelState.prompt()) << "installed packs that are not ready offer nothing";
}

TEST_F(FieldSectionsTest, ANameSetsTheCategoryFilterKeepingTempoAndMoods) {
    DescriptorFilter filter;
    filter.setBPM(90, 120);
    filter.setMoods({"Aggressive"});
    // Tempo and moods are in place before the name is chosen, so the checks can tell a changed
    // category from a replaced filter.
    area<LibraryState>(model()).setDescriptorFilter(filter);
    FieldSections::showEverySound(model(), "Birds");
    const DescriptorFilter& now = area<LibraryState>(model()).descriptorFilterValue();
    EXPECT_EQ(now.currentCategory(), "Birds");
    EXPECT_EQ(now.currentBPMMin(), 90);
    EXPECT_EQ(now.currentMoods(), (std::set<std::string>{"Aggressive"}));
}

TEST_F(FieldSectionsTest, NoiseValuesFollowTheJobAndTheStoredTrim) {
    EXPECT_EQ(FieldSections::noiseValues(model(), dawn).state, FieldNoise::State::none);
    // The trim spans the whole recording, so noise reduction is the one edit in it; a strength of
    // 0.5 is shown as 50%.
    SampleTrim trim{0, dawn.duration, 0, {}};
    trim.edit.noiseReduction = 0.5;
    area<EditorState>(model()).setTrim(trim, dawn.id);
    EXPECT_EQ(FieldSections::noiseValues(model(), dawn).title, "Noise reduction: 50%");
    // Entering a job by hand puts the recording in the running state without any processing. The
    // job wins over the stored trim, so the percentage leaves the title.
    area<NoiseReductionCoordinator>(model()).modifyJobs([&](NoiseReductionCoordinator::Jobs& jobs) {
        jobs[dawn.id] = NoiseReductionCoordinator::Job{"dawn", {}, CancelToken::make()};
    });
    const FieldNoise::Values running = FieldSections::noiseValues(model(), dawn);
    EXPECT_EQ(running.state, FieldNoise::State::running);
    EXPECT_EQ(running.title, "Noise reduction");
}

}  // namespace
