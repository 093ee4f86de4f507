/*
 * Hosts the map view, the placeholder and the overlays, and keeps them in step with the model.
 * Each render has two halves: `apply` reads the model inside an observation and sets what shows,
 * then `place` lays the widgets out from their resulting sizes. A change to an observed value
 * renders again through the queue. The map view and its bridge are made and released as a pair,
 * following the library snapshot, while the overlays live as long as the panel. Layout ends by
 * telling the map which rectangles a fit should avoid.
 */
#include "VelkStudio/Views/Map/MapPanel.hpp"

#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

#include "VelkCore/Features/Library/Map/LibraryAnalyzer.hpp"
#include "VelkCore/State/Library/IndexingState.hpp"
#include "VelkCore/State/Library/SelectionState.hpp"
#include "VelkCore/Support/State/Observed.hpp"
#include "VelkStudio/Coordination/Map/MapBridge.hpp"
#include "VelkStudio/Composition/Map/MapTheme.hpp"
#include "VelkStudio/Coordination/AppEnvironment.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryOpeningCoordinator.hpp"
#include "VelkStudio/Coordination/Map/MapCoordinator.hpp"
#include "VelkStudio/Coordination/Playback/PlaybackCoordinator.hpp"
#include "VelkStudio/Coordination/Search/SearchCoordinator.hpp"
#include "VelkStudio/Views/Library/LibraryContainer.hpp"
#include "VelkStudio/Views/Map/MapView.hpp"
#include "VelkStudio/Views/PanelComponents.hpp"
#include "VelkStudio/Views/PlaceholderViews.hpp"
#include "VelkStudio/Views/QtText.hpp"
#include "VelkStudio/Views/SampleMenuView.hpp"

namespace velk {

namespace {

// Before the first analysis: a spinner while indexing runs, and a line
// saying when the map comes, over the map's own background.
class MapPlaceholder final : public QWidget {
public:
    explicit MapPlaceholder(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("mapPlaceholder"));
        auto* column = new QVBoxLayout(this);
        column->setSpacing(10);
        // Equal stretches above and below keep the spinner and the text in the vertical middle.
        column->addStretch(1);
        spinner = new BusyIndicator(20, this);
        text = secondaryLabel(QString(), this);
        text->setAlignment(Qt::AlignCenter);
        column->addWidget(spinner, 0, Qt::AlignHCenter);
        column->addWidget(text, 0, Qt::AlignHCenter);
        column->addStretch(1);
    }
    void present(bool indexing) {
        spinner->setVisible(indexing);
        text->setText(qs(MapPanelValues::placeholderText(indexing)));
    }
    BusyIndicator* spinner = nullptr;
    QLabel* text = nullptr;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // The colour is looked up at each paint, so a changed palette shows with the next repaint.
        painter.fillRect(rect(), MapPanel::background(palette()));
    }
};

}  // namespace

// The raw widget pointers belong to the panel through Qt's parent link, the unique_ptrs to this
// struct. The struct is destroyed before the QWidget base deletes the children, which is why the
// destructor releases the map by hand.
struct MapPanel::Impl {
    const AppEnvironment& environment;
    MainQueue& queue;
    MapPanel& panel;
    MapView::Backend backend;
    MapPlaceholder* placeholder = nullptr;
    // Null while there is no map. `map` and `bridge` are set and cleared together, so code that
    // has one may use the other.
    MapView* map = nullptr;
    std::unique_ptr<MapBridge> bridge;
    std::unique_ptr<MapControls> controls;
    std::unique_ptr<ClusterLegend> legend;
    std::unique_ptr<HoverCaption> caption;
    std::unique_ptr<FewDotsBanner> banner;
    std::unique_ptr<MapSelectionBar> selectionBar;
    SearchingBadge* badge = nullptr;
    AccessibilityPreferences accessibility;
    MapPanelValues::Overlays overlays;
    // In the panel's coordinates, as `keepClearOf` tests it against the panel's own rectangle.
    std::optional<QRect> hostedCard;
    Observation observation;
    // Set by `prepareView` and not cleared again: from then on a snapshot is enough to make the
    // map, even while the panel is hidden.
    bool viewWanted = false;

    Impl(const AppEnvironment& environment, MainQueue& queue, MapPanel& panel, MapView::Backend backend)
        : environment(environment), queue(queue), panel(panel), backend(backend) {}

