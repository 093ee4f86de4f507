/*
 * Draws a pannable, zoomable map with pin buttons and one optional marker, over tiles or, without
 * them, a graticule. All positions go through one camera, which is given the current widget size
 * on each call. Every change of the camera ends in cameraChanged(), which drops waiting tile
 * requests, moves the pins and schedules a repaint. Painting is also what asks for tiles: a tile
 * in view that is not in memory is requested once per camera position, and its answer comes back
 * through received(), which stores it or marks it missing and repaints.
 */
#include "VelkStudio/Views/Places/PlaceMapView.hpp"

#include <QBuffer>
#include <QByteArray>
#include <QFontMetricsF>
#include <QImageReader>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QRectF>
#include <QResizeEvent>
#include <QToolButton>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <utility>

#include "VelkCore/Features/Places/MapAddresses.hpp"
#include "VelkStudio/Views/QtText.hpp"

namespace velk {

namespace {

// Decoded tiles kept in memory (a quarter of a megabyte each).
constexpr std::size_t mapKeptTiles = 160;
// A press that moves further than this is a drag, not a click.
constexpr int mapDragDistance = 4;
// A wheel notch zooms by half a step.
constexpr double mapStepsPerNotch = 0.5;

const QColor placeMapGround(0xE9, 0xEC, 0xEF);
const QColor mapOutsideWorld(0xC8, 0xCC, 0xD0);
const QColor mapGraticule(0xB8, 0xC0, 0xC8);
const QColor mapNoteText(0x4A, 0x50, 0x57);
const QColor mapMissingTile(0xDD, 0xD3, 0xD0);
const QColor mapMissingHatch(0xB4, 0x8C, 0x84);

// Whole degrees between graticule lines that keep them about 80 pixels apart.
double mapGraticuleStep(double worldSide) {
    // Takes the first, finest step whose lines lie at least 80 pixels apart. For a world 2048
    // pixels wide, 10 degrees gives 56.9 pixels and is passed over, while 15 degrees gives 85.3
    // and is returned.
    for (double step : {0.01, 0.02, 0.05, 0.1, 0.2, 0.5, 1.0, 2.0, 5.0, 10.0, 15.0, 30.0})
        if (worldSide * step / 360.0 >= 80.0) return step;
    // Reached when even 30 degrees is under 80 pixels: a world 256 pixels wide gets lines about 21
    // pixels apart.
    return 30.0;
}

// A tile the map can draw: PNG or JPEG, 256 × 256, its size read before the
// pixels so no larger picture is ever allocated.
QImage decodedMapTile(const std::string& bytes) {
    // Wraps the bytes without copying them, so `bytes` must outlive the buffer and the reader; all
    // of them end with this call, and the returned image owns its pixels.
    QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // An orientation stored in a JPEG is ignored, since a turned tile would not join its
    // neighbours.
    reader.setAutoTransform(false);
    const QByteArray format = reader.format();
    // The format is detected from the content. Every refusal here returns a null image, which
    // received() treats like a failed fetch.
    if (format != "png" && format != "jpeg") return {};
    if (reader.size() != QSize(TilePicture::side, TilePicture::side)) return {};
    QImage image = reader.read();
    // A picture that breaks off or fails to decode can come back null even though its header gave
    // the right size.
    if (image.size() != QSize(TilePicture::side, TilePicture::side)) return {};
    return image;
}

}  // namespace

PlaceMapView::PlaceMapView(std::unique_ptr<MapTileSource> tiles, QString attribution, QWidget* parent)
    : QWidget(parent), tiles_(std::move(tiles)), attribution_(std::move(attribution)) {
    // Qt does not clear the background for this widget, so paintEvent() must cover every pixel;
    // its first fillRect() does.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(120, 90);
    camera_.clamp(viewSize());
}

PlaceMapView::~PlaceMapView() = default;

PlaceMapView* PlaceMapView::fromSettings(const Preferences& preferences, MainQueue& queue, QWidget* parent) {
    // The addresses are read once, here: a map already made keeps the tile address and attribution
    // it started with.
    const MapAddresses addresses = MapAddresses::read(preferences);
    MapTileSource::Settings settings;
    settings.address = addresses.tileAddress;
    return new PlaceMapView(std::make_unique<MapTileSource>(std::move(settings), queue), qs(addresses.attribution),
                            parent);
}

QString PlaceMapView::tilesOffNote() { return QStringLiteral("Map tiles are off: no tile address is set."); }
QString PlaceMapView::missingTilesNote() {
    return QStringLiteral("Some map tiles could not be loaded. Move the map to try again.");
}

ViewSize PlaceMapView::viewSize() const {
    // A widget not yet laid out can be 0 wide or high; at least 1 keeps the camera's arithmetic
    // away from an empty view.
    return {static_cast<double>(std::max(width(), 1)), static_cast<double>(std::max(height(), 1))};
}

void PlaceMapView::setCamera(const MapCamera& camera) {
    // A camera set directly ends the region's hold, otherwise the next resize would jump back to
    // that region.
    region_.reset();
    camera_ = camera;
    camera_.clamp(viewSize());
    cameraChanged();
}

void PlaceMapView::showRegion(double latitude, double longitude, double latitudeSpan, double longitudeSpan) {
    // Remembered as asked for, not as the resulting camera, so resizeEvent() can work out the zoom
    // afresh for another size.
    region_ = Region{latitude, longitude, latitudeSpan, longitudeSpan};
    camera_ = MapCamera::showing(latitude, longitude, latitudeSpan, longitudeSpan, viewSize());
    cameraChanged();
}

std::optional<GeoPoint> PlaceMapView::coordinateAt(QPointF at) const {
    return camera_.coordinate({at.x(), at.y()}, viewSize());
}

QPointF PlaceMapView::pointOf(const GeoPoint& place) const {
    const ViewPoint at = camera_.viewPoint(place, viewSize());
    return {at.x, at.y};
}

void PlaceMapView::setPins(std::vector<Pin> pins) {
    // Cut from the end, so the indexes of the pins that remain still match the caller's own list
    // when onPinClicked reports one.
    if (pins.size() > mostPins) pins.erase(pins.begin() + mostPins, pins.end());
    // The buttons are rebuilt from nothing on each call, so pointers taken from pinButtons()
    // before it are no longer valid.
    for (QToolButton* button : buttons_) delete button;
    buttons_.clear();
    pins_ = std::move(pins);
    for (std::size_t i = 0; i < pins_.size(); ++i) {
        auto* button = new QToolButton(this);
        button->setAutoRaise(true);
        button->setIcon(pins_[i].icon);
        button->setIconSize(pins_[i].size);
        button->setFixedSize(pins_[i].size);
        button->setToolTip(pins_[i].toolTip);
        button->setAccessibleName(pins_[i].toolTip);
        button->setCursor(Qt::PointingHandCursor);
        // The button reports its index in pins_; both vectors are filled in the same order and
        // replaced together.
        connect(button, &QToolButton::clicked, this, [this, i] {
            if (onPinClicked) onPinClicked(i);
        });
        buttons_.push_back(button);
    }
    // Also makes the new buttons visible: a child added to a widget already on screen stays hidden
    // until it is shown.
    placePins();
}

void PlaceMapView::setMarker(const std::optional<GeoPoint>& place, QString title) {
    marker_ = place;
    markerTitle_ = std::move(title);
    update();
}

void PlaceMapView::cameraChanged() {
    // Tiles of the view before are no longer wanted; fetched ones are on disk.
    if (tiles_) unanswered_ -= std::min(unanswered_, tiles_->dropWaiting());
    // Lets the next paint ask again for each tile in view that is not in memory, including those
    // marked missing.
    asked_.clear();
    placePins();
    update();
}

void PlaceMapView::placePins() {
    const QRect inside = rect();
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        const QPointF at = pointOf(pins_[i].point);
        QToolButton* button = buttons_[i];
        // Centres the button on its place, rounded to whole pixels: a 22 pixel button at x = 100.4
        // starts at 89.
        const QPoint topLeft(static_cast<int>(std::lround(at.x() - button->width() / 2.0)),
                             static_cast<int>(std::lround(at.y() - button->height() / 2.0)));
        button->move(topLeft);
        // Moved first, then shown, so that a button does not appear at its former position. Pins
        // wholly outside the view are hidden.
        button->setVisible(inside.intersects(QRect(topLeft, button->size())));
    }
}

