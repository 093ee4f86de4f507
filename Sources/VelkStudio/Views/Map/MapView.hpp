#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "VelkStudio/Composition/Window/MainWindowValues.hpp"
#include "VelkStudio/Composition/Map/MapViewCore.hpp"

class QImage;
class QMenu;
class QMimeData;
class QWidget;

namespace velk {

class MainQueue;

// The sound map's widget: OpenGL when a 3.3 core context can be made, else
// the painter. It turns Qt's pointer, wheel, pinch and drag events into the
// core's (view y up, Ctrl or Alt as the zoom key) and presents the map to
// assistive technology as one element with a summary and three actions.
// The map panel sets data and closures through `core()` and the members here.
class MapView {
public:
    enum class Backend { automatic, painter };
    using Row = MapViewCore::Row;

    // The view belongs to its widget and goes with it.
    static MapView* make(MainQueue& queue, QWidget* parent = nullptr, Backend backend = Backend::automatic);
    static MapView* of(QWidget* widget);
    ~MapView();
    MapView(const MapView&) = delete;
    MapView& operator=(const MapView&) = delete;

    QWidget* widget() const;
    MapViewCore& core();
    bool usesOpenGL() const;
    void setAccessibility(AccessibilityPreferences preferences);
    // The frame as drawn now, at the widget's size and pixel ratio.
    QImage picture() const;

    // A dot's context menu; the view shows it and deletes it when it closes.
    std::function<QMenu*(Row)> menuForRow = [](Row) -> QMenu* { return nullptr; };
    std::function<std::string()> accessibilitySummary = [] { return std::string(); };
    std::function<void(int)> onAccessibilityStep = [](int) {};
    std::function<void()> onAccessibilityPlay = [] {};
    // Runs the file drag; tests put a recorder here. Takes the data.
    std::function<void(QMimeData*, const std::filesystem::path&)> runDrag;

    // The file as text/uri-list, for dragging it out.
    static QMimeData* dragData(const std::filesystem::path& file);

    static constexpr const char* accessibleName = "Sound map";
    static constexpr const char* accessibleHelp =
        "Similar sounds sit close together. Use the actions to step through the ten closest sounds and to play the "
        "selected one.";

    struct Impl;

private:
    MapView(MainQueue& queue, QWidget* parent, Backend backend);
    std::unique_ptr<Impl> impl_;
};

}  // namespace velk
