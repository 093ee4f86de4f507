#include "VelkStudio/Views/MainWindowView.hpp"
#include "VelkStudio/Views/Devices/DriveBrowser.hpp"

#include <QCursor>
#include <QEvent>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHeaderView>
#include <QPainter>
#include <QPointer>
#include <QPropertyAnimation>
#include <QSplitter>
#include <QStackedLayout>
#include <QTreeView>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "VelkCore/State/Library/IndexingState.hpp"
#include "VelkCore/State/Music/DrumState.hpp"
#include "VelkCore/State/Music/MelodyState.hpp"
#include "VelkStudio/Composition/Window/BottomPanelHeights.hpp"
#include "VelkStudio/Coordination/AppEnvironment.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Composition/Editor/EffectsControls.hpp"
#include "VelkStudio/Views/Library/EmptyLibraryView.hpp"
#include "VelkStudio/Views/Library/FilterBar.hpp"
#include "VelkStudio/Views/Inspector/InspectorView.hpp"
#include "VelkStudio/Views/Library/LibraryContainer.hpp"
#include "VelkStudio/Views/Library/LibraryTable.hpp"
#include "VelkStudio/Views/MainToolbar.hpp"
#include "VelkStudio/Views/Map/MapPanel.hpp"
#include "VelkStudio/Views/BottomPanelParts.hpp"
#include "VelkStudio/Views/PanelComponents.hpp"
#include "VelkStudio/Views/PlaceholderViews.hpp"
#include "VelkStudio/Views/Collections/CollectionHeaderView.hpp"
#include "VelkStudio/Views/FirstRun/TourCard.hpp"
#include "VelkStudio/Views/Places/PlacesPanel.hpp"
#include "VelkStudio/Views/RootDialogs.hpp"
#include "VelkStudio/Views/Library/SidebarView.hpp"
#include "VelkStudio/Views/StatusBarView.hpp"
#include "VelkStudio/Views/WindowKeys.hpp"
#include "VelkStudio/Coordination/Window/WindowCoordinator.hpp"
#include "VelkStudio/Coordination/Folders/FirstRunCoordinator.hpp"

namespace velk {

namespace {

// One filled rectangle, shown for a moment before a view mode's content.
class Skeleton final : public QWidget {
public:
    using QWidget::QWidget;
    SkeletonFill fill = SkeletonFill::windowBackground;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), fill == SkeletonFill::windowBackground ? palette().color(QPalette::Window)
                                                                         : MapPanel::background(palette()));
    }
};

// The main area's content with the floating inspector laid over its
// trailing edge; the card is a child that no layout moves.
class FloatingArea final : public QWidget {
public:
    explicit FloatingArea(QWidget* parent) : QWidget(parent) {
        pages = new QStackedLayout(this);
        pages->setContentsMargins(0, 0, 0, 0);
        card = new PanelSurface(this, 12);
        card->setObjectName(QStringLiteral("floatingInspector"));
        auto* cardLayout = new QVBoxLayout(card);
        cardLayout->setContentsMargins(1, 1, 1, 1);
        auto* shadow = new QGraphicsDropShadowEffect(card);
        shadow->setColor(QColor(0, 0, 0, 71));
        shadow->setBlurRadius(18 * 2);
        shadow->setOffset(0, 6);
        card->setGraphicsEffect(shadow);
        card->hide();
    }

    QStackedLayout* pages = nullptr;
    PanelSurface* card = nullptr;

    // Where the content's own header ends (the list's column titles): the
    // card starts below it rather than cutting its titles in half.
    std::function<int()> clearTop;
    // Told when what the card covers may have changed.
    std::function<void()> coverChanged;

    // What the card covers once it has come in; none while it is hidden or
    // on its way out.
    std::optional<QRect> covered() const {
        if (card->isHidden() || leaving) return std::nullopt;
        return cardFrame();
    }

    QRect cardFrame() const {
        const int pad = MainWindowView::floatingCardPadding;
        const int width = MainWindowView::floatingCardWidth;
        const int top = std::clamp(clearTop ? clearTop() : 0, 0, height()) + pad;
        return QRect(this->width() - width - pad, top, width, std::max(0, height() - top - pad));
    }

    // The card follows its frame when what lies under it moves, unless it
    // is sliding.
    void refit() {
        if (!card->isVisible() || leaving || (slide && slide->state() == QAbstractAnimation::Running)) return;
        card->setGeometry(cardFrame());
        if (coverChanged) coverChanged();
    }

