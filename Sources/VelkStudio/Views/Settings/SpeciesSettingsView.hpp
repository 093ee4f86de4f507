#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "VelkCore/Model/Records/Places.hpp"

class QLabel;
class QPushButton;
class QWidget;

namespace velk {

struct AppEnvironment;
class LocationMapEditor;
class LocationService;
class MainQueue;
class SpeciesSettingsState;

// The Species tab: the species model's state or its download, and the place
// species detection assumes for recordings without GPS, picked on the map,
// searched, taken from the current location or cleared. Map clicks are
// stored once a series of them has paused for a second; leaving the tab
// stores a pending click at once.
class SpeciesSettingsView {
public:
    static constexpr int mapHeight = 220;

    // Where the tab reads and writes the stored place, and the location
    // service each "Use My Location" asks; `standard` fills them from the model.
    struct Links {
        std::function<std::optional<GeoPoint>()> saved;
        std::function<void(const std::optional<GeoPoint>&)> store;
        std::function<std::unique_ptr<LocationService>()> locationService;
    };
    static Links standard(const AppEnvironment& environment);

    // The view belongs to its widget and goes with it.
    static SpeciesSettingsView* make(const AppEnvironment& environment, MainQueue& queue, QWidget* parent = nullptr);
    static SpeciesSettingsView* make(const AppEnvironment& environment, MainQueue& queue, Links links,
                                     QWidget* parent);
    static SpeciesSettingsView* of(QWidget* widget);
    SpeciesSettingsView(QWidget* root, const AppEnvironment& environment, MainQueue& queue, Links links);
    ~SpeciesSettingsView();
    SpeciesSettingsView(const SpeciesSettingsView&) = delete;
    SpeciesSettingsView& operator=(const SpeciesSettingsView&) = delete;

    QWidget* widget() const;
    SpeciesSettingsState& state();
    LocationMapEditor* editor() const;
    QPushButton* useMyLocation() const;
    QPushButton* clear() const;
    // Hidden while the species model is ready.
    QPushButton* download() const;
    QPushButton* openLocationServices() const;
    // Draws what changed now instead of at the next turn of the queue.
    void renderNow();

    // What the tab shows.
    struct Shown {
        bool modelInstalled = false;
        std::optional<std::string> place;  // none: "No place set"
        bool finding = false;
        std::optional<std::string> problem;
        bool openLocationServices = false;
        std::string caption;
        // In place of the download while this build cannot obtain the model.
        std::optional<std::string> notOffered;
        // The models' credits, shown unless this build cannot obtain them.
        bool credits = true;
        bool operator==(const Shown&) const = default;
    };
    Shown shown() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace velk
