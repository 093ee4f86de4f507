#pragma once

#include <optional>
#include <string>
#include <vector>

#include "VelkStudio/Views/BottomPanelParts.hpp"

class QWidget;

namespace velk {

struct AppEnvironment;
class MainQueue;

// What the drum panel's widgets show now, read back from them.
struct DrumPanelShown {
    struct Item {
        std::string title;
        bool enabled = false;
    };
    struct Row {
        std::string title;
        std::string sound;
        bool missing = false;
        std::string steps;  // the cells built: "x" on, "." off, "*" playing
        bool arrows = false;
        std::vector<Item> buttons;
        bool muted = false;
        bool solo = false;
        double volume = 0;
        bool dropTarget = false;
    };
    struct Scroller {
        double maximum = 0;
        double value = 0;
    };
    bool shown = false;
    bool headerOnly = false;  // the rows and the scroller gave way to the panels' shared height
    std::vector<Item> header;
    std::string unit;
    std::optional<std::string> empty;
    std::vector<Row> rows;
    std::optional<int> insertionLine;
    std::optional<Scroller> scroller;
};

// The drum machine's drawer in the main window's detail column: the header,
// the pattern controls' slot, one row per track and the shared scroller;
// nothing while the drum document is closed.
class DrumPanel : public HeightSharingPanel {
public:
    static DrumPanel& make(const AppEnvironment& environment, MainQueue& queue, QWidget* parent);
    // The panel `widget` is, or none.
    static DrumPanel* of(QWidget* widget);
    virtual ~DrumPanel() = default;
    virtual DrumPanelShown shown() const = 0;
    // The shared sideways scroll in bars.
    virtual double scroll() const = 0;
    virtual void setScroll(double bars) = 0;
};

}  // namespace velk