std::uint64_t PlaceMapView::keyOf(const TileKey& key) {
    // Packs zoom, column and row into separate bit ranges, which holds while x and y stay below
    // 2^24. Zoom 1, column 1, row 0 becomes 2^48 + 2^24.
    return static_cast<std::uint64_t>(key.z) << 48 | static_cast<std::uint64_t>(key.x) << 24 |
           static_cast<std::uint64_t>(key.y);
}

void PlaceMapView::received(const TileKey& key, std::optional<std::string> bytes) {
    const std::uint64_t id = keyOf(key);
    // Answers to requests made before the map moved arrive here too; the check keeps the count
    // from wrapping.
    if (unanswered_ > 0) --unanswered_;
    // Drawn as missing, so a failed fetch never passes for empty land; asked
    // again once the map moves.
    QImage image = bytes ? decodedMapTile(*bytes) : QImage();
    if (image.isNull()) {
        missing_.insert(id);
        update();
        return;
    }
    missing_.erase(id);
    // A second answer for a tile already held keeps the first image and adds nothing to
    // imageOrder_, so each id stands there once and the eviction below stays in step with images_.
    if (images_.emplace(id, std::move(image)).second) imageOrder_.push_back(id);
    // Evicts by order of arrival, not by last use; an evicted tile is asked for again after the
    // camera next changes.
    while (imageOrder_.size() > mapKeptTiles) {
        images_.erase(imageOrder_.front());
        imageOrder_.pop_front();
    }
    update();
}