    void placeCard() {
        if (slide) slide->stop();
        // A card on its way out is gone.
        if (leaving) {
            leaving = false;
            card->hide();
        }
        card->setGeometry(cardFrame());
        card->raise();
        if (coverChanged) coverChanged();
    }

    // The card comes in from the trailing edge, unless motion is reduced.
    void showCard(bool animate) {
        if (card->isVisible() && !leaving) return;
        placeCard();
        card->show();
        if (coverChanged) coverChanged();
        if (!animate) return;
        makeSlide();
        slide->setDuration(slideMs);
        slide->setStartValue(QPoint(width(), cardFrame().top()));
        slide->setEndValue(cardFrame().topLeft());
        slide->start();
    }

    // The card goes out to the trailing edge over `ms`; 0 hides it at once.
    void hideCard(int ms) {
        if (!card->isVisible() || leaving) return;
        if (slide) slide->stop();
        if (ms <= 0) {
            card->hide();
            if (coverChanged) coverChanged();
            return;
        }
        makeSlide();
        leaving = true;
        if (coverChanged) coverChanged();
        slide->setDuration(ms);
        slide->setStartValue(card->pos());
        slide->setEndValue(QPoint(width(), card->y()));
        slide->start();
    }

    void makeSlide() {
        if (slide) return;
        slide = new QPropertyAnimation(card, "pos", this);
        slide->setEasingCurve(QEasingCurve::OutCubic);
        QObject::connect(slide, &QPropertyAnimation::finished, this, [this] { finishLeaving(); });
    }

    void finishLeaving() {
        if (!leaving) return;
        leaving = false;
        card->hide();
    }

    static constexpr int slideMs = 160;
    QPropertyAnimation* slide = nullptr;
    bool leaving = false;

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        placeCard();
    }
};

// Runs `onResize` after each resize of the widget it watches.
class ResizeFollower final : public QObject {
public:
    ResizeFollower(QWidget* watched, std::function<void()> onResize) : QObject(watched), onResize_(std::move(onResize)) {
        watched->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        // A layout request: what lies in the widget changed its size.
        if (watched == parent() && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest))
            onResize_();
        return false;
    }

private:
    std::function<void()> onResize_;
};

// Reports the window's width to the model on a later turn than the resize.
class WidthReporter final : public QObject {
public:
    WidthReporter(AppModel& model, std::weak_ptr<void> alive, MainQueue& queue, QWidget* window)
        : model_(model), alive_(std::move(alive)), queue_(queue), window_(window) {
        window->installEventFilter(this);
        report();
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) report();
        return false;
    }

private:
    void report() {
        QPointer<QWidget> window = window_;
        AppModel* model = &model_;
        queue_.post([window, model, alive = alive_] {
            if (!window || !window->isVisible() || alive.expired()) return;
            area<WindowCoordinator>(*model).windowWidthChanged(window->width());
        });
    }

    AppModel& model_;
    std::weak_ptr<void> alive_;
    MainQueue& queue_;
    QPointer<QWidget> window_;
};

}  // namespace

struct MainWindowView::Impl {
    const AppEnvironment& environment;
    AppModel& model;
    // The model's own lifetime, for work that may run after it is gone.
    std::weak_ptr<void> modelLifetime;
    MainQueue& queue;
    LibraryTable& table;

    QSplitter* splitter = nullptr;
    QWidget* sidebar = nullptr;
    QWidget* detail = nullptr;
    QWidget* inspectorColumn = nullptr;
    QWidget* inspectorView = nullptr;
    std::map<ViewKind, QWidget*> views;
    // The views hidden at start, made the first time something needs them.
    // Until then a hidden stand-in holds each one's place: among its
    // siblings, in its layout and in the Tab order.
    struct Later {
        QWidget* standIn = nullptr;
        std::function<void(QWidget* view, QWidget* standIn)> place;
    };
    std::map<ViewKind, Later> later;
    FloatingArea* area = nullptr;
    QWidget* blankPage = nullptr;
    std::unique_ptr<EmptyLibraryView> emptyLibrary;
    QWidget* libraryPage = nullptr;
    QStackedLayout* modePages = nullptr;
    // The room and the open drawers the bottom height was last shared for.
    int sharedRoom = -1;
    std::vector<HeightSharingPanel*> sharedOpen;
    // Each stack's pages' own height policies, by stack.
    std::map<QStackedLayout*, std::map<QWidget*, QSizePolicy::Policy>> pageHeightPolicies;
    Skeleton* skeleton = nullptr;
    QFrame* effectsDivider = nullptr;
    std::unique_ptr<StatusBarView> statusBar;
    std::unique_ptr<WidthReporter> widthReporter;
    std::unique_ptr<LibraryContainer> container;