    // Must run before the first render, since `apply` and `place` use every overlay without a null
    // check.
    void build() {
        placeholder = new MapPlaceholder(&panel);
        controls = std::make_unique<MapControls>(environment, &panel);
        legend = std::make_unique<ClusterLegend>(&panel);
        caption = std::make_unique<HoverCaption>(&panel);
        banner = std::make_unique<FewDotsBanner>(environment, &panel);
        selectionBar = std::make_unique<MapSelectionBar>(environment, &panel);
        badge = new SearchingBadge(&panel);
        badge->hide();
        applyOpacity();
    }

    std::vector<PanelSurface*> surfaces() const {
        return {controls->widget(), legend->widget(), caption->widget(), banner->widget(), selectionBar->widget()};
    }

    // Needs all the surfaces to exist, so `build` calls it last.
    void applyOpacity() {
        const bool opaque = panelSurfaceIsOpaque(accessibility);
        for (PanelSurface* surface : surfaces()) surface->setOpaque(opaque);
    }

    // Made when a snapshot is there and the panel shows, released when the
    // snapshot goes; kept while the panel is hidden again.
    void makeMap() {
        map = MapView::make(queue, &panel, backend);
        map->setAccessibility(accessibility);
        // The bridge works on the view's core, so the view has to be made first. The closures
        // below look the bridge up through `this` when they are called.
        bridge = std::make_unique<MapBridge>(environment, map->core());
        map->menuForRow = [this](MapView::Row row) -> QMenu* {
            auto entries = bridge->dotMenu(row);
            if (!entries) return nullptr;
            return SampleMenuView::make(*entries, &panel);
        };
        map->accessibilitySummary = [this] { return environment.area<MapCoordinator>().mapAccessibilitySummary(); };
        map->onAccessibilityStep = [this](int step) { bridge->accessibilityStep(step); };
        map->onAccessibilityPlay = [this] { bridge->accessibilityPlay(); };
        map->widget()->setGeometry(panel.rect());
        // A child added to a parent that is already showing stays hidden until it is shown
        // explicitly. As the newest child it would also cover the overlays, so it is lowered
        // beneath them.
        map->widget()->show();
        map->widget()->lower();
    }

    // The view goes first: while it is taken down it may still report to
    // the closures the bridge installed.
    void releaseMap() {
        QWidget* widget = map->widget();
        // Cleared before the delete, so whoever asks the panel for its map during the teardown
        // gets null and not a view half destroyed.
        map = nullptr;
        delete widget;
        bridge.reset();
    }

    void render() {
        // Each pass replaces the observation, so the values watched are those the latest `apply`
        // read. The layout stays outside it and follows, because sizes depend on the content just
        // set.
        observation = Observation::track([this] { apply(); }, [this] { render(); }, queue);
        place();
    }

    void apply() {
        const auto snapshot = environment.area<LibraryOpeningCoordinator>().snapshot();
        auto& soundMap = environment.area<MapCoordinator>();
        const std::int64_t visible = soundMap.mapVisibleCount();
        auto& search = environment.area<SearchCoordinator>();
        // The pending flag reads the search state untracked: read it here so the badge follows it.
        (void)search.soundSearchState();
        overlays = MapPanelValues::overlays(snapshot != nullptr, visible, search.searchPending(),
                                            environment.selectionState.mapSelectionIDs().empty());
        // Comes before `bridge->update()`, so a new map receives its state in the same pass.
        // Without a snapshot the map is released even if the panel is hidden.
        if (snapshot && !map && (viewWanted || panel.isVisible())) makeMap();
        if (!snapshot && map) releaseMap();
        placeholder->setVisible(!overlays.map);
        if (!overlays.map) placeholder->present(environment.indexingState.isIndexing());
        if (bridge) bridge->update();

        controls->widget()->setVisible(overlays.controls);
        // Hidden controls are not rendered; they catch up in the pass that shows them again. The
        // legend works the same way.
        if (overlays.controls) controls->render();
        legend->widget()->setVisible(overlays.legend);
        if (overlays.legend) {
            const auto& coloring = soundMap.mapColoring();
            // Without a colouring there is nothing to resolve, and the legend is computed from an
            // empty palette.
            const std::vector<MapRGBA> palette = coloring ? MapPanelValues::resolvedPalette(*coloring) : std::vector<MapRGBA>{};
            legend->show(MapPanelValues::legend(coloring, palette, soundMap.clusterInfo(), soundMap.mapFiltered()));
        }
        const std::optional<std::int64_t> hoverRow = environment.area<PlaybackCoordinator>().hoverRow();
        // Called in every pass, also with an empty caption, so that an old one does not stay when
        // the pointer leaves a dot.
        caption->show(MapPanelValues::caption(hoverRow, snapshot.get(), environment.area<LibraryDataCoordinator>().sampleByID(),
                                              soundMap.isSelectionOnMap(), environment.selectionState.selectedID()));
        if (overlays.banner)
            banner->render();
        else
            banner->widget()->hide();
        badge->setVisible(overlays.badge);
        // Rendered in every pass, whatever `overlays` says about it; `place` then goes by the
        // widget's own hidden flag.
        selectionBar->render();
    }

