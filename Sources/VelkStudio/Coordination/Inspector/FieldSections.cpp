/*
 * Keeps what the inspector shows of one recording: its place, the species and sounds heard in it,
 * and which timestamp rows are expanded. A refresh compares a key for each section with the one it
 * last loaded and reads again only where they differ. The content queries then work from these
 * loaded values together with the model's current state, so a refresh for the sample has to come
 * first. Toggles change only the expanded rows kept here, while choosing a place or narrowing to a
 * sound goes out to other areas of the model.
 */
#include "VelkStudio/Coordination/Inspector/FieldSections.hpp"

#include "VelkCore/Features/Audio/Descriptors/DescriptorFilter.hpp"
#include "VelkCore/Model/Records/Places.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/State/Editor/EditorState.hpp"
#include "VelkCore/State/Library/FieldState.hpp"
#include "VelkCore/State/Library/IndexingState.hpp"
#include "VelkCore/State/Library/LibraryState.hpp"
#include "VelkCore/Storage/Store/Areas/Places/LibraryPlaces.hpp"
#include "VelkCore/Storage/Store/Areas/Editing/LibrarySegmentSounds.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Storage/Store/SoundOccurrence.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Composition/Settings/ModelPackRowValues.hpp"
#include "VelkStudio/Composition/AppPlatform.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/Places/PlacesCoordinator.hpp"
#include "VelkStudio/Coordination/Core/ModelState.hpp"
#include "VelkStudio/Coordination/NoiseReduction/NoiseReductionCoordinator.hpp"
#include "VelkStudio/Coordination/Inspector/InspectorCoordinator.hpp"
#include "VelkStudio/Coordination/Models/ModelPacksCoordinator.hpp"

