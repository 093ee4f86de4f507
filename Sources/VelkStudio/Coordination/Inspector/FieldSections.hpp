#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "VelkCore/Model/Records/Places.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/Model/Records/SpeciesKinds.hpp"
#include "VelkCore/Storage/Store/SoundOccurrence.hpp"
#include "VelkStudio/Composition/Inspector/FieldSectionValues.hpp"
#include "VelkStudio/Composition/Inspector/InspectorKeys.hpp"

namespace velk {

class AppModel;

// What the field-recording sections of one inspector hold between renders:
// the recording's own place, the species and the sounds heard, with the
// kind chosen and the rows expanded. Each part reloads only when its key
// changes: the shown row, or the counters and indexing flags it depends on.
// Kept while field recordings follow one another, so the kind chosen
// survives a change of recording. Main thread only.
class FieldSections {
public:
    // Runs the loads whose keys changed for `sample`; a new sample id first
    // collapses every row. Returns how many loads ran (0 to 3).
    int refresh(AppModel& model, const SampleRecord& sample);

    // ---- Place
    const std::optional<GeoPoint>& place() const { return place_; }
    // The library's place is read on every call: it is not observed.
    FieldPlace::Values placeValues(AppModel& model) const;
    // Writes the place for this recording and shows it at once, whatever
    // the write's outcome; the next load reads the stored value back.
    void choosePlace(AppModel& model, const std::optional<GeoPoint>& place);
    // The place "Open in Maps" opens: the shown one.
    std::optional<GeoPoint> mapsPlace(AppModel& model) const;
    // Hands the shown place to the desktop's map application as a geo: link,
    // and to OpenStreetMap's web map in the browser when none takes it.
    void openInMaps(AppModel& model) const;

    // ---- Species
    const std::vector<SpeciesOccurrence>& species() const { return species_; }
    const FieldSpecies::Kinds& kinds() const { return kinds_; }
    const std::optional<SpeciesKind>& shownKind() const { return shownKind_; }
    void setShownKind(std::optional<SpeciesKind> kind) { shownKind_ = kind; }
    std::vector<SpeciesOccurrence> listedSpecies() const;
    FieldSpecies::Content speciesContent(AppModel& model) const;
    // What the species section says while this build cannot obtain the model.
    static std::optional<std::string> speciesNotOffered(AppModel& model);
    TimestampChips::Layout speciesChips(const SpeciesOccurrence& occurrence) const;
    void toggleSpecies(const SpeciesOccurrence& occurrence);
    // Offers the species model, unless it is installed already.
    static void offerSpeciesModel(AppModel& model);

    // ---- Sounds
    const std::vector<SoundOccurrence>& sounds() const { return sounds_; }
    // The species are read before the sounds whenever either could change.
    bool speciesNamed() const { return !species_.empty(); }
    std::vector<SoundOccurrence> shownSounds() const { return FieldSounds::shown(sounds_, speciesNamed()); }
    TimestampChips::Layout soundChips(const SoundOccurrence& occurrence) const;
    void toggleSound(const SoundOccurrence& occurrence);
    // Narrows the library to recordings of this sound, keeping the other filters.
    static void showEverySound(AppModel& model, const std::string& name);

    // ---- Noise reduction, from observed state only
    static FieldNoise::Values noiseValues(AppModel& model, const SampleRecord& sample);

private:
    void loadPlace(AppModel& model);
    void loadSpecies(AppModel& model);
    void loadSounds(AppModel& model);

    std::optional<std::int64_t> sampleID_;
    SampleRecord sample_{};
    std::optional<SamplePlaceKey> placeKey_;
    std::optional<SampleSpeciesKey> speciesKey_;
    std::optional<SampleSoundsKey> soundsKey_;

    std::optional<GeoPoint> place_;
    std::vector<SpeciesOccurrence> species_;
    FieldSpecies::Kinds kinds_;
    std::optional<SpeciesKind> shownKind_;
    TimestampChips::Disclosures speciesDisclosures_;
    std::vector<SoundOccurrence> sounds_;
    TimestampChips::Disclosures soundDisclosures_;
};

}  // namespace velk
