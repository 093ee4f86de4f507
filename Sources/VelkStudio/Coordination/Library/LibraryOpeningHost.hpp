#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "VelkCore/Features/Audio/ML/Packs/ModelAvailability.hpp"
#include "VelkCore/Features/Library/Indexing/IndexingSchedule.hpp"
#include "VelkCore/Features/Music/Cues/CueFileSync.hpp"
#include "VelkCore/Model/Records/CollectionRecord.hpp"
#include "VelkStudio/Coordination/Core/ModelHost.hpp"
#include "VelkStudio/Coordination/Drums/SequencerDocumentsCoordinator.hpp"

namespace velk {

class AppModel;
class AppServices;
class DevicesState;
class EditorState;
class GeoPoint;
class LibraryStore;
class SearchCoordinator;
struct AnalysisSnapshot;

// What opening the library and installing its snapshots need of the rest of
// the application model.
class LibraryOpeningHost : public ModelHost {
public:
    // The services the opening fills: the store, analyzer, cue editor and
    // sync, the example searcher, the open claim and the waiting analysis.
    virtual AppServices& services() = 0;
    virtual DevicesState& devices() = 0;
    virtual EditorState& editorState() = 0;
    virtual SearchCoordinator& search() = 0;

    // The recording places of a new snapshot.
    virtual void setLocations(std::unordered_map<std::int64_t, GeoPoint> locations) = 0;
    // The map after a new snapshot: its unreachable dots and, with an
    // analysis, its legend, colours and layout.
    virtual void refreshMapForNewLibrary() = 0;
    virtual bool hasAnalysis() const = 0;
    // A loaded analysis (none: it could not be read) and what follows it.
    virtual void analysisLoaded(std::shared_ptr<const AnalysisSnapshot> analysis) = 0;
    // The stored group count of the map.
    virtual void setClusterCount(std::int64_t count) = 0;

    virtual void startIndexing(const IndexingSchedule::Scan& scan) = 0;
    virtual void loadSampleEditor() = 0;
    virtual void handleCueSync(const CueFileSync::Outcome& outcome) = 0;
    virtual void presentWelcomeIfNeeded() = 0;
    virtual void refreshContributionEligibility() = 0;
    virtual void maybePresentContributionPrompt() = 0;
    // The sequencers' steps of an opening and of quitting.
    virtual void loadProjectSettings() = 0;
    virtual void loadDrumGrooves() = 0;
    // The opened library's collections, read with it.
    virtual void collectionsOpened(std::vector<CollectionRecord> records) = 0;
    // The inspector's species read from this store; none open: nothing is heard.
    virtual void speciesStoreChanged(LibraryStore* store) = 0;
    // What each model feature can do, from the packs the opening found
    // (none: looked up again).
    virtual void refreshCapabilities(const std::optional<ModelAvailability>& availability) = 0;
    virtual void restoreSequencerSounds() = 0;
    virtual void flushSequencerDocuments() = 0;
    // The drum and melody documents read with the library, put back.
    virtual void applySequencerDocuments(SequencerDocumentsCoordinator::Read<DrumDocument> drums,
                                         SequencerDocumentsCoordinator::Read<MelodyDocument> melody) = 0;
    virtual void watchUsbDrives() = 0;
    // Notes a call in the log of calls between areas (`placeholderCalls()`).
    virtual void notePlaceholder(std::string call) = 0;
};

}  // namespace velk
