/*
 * Shows the recordings' places as pins on a map above a hosted list, or an empty-state page when
 * there are no places. The constructor builds the pages and renders once without a map; the first
 * show makes the map and renders again. render() reads the observed state, copies what is shown
 * into `shown`, and hands the pins to the map, running again whenever that state changes. Clicks
 * on a pin or on "Show All" go to the coordinators and do not touch the widgets directly.
 */
#include "VelkStudio/Views/Places/PlacesPanel.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSplitter>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "VelkCore/Features/Library/List/Filtering/PlaceFilter.hpp"
#include "VelkCore/State/Library/FieldState.hpp"
#include "VelkCore/State/Library/LibraryState.hpp"
#include "VelkCore/Support/State/Observed.hpp"
#include "VelkStudio/Coordination/AppEnvironment.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Places/PlacesCoordinator.hpp"
#include "VelkStudio/Views/PanelComponents.hpp"
#include "VelkStudio/Views/Places/PlaceMapView.hpp"
#include "VelkStudio/Views/QtText.hpp"
#include "VelkStudio/Views/SymbolIcons.hpp"

namespace velk {

namespace {

// A round pin: the accent colour when it is the place filter, else red at
// 85 %, a white edge inside, the count from two recordings on, a soft shadow.
QIcon pinIcon(std::size_t count, bool selected, const QColor& accent, int diameter) {
    // Drawn at twice the logical size to stay sharp on dense screens. With the ratio set on the
    // pixmap, all coordinates below are logical: a diameter of 22 gives a side of 26 and a pixmap
    // of 52 pixels.
    const qreal scale = 2;
    const int margin = 2;  // room for the shadow
    const int side = diameter + 2 * margin;
    QPixmap pixmap(static_cast<int>(side * scale), static_cast<int>(side * scale));
    pixmap.setDevicePixelRatio(scale);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF circle(margin, margin, diameter, diameter);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 84));
    painter.drawEllipse(circle.adjusted(-1, -1, 1, 1));
    QColor fill = selected ? accent : QColor(255, 59, 48);
    if (!selected) fill.setAlphaF(0.85f);
    painter.setBrush(fill);
    painter.drawEllipse(circle);
    const qreal edge = selected ? 2.5 : 1.5;
    painter.setPen(QPen(Qt::white, edge));
    painter.setBrush(Qt::NoBrush);
    // Inset by half the pen's width, because a stroke is centred on its path; the white edge thus
    // ends exactly at the circle's rim.
    painter.drawEllipse(circle.adjusted(edge / 2, edge / 2, -edge / 2, -edge / 2));
    if (const auto label = PlacesPanelValues::pinLabel(count)) {
        QFont font = painter.font();
        font.setPixelSize(10);
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(circle, Qt::AlignCenter, qs(*label));
    }
    // Painting has to end before the pixmap is handed to the icon.
    painter.end();
    return QIcon(pixmap);
}

}  // namespace

// Holds the panel's widgets and what it last rendered. The references must outlive it; the widgets
// belong to their Qt parents. `map` and the capsule's widgets are null until the panel first shows
// and are made together, so a check of `map` covers them all.
struct PlacesPanel::Impl {
    const AppEnvironment& environment;
    MainQueue& queue;
    PlacesPanel& panel;
    QStackedLayout* pages = nullptr;
    QWidget* emptyPage = nullptr;
    QLabel* emptyMessage = nullptr;
    // What a card floating over the panel covers, in the panel's frame.
    std::optional<QRect> card;
    QSplitter* split = nullptr;
    QWidget* mapHolder = nullptr;
    QWidget* listHolder = nullptr;
    PlaceMapView* map = nullptr;
    PanelSurface* capsule = nullptr;
    QLabel* summary = nullptr;
    QPushButton* showAll = nullptr;
    QToolButton* fit = nullptr;
    Observation observation;
    // In the order given to the map, whose click handler returns an index into this list.
    std::vector<PlaceCluster> pins;
    Shown shown;
    PlacesPanelValues::RefitWatch refit;