    TabReadiness readiness;
    std::optional<ViewMode> appearedMode;  // the mode whose content last appeared
    MainAreaLayout shown;
    InspectorPlacement::Kind placement = InspectorPlacement::Kind::hidden;
    AccessibilityPreferences accessibility;
    PanelAccessibilityPolicy::Environment panelEnvironment;
    IndexingStopWatch indexingWatch;
    int demoFinishes = 0;
    int toggleExitMs = 0;
    bool applying = false;
    Observation observation;
    Observation indexingObservation;

    Impl(const AppEnvironment& environment, std::weak_ptr<void> modelLifetime, MainQueue& queue, LibraryTable& table)
        : environment(environment),
          model(environment.model),
          modelLifetime(std::move(modelLifetime)),
          queue(queue),
          table(table),
          readiness(queue),
          indexingWatch(environment.indexingState.isIndexing()) {}

    QWidget* make(ViewKind kind, QWidget* parent) {
        QWidget* view = ViewFactory::make(kind, environment, queue, parent);
        views[kind] = view;
        return view;
    }

    // `kind` is made under `parent` when first needed; `place` puts it
    // where its stand-in stands.
    QWidget* makeLater(ViewKind kind, QWidget* parent, std::function<void(QWidget*, QWidget*)> place) {
        auto* standIn = new QWidget(parent);
        standIn->hide();
        later[kind] = {standIn, std::move(place)};
        return standIn;
    }

    QWidget* made(ViewKind kind) const {
        const auto found = views.find(kind);
        return found == views.end() ? nullptr : found->second;
    }

    // The view of `kind`, made now where it was left for later.
    QWidget* need(ViewKind kind) {
        if (QWidget* view = made(kind)) return view;
        const auto found = later.find(kind);
        if (found == later.end()) return nullptr;
        const Later pending = std::move(found->second);
        later.erase(found);
        QWidget* view = make(kind, pending.standIn->parentWidget());
        view->stackUnder(pending.standIn);
        takeTabPlace(view, pending.standIn);
        pending.place(view, pending.standIn);
        delete pending.standIn;
        return view;
    }

    // A widget made now joins the end of the window's Tab order: the view's
    // focusable widgets move to where its stand-in stands, so Tab walks the
    // window as it did when every view was made at start.
    static void takeTabPlace(QWidget* view, QWidget* standIn) {
        const auto inView = [view](QWidget* each) { return each == view || view->isAncestorOf(each); };
        std::vector<QWidget*> focusable;
        QWidget* const start = view->window();
        QWidget* each = start;
        do {
            if (inView(each) && each->focusPolicy() != Qt::NoFocus) focusable.push_back(each);
            each = each->nextInFocusChain();
        } while (each && each != start);
        QWidget* before = standIn->previousInFocusChain();
        while (before && before != standIn && (before->focusPolicy() == Qt::NoFocus || inView(before)))
            before = before->previousInFocusChain();
        if (!before || before == standIn) return;
        for (QWidget* widget : focusable) {
            QWidget::setTabOrder(before, widget);
            before = widget;
        }
    }