    // Overlays over the map: controls top leading, badge top trailing, the
    // banner top centre, then from the bottom the selection bar and above it
    // the legend (leading) with the caption centred in the room beside it.
    void place() {
        const int pad = MapPanelValues::overlayPadding;
        const int width = panel.width(), height = panel.height();
        placeholder->setGeometry(panel.rect());
        if (map) map->widget()->setGeometry(panel.rect());
        // The content may have changed in this pass, so the widget is fitted to it before its size
        // is used.
        auto sized = [](QWidget* widget) {
            widget->adjustSize();
            return widget->size();
        };
        // isHidden reports only a widget's own flag, whereas isVisible is false for every child
        // while the panel itself is not showing. Testing isHidden lets the layout work before the
        // first show.
        if (!controls->widget()->isHidden()) controls->widget()->move(pad, pad);
        if (!badge->isHidden()) {
            const QSize size = badge->sizeHint();
            // With a width of 800, a pad of 10 and a badge 120 wide, the left edge is at 670.
            badge->setGeometry(width - pad - size.width(), pad, size.width(), size.height());
        }
        if (!banner->widget()->isHidden()) {
            const QSize size = sized(banner->widget());
            banner->widget()->move((width - size.width()) / 2, MapPanelValues::bannerTop);
        }
        // The lower edge for whatever is placed next. With height 600 and pad 10 it starts at 590;
        // a selection bar 40 high sits at 550 and moves the edge to 540, where the legend and the
        // caption then end.
        int bottom = height - pad;
        if (!selectionBar->widget()->isHidden()) {
            const QSize size = sized(selectionBar->widget());
            selectionBar->widget()->move((width - size.width()) / 2, bottom - size.height());
            bottom -= size.height() + pad;
        }
        int leading = pad;
        if (!legend->widget()->isHidden()) {
            const QSize size = sized(legend->widget());
            legend->widget()->move(pad, bottom - size.height());
            leading = pad + size.width() + pad;
        }
        if (!caption->widget()->isHidden()) {
            const QSize size = sized(caption->widget());
            // With width 800, pad 10 and a legend 200 wide, `leading` is 220 and the room 570, so
            // a caption 170 wide starts at 220 + 200 = 420. One wider than the room starts at
            // `leading` and is not centred.
            const int room = std::max(0, width - pad - leading);
            caption->widget()->move(leading + std::max(0, (room - size.width()) / 2), bottom - size.height());
        }
        // Raised in list order, so where overlays overlap the later one is on top and the badge is
        // above them all.
        for (QWidget* overlay : std::initializer_list<QWidget*>{controls->widget(), legend->widget(), caption->widget(),
                                                                 banner->widget(), selectionBar->widget(), badge})
            overlay->raise();
        // Comes last because it reads the geometry set above.
        keepFitClearOfOverlays();
    }

    // The controls and the legend stay while the map shows, so a fit keeps
    // the dots out from under them, as does a card the window lays over the
    // map (the tour's stays until the user moves on). The caption, the badge,
    // the banner and the selection bar come and go with the pointer and the
    // search: a fit that moved with them would jump under the user's hand.
    void keepFitClearOfOverlays() {
        // Nothing is lost by returning: `hostedCard` is kept, and the render that makes a map ends
        // in `place`, which comes back here.
        if (!map) return;
        std::vector<MapViewBox> boxes;
        const int height = panel.height();
        // Turns Qt's y down into y up, measured from the panel's bottom. In a panel 600 high, a
        // rectangle at top 10 and 50 high runs from 540 to 590. The right edge is left plus width
        // because QRect::right() is one less.
        const auto keepClear = [&](const QRect& r) {
            boxes.push_back({static_cast<float>(r.left()), static_cast<float>(height - r.top() - r.height()),
                             static_cast<float>(r.left() + r.width()), static_cast<float>(height - r.top())});
        };
        for (QWidget* overlay : {controls->widget(), legend->widget()})
            if (!overlay->isHidden()) keepClear(overlay->geometry());
        if (hostedCard) keepClear(*hostedCard);
        map->core().setClearOfBoxes(std::move(boxes));
    }
};