    Impl(const AppEnvironment& environment, MainQueue& queue, PlacesPanel& panel)
        : environment(environment), queue(queue), panel(panel) {}

    void build() {
        pages = new QStackedLayout(&panel);
        emptyPage = makeEmptyPage();
        // Needs emptyPage and emptyMessage, so it comes after makeEmptyPage().
        fitEmptyState();
        pages->addWidget(emptyPage);
        split = new QSplitter(Qt::Vertical, &panel);
        split->setChildrenCollapsible(false);
        mapHolder = new QWidget(split);
        mapHolder->setMinimumHeight(mapMinimumHeight);
        auto* mapLayout = new QVBoxLayout(mapHolder);
        mapLayout->setContentsMargins(0, 0, 0, 0);
        listHolder = new QWidget(split);
        listHolder->setMinimumHeight(listMinimumHeight);
        auto* listLayout = new QVBoxLayout(listHolder);
        listLayout->setContentsMargins(0, 0, 0, 0);
        split->addWidget(mapHolder);
        split->addWidget(listHolder);
        // Height gained when the panel grows goes to the list; the map keeps what it has.
        split->setStretchFactor(0, 0);
        split->setStretchFactor(1, 1);
        split->setSizes({mapIdealHeight, 10'000});
        pages->addWidget(split);
    }

    QWidget* makeEmptyPage() {
        auto* page = new QWidget(&panel);
        auto* column = new QVBoxLayout(page);
        column->setSpacing(8);
        column->addStretch(1);
        auto* symbol = new QLabel(page);
        QColor faded = panel.palette().color(QPalette::WindowText);
        faded.setAlphaF(0.55f);
        symbol->setPixmap(SymbolIcons::pixmap("mappin.and.ellipse", faded, 36));
        // The symbol is decoration, so it gets no name of its own for assistive tools; the title
        // beside it carries the meaning.
        symbol->setAccessibleName(QString());
        symbol->setAlignment(Qt::AlignCenter);
        auto* title = new QLabel(QString::fromUtf8(PlacesPanelValues::emptyTitle), page);
        QFont bold = title->font();
        bold.setBold(true);
        bold.setPointSizeF(bold.pointSizeF() * 1.25);
        title->setFont(bold);
        title->setAlignment(Qt::AlignCenter);
        QLabel* message = secondaryLabel(QString::fromUtf8(PlacesPanelValues::emptyMessage), page);
        message->setObjectName(QStringLiteral("placesEmptyMessage"));
        message->setAlignment(Qt::AlignCenter);
        message->setWordWrap(true);
        // Kept because fitEmptyState() sets its width again whenever the panel or the card
        // changes.
        emptyMessage = message;
        column->addWidget(symbol, 0, Qt::AlignHCenter);
        column->addWidget(title, 0, Qt::AlignHCenter);
        column->addWidget(message, 0, Qt::AlignHCenter);
        column->addStretch(1);
        return page;
    }

    // The empty state centres in the room beside a floating card, and its
    // message wraps to that room rather than run under the card.
    void fitEmptyState() {
        int trailing = 0;
        // Everything from the card's left edge to the panel's right edge counts as taken, even if
        // the card ends earlier. A card that does not touch the panel takes nothing.
        if (card && card->intersects(panel.rect())) trailing = std::max(0, panel.width() - card->left());
        emptyPage->layout()->setContentsMargins(emptyMargin, 0, emptyMargin + trailing, 0);
        const int room = panel.width() - trailing - 2 * emptyMargin;
        // Wrapped lines need a width to measure their height against.
        const int width = std::clamp(room, emptyMinimumWidth, emptyMessageWidth);
        emptyMessage->setFixedWidth(width);
        // Must follow the new width: the height needed by the wrapped text depends on it, and a
        // stale one would cut lines off or leave a gap.
        emptyMessage->setMinimumHeight(emptyMessage->heightForWidth(width));
    }
    static constexpr int emptyMessageWidth = 420, emptyMinimumWidth = 160, emptyMargin = 16;

    // Made when the panel first shows: a window that never opens Places
    // never asks for a tile, and the tile address read is the current one.
    void makeMap() {
        map = PlaceMapView::fromSettings(area<Preferences>(environment.model), queue, mapHolder);
        map->setAccessibleName(QStringLiteral("Places"));
        mapHolder->layout()->addWidget(map);
        map->show();
        map->onPinClicked = [this](std::size_t index) {
            // A pin may stand for several recordings, so the whole set of ids is selected, not a
            // single one.
            if (index < pins.size()) environment.area<PlacesCoordinator>().selectPlace(pins[index].ids);
        };
        // Last, since the capsule is a child of the map and floats over it.
        buildCapsule();
    }

    void buildCapsule() {
        capsule = new PanelSurface(map, 0);
        auto* row = new QHBoxLayout(capsule);
        row->setContentsMargins(10, 5, 10, 5);
        row->setSpacing(8);
        summary = new QLabel(capsule);
        QFont caption = summary->font();
        caption.setPointSizeF(caption.pointSizeF() * 0.85);
        summary->setFont(caption);
        summary->setMaximumWidth(190);
        showAll = new QPushButton(QStringLiteral("Show All"), capsule);
        showAll->setFont(caption);
        fit = new QToolButton(capsule);
        fit->setAutoRaise(true);
        fit->setIcon(SymbolIcons::icon("arrow.up.left.and.arrow.down.right", panel.palette().color(QPalette::WindowText)));
        fit->setAccessibleName(QStringLiteral("Fit Every Pin"));
        fit->setToolTip(QStringLiteral("Fit every pin"));
        row->addWidget(summary);
        row->addWidget(showAll);
        row->addWidget(fit);
        QObject::connect(showAll, &QPushButton::clicked, &panel, [this] {
            auto& library = environment.area<LibraryDataCoordinator>();
            // Cleared in place: the list is rebuilt once, with no inputs callback.
            if (environment.libraryState.inputs().selectedPlaceIDs) library.setSelectedPlaceIDs(std::nullopt);
        });
        QObject::connect(fit, &QToolButton::clicked, &panel, [this] { fitPins(); });
    }

    void placeCapsule() {
        // Call this after the summary's text and the button's visibility are set, as both change
        // the size the capsule needs.
        capsule->adjustSize();
        capsule->move(10, 10);
        capsule->show();
        // PlaceMapView::setPins() makes new buttons each time, and newer siblings stack above
        // older ones; without this, pins would cover the capsule.
        capsule->raise();
    }

    void fitPins() {
        const auto region = PlacesPanelValues::fit(pins);
        // With no region to show, the map stays where it is and shown.region keeps its last value.
        if (!region || !map) return;
        shown.region = region;
        // The map holds this region through resizes until the user pans or zooms.
        map->showRegion(region->latitude, region->longitude, region->latitudeSpan, region->longitudeSpan);
    }

    void render() {
        bool empty = true;
        std::optional<PlaceCluster> selection;
        std::int64_t revision = 0;
        bool filterSet = false;
        // Each render tracks anew and replaces the observation before it. State that should cause
        // a render has to be read inside the first function; the second runs render() again
        // through the queue.
        observation = Observation::track(
            [&] {
                empty = environment.area<PlacesCoordinator>().locations().empty();
                pins = environment.area<LibraryDataCoordinator>().placesView().placePins;
                selection = environment.area<PlacesCoordinator>().placeSelection();
                revision = environment.fieldState.revision().places;
                filterSet = environment.libraryState.inputs().selectedPlaceIDs.has_value();
            },
            [this] { render(); }, queue);

        shown.empty = empty;
        // Depends on the places, not on the pins: if places exist but no pin is left to draw, the
        // map page stays up.
        pages->setCurrentWidget(empty ? emptyPage : static_cast<QWidget*>(split));
        shown.summary = PlacesPanelValues::summary(pins);
        shown.showAll = filterSet;
        shown.pins.clear();
        for (const PlaceCluster& pin : pins)
            shown.pins.push_back({pin.count(), selection && PlaceFilter::samePin(selection->ids, pin.ids),
                                  PlacesPanelValues::pinDiameter(pin.count())});
        // Before the first show, `shown` is already filled in but there is nothing to draw on.
        // Returning here also leaves the refit watch unasked until a map exists that could act on
        // it.
        if (!map) return;
        std::vector<PlaceMapView::Pin> mapPins;
        const QColor accent = panel.palette().color(QPalette::Highlight);
        for (std::size_t i = 0; i < pins.size(); ++i) {
            // shown.pins was filled from `pins` in the same order just above, so one index serves
            // both.
            const ShownPin& look = shown.pins[i];
            const int diameter = static_cast<int>(std::lround(look.diameter));
            mapPins.push_back({pins[i].center,
                               qs(PlacesPanelValues::recordingsPhrase(static_cast<std::int64_t>(look.count))),
                               pinIcon(look.count, look.selected, accent, diameter), QSize(diameter + 4, diameter + 4)});
        }
        map->setPins(std::move(mapPins));
        summary->setText(qs(shown.summary));
        showAll->setVisible(filterSet);
        placeCapsule();
        // Comes after setPins(), and an empty panel does not consult the watch at all.
        if (!empty && refit.shouldFit(revision, pins.size(), filterSet)) fitPins();
    }
};

PlacesPanel::PlacesPanel(const AppEnvironment& environment, MainQueue& queue, QWidget* parent)
    : QWidget(parent), impl_(std::make_unique<Impl>(environment, queue, *this)) {
    // The length is passed along because the name is a view of characters, which need not end in a
    // zero.
    setObjectName(QString::fromUtf8(toString(ViewKinds::places).data(), static_cast<qsizetype>(toString(ViewKinds::places).size())));
    impl_->build();
    // There is no map yet, so this picks the page, fills `shown` and starts the observation.
    impl_->render();
}

PlacesPanel::~PlacesPanel() = default;

// Gives null for a widget of another kind, and for null itself.
PlacesPanel* PlacesPanel::of(QWidget* widget) { return dynamic_cast<PlacesPanel*>(widget); }

void PlacesPanel::hostList(QWidget* list) {
    // `list` must not be null. Hosting the same list again changes nothing.
    if (list->parentWidget() == impl_->listHolder) return;
    impl_->listHolder->layout()->addWidget(list);
    // Adding it to the layout moves it to a new parent, and Qt hides a widget whose parent
    // changes.
    list->show();
}

void PlacesPanel::renderNow() { impl_->render(); }

void PlacesPanel::keepClearOf(std::optional<QRect> card) {
    // The card is in the panel's own coordinates; passing nothing gives the empty state the full
    // width back.
    if (card == impl_->card) return;
    impl_->card = card;
    impl_->fitEmptyState();
}

void PlacesPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The room beside the card is measured from the panel's width, so it has to be worked out
    // again.
    impl_->fitEmptyState();
}

void PlacesPanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A later show keeps the existing map with its camera and loaded tiles.
    if (impl_->map) return;
    impl_->makeMap();
    // The constructor's render had no map to fill; this one gives it the pins and the first fit.
    impl_->render();
}

// A copy of the last render's values, which does not follow later changes.
PlacesPanel::Shown PlacesPanel::shown() const { return impl_->shown; }
// This and the two button accessors return null until the panel has been shown once.
PlaceMapView* PlacesPanel::map() const { return impl_->map; }
QPushButton* PlacesPanel::showAllButton() const { return impl_->showAll; }
QToolButton* PlacesPanel::fitButton() const { return impl_->fit; }

namespace {

// The new panel belongs to `parent`, which deletes it.
QWidget* makePlacesPanel(ViewKind, const AppEnvironment& environment, MainQueue& queue, QWidget* parent) {
    return new PlacesPanel(environment, queue, parent);
}

}  // namespace

VELK_VIEW_KIND(ViewKinds::places, makePlacesPanel);

}  // namespace velk
