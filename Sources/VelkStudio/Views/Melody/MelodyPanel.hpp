#pragma once

#include <optional>
#include <string>
#include <vector>

#include "VelkStudio/Views/BottomPanelParts.hpp"

class QWidget;

namespace velk {

struct AppEnvironment;
class MainQueue;

// What the melody panel's widgets show now, read back from them.
struct MelodyPanelShown {
    struct Tab {
        std::optional<std::string> label;  // none while the compact header hides it
        std::string color;                 // "accent", "orange", "green" or "pink"
        bool selected = false;
        bool dropTarget = false;
    };
    bool shown = false;
    bool headerOnly = false;  // the track controls and the piano roll gave way to the panels' shared height
    std::string header;  // "full" or "compact"
    std::vector<Tab> tabs;
    std::vector<std::string> lengthChoices;
    std::optional<std::string> sound;  // the current track's sound name
    bool playEnabled = false;
    bool addEnabled = false;
    std::optional<std::string> empty;
    int dropBorder = 0;  // the panel's drop border, in points
};

// The melody's drawer in the main window's detail column, above the drum
// machine: the header (transport, one tab per track, the track and file
// actions, the length, close), then the current track's controls above the
// piano roll's area, or an invitation to drop sounds; nothing while the
// melody document is closed.
class MelodyPanel : public HeightSharingPanel {
public:
    static MelodyPanel& make(const AppEnvironment& environment, MainQueue& queue, QWidget* parent);
    // The panel `widget` is, or none.
    static MelodyPanel* of(QWidget* widget);
    virtual ~MelodyPanel() = default;
    // The 168-point area under the track controls where the current track's
    // piano roll goes (into its empty QVBoxLayout, without margins); shown
    // only while there is a current track.
    virtual QWidget* rollArea() = 0;
    virtual MelodyPanelShown shown() const = 0;
};

}  // namespace velk