void PlaceMapView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ViewSize view = viewSize();
    painter.fillRect(rect(), mapOutsideWorld);
    const double side = camera_.worldSide();
    // The world's top edge in view coordinates. With the camera halfway down a world 256 pixels
    // high, in a view 400 high, it is 200 - 128 = 72, leaving a band of the outside colour above
    // and below.
    const double worldTop = view.height / 2.0 - Mercator::y(camera_.latitude) * side;
    painter.fillRect(QRectF(0, worldTop, view.width, side), placeMapGround);

    drawnTiles_ = 0;
    missingTiles_ = 0;
    if (drawsTiles()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        for (const MapCamera::PlacedTile& tile : camera_.visibleTiles(view)) {
            const std::uint64_t id = keyOf(tile.key);
            const auto found = images_.find(id);
            if (found != images_.end()) {
                painter.drawImage(QRectF(tile.left, tile.top, tile.side, tile.side), found->second);
                ++drawnTiles_;
                continue;
            }
            // No `continue` here: a missing tile goes on to the request below, which is how it
            // gets another try once cameraChanged() has cleared asked_.
            if (missing_.contains(id)) {
                drawMissingTile(painter, QRectF(tile.left, tile.top, tile.side, tile.side));
                ++missingTiles_;
            }
            // Repaints happen far more often than camera changes; the insert succeeds once per
            // camera position, so they do not repeat the request.
            if (asked_.insert(id).second) {
                ++unanswered_;
                tiles_->request(tile.key, [this](const TileKey& key, std::optional<std::string> bytes) {
                    received(key, std::move(bytes));
                });
            }
        }
        // Drawn after the loop, or later tiles would cover the note.
        if (missingTiles_ > 0) drawMissingNote(painter);
    } else {
        painter.setPen(QPen(mapGraticule, 1));
        const double step = mapGraticuleStep(side);
        const auto [north, south] = camera_.shownLatitudes(view);
        // Starts at the grid line on or just below the southern edge, so lines keep to multiples
        // of the step while the map pans: south = -17 with step 15 starts at -30.
        for (double latitude = std::floor(south / step) * step; latitude <= north; latitude += step) {
            const double y = pointOf(*GeoPoint::make(std::clamp(latitude, -90.0, 90.0), camera_.longitude)).y();
            painter.drawLine(QPointF(0, y), QPointF(view.width, y));
        }
        // Half the view's width turned into degrees: 512 pixels across a world 1024 wide reach 90
        // degrees west of the centre. The value may pass -180, and the lines then simply continue.
        const double west = camera_.longitude - view.width / 2.0 / side * 360.0;
        for (double longitude = std::floor(west / step) * step; ; longitude += step) {
            const double x = view.width / 2.0 + (longitude - camera_.longitude) / 360.0 * side;
            if (x > view.width) break;
            painter.drawLine(QPointF(x, std::max(worldTop, 0.0)), QPointF(x, std::min(worldTop + side, view.height)));
        }
        painter.setPen(mapNoteText);
        painter.drawText(rect().adjusted(12, 12, -12, -12), Qt::AlignCenter | Qt::TextWordWrap, tilesOffNote());
    }

    if (marker_) {
        const QPointF at = pointOf(*marker_);
        QPainterPath pin;
        pin.moveTo(at);
        // The tip is the place itself. The arc runs clockwise over the top from lower left to
        // lower right of a circle centred 18 pixels above the tip, and closing the path draws the
        // second edge back down.
        pin.arcTo(QRectF(at.x() - 8, at.y() - 26, 16, 16), 225, -270);
        pin.closeSubpath();
        painter.setPen(QPen(Qt::white, 1.5));
        painter.setBrush(QColor(0xD9, 0x3A, 0x2F));
        painter.drawPath(pin);
        if (!markerTitle_.isEmpty()) {
            const QFontMetricsF metrics(font());
            const QRectF box(at.x() + 10, at.y() - 30, metrics.horizontalAdvance(markerTitle_) + 10,
                             metrics.height() + 4);
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(255, 255, 255, 220));
            painter.drawRoundedRect(box, 4, 4);
            painter.setPen(Qt::black);
            painter.drawText(box, Qt::AlignCenter, markerTitle_);
        }
    }

    if (!attribution_.isEmpty()) {
        QFont small = font();
        // Two points smaller than the widget's font but never under 7; this also covers a font
        // sized in pixels, whose point size Qt reports as -1.
        small.setPointSizeF(std::max(small.pointSizeF() - 2.0, 7.0));
        painter.setFont(small);
        const QFontMetricsF metrics(small);
        const QRectF box(view.width - metrics.horizontalAdvance(attribution_) - 10, view.height - metrics.height() - 4,
                         metrics.horizontalAdvance(attribution_) + 10, metrics.height() + 4);
        painter.fillRect(box, QColor(255, 255, 255, 200));
        painter.setPen(QColor(0x33, 0x33, 0x33));
        painter.drawText(box, Qt::AlignCenter, attribution_);
    }
}