    void build(QWidget* parent) {
        splitter = new QSplitter(Qt::Horizontal, parent);
        splitter->setObjectName(QStringLiteral("mainSplitter"));
        splitter->setChildrenCollapsible(false);
        // The columns' least widths add up to the window's least width, so
        // the dividers take one pixel; Qt grabs a few pixels around so thin
        // a handle all the same.
        splitter->setHandleWidth(1);

        sidebar = make(ViewKinds::sidebar, splitter);
        sidebar->setMinimumWidth(static_cast<int>(InspectorLayout::sidebarMinWidth));
        sidebar->setMaximumWidth(static_cast<int>(InspectorLayout::sidebarMaxWidth));
        splitter->addWidget(sidebar);

        detail = new QWidget(splitter);
        detail->setObjectName(QStringLiteral("detail"));
        // The divider's pixel comes out of the detail column: sidebar,
        // divider and detail at their least make the window's least width.
        detail->setMinimumWidth(static_cast<int>(InspectorLayout::detailMinWidth) - splitter->handleWidth());
        auto* column = new QVBoxLayout(detail);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        auto* toolbar = new MainToolbar(environment, queue, detail);
        // The toolbar's toggle hides the floating card with its own motion.
        toolbar->onInspectorToggle = [this] {
            toggleExitMs = InspectorToggleValues::animationMilliseconds(accessibility.reduceMotion);
        };
        column->addWidget(toolbar);
        column->addWidget(make(ViewKinds::filterBar, detail));
        // The collection's header is made when a collection is first chosen.
        column->addWidget(makeLater(ViewKinds::collectionHeader, detail, [column](QWidget* header, QWidget* standIn) {
            delete column->replaceWidget(standIn, header);
            header->hide();
        }));
        area = new FloatingArea(detail);
        area->setObjectName(QStringLiteral("mainArea"));
        area->clearTop = [this] { return listHeaderBottom(); };
        area->coverChanged = [this] { keepEmptyStatesClear(); };
        new ResizeFollower(table.widget(), [this] {
            area->refit();
            placeTourCard(tourCardShown());
        });
        column->addWidget(area, 1);
        effectsDivider = new QFrame(detail);
        effectsDivider->setFrameShape(QFrame::HLine);
        effectsDivider->setFrameShadow(QFrame::Plain);
        column->addWidget(effectsDivider);
        // The drawers closed at start are made when they open.
        for (const ViewKind kind : {ViewKinds::effects, ViewKinds::melody, ViewKinds::drums})
            column->addWidget(makeLater(kind, detail, [column](QWidget* drawer, QWidget* standIn) {
                delete column->replaceWidget(standIn, drawer);
            }));
        column->addWidget(make(ViewKinds::sampleEditor, detail));
        statusBar = std::make_unique<StatusBarView>(model, queue, detail);
        column->addWidget(statusBar->widget());
        makeLater(ViewKinds::tourCard, detail, [](QWidget* card, QWidget*) { card->hide(); });
        // The card keeps to the column's trailing edge as the window resizes,
        // and the panels share the column's height.
        new ResizeFollower(detail, [this, column] {
            placeTourCard(tourCardShown());
            shareBottomHeight(column);
        });
        splitter->addWidget(detail);

        inspectorColumn = new QWidget(splitter);
        inspectorColumn->setObjectName(QStringLiteral("inspectorColumn"));
        inspectorColumn->setMinimumWidth(static_cast<int>(InspectorLayout::inspectorMinWidth));
        inspectorColumn->setMaximumWidth(static_cast<int>(InspectorLayout::inspectorMaxWidth));
        auto* inspectorLayout = new QVBoxLayout(inspectorColumn);
        inspectorLayout->setContentsMargins(0, 0, 0, 0);
        makeLater(ViewKinds::inspector, inspectorColumn, [this, inspectorLayout](QWidget* inspector, QWidget*) {
            inspectorView = inspector;
            inspectorLayout->addWidget(inspector);
            inspector->show();
        });
        splitter->addWidget(inspectorColumn);
        splitter->setCollapsible(2, true);
        splitter->setStretchFactor(0, 0);
        splitter->setStretchFactor(1, 1);
        splitter->setStretchFactor(2, 0);
        QObject::connect(splitter, &QSplitter::splitterMoved, splitter, [this](int, int) { columnMoved(); });

        blankPage = new QWidget(area);
        blankPage->setObjectName(QStringLiteral("blank"));
        area->pages->addWidget(blankPage);
        emptyLibrary = std::make_unique<EmptyLibraryView>(model, queue, area);
        area->pages->addWidget(emptyLibrary->widget());
        makeLater(ViewKinds::driveBrowser, area, [this](QWidget* browser, QWidget*) { addPage(area->pages, browser); });
        libraryPage = new QWidget(area);
        libraryPage->setObjectName(QStringLiteral("libraryContent"));
        modePages = new QStackedLayout(libraryPage);
        modePages->setContentsMargins(0, 0, 0, 0);
        skeleton = new Skeleton(libraryPage);
        skeleton->setObjectName(QStringLiteral("skeleton"));
        modePages->addWidget(skeleton);
        container = std::make_unique<LibraryContainer>(environment, queue, table, libraryPage);
        modePages->addWidget(container->widget());
        // The map is made at start though hidden: its OpenGL canvas, added to
        // a window already shown, makes the desktop window anew (a flash, and
        // the keyboard focus lost).
        modePages->addWidget(make(ViewKinds::map, libraryPage));
        makeLater(ViewKinds::places, libraryPage, [this](QWidget* page, QWidget*) {
            addPage(modePages, page);
            keepEmptyStatesClear();
        });
        area->pages->addWidget(libraryPage);

        WindowKeyHandlers::attachRootKeys(model, modelLifetime, splitter);
        WindowKeyHandlers::attachSearchEscape(model, modelLifetime, detail);
        readiness.onReady = [this] { render(); };
        render();
        watchIndexing();
        RootDialogs::attach(environment, queue, parent);
    }

