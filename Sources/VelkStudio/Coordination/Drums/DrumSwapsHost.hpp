#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VelkStudio/Coordination/Core/SoundHost.hpp"
#include "VelkStudio/Coordination/LibraryRecords.hpp"

namespace velk {

class CollectionsState;
class DrumsCoordinator;
class PlaybackStore;
struct AnalysisSnapshot;
struct SimilarSoundsWeights;

// What the drum sound swaps, the kits and the loaded sounds need of the rest of the
// application model beside the sound areas' shared members.
class DrumSwapsHost : public SoundHost {
public:
    // The pattern edits and the sequencer's undo levels.
    virtual DrumsCoordinator& drumEdits() = 0;
    virtual PlaybackStore& playbackStore() = 0;
    // The library's own records, connected drives' left out.
    virtual LibraryRecords libraryRecords() const = 0;
    // Whether a sample sits on a connected USB drive.
    virtual bool isOnUSBDrive(std::int64_t id) const = 0;
    // The loaded map analysis; none until the map is built.
    virtual std::shared_ptr<const AnalysisSnapshot> snapshot() const = 0;
    virtual const SimilarSoundsWeights& similarSoundsWeights() const = 0;
    virtual void select(std::optional<std::int64_t> id, bool play, bool keepSweep, bool keepSelection) = 0;
    virtual CollectionsState& collections() = 0;
    // The any-sound candidates of the kit's slots by slot id.
    virtual std::map<std::string, std::vector<std::int64_t>>& kitAnySoundPools() = 0;
};

}  // namespace velk