void PlaceMapView::drawMissingTile(QPainter& painter, const QRectF& box) {
    painter.save();
    painter.setClipRect(box);
    painter.fillRect(box, mapMissingTile);
    painter.setPen(QPen(mapMissingHatch, 1));
    const double step = 16;
    // Starts one box height to the left so the slanted lines also fill the upper left corner; the
    // clip cuts what falls outside. A 256 pixel tile gets 32 lines.
    for (double offset = -box.height(); offset < box.width(); offset += step)
        painter.drawLine(QPointF(box.left() + offset, box.bottom()), QPointF(box.left() + offset + box.height(), box.top()));
    painter.drawRect(box.adjusted(0.5, 0.5, -0.5, -0.5));
    painter.restore();
}

void PlaceMapView::drawMissingNote(QPainter& painter) {
    painter.save();
    const QFontMetricsF metrics(font());
    const QString note = missingTilesNote();
    // Leaves 10 pixels on each side of a narrow map; the text is then elided to fit, with 6 pixels
    // of padding at either end.
    const double width = std::min(metrics.horizontalAdvance(note) + 20, static_cast<double>(this->width()) - 20);
    const QRectF box((this->width() - width) / 2.0, 10, width, metrics.height() + 10);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 230));
    painter.drawRoundedRect(box, 6, 6);
    painter.setPen(mapNoteText);
    painter.drawText(box, Qt::AlignCenter, metrics.elidedText(note, Qt::ElideRight, width - 12));
    painter.restore();
}

void PlaceMapView::resizeEvent(QResizeEvent*) {
    // A hidden widget is told its size again at every grab.
    if (size() == laidOutSize_) return;
    laidOutSize_ = size();
    if (region_) {
        camera_ = MapCamera::showing(region_->latitude, region_->longitude, region_->latitudeSpan,
                                     region_->longitudeSpan, viewSize());
    } else {
        camera_.clamp(viewSize());
    }
    cameraChanged();
}

void PlaceMapView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    pressed_ = true;
    dragging_ = false;
    pressedAt_ = lastAt_ = event->position().toPoint();
}

void PlaceMapView::mouseMoveEvent(QMouseEvent* event) {
    if (!pressed_) return QWidget::mouseMoveEvent(event);
    const QPoint at = event->position().toPoint();
    // Counts across plus down: 2 and 1 is still a click, 2 and 2 starts a drag. lastAt_ stays at
    // the press until then, so the first pan makes up the whole distance and the map stays under
    // the pointer.
    if (!dragging_ && (at - pressedAt_).manhattanLength() < mapDragDistance) return;
    dragging_ = true;
    region_.reset();
    camera_.pan(at.x() - lastAt_.x(), at.y() - lastAt_.y(), viewSize());
    lastAt_ = at;
    cameraChanged();
}

void PlaceMapView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !pressed_) return QWidget::mouseReleaseEvent(event);
    pressed_ = false;
    // Once a drag has begun it stays one until the next press, even if the pointer returns to
    // where it started.
    if (dragging_) return;
    if (onClick) onClick(coordinateAt(event->position()));
}

void PlaceMapView::wheelEvent(QWheelEvent* event) {
    // Qt reports 120 units per notch, so 240 zooms by one step and 60 by a quarter. Purely
    // sideways scrolling gives 0 and goes to the base class.
    const double notches = event->angleDelta().y() / 120.0;
    if (notches == 0) return QWidget::wheelEvent(event);
    region_.reset();
    camera_.zoomAbout(notches * mapStepsPerNotch, {event->position().x(), event->position().y()}, viewSize());
    cameraChanged();
    event->accept();
}

bool PlaceMapView::event(QEvent* event) {
    if (event->type() == QEvent::NativeGesture) {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture && gesture->value() > -1.0) {
            region_.reset();
            const QPointF at = mapFromGlobal(gesture->globalPosition());
            // The gesture's value is the change in scale, and a zoom step doubles the scale: 1.0
            // gives one step in, -0.5 one step out. Values of -1 or less have no logarithm and are
            // excluded above.
            camera_.zoomAbout(std::log2(1.0 + gesture->value()), {at.x(), at.y()}, viewSize());
            cameraChanged();
            return true;
        }
    }
    return QWidget::event(event);
}

}  // namespace velk
