#pragma once

// A place edited by hand: a search row, a note, and a map with a marker at
// the place. A click on the map puts the place there without moving the
// map; a found place, or one the owner sets, recentres it. It stores
// nothing: the owner reads `point()` and hears of each change.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QString>
#include <QWidget>

#include "VelkCore/Features/Places/PlaceRules.hpp"
#include "VelkCore/Model/Records/Places.hpp"

class QLabel;
class QLineEdit;
class QPushButton;

namespace velk {

class MainQueue;
class PlaceMapView;
class Preferences;

class LocationMapEditor final : public QWidget {
public:
    static constexpr int defaultHeight = 300;

    using Delivery = std::function<void(const PlaceSearchOutcome&)>;
    // Searches the query and delivers its outcome later on the main queue;
    // empty: place search is off.
    using Search = std::function<void(const std::string& query, Delivery done)>;

    LocationMapEditor(PlaceMapView* map, Search searcher, QString markerTitle, const std::optional<GeoPoint>& point,
                      int height = defaultHeight, QWidget* parent = nullptr);
    // With the map and the place search of the addresses in the settings.
    static LocationMapEditor* fromSettings(const Preferences& preferences, MainQueue& queue, QString markerTitle,
                                           const std::optional<GeoPoint>& point, int height = defaultHeight,
                                           QWidget* parent = nullptr);

    const std::optional<GeoPoint>& point() const { return point_; }
    // A change from the owner: the map recentres on it.
    void setPoint(const std::optional<GeoPoint>& point);
    // After the user's click or a found place.
    std::function<void(const std::optional<GeoPoint>&)> onPointChanged;

    // The place put as a click on it puts it (the map stays where it is).
    void placeAt(const GeoPoint& point) { clicked(point); }
    // Searches the field's text; nothing when it holds only blanks.
    void search();

    PlaceMapView* map() const { return map_; }
    QLineEdit* searchField() const { return field_; }
    QPushButton* searchButton() const { return button_; }
    // The note under the search row; empty while there is none.
    QString noteText() const;

private:
    void change(const std::optional<GeoPoint>& point);
    void clicked(const std::optional<GeoPoint>& at);
    void showNote(const std::optional<std::string>& note);
    void refreshSearchRow();

    PlaceMapView* map_;
    Search search_;
    QString markerTitle_;
    std::optional<GeoPoint> point_;
    PinFollow follow_;
    // Only the newest search's answer is applied: an older one that comes
    // back late would otherwise move the place off what was searched last.
    std::uint64_t generation_ = 0;
    QLineEdit* field_ = nullptr;
    QPushButton* button_ = nullptr;
    QLabel* note_ = nullptr;
};

}  // namespace velk