    // The splitter closing the inspector's column: closing it while the card
    // floats changes nothing.
    void columnMoved() {
        if (applying || !inspectorColumn->isVisible()) return;
        if (splitter->sizes().value(2) > 0) return;
        environment.area<WindowCoordinator>().setInspectorLayout(
            InspectorPlacement::settingDockedInspector(environment.area<WindowCoordinator>().inspectorLayout(), false));
    }

    void watchIndexing() {
        bool indexing = false;
        indexingObservation = Observation::track([&] { indexing = environment.indexingState.isIndexing(); },
                                                 [this] { watchIndexing(); }, queue);
        if (indexingWatch.changed(indexing)) {
            ++demoFinishes;
            environment.area<FirstRunCoordinator>().finishDemoWhenIndexed();
        }
    }

    void render() {
        MainAreaInputs inputs;
        InspectorLayout layout;
        bool effectsOpen = false;
        bool touring = false;
        std::vector<ViewKind> opened;
        observation = Observation::track(
            [&] {
                inputs = environment.area<WindowCoordinator>().mainAreaInputs();
                layout = environment.area<WindowCoordinator>().inspectorLayout();
                effectsOpen = environment.area<EffectsControls>().isOpen();
                touring = environment.area<FirstRunCoordinator>().onboarding().tour.has_value();
                // A drawer not made yet is made when it opens; once made it
                // follows its opening itself.
                opened.clear();
                if (!made(ViewKinds::drums) && environment.drums.isOpen()) opened.push_back(ViewKinds::drums);
                if (!made(ViewKinds::melody) && environment.melodyState.isOpen()) opened.push_back(ViewKinds::melody);
            },
            [this] { render(); }, queue);
        applying = true;
        for (const ViewKind kind : opened) need(kind);
        apply(mainAreaLayout(inputs), layout, effectsOpen, touring);
        applying = false;
    }

    void apply(const MainAreaLayout& next, const InspectorLayout& layout, bool effectsOpen, bool touring) {
        shown = next;
        views[ViewKinds::filterBar]->setVisible(next.filterBar);
        if (QWidget* header = next.collectionHeader ? need(ViewKinds::collectionHeader) : made(ViewKinds::collectionHeader))
            header->setVisible(next.collectionHeader);
        switch (next.content) {
        case MainAreaContent::blank: showPage(area->pages, blankPage); break;
        case MainAreaContent::emptyLibrary: showPage(area->pages, emptyLibrary->widget()); break;
        case MainAreaContent::driveBrowser:
            need(ViewKinds::driveBrowser);
            lendTable();
            showPage(area->pages, made(ViewKinds::driveBrowser));
            break;
        case MainAreaContent::library: showPage(area->pages, libraryPage); break;
        }
        if (next.content == MainAreaContent::library) {
            takeTableBack();
            if (appearedMode != next.viewMode) {
                appearedMode = next.viewMode;
                readiness.appear(next.viewMode);
            }
            table.widget()->setEnabled(next.tableEnabled);
            if (readiness.isReady()) {
                switch (next.viewMode) {
                case ViewMode::library:
                    reclaimList();
                    showModePage(container->widget());
                    break;
                case ViewMode::map:
                    reclaimList();
                    showModePage(views[ViewKinds::map]);
                    break;
                case ViewMode::places:
                    need(ViewKinds::places);
                    lendListToPlaces();
                    showModePage(made(ViewKinds::places));
                    break;
                }
            } else {
                skeleton->fill = skeletonFill(next.viewMode);
                showModePage(skeleton);
                skeleton->update();
            }
        } else {
            // The content is built anew when the library shows again.
            appearedMode.reset();
        }
        effectsDivider->setVisible(effectsOpen);
        if (QWidget* effects = effectsOpen ? need(ViewKinds::effects) : made(ViewKinds::effects))
            effects->setVisible(effectsOpen);
        placeTourCard(touring);
        placeInspector(layout, next.floatingInspector);
    }

