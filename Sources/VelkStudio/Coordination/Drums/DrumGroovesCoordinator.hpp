#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "VelkStudio/Coordination/Core/Area.hpp"

namespace velk {

class DrumGroovesHost;

// The grooves of the drum machine: the user's own kept in the settings,
// saved from the pattern and deleted, and any groove chosen for the
// pattern as one undoable step with its tempo.
class DrumGroovesCoordinator {
public:
    static constexpr std::string_view userPresetsKey = "drum.userPresets";
    static constexpr std::string_view userIDPrefix = "user.";
    static constexpr std::string_view noStepsMessage = "Turn on some steps before saving a groove.";

    explicit DrumGroovesCoordinator(DrumGroovesHost& host) : host_(host) {}
    DrumGroovesCoordinator(const DrumGroovesCoordinator&) = delete;
    DrumGroovesCoordinator& operator=(const DrumGroovesCoordinator&) = delete;

    // Reads the user's grooves; a value that does not decode leaves them
    // as they are and the stored bytes untouched.
    void loadDrumGrooves();
    // Writes them, or removes the key when there is none.
    void storeDrumGrooves();
    void selectDrumPreset(const std::optional<std::string>& id);
    void saveDrumPreset(std::string_view name);
    void deleteDrumPreset(std::string_view id);
    // A different groove ID is written with the document at once.
    void setDrumPresetID(std::optional<std::string> id);

private:
    DrumGroovesHost& host_;
};

VELK_AREA(DrumGroovesCoordinator);

}  // namespace velk
