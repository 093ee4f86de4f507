#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "VelkCore/Features/Music/Cues/CueFileSync.hpp"
#include "VelkCore/Features/Music/Cues/CueStorage.hpp"
#include "VelkCore/Model/Records/IndexRecords.hpp"
#include "VelkCore/Support/State/ObservedField.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"

namespace velk {

class CueHost;

// Cues of the focused sample, each edit one undo step, and what writing
// cues into files brought back. Main queue only.
class CueCoordinator {
public:
    // The last failed write into each sample's file, by sample id.
    using SyncIssues = std::map<std::int64_t, std::string>;

    explicit CueCoordinator(CueHost& host) : host_(host) {}
    CueCoordinator(const CueCoordinator&) = delete;
    CueCoordinator& operator=(const CueCoordinator&) = delete;

    VELK_OBSERVED_LIST()
    VELK_OBSERVED_FIELD(SyncIssues, cueSyncIssues, setCueSyncIssues)

    void addCueAtMarker();
    std::optional<CuePoint> addCue(std::int64_t frame);
    void moveCue(std::int64_t id, double toSeconds);
    void renameCue(std::int64_t id, const std::optional<std::string>& label);
    void removeCue(std::int64_t id);
    void playCue(int number);
    void playCue(const CuePoint& cue);
    CueStorage cueStorage(std::int64_t id) const;
    std::optional<std::string> cueFileNote() const;
    void handleCueSync(const CueFileSync::Outcome& outcome);

private:
    void afterCueEdit();
    void recordCueStep(const std::string& name);
    // A sample's cues changed: its file is written again later, unless it
    // lies on a USB drive.
    void markChanged(std::int64_t sampleID);

    CueHost& host_;
};

VELK_AREA(CueCoordinator);

}  // namespace velk