    // A Pool browser shows the library table under its header; the table
    // comes back to the library page when the library shows again.
    void lendTable() {
        DriveBrowser* browser = DriveBrowser::of(made(ViewKinds::driveBrowser));
        if (!browser) return;
        browser->renderNow();
        if (browser->wantsTable()) browser->hostTable(table.widget());
    }
    void takeTableBack() {
        container->takeTable();
    }
    void showModePage(QWidget* page) { showPage(modePages, page); }
    // A page made later holds its stack to no height until it shows.
    void addPage(QStackedLayout* pages, QWidget* page) {
        pages->addWidget(page);
        showPage(pages, pages->currentWidget());
    }
    // A stack is as tall as its tallest page's minimum, shown or not: the
    // hidden pages give theirs up, so the panels below the library keep
    // their height instead of being drawn over each other (the hidden drive
    // browser held the library to its own least height). Every page takes
    // its own policy back first, the list lent to Places too.
    void showPage(QStackedLayout* pages, QWidget* page) {
        const auto setHeightPolicy = [](QWidget* widget, QSizePolicy::Policy vertical) {
            QSizePolicy policy = widget->sizePolicy();
            policy.setVerticalPolicy(vertical);
            widget->setSizePolicy(policy);
        };
        auto& policies = pageHeightPolicies[pages];
        for (int i = 0; i < pages->count(); ++i) {
            QWidget* each = pages->widget(i);
            policies.try_emplace(each, each->sizePolicy().verticalPolicy());
        }
        for (const auto& [each, vertical] : policies) setHeightPolicy(each, vertical);
        for (int i = 0; i < pages->count(); ++i) {
            if (QWidget* each = pages->widget(i); each != page) setHeightPolicy(each, QSizePolicy::Ignored);
        }
        pages->setCurrentWidget(page);
    }
    // Places shows the window's one list under its map, so selection, keys
    // and the accessibility tree stay one; the list comes back after.
    void lendListToPlaces() {
        if (PlacesPanel* panel = PlacesPanel::of(made(ViewKinds::places))) panel->hostList(container->widget());
    }
    void reclaimList() {
        if (container->widget()->parentWidget() != libraryPage) modePages->addWidget(container->widget());
    }

    // The drawers that share the height under the main area, by priority.
    std::vector<HeightSharingPanel*> sharingPanels() const {
        std::vector<HeightSharingPanel*> sharing;
        for (const ViewKind kind : {ViewKinds::sampleEditor, ViewKinds::melody, ViewKinds::drums})
            if (const auto found = views.find(kind); found != views.end())
                if (auto* panel = dynamic_cast<HeightSharingPanel*>(found->second)) sharing.push_back(panel);
        return sharing;
    }
    // The drawers under the main area take the height they ask for while the
    // main area keeps its least height. When they cannot all fit, the one of
    // lowest priority shows its header alone rather than press on the others
    // or push the window taller: the sample editor first, then the melody
    // (its piano roll is a fixed block), then the drum machine's rows. Their
    // full heights decide, so giving way never makes the room it lacked. A
    // change inside a drawer (a trim swept, a section opened) keeps what shows
    // while it fits, and the drawer under the pointer gives way last, so it
    // does not fold up under the user's hand.
    void shareBottomHeight(QVBoxLayout* column) {
        const std::vector<HeightSharingPanel*> sharing = sharingPanels();
        const auto isSharing = [&](QWidget* widget) {
            return std::any_of(sharing.begin(), sharing.end(), [&](HeightSharingPanel* p) { return p->widget() == widget; });
        };
        int others = 0;
        for (int i = 0; i < column->count(); ++i) {
            QLayoutItem* item = column->itemAt(i);
            if (item->widget() == area || isSharing(item->widget())) continue;
            others += std::max(item->minimumSize().height(), item->sizeHint().height());
        }
        const int mainLeast = std::max(area->minimumSizeHint().height(), MainWindowView::mainAreaLeastHeight);
        std::vector<HeightSharingPanel*> open;
        std::vector<BottomPanelHeights::Panel> heights;
        std::vector<bool> now;
        for (HeightSharingPanel* panel : sharing) {
            if (!panel->widget()->isVisible()) {
                panel->setHeaderOnly(false);
                continue;
            }
            QWidget* widget = panel->widget();
            open.push_back(panel);
            // With its body showing, the least height its layout holds it to
            // counts too: the column gives no drawer less. What it can give
            // up and keep every control in reach (the editor's waveform, the
            // melody's roll, the drum rows) counts as room, so it grows
            // shorter before any drawer folds.
            const int open = panel->isHeaderOnly() ? panel->openHeight()
                                                   : std::max(panel->openHeight(), widget->minimumSizeHint().height());
            heights.push_back({open - panel->yieldable(), panel->headerHeight(),
                               widget->rect().contains(widget->mapFromGlobal(QCursor::pos()))});
            now.push_back(panel->isHeaderOnly());
        }
        int least = open.size() == 1 ? std::max(area->minimumSizeHint().height(),
                                                MainWindowView::mainAreaLeastHeightBesideOneDrawer)
                                     : mainLeast;
        const int shared = detail->height() - others;
        // Over the list the area keeps its column titles and a few rows.
        if (auto* list = qobject_cast<QTreeView*>(table.widget()); list && list->isVisibleTo(area)) {
            const int chrome = std::max(area->height() - list->viewport()->height(), list->header()->sizeHint().height());
            least = std::max(area->minimumSizeHint().height(),
                             BottomPanelHeights::mainAreaLeast(chrome, LibraryTable::rowHeight, shared, heights));
        }
        const int room = shared - least;
        // Only a change of the room or of the open drawers deals the height
        // out afresh, by priority alone.
        const bool afresh = room != sharedRoom || open != sharedOpen;
        if (afresh)
            for (auto& each : heights) each.held = false;
        const std::vector<bool> folded = afresh ? BottomPanelHeights::headerOnly(room, heights)
                                                : BottomPanelHeights::refold(room, heights, now);
        sharedRoom = room;
        sharedOpen = open;
        // The room left over goes back to what gave up height, highest
        // priority first.
        int spare = room;
        for (std::size_t i = 0; i < open.size(); ++i) spare -= folded[i] ? heights[i].header : heights[i].open;
        for (std::size_t i = open.size(); i-- > 0;) {
            const int given = folded[i] ? 0 : std::clamp(spare, 0, open[i]->yieldable());
            spare -= given;
            open[i]->yieldHeight(open[i]->yieldable() - given);
        }
        for (std::size_t i = 0; i < open.size(); ++i) open[i]->setHeaderOnly(folded[i]);
    }

