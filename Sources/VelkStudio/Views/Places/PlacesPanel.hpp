#pragma once

// The main window's Places mode: the located field recordings as pins on a
// map above the window's one sample list, a capsule counting recordings
// and places with "Show All" and "Fit Every Pin", or an empty state when
// no recording has a place yet.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QRect>
#include <QWidget>

#include "VelkStudio/Composition/Places/PlacesPanelValues.hpp"
#include "VelkStudio/Views/ViewFactory.hpp"

class QPushButton;
class QToolButton;

namespace velk {

namespace ViewKinds {
inline constexpr ViewKind places{"places"};
}  // namespace ViewKinds

struct AppEnvironment;
class MainQueue;
class PlaceMapView;

class PlacesPanel final : public QWidget {
public:
    static constexpr int mapMinimumHeight = 200, mapIdealHeight = 340, listMinimumHeight = 160;

    PlacesPanel(const AppEnvironment& environment, MainQueue& queue, QWidget* parent);
    ~PlacesPanel() override;
    static PlacesPanel* of(QWidget* widget);

    // The window's list goes under the map while Places shows; the window
    // takes it back when another mode shows.
    void hostList(QWidget* list);
    void renderNow();
    // A card floating over the panel (the inspector), in the panel's frame;
    // none when nothing covers it. The empty state keeps to the room beside it.
    void keepClearOf(std::optional<QRect> card);

    struct ShownPin {
        std::size_t count = 0;
        bool selected = false;
        double diameter = 0;
        bool operator==(const ShownPin&) const = default;
    };
    struct Shown {
        bool empty = true;
        std::vector<ShownPin> pins;
        std::string summary;
        bool showAll = false;
        std::optional<PlacesPanelValues::Region> region;  // the last fit
    };
    Shown shown() const;

    // None until the panel first shows.
    PlaceMapView* map() const;
    QPushButton* showAllButton() const;
    QToolButton* fitButton() const;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace velk
