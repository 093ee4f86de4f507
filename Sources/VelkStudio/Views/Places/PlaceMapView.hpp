#pragma once

// The one map widget of the places panel, the place editor and the picker:
// tiles from the tile address in Web Mercator, or a plain background with a
// graticule when tiles are off. This header names Qt types; only view
// sources include it.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <QIcon>
#include <QImage>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QWidget>

#include "VelkCore/Features/Places/MapCamera.hpp"
#include "VelkCore/Features/Places/MapTileSource.hpp"

class QPainter;
class QRectF;
class QToolButton;

namespace velk {

class MainQueue;
class Preferences;

class PlaceMapView final : public QWidget {
public:
    // More pins than this are not shown: each is a button of its own.
    static constexpr std::size_t mostPins = 400;

    // A pin drawn by its caller as a button (tooltip, click and accessible
    // name come with it), centred on its place.
    struct Pin {
        GeoPoint point;
        QString toolTip;
        QIcon icon;
        QSize size{22, 22};
    };

    // `tiles` may be nothing or off: the map is drawn without tiles.
    PlaceMapView(std::unique_ptr<MapTileSource> tiles, QString attribution, QWidget* parent = nullptr);
    ~PlaceMapView() override;
    // The map of the addresses in the settings, its tiles cached in the
    // user's cache folder.
    static PlaceMapView* fromSettings(const Preferences& preferences, MainQueue& queue, QWidget* parent = nullptr);

    static QString tilesOffNote();
    // Over the map while a tile in view could not be had.
    static QString missingTilesNote();

    const MapCamera& camera() const { return camera_; }
    void setCamera(const MapCamera& camera);
    // Shows the region (centre, spans in degrees) at the largest zoom that
    // holds it, again after each resize until the user moves the map.
    void showRegion(double latitude, double longitude, double latitudeSpan, double longitudeSpan);

    std::optional<GeoPoint> coordinateAt(QPointF at) const;
    QPointF pointOf(const GeoPoint& place) const;

    void setPins(std::vector<Pin> pins);
    const std::vector<QToolButton*>& pinButtons() const { return buttons_; }
    // One titled marker (nothing: none).
    void setMarker(const std::optional<GeoPoint>& place, QString title = {});

    // A click on the map (not a drag): the place under it, or nothing above
    // or below the drawn world.
    std::function<void(const std::optional<GeoPoint>&)> onClick;
    std::function<void(std::size_t)> onPinClicked;

    bool drawsTiles() const { return tiles_ && tiles_->isOn(); }
    // Tiles drawn in the last paint, and tiles asked for and not yet answered.
    std::size_t drawnTileCount() const { return drawnTiles_; }
    std::size_t unansweredTileCount() const { return unanswered_; }
    // Tiles drawn as missing in the last paint: their fetch failed or their
    // picture could not be drawn.
    std::size_t missingTileCount() const { return missingTiles_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool event(QEvent* event) override;

private:
    struct Region {
        double latitude, longitude, latitudeSpan, longitudeSpan;
    };
    ViewSize viewSize() const;
    void cameraChanged();
    void placePins();
    void received(const TileKey& key, std::optional<std::string> bytes);
    static std::uint64_t keyOf(const TileKey& key);
    static void drawMissingTile(QPainter& painter, const QRectF& box);
    void drawMissingNote(QPainter& painter);

    std::unique_ptr<MapTileSource> tiles_;
    QString attribution_;
    MapCamera camera_;
    std::optional<Region> region_;
    std::vector<Pin> pins_;
    std::vector<QToolButton*> buttons_;
    std::optional<GeoPoint> marker_;
    QString markerTitle_;
    std::unordered_map<std::uint64_t, QImage> images_;
    std::deque<std::uint64_t> imageOrder_;  // oldest first, for the memory cap
    std::unordered_set<std::uint64_t> asked_;
    std::unordered_set<std::uint64_t> missing_;
    std::size_t drawnTiles_ = 0;
    std::size_t unanswered_ = 0;
    std::size_t missingTiles_ = 0;
    QSize laidOutSize_;
    QPoint pressedAt_;
    QPoint lastAt_;
    bool pressed_ = false;
    bool dragging_ = false;
};

}  // namespace velk
