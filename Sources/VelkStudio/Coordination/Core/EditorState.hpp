#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "VelkCore/Model/Editing/SampleEdit.hpp"
#include "VelkCore/Model/Records/IndexRecords.hpp"
#include "VelkCore/Support/State/Observed.hpp"
#include "VelkCore/Support/State/Preferences.hpp"

namespace velk {

// The sample editor's state: the focused sample's cues and marks, the
// stored trims and the revision that makes views read file info again. The
// editor coordination adds the drawer, pictures and tags; every setter
// notifies only on change.
class EditorState {
public:
    static constexpr std::string_view soundTagNameKey = "soundTag.name";

    explicit EditorState(const Preferences& defaults) : chosenSoundTagSound_(defaults.string(soundTagNameKey)) {}

    std::optional<std::int64_t> startMarkerFrame() const { return startMarkerFrame_.get(); }
    void setStartMarkerFrame(std::optional<std::int64_t> frame) { startMarkerFrame_.set(frame); }
    std::optional<std::int64_t> selectedCueID() const { return selectedCueID_.get(); }
    void setSelectedCueID(std::optional<std::int64_t> id) { selectedCueID_.set(id); }
    std::optional<std::int64_t> selectedSoundTagID() const { return selectedSoundTagID_.get(); }
    void setSelectedSoundTagID(std::optional<std::int64_t> id) { selectedSoundTagID_.set(id); }
    const std::vector<CuePoint>& cues() const { return cues_.get(); }
    void setCues(std::vector<CuePoint> cues) { cues_.set(std::move(cues)); }
    // The sound name new sound tags get.
    const std::optional<std::string>& chosenSoundTagSound() const { return chosenSoundTagSound_.get(); }

    // The stored trim of a sample; none without one.
    std::optional<SampleTrim> trim(std::int64_t sampleID) const {
        const auto& trims = trims_.get();
        const auto found = trims.find(sampleID);
        return found == trims.end() ? std::nullopt : std::optional(found->second);
    }
    void replaceTrims(std::map<std::int64_t, SampleTrim> trims) { trims_.set(std::move(trims)); }

    // Views showing a file's embedded info read it again when this moves.
    std::int64_t fileInfoRevision() const { return fileInfoRevision_.get(); }
    void bumpFileInfoRevision() { fileInfoRevision_.modify([](std::int64_t& r) { ++r; }); }

    std::vector<std::pair<std::string_view, const ObservedBase*>> observables() const {
        return {{"startMarkerFrame", &startMarkerFrame_},     {"selectedCueID", &selectedCueID_},
                {"selectedSoundTagID", &selectedSoundTagID_}, {"cues", &cues_},
                {"chosenSoundTagSound", &chosenSoundTagSound_}, {"trims", &trims_},
                {"fileInfoRevision", &fileInfoRevision_}};
    }

private:
    Observed<std::optional<std::int64_t>> startMarkerFrame_;
    Observed<std::optional<std::int64_t>> selectedCueID_;
    Observed<std::optional<std::int64_t>> selectedSoundTagID_;
    Observed<std::vector<CuePoint>> cues_;
    Observed<std::optional<std::string>> chosenSoundTagSound_;
    Observed<std::map<std::int64_t, SampleTrim>> trims_;
    Observed<std::int64_t> fileInfoRevision_;
};

}  // namespace velk
