/*
 * Lets a place be chosen by a map click, a search or the owner, and keeps marker, map and note in
 * step with it. Clicks and found places go through `change`, which hands them to `setPoint` and
 * then tells the owner; the owner's own calls enter at `setPoint` and are not echoed. `follow_`
 * decides there whether the map recentres, so it must hear of a click before the point changes.
 * Search answers arrive later and count only while the editor lives and no newer search has begun.
 */
#include "VelkStudio/Views/Places/LocationMapEditor.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "VelkCore/Features/Places/MapAddresses.hpp"
#include "VelkCore/Features/Places/PlaceSearchService.hpp"
#include "VelkStudio/Composition/Places/PlacesPanelValues.hpp"
#include "VelkStudio/Views/PanelComponents.hpp"
#include "VelkStudio/Views/Places/PlaceMapView.hpp"
#include "VelkStudio/Views/QtText.hpp"

namespace velk {

namespace {

void showAround(PlaceMapView* map, const GeoPoint& place) {
    const auto region = PlacesPanelValues::around(place);
    map->showRegion(region.latitude, region.longitude, region.latitudeSpan, region.longitudeSpan);
}

// The map's edge: rounded 6 points, a one-point line in the separator colour.
class MapFrame final : public QWidget {
public:
    // The one-point margin leaves the painted line uncovered by the map. Adding the map to the
    // layout also makes it a child of this frame, so it is deleted together with the editor.
    MapFrame(PlaceMapView* map, int height, QWidget* parent) : QWidget(parent) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(1, 1, 1, 1);
        layout->addWidget(map);
        setFixedHeight(height);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor line = palette().color(QPalette::WindowText);
        line.setAlphaF(0.2f);
        painter.setPen(QPen(line, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    }
};

}  // namespace

LocationMapEditor::LocationMapEditor(PlaceMapView* map, Search searcher, QString markerTitle,
                                     const std::optional<GeoPoint>& point, int height, QWidget* parent)
    : QWidget(parent), map_(map), search_(std::move(searcher)), markerTitle_(std::move(markerTitle)), point_(point) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto* row = new QHBoxLayout;
    field_ = new QLineEdit(this);
    field_->setPlaceholderText(QStringLiteral("Search for a place"));
    button_ = new QPushButton(QStringLiteral("Search"), this);
    row->addWidget(field_, 1);
    row->addWidget(button_);
    column->addLayout(row);
    note_ = secondaryLabel(QString(), this);
    QFont caption = note_->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    note_->setFont(caption);
    note_->setWordWrap(true);
    column->addWidget(note_);
    map_->setAccessibleName(markerTitle_);
    column->addWidget(new MapFrame(map_, height, this));

    connect(field_, &QLineEdit::textChanged, this, [this] { refreshSearchRow(); });
    connect(field_, &QLineEdit::returnPressed, this, [this] { search(); });
    connect(button_, &QPushButton::clicked, this, [this] { search(); });
    map_->onClick = [this](const std::optional<GeoPoint>& at) { clicked(at); };

    // The marker is set directly here, since `point_` already holds the place and `setPoint` would
    // return at once for an equal one. The owner is not told of the starting place.
    map_->setMarker(point_, markerTitle_);
    if (point_) showAround(map_, *point_);
    // Without a search function this note stands from the start, and the row below it is disabled.
    showNote(search_ ? std::nullopt : std::optional<std::string>(PlaceEditorNote::searchOff));
    refreshSearchRow();
}

// The search function shares ownership of the service, which therefore lives as long as the editor
// keeps that function. With no search address, or with a service that is not on, the function
// stays empty and the editor opens with search off; the map works either way.
LocationMapEditor* LocationMapEditor::fromSettings(const Preferences& preferences, MainQueue& queue,
                                                   QString markerTitle, const std::optional<GeoPoint>& point,
                                                   int height, QWidget* parent) {
    Search search;
    if (auto address = MapAddresses::read(preferences).searchAddress) {
        PlaceSearchService::Settings settings;
        settings.address = std::move(address);
        auto service = std::make_shared<PlaceSearchService>(std::move(settings), queue);
        if (service->isOn())
            search = [service](const std::string& query, Delivery done) { service->search(query, std::move(done)); };
    }
    return new LocationMapEditor(PlaceMapView::fromSettings(preferences, queue), std::move(search),
                                 std::move(markerTitle), point, height, parent);
}

void LocationMapEditor::setPoint(const std::optional<GeoPoint>& point) {
    if (point == point_) return;
    point_ = point;
    map_->setMarker(point_, markerTitle_);
    // Asked only after `point_` and the marker are up to date. No target means the map stays where
    // the user left it.
    if (const auto target = follow_.recenterTarget(point_)) showAround(map_, *target);
}

void LocationMapEditor::change(const std::optional<GeoPoint>& point) {
    // Compared before `setPoint` overwrites the old place. Putting the same place again therefore
    // does not reach the owner.
    const bool changed = point != point_;
    setPoint(point);
    if (changed && onPointChanged) onPointChanged(point_);
}

void LocationMapEditor::clicked(const std::optional<GeoPoint>& at) {
    if (!at) return;
    // The clicked coordinates are brought into range first; where that yields no place, the click
    // changes nothing.
    const std::optional<GeoPoint> place = GeoPoint::wrapping(at->latitude(), at->longitude());
    if (!place) return;
    // Must come before `change`: it marks the place as clicked, so `setPoint` does not recentre
    // the map under the user's pointer.
    follow_.clicked(*place);
    change(place);
}

// Sends the field's text and applies the answer if it is still wanted. A blank query returns
// before the generation is raised, so a search already under way keeps its claim.
void LocationMapEditor::search() {
    if (!search_) return;
    const std::optional<std::string> query = PlaceSearch::query(field_->text().toStdString());
    if (!query) return;
    showNote(PlaceSearch::searchingNote());
    // If search 1 is still out when search 2 starts, `generation_` is 2 and the late answer
    // carrying 1 is dropped, its note included.
    const std::uint64_t generation = ++generation_;
    // The answer may come after the editor is gone, as when a picker replaces it on opening, so
    // the callback holds a weak pointer and checks it before reading any member.
    const QPointer<LocationMapEditor> self(this);
    search_(*query, [self, generation](const PlaceSearchOutcome& outcome) {
        if (!self || generation != self->generation_) return;
        self->showNote(outcome.note);
        // A search that finds nothing still shows its note, but leaves place and map alone.
        if (outcome.point) {
            self->change(outcome.point);
            // Found again where it already was: still shown in the middle.
            showAround(self->map_, *outcome.point);
        }
    });
}

// `isHidden` tells whether the note itself was hidden, so the text can be read even before the
// editor's window is on screen.
QString LocationMapEditor::noteText() const { return note_->isHidden() ? QString() : note_->text(); }

void LocationMapEditor::showNote(const std::optional<std::string>& note) {
    note_->setText(note ? qs(*note) : QString());
    // Hiding the label, rather than only emptying it, takes its row out of the layout.
    note_->setVisible(note.has_value());
}

// Uses the same `PlaceSearch::query` test as `search`, so the button is enabled just when a press
// would send something. The field depends only on whether there is a search at all.
void LocationMapEditor::refreshSearchRow() {
    field_->setEnabled(static_cast<bool>(search_));
    button_->setEnabled(search_ && PlaceSearch::query(field_->text().toStdString()).has_value());
}

}  // namespace velk
