#pragma once

#include <optional>

namespace velk {

// Whether the inspector shows, docked or floating, and the column widths of
// the main window. Hides the inspector when the window gets narrow and
// brings it back when it gets wide again, unless the user chose otherwise.
struct InspectorLayout {
    struct State {
        bool shown = true;
        bool chosen = false;
        bool operator==(const State&) const = default;
    };
    enum class Presentation { docked, floating };

    static constexpr double sidebarMinWidth = 240;
    static constexpr double sidebarMaxWidth = 340;
    static constexpr double detailMinWidth = 750;
    static constexpr double inspectorMinWidth = 300;
    static constexpr double inspectorIdealWidth = 360;
    static constexpr double inspectorMaxWidth = 480;
    static constexpr double windowMinWidth = 990;
    static constexpr double hideBelow = 1290;
    static constexpr double showFrom = 1330;

    State state;
    std::optional<double> width;

    InspectorLayout() = default;
    // Hidden is always a choice of the user's.
    InspectorLayout(bool shown, bool chosen) : state{shown, shown ? chosen : true} {}

    bool isShown() const { return state.shown; }
    Presentation presentation() const;
    bool isFloating() const { return presentation() == Presentation::floating; }
    double sidebarMaximumWidth(std::optional<double> windowWidth) const;
    // True when the state changed.
    bool windowWidthChanged(double newWidth);
    void userSet(bool shown) { state = State{shown, true}; }

    bool operator==(const InspectorLayout&) const = default;

private:
    // Half a point below `hideBelow`, so a window of 1289.5 counts as wide.
    static bool isNarrow(double windowWidth) { return windowWidth < hideBelow - 0.5; }
};

// Whether the toolbar shows its secondary controls, and its search width.
struct MainToolbarFit {
    static constexpr double searchFieldMinWidth = 240;
    static constexpr double searchFieldMaxShare = 0.5;
    static constexpr double fullControlsFrom = 1400;

    double mainWidth = 0;

    bool showsSecondaryControls() const { return mainWidth >= fullControlsFrom; }
    double searchFieldWidth(double needing) const;

    bool operator==(const MainToolbarFit&) const = default;
};

}  // namespace velk