    bool tourCardShown() const {
        const QWidget* card = made(ViewKinds::tourCard);
        return card && card->isVisible();
    }

    void placeTourCard(bool touring) {
        QWidget* card = touring ? need(ViewKinds::tourCard) : made(ViewKinds::tourCard);
        if (card) card->setVisible(touring && card->sizeHint().height() > 0);
        auto* map = MapPanel::of(made(ViewKinds::map));
        if (!card || !card->isVisible()) {
            if (map) map->keepClearOf(std::nullopt);
            return;
        }
        const QSize size = card->sizeHint();
        // The list's column titles stay readable: over the list the card
        // starts below its header (the toolbar, the filter bar and the header
        // here lie inside the column, where the inset alone lands on the titles).
        // Elsewhere it starts below the bars over the main area, clear of
        // the listening model's offer and its buttons.
        int top = MainWindowView::tourInsetTop;
        if (const int header = listHeaderBottom(); header > 0)
            top = std::max(top, area->mapTo(detail, QPoint(0, header)).y() + MainWindowView::tourHeaderGap);
        else
            top = std::max(top, area->y() + MainWindowView::tourHeaderGap);
        card->setGeometry(detail->width() - size.width() - MainWindowView::tourInsetTrailing, top, size.width(),
                          size.height());
        card->raise();
        // The map's fit keeps its dots out from under the card.
        if (map) {
            if (map->isVisibleTo(detail))
                map->keepClearOf(QRect(map->mapFrom(detail, card->pos()), card->size()));
            else
                map->keepClearOf(std::nullopt);
        }
    }

    // The bottom of the list's column header in the main area, while the
    // list shows; 0 otherwise.
    int listHeaderBottom() const {
        auto* view = qobject_cast<QTreeView*>(table.widget());
        // Places shows the list under its map: the card keeps to the top there.
        if (!view || area->pages->currentWidget() != libraryPage || modePages->currentWidget() != container->widget() ||
            !view->isVisibleTo(area))
            return 0;
        const QHeaderView* header = view->header();
        if (!header->isVisibleTo(area)) return 0;
        return header->mapTo(area, QPoint(0, header->height())).y();
    }

    // The empty states under the floating card centre in the room beside it.
    void keepEmptyStatesClear() {
        const auto found = views.find(ViewKinds::places);
        PlacesPanel* places = found == views.end() ? nullptr : PlacesPanel::of(found->second);
        if (!places) return;
        const std::optional<QRect> covered = area->covered();
        places->keepClearOf(covered ? std::optional<QRect>(QRect(places->mapFrom(area, covered->topLeft()), covered->size()))
                                    : std::nullopt);
    }

