#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "VelkCore/Features/Library/List/Filtering/LibraryViewMode.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"

namespace velk {

class ToolbarHost;
enum class SecondaryControlID : std::uint8_t;

// The main toolbar: its six toggles, the sequencers' drawers, the project
// tempo and key, and the view picker.
class ToolbarCoordinator {
public:
    explicit ToolbarCoordinator(ToolbarHost& host) : host_(host) {}
    ToolbarCoordinator(const ToolbarCoordinator&) = delete;
    ToolbarCoordinator& operator=(const ToolbarCoordinator&) = delete;

    // True opens the sequencer's drawer: the effects drawer closes first, and
    // when it stays open the sequencer stays closed. False closes it. Either
    // is remembered under "drum.open" / "melody.open".
    void setDrumsOpen(bool open);
    void setMelodyOpen(bool open);
    void openDrums() { setDrumsOpen(true); }
    void openMelody() { setMelodyOpen(true); }
    // One field of the project each; the others stay, and all are stored.
    void setProjectBPM(std::optional<double> bpm);
    void setProjectTonic(std::optional<std::string> tonic);
    void setProjectMatchTempo(bool on);
    void setProjectMatchKey(bool on);
    void setProjectMatchLoudness(bool on);
    // The focused sample's tempo (the manual one first), rounded to one
    // decimal, becomes the project tempo; nothing without one.
    void useSelectedTempoForProject();
    bool canUseSelectedTempoForProject() const;
    // The project editor's tempo field committed with `text`.
    void commitProjectTempo(std::string_view text);
    // The toolbar's toggles and their rows in the "View Options" menu.
    bool secondaryControlIsOn(SecondaryControlID id) const;
    void setSecondaryControl(SecondaryControlID id, bool on);
    bool secondaryControlIsDisabled(SecondaryControlID id) const;
    // The view picker: no segment while a drive area with drives connected
    // is shown; choosing there also selects "All Samples". None does nothing.
    std::optional<ViewMode> viewPickerSelection() const;
    void chooseViewMode(std::optional<ViewMode> mode);

private:
    ToolbarHost& host_;
};

VELK_AREA(ToolbarCoordinator);

}  // namespace velk
