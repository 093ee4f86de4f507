#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "VelkCore/Features/Devices/Profiles/DeviceProfile.hpp"
#include "VelkCore/Model/Records/FileMetadata.hpp"
#include "VelkCore/Model/Records/Places.hpp"
#include "VelkCore/State/Library/SelectionState.hpp"
#include "VelkStudio/Coordination/Species/SpeciesOccurrenceReader.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"

namespace velk {

class InspectorHost;
struct MultiSelectionShown;
struct SampleRecord;
struct SampleRowList;
struct SelectionSummary;

// What the inspector reads and asks for beyond the records: one sample's
// stored metadata and device settings, the inspector of several samples, and
// the field-recording sections' places and species.
class InspectorCoordinator {
public:
    explicit InspectorCoordinator(InspectorHost& host);
    ~InspectorCoordinator();
    InspectorCoordinator(const InspectorCoordinator&) = delete;
    InspectorCoordinator& operator=(const InspectorCoordinator&) = delete;

    // ---- One sample.

    // The file's own metadata as indexing stored it; none without an open
    // library or without a stored row.
    std::optional<FileMetadata> inspectorFileMetadata(std::int64_t sampleID);
    // How many parts a field recording is stored in; 0 without an open library.
    std::int64_t inspectorSegmentCount(std::int64_t sampleID);
    // The sample lies on a connected drive.
    bool isOnDrive(std::int64_t sampleID) const;
    // The profile of the connected drive holding a root folder.
    std::optional<DeviceProfile> driveHoldingSample(const std::string& rootPath) const;
    // The devices whose settings a sample on this computer shows, in order:
    // those with per-sample settings that are owned or connected.
    std::vector<DeviceProfile> settingsDevices() const;

    // ---- Several samples.

    // What the inspector of several samples shows for `samples` (the
    // selection detail's records) and its summary: everything read once,
    // the places of field recordings missing from `locations()` in one read.
    MultiSelectionShown multiSelectionShown(const SampleRowList& samples,
                                            const SelectionSummary& summary);
    // The inspector's multi-selection: in the library view with more than
    // one sample selected, the selection's own detail; else null.
    const SelectionState::Detail* multiSelectionDetailShown();
    // The ids its header, category, mood and tag controls act on, read when
    // they act: the selection detail's, or none once it is gone.
    std::vector<std::int64_t> multiSelectionTargets();
    // The tempo field of the loops committed: a tempo within 20...400 is set
    // on all of them; anything else changes nothing.
    void commitLoopTempo(const std::string& text, const std::vector<std::int64_t>& loopIDs);

    // ---- Field-recording sections: places and species heard.

    // Writes the user's place (none clears it) for these samples straight
    // into the store, then reloads the places and re-checks their species;
    // a change is one undo step ("Set Place", "Clear Place") that gives each
    // recording back its own place. A failed write shows "Could not save the
    // place." and refreshes nothing; without a library nothing happens.
    void writePlace(const std::optional<GeoPoint>& place, const std::vector<std::int64_t>& sampleIDs);
    // The species heard in recordings as the inspector reads them; hears
    // nothing until species are stored.
    SpeciesOccurrenceReader& speciesOccurrences() { return *speciesOccurrences_; }
    void setSpeciesOccurrences(std::unique_ptr<SpeciesOccurrenceReader> reader) {
        speciesOccurrences_ = std::move(reader);
    }

    // Recordings and the place each group is to have.
    using PlaceGroups = std::vector<std::pair<std::optional<GeoPoint>, std::vector<std::int64_t>>>;

private:
    // Writes each group; false when any write failed (shown to the user).
    bool storePlaces(const PlaceGroups& groups);

    InspectorHost& host_;
    std::unique_ptr<SpeciesOccurrenceReader> speciesOccurrences_ = std::make_unique<NoSpeciesOccurrences>();
};

VELK_AREA(InspectorCoordinator);

}  // namespace velk