    void placeInspector(const InspectorLayout& layout, bool floating) {
        sidebar->setMaximumWidth(static_cast<int>(layout.sidebarMaximumWidth(layout.width)));
        const bool docked = InspectorPlacement::dockedInspector(layout);
        placement = InspectorPlacement::kind(layout);
        // Only the render right after the toolbar's toggle slides the card
        // out, with the inspector still in it.
        const int exitMs = std::exchange(toggleExitMs, 0);
        if (floating || docked) need(ViewKinds::inspector);
        const bool slidingOut = !floating && !docked && exitMs > 0 && area->card->isVisible();
        QWidget* home = floating || slidingOut ? static_cast<QWidget*>(area->card) : inspectorColumn;
        if (inspectorView && inspectorView->parentWidget() != home) {
            inspectorView->setParent(home);
            home->layout()->addWidget(inspectorView);
            inspectorView->show();
        }
        if (docked && !inspectorColumn->isVisible()) {
            inspectorColumn->show();
            QList<int> sizes = splitter->sizes();
            if (sizes.size() == 3 && sizes[2] < static_cast<int>(InspectorLayout::inspectorMinWidth)) {
                const int wanted = static_cast<int>(InspectorLayout::inspectorIdealWidth);
                sizes[1] = std::max(0, sizes[1] - wanted);
                sizes[2] = wanted;
                splitter->setSizes(sizes);
            }
        } else if (!docked) {
            inspectorColumn->hide();
        }
        area->card->setOpaque(panelEnvironment ? panelSurfaceIsOpaque(accessibility, panelEnvironment)
                                               : panelSurfaceIsOpaque(accessibility));
        if (floating) {
            area->refit();
            area->showCard(!accessibility.reduceMotion);
        } else {
            area->hideCard(slidingOut ? exitMs : 0);
        }
        keepEmptyStatesClear();
    }

    std::string mainAreaName() const {
        if (shown.content != MainAreaContent::library) return std::string(toString(shown.content));
        switch (shown.viewMode) {
        case ViewMode::library: return "library";
        case ViewMode::map: return "map";
        case ViewMode::places: return "places";
        }
        return "library";
    }
};

MainWindowView::MainWindowView(const AppEnvironment& environment, std::weak_ptr<void> modelLifetime, MainQueue& queue,
                               LibraryTable& table, QWidget* parent)
    : impl_(std::make_unique<Impl>(environment, std::move(modelLifetime), queue, table)) {
    impl_->build(parent);
}

MainWindowView::~MainWindowView() = default;

QWidget* MainWindowView::widget() const { return impl_->splitter; }

void MainWindowView::followWindowWidth(QWidget* window) {
    impl_->widthReporter = std::make_unique<WidthReporter>(impl_->model, impl_->modelLifetime, impl_->queue, window);
}

// The map's view is made now though its page is hidden: its OpenGL canvas
// makes the desktop window anew (a blink, the keyboard focus given up),
// which belongs to the start rather than to the user's first look at the map.
void MainWindowView::startUpOver() {
    if (auto* map = MapPanel::of(view(ViewKinds::map))) map->prepareView();
}

void MainWindowView::setAccessibility(AccessibilityPreferences preferences) {
    if (auto* sidebar = SidebarView::of(view(ViewKinds::sidebar))) sidebar->setReduceMotion(preferences.reduceMotion);
    if (auto* map = MapPanel::of(impl_->made(ViewKinds::map))) map->setAccessibility(preferences);
    impl_->accessibility = preferences;
    impl_->render();
}

void MainWindowView::setPanelEnvironment(PanelAccessibilityPolicy::Environment environment) {
    impl_->panelEnvironment = std::move(environment);
    impl_->render();
}

InspectorPlacement::Kind MainWindowView::inspector() const { return impl_->placement; }
std::string MainWindowView::mainArea() const { return impl_->mainAreaName(); }
bool MainWindowView::showsSkeleton() const {
    return impl_->shown.content == MainAreaContent::library && !impl_->readiness.isReady();
}
bool MainWindowView::floatingCardIsOpaque() const { return impl_->area->card->isOpaque(); }
std::string MainWindowView::statusText() const { return impl_->statusBar->text(); }
QWidget* MainWindowView::view(ViewKind kind) const { return impl_->need(kind); }
int MainWindowView::demoFinishes() const { return impl_->demoFinishes; }
LibraryContainer* MainWindowView::libraryContainer() const { return impl_->container.get(); }

}  // namespace velk
