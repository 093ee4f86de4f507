#pragma once

#include <string>
#include <vector>

class QMenu;
class QWidget;

namespace velk {

struct AppEnvironment;
class MainQueue;

// What the pattern controls show now, read back from the row on screen.
struct DrumControlsShown {
    struct Item {
        std::string title;
        bool enabled = false;
        bool operator==(const Item&) const = default;
    };
    std::string patternRow;  // "full", "compact", "narrowest" or "tightest"
    bool caption = false;    // "Sound variety" beside the menu
    std::string variety;
    std::string swing;  // "63%"
    std::string groove;
    Item shuffle;
    bool shuffleIconOnly = false;
    std::vector<Item> sendButtons;
    Item loadedSounds;  // the menu's title
    bool loadedSoundsIconOnly = false;
    Item exportLoop;
    Item removeAll;
};

// A menu's items as shown: titles, marks, enabling and submenus.
struct ShownMenuItem {
    std::string title;  // empty for a separator
    bool separator = false;
    bool checked = false;
    bool enabled = true;
    std::vector<ShownMenuItem> items;
};
std::vector<ShownMenuItem> shownMenu(const QMenu& menu);

// The drum panel's second row: grooves, the kit shuffle with its sound
// variety, swing, one send button per connected sampler, the loaded-sounds
// menu, the loop export and removing every track, in three widths of which
// the first that fits shows.
class DrumPatternControls {
public:
    static DrumPatternControls& make(const AppEnvironment& environment, MainQueue& queue, QWidget* parent);
    // The controls inside `widget` (the panel or a window), or none.
    static DrumPatternControls* in(QWidget* widget);
    virtual ~DrumPatternControls() = default;
    virtual QWidget* widget() = 0;
    // The row of the three that shows.
    virtual QWidget* shownRow() const = 0;
    virtual DrumControlsShown shown() const = 0;
};

}  // namespace velk
