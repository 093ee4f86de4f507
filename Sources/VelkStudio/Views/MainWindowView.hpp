#pragma once

#include <memory>
#include <string>

#include "VelkStudio/Composition/Window/MainWindowValues.hpp"
#include "VelkStudio/Views/ViewFactory.hpp"

class QWidget;

namespace velk {

struct AppEnvironment;
class LibraryContainer;
class LibraryTable;
class MainQueue;

// The main window's content: the sidebar, the detail column and the
// inspector column in one splitter. The detail column stacks the filter
// bar, the collection header, the main area (with the floating inspector
// over it when the window is narrow), the drawers and the status bar. It
// decides nothing itself: every choice comes from the model's values,
// followed once per main-queue turn.
class MainWindowView {
public:
    static constexpr int floatingCardWidth = 360;
    static constexpr int floatingCardPadding = 8;
    static constexpr int tourInsetTop = 72;
    static constexpr int tourInsetTrailing = 16;
    // Between the list's header and a tour card over the list.
    static constexpr int tourHeaderGap = 8;
    // The height the main area (the list's header and a few rows) keeps
    // when the panels under it share the rest.
    static constexpr int mainAreaLeastHeight = 120;
    // What it keeps beside a drawer open alone (the titles and two rows):
    // that drawer, the one the user is working in, would otherwise fold to
    // its header, as the editor on a trimmed and edited sound did at 1000x700.
    static constexpr int mainAreaLeastHeightBesideOneDrawer = 72;

    // `modelLifetime` expires with the model: the key filters and the width
    // reports do nothing after it.
    MainWindowView(const AppEnvironment& environment, std::weak_ptr<void> modelLifetime, MainQueue& queue,
                   LibraryTable& table, QWidget* parent);
    ~MainWindowView();
    MainWindowView(const MainWindowView&) = delete;
    MainWindowView& operator=(const MainWindowView&) = delete;

    QWidget* widget() const;
    // Reports the width of `window` (the whole window) to the model a turn
    // after each resize.
    void followWindowWidth(QWidget* window);
    // The desktop's accessibility settings, and the environment screenshot
    // runs force them with (none: the process's).
    // The start is over and its list on the screen.
    void startUpOver();
    void setAccessibility(AccessibilityPreferences preferences);
    void setPanelEnvironment(PanelAccessibilityPolicy::Environment environment);

    // What it shows now.
    InspectorPlacement::Kind inspector() const;
    // "blank", "emptyLibrary", "driveBrowser", or the view mode shown
    // ("library", "map", "places").
    std::string mainArea() const;
    bool showsSkeleton() const;
    bool floatingCardIsOpaque() const;
    std::string statusText() const;
    // The view of `kind`; one hidden at start (the inspector, the drawers,
    // the collection's header, Places, the drive browser, the tour card) is
    // made on first use, here or when the window first shows it.
    QWidget* view(ViewKind kind) const;
    // The list area around the sample table.
    LibraryContainer* libraryContainer() const;
    // How often indexing stopping finished the demo set-up.
    int demoFinishes() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace velk