namespace velk {

// Returns how many sections were loaded, from 0 to 3. With the same sample, a new places revision
// gives 1, a new tags revision gives 1, and a new species revision gives 3 because it is part of
// every key.
int FieldSections::refresh(AppModel& model, const SampleRecord& sample) {
    if (sampleID_ != sample.id) {
        // A new recording starts with every row collapsed, whatever the
        // reload finds.
        if (sampleID_) {
            speciesDisclosures_.clear();
            soundDisclosures_.clear();
        }
        sampleID_ = sample.id;
    }
    // Must be set before the loads below, which take the recording's id from sample_. It is copied
    // even when the id is the same, since other fields of the record may have changed.
    sample_ = sample;
    const FieldRevision& revision = area<FieldState>(model).revision();
    const IndexingState& indexing = area<IndexingState>(model);
    int loads = 0;
    SamplePlaceKey placeKey{sample, revision.species, revision.places};
    if (placeKey_ != placeKey) {
        placeKey_ = std::move(placeKey);
        loadPlace(model);
        ++loads;
    }
    // The two flags make the list load again when indexing starts or ends and when the listening
    // phase is entered or left, even if the species revision has not moved.
    SampleSpeciesKey speciesKey{sample, revision.species, indexing.isIndexing(),
                          indexing.phase() == IndexingSchedule::Phase::listening};
    if (speciesKey_ != speciesKey) {
        speciesKey_ = std::move(speciesKey);
        loadSpecies(model);
        ++loads;
    }
    SampleSoundsKey soundsKey{sample, sample.sounds(), revision.species, revision.tags};
    if (soundsKey_ != soundsKey) {
        soundsKey_ = std::move(soundsKey);
        loadSounds(model);
        ++loads;
    }
    return loads;
}

void FieldSections::loadPlace(AppModel& model) {
    place_ = area<PlacesCoordinator>(model).recordingLocation(sample_.id);
}

// Reads the species, then their kinds, then the kind to show, then the expanded rows; each step
// uses the result of an earlier one. Without a store the lists end up empty, so nothing of the
// previous recording remains.
void FieldSections::loadSpecies(AppModel& model) {
    species_.clear();
    if (area<AppServices>(model).store)
        species_ = area<InspectorCoordinator>(model).speciesOccurrences().speciesOccurrences(
            sample_.id, FieldSpecies::minimumConfidence);
    kinds_.clear();
    for (const SpeciesOccurrence& occurrence : species_)
        kinds_[occurrence.scientific] = area<InspectorCoordinator>(model)
                                            .speciesOccurrences()
                                            .kind(occurrence.scientific)
                                            .value_or(SpeciesKind::other);
    // Needs the kinds_ just rebuilt: the choice made earlier is weighed against the kinds heard in
    // this recording.
    shownKind_ = FieldSpecies::keptKind(shownKind_, FieldSpecies::kindsHeard(kinds_));
    std::vector<std::pair<std::string, int>> totals;
    for (const SpeciesOccurrence& occurrence : species_)
        totals.emplace_back(occurrence.scientific, static_cast<int>(occurrence.spans.size()));
    // Gives each row's present number of timestamps, such as 5 for a species with five spans, so
    // that the kept disclosures are brought into line with the new list.
    speciesDisclosures_ = TimestampChips::reconcile(speciesDisclosures_, totals);
}

// Works like loadSpecies(), but the rows are keyed by the sound's name and counted by its stamps.
void FieldSections::loadSounds(AppModel& model) {
    sounds_.clear();
    if (LibraryStore* store = area<AppServices>(model).store.get())
        sounds_ = store->segmentSounds().soundOccurrences(sample_.id);
    std::vector<std::pair<std::string, int>> totals;
    for (const SoundOccurrence& occurrence : sounds_)
        totals.emplace_back(occurrence.name, static_cast<int>(occurrence.stamps.size()));
    soundDisclosures_ = TimestampChips::reconcile(soundDisclosures_, totals);
}

// Combines the recording's loaded place with the library's default, which is read from the store
// on each call and so needs no key in refresh(). Without a store there is no default.
FieldPlace::Values FieldSections::placeValues(AppModel& model) const {
    std::optional<GeoPoint> libraryPlace;
    if (LibraryStore* store = area<AppServices>(model).store.get()) libraryPlace = store->places().defaultLocation();
    return FieldPlace::values(place_, libraryPlace, area<ModelState>(model).capabilities().species.isReady());
}

void FieldSections::choosePlace(AppModel& model, const std::optional<GeoPoint>& place) {
    area<InspectorCoordinator>(model).writePlace(place, {sample_.id});
    // Updates the loaded place at once, so placeValues() answers with the choice without waiting
    // for the next refresh.
    place_ = place;
}

std::optional<GeoPoint> FieldSections::mapsPlace(AppModel& model) const { return placeValues(model).shown; }

// Opens the place that placeValues() shows and does nothing when there is none. The web map is
// tried only when the platform reports that the geo link did not open.
void FieldSections::openInMaps(AppModel& model) const {
    const std::optional<GeoPoint> place = mapsPlace(model);
    if (!place) return;
    AppPlatform& platform = area<AppPlatform>(model);
    if (!platform.openLink(place->geoURI())) platform.openURL(place->webMapURL());
}

std::vector<SpeciesOccurrence> FieldSections::listedSpecies() const {
    return FieldSpecies::listed(species_, kinds_, shownKind_);
}

// Whether any species were found is judged on the whole list, not on the kind being shown, so
// choosing a kind does not make the section look empty. The last argument is true when the species
// model is not marked unobtainable.
FieldSpecies::Content FieldSections::speciesContent(AppModel& model) const {
    const IndexingState& indexing = area<IndexingState>(model);
    return FieldSpecies::content(!species_.empty(), area<ModelState>(model).capabilities().species.isReady(),
                                 indexing.isIndexing(), indexing.phase() == IndexingSchedule::Phase::listening,
                                 !speciesNotOffered(model));
}

namespace {

// Empty means that no pack for the feature is marked unobtainable; it does not mean that the model
// is installed.
std::optional<std::string> notOffered(AppModel& model, ModelFeature feature) {
    const auto pack = area<ModelState>(model).unobtainable(feature);
    if (!pack) return std::nullopt;
    return ModelPackTexts::notOfferedBrief(*pack);
}

}  // namespace

std::optional<std::string> FieldSections::speciesNotOffered(AppModel& model) {
    return notOffered(model, ModelFeature::species);
}

// The name and the count must match those that loadSpecies() passes to reconcile(), or the row
// would not find its stored state.
TimestampChips::Layout FieldSections::speciesChips(const SpeciesOccurrence& occurrence) const {
    return TimestampChips::layout(TimestampChips::of(speciesDisclosures_, occurrence.scientific,
                                                     static_cast<int>(occurrence.spans.size())));
}

void FieldSections::toggleSpecies(const SpeciesOccurrence& occurrence) {
    TimestampDisclosure disclosure = TimestampChips::of(speciesDisclosures_, occurrence.scientific,
                                                        static_cast<int>(occurrence.spans.size()));
    disclosure.isExpanded = !disclosure.isExpanded;
    // The disclosure above is a copy, so the change has to be written back. For a row without an
    // entry this also creates one.
    speciesDisclosures_[occurrence.scientific] = disclosure;
}

// Does nothing once the model is available, so callers need not check before calling.
void FieldSections::offerSpeciesModel(AppModel& model) {
    if (area<ModelState>(model).isAvailable(ModelFeature::species)) return;
    area<ModelPacksCoordinator>(model).prompt(ModelFeature::species);
}

TimestampChips::Layout FieldSections::soundChips(const SoundOccurrence& occurrence) const {
    return TimestampChips::layout(
        TimestampChips::of(soundDisclosures_, occurrence.name, static_cast<int>(occurrence.stamps.size())));
}

// Flips one sound's row in the same way as toggleSpecies(), in the separate map for sounds, so a
// sound and a species with the same name do not affect each other.
void FieldSections::toggleSound(const SoundOccurrence& occurrence) {
    TimestampDisclosure disclosure =
        TimestampChips::of(soundDisclosures_, occurrence.name, static_cast<int>(occurrence.stamps.size()));
    disclosure.isExpanded = !disclosure.isExpanded;
    soundDisclosures_[occurrence.name] = disclosure;
}

// Starts from the filter now in force and sets the narrowed result as a whole, so what the user
// filtered by before is taken into account.
void FieldSections::showEverySound(AppModel& model, const std::string& name) {
    area<LibraryState>(model).setDescriptorFilter(
        FieldSounds::narrowed(area<LibraryState>(model).descriptorFilterValue(), name));
}

// Uses the sample passed in and none of the section's loaded state, so it does not depend on
// refresh(). A sample without an entry among the jobs gives an empty phase, which keeps "no job"
// apart from every real phase.
FieldNoise::Values FieldSections::noiseValues(AppModel& model, const SampleRecord& sample) {
    std::optional<NoiseJobPhase> job;
    const auto& jobs = area<NoiseReductionCoordinator>(model).jobs();
    if (const auto found = jobs.find(sample.id); found != jobs.end()) job = found->second.phase;
    // The amount comes from the editor's trim for this sample, read together with the sample's
    // duration, and not from the job.
    const double amount = FieldNoise::storedAmount(area<EditorState>(model).trim(sample.id), sample.duration);
    return FieldNoise::values(job, amount, area<ModelState>(model).capabilities().noiseReduction.isReady(),
                              notOffered(model, ModelFeature::noiseReduction));
}

}  // namespace velk