MapPanel::MapPanel(const AppEnvironment& environment, MainQueue& queue, QWidget* parent, Backend backend)
    : QWidget(parent),
      impl_(std::make_unique<Impl>(environment, queue, *this,
                                   backend == Backend::painter ? MapView::Backend::painter : MapView::Backend::automatic)) {
    setObjectName(qs(toString(ViewKinds::map)));
    impl_->build();
    // A new widget is not visible and `viewWanted` is still false, so this pass makes no map even
    // when a snapshot is there. `showEvent` or `prepareView` does that later.
    impl_->render();
}

MapPanel::~MapPanel() {
    // First of all, so that no model change can call `render` on a panel being torn down.
    // Releasing the map here keeps the view ahead of the bridge; left to the members, the bridge
    // would go first and the view only with the panel's children.
    impl_->observation.cancel();
    if (impl_->map) impl_->releaseMap();
}

// Null for a widget of another type, and for null itself.
MapPanel* MapPanel::of(QWidget* widget) { return dynamic_cast<MapPanel*>(widget); }

QColor MapPanel::background(const QPalette& palette) {
    const MapRGBA c = MapTheme::background(MapTheme::isLight(palette.color(QPalette::Window).lightness()));
    return QColor::fromRgbF(c.r, c.g, c.b);
}

void MapPanel::setAccessibility(AccessibilityPreferences preferences) {
    // Stored as well as passed on, because a map made later takes its preferences from here.
    impl_->accessibility = preferences;
    impl_->applyOpacity();
    if (impl_->map) impl_->map->setAccessibility(preferences);
}

void MapPanel::keepClearOf(std::optional<QRect> card) {
    // A card that does not touch the panel counts as none. Moving it about outside then compares
    // equal to the stored value, and the map is not given its boxes again.
    if (card && !card->intersects(rect())) card.reset();
    if (card == impl_->hostedCard) return;
    impl_->hostedCard = card;
    impl_->keepFitClearOfOverlays();
}

void MapPanel::renderNow() { impl_->render(); }

void MapPanel::prepareView() {
    // Set before rendering, as `apply` tests it. If the snapshot has not arrived yet, the flag
    // makes the map in the pass that sees it come.
    impl_->viewWanted = true;
    if (!impl_->map) impl_->render();
}

void MapPanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The panel already counts as visible here, so `apply` may make the map. Once there is one,
    // showing the panel again needs no extra pass.
    if (!impl_->map) impl_->render();
}

void MapPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A new size changes only positions, so the model is not read again.
    impl_->place();
}

MapPanel::Shown MapPanel::shown() const {
    Shown shown;
    const Impl& impl = *impl_;
    shown.map = impl.overlays.map;
    if (!shown.map) {
        shown.placeholder = impl.placeholder->text->text().toStdString();
        shown.spinner = !impl.placeholder->spinner->isHidden();
    }
    // Hidden overlays keep what they last showed, so each is reported only if the last pass wanted
    // it. The caption needs no such test, being an optional already.
    if (impl.overlays.controls) shown.controls = impl.controls->shown();
    if (impl.overlays.legend) shown.legend = impl.legend->shown();
    shown.caption = impl.caption->shown();
    if (impl.overlays.banner) shown.banner = impl.banner->shown();
    if (impl.overlays.selectionBar) shown.selectionBar = impl.selectionBar->shownCount();
    shown.badge = impl.overlays.badge;
    return shown;
}

// Null until a map is made and again after its release, as is the bridge; callers must check and
// not keep the pointer. The overlay references below stay valid for the panel's lifetime.
MapView* MapPanel::map() const { return impl_->map; }
MapBridge* MapPanel::bridge() const { return impl_->bridge.get(); }
MapControls& MapPanel::controls() const { return *impl_->controls; }
ClusterLegend& MapPanel::legend() const { return *impl_->legend; }
HoverCaption& MapPanel::caption() const { return *impl_->caption; }
FewDotsBanner& MapPanel::banner() const { return *impl_->banner; }
MapSelectionBar& MapPanel::selectionBar() const { return *impl_->selectionBar; }
QWidget* MapPanel::placeholder() const { return impl_->placeholder; }
QWidget* MapPanel::badge() const { return impl_->badge; }

namespace {

QWidget* makeMapPanel(ViewKind, const AppEnvironment& environment, MainQueue& queue, QWidget* parent) {
    // Passes no backend, so the constructor's default applies; a parent, if given, owns the panel.
    return new MapPanel(environment, queue, parent);
}

}  // namespace

VELK_VIEW_KIND(ViewKinds::map, makeMapPanel);

}  // namespace velk
