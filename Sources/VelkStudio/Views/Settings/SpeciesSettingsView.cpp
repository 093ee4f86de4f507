/*
 * Builds the settings page for the species model and the default recording place, and keeps its
 * widgets in step with ModelState and SpeciesSettingsState. Map clicks, location lookups and the
 * Clear button first go to SpeciesSettingsState, which may hand back a Save; Impl::store passes
 * that on to the links that write the place. Clicks wait on the queue before they are saved, and
 * lookups answer later, so both carry a token from the state and a weak pointer to the Impl.
 * TabVisibility loads the stored place when the tab appears and flushes a waiting click when it
 * leaves. The destructor has to detach these callbacks before the Impl goes.
 */
#include "VelkStudio/Views/Settings/SpeciesSettingsView.hpp"

#include <QEvent>
#include <QFontDatabase>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QObject>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <chrono>
#include <exception>
#include <utility>

#include "VelkCore/Features/Audio/ML/Packs/Capability.hpp"
#include "VelkCore/Features/Audio/ML/Packs/ModelCatalog.hpp"
#include "VelkCore/Features/Places/LocationFinder.hpp"
#include "VelkCore/State/Settings/SpeciesSettingsState.hpp"
#include "VelkCore/Storage/Store/Areas/Places/LibraryPlaces.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/Concurrency/CancelToken.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"
#include "VelkCore/Support/State/Observed.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Composition/Settings/ModelPackRowValues.hpp"
#include "VelkStudio/Coordination/AppEnvironment.hpp"
#include "VelkStudio/Composition/AppPlatform.hpp"
#include "VelkStudio/Coordination/Core/ModelState.hpp"
#include "VelkStudio/Coordination/Models/ModelPacksCoordinator.hpp"
#include "VelkStudio/Coordination/Places/PlacesCoordinator.hpp"
#include "VelkStudio/Views/Places/LocationMapEditor.hpp"
#include "VelkStudio/Views/QtText.hpp"
#include "VelkStudio/Views/Settings/SettingsForm.hpp"
#include "VelkStudio/Views/Settings/SettingsPageRoot.hpp"
#include "VelkStudio/Views/Settings/TabVisibility.hpp"
#include "VelkStudio/Views/SymbolIcons.hpp"

namespace velk {

namespace {

namespace Texts {
constexpr const char* identification = "Species identification";
constexpr const char* installed = "Species model installed.";
constexpr const char* download = "Download Species Model\u2026";
constexpr const char* credits = "Uses BirdNET+ V3.0 (CC BY-SA 4.0) and BirdNET Geomodel (Apache-2.0).";
constexpr const char* where = "Where you record";
constexpr const char* noPlace = "No place set";
constexpr const char* useMyLocation = "Use My Location";
constexpr const char* clear = "Clear";
constexpr const char* finding = "Finding your location\u2026";
constexpr const char* openLocationServices = "Open Location Services";
constexpr const char* marker = "Recorded here";
constexpr const char* caption = "Default for recordings without GPS. Rules out species that don't live there.";
constexpr const char* locationServicesAddress =
    "x-apple.systempreferences:com.apple.preference.security?Privacy_LocationServices";
}  // namespace Texts

// Each click posts its own delayed save: clicks at 0.0 s and 0.6 s come due at 1.0 s and 1.6 s,
// and the task and token tell a superseded one from the latest.
constexpr auto saveDelay = std::chrono::seconds(1);
constexpr int symbolSize = 16;

}  // namespace

// Holds the page's widgets, state and callbacks. It lives on the heap behind impl_ and its address
// stays the same, which the raw pointers captured by the button handlers depend on. Qt's parent
// tree owns the widgets.
struct SpeciesSettingsView::Impl {
    Impl(QWidget* root, const AppEnvironment& environment, MainQueue& queue, Links links)
        : root(root), environment(environment), queue(queue), links(std::move(links)) {}

    QWidget* root;
    const AppEnvironment environment;
    MainQueue& queue;
    // Either function may be empty: saved() then reports no place, store() writes nothing, and a
    // lookup falls back to the system's location service.
    Links links;
    SpeciesSettingsState state;
    // The finder of the running lookup; a new one per press.
    std::unique_ptr<LocationFinder> finder;
    // Late work of a view that is gone finds this expired.
    std::shared_ptr<Impl*> self = std::make_shared<Impl*>(this);

    QWidget* installedRow = nullptr;
    QLabel* installed = nullptr;
    QPushButton* download = nullptr;
    QLabel* notOffered = nullptr;
    QLabel* credits = nullptr;
    QLabel* place = nullptr;
    QPushButton* useMyLocation = nullptr;
    QPushButton* clear = nullptr;
    QWidget* findingRow = nullptr;
    QWidget* problemColumn = nullptr;
    QLabel* problem = nullptr;
    QPushButton* openLocationServices = nullptr;
    LocationMapEditor* editor = nullptr;
    QLabel* caption = nullptr;
    // Both fonts are prepared once in the constructor, so render can switch between a place and
    // the placeholder text.
    QFont placeFont, noPlaceFont;
    TabVisibility* watch = nullptr;
    Observation observation;

    std::optional<GeoPoint> saved() const { return links.saved ? links.saved() : std::nullopt; }
    // An absent Save means there is nothing to write, which differs from a Save that sets the
    // place to none. Callers can pass on whatever the state returns without checking it.
    void store(const std::optional<SpeciesSettingsState::Save>& save) {
        if (save && links.store) links.store(save->place);
    }
    bool modelReady() const { return environment.modelState.capabilities().species.isReady(); }

    // Reads all its inputs inside the tracked function and touches the widgets afterwards. A
    // change to one of those inputs calls render again through the queue, and the new run replaces
    // the observation.
    void render() {
        bool ready = false;
        std::optional<ModelPack> unobtainable;
        std::optional<GeoPoint> shownPlace;
        bool finding = false;
        std::optional<LocationProblem> failure;
        observation = Observation::track(
            [&] {
                ready = modelReady();
                unobtainable = environment.modelState.unobtainable(ModelFeature::species);
                shownPlace = state.place();
                finding = state.isFinding();
                failure = state.problem();
            },
            [this] { render(); }, queue);
        // At most one of the three shows: a ready model gives the installed row, a missing one
        // that can be obtained gives the download button, and a missing one that cannot gives the
        // note.
        installedRow->setVisible(ready);
        download->setVisible(!ready && !unobtainable);
        notOffered->setVisible(!ready && unobtainable);
        if (unobtainable) notOffered->setText(qs(ModelPackTexts::notOfferedBrief(*unobtainable)));
        // "Uses BirdNET…" would be untrue of a copy that has no species model and cannot get one.
        credits->setVisible(ready || !unobtainable);
        if (shownPlace) {
            place->setText(qs(shownPlace->text()));
            place->setFont(placeFont);
            place->setForegroundRole(QPalette::WindowText);
        } else {
            place->setText(QString::fromUtf8(Texts::noPlace));
            place->setFont(noPlaceFont);
            place->setForegroundRole(QPalette::PlaceholderText);
        }
        useMyLocation->setEnabled(!finding);
        // shown() takes this enabled state as the sign that a place is set, so the two have to
        // change together.
        clear->setEnabled(shownPlace.has_value());
        findingRow->setVisible(finding);
        problemColumn->setVisible(failure.has_value());
        if (failure) problem->setText(qs(description(*failure)));
        // The button appears for problems that the system's location settings can solve; other
        // problems show their text alone.
        openLocationServices->setVisible(failure.has_value() && canOpenLocationSettings(*failure));
        // The map marker follows the state too, so a place found by a lookup or removed with Clear
        // reaches the map as well as the label.
        editor->setPoint(shownPlace);
    }

    // The tab came into view: the stored place, every late result dropped.
    void appeared() { state.show(saved()); }
    // The tab left the view: a pending click is stored now.
    void disappeared() {
        // The delayed save passes the token of its click; here none is passed, because whatever
        // click is waiting should be stored. The saved place goes along so the state can compare
        // against what is already stored.
        store(state.flush(saved(), std::nullopt));
        state.cancelFinding();
    }

    // The state takes the new point at once, so the page shows it right away, while the write
    // waits for saveDelay.
    void placeClicked(const std::optional<GeoPoint>& point) {
        const SpeciesSettingsState::Token token = state.click(point);
        auto task = CancelToken::make();
        // Locking this later keeps the small cell with the Impl pointer alive, not the Impl
        // itself. The posted work therefore has to run on the thread that destroys the view.
        const std::weak_ptr<Impl*> weak = self;
        queue.postAfter(std::chrono::duration_cast<MainQueue::Duration>(saveDelay), [weak, task, token] {
            const auto alive = weak.lock();
            // The posted function stays in the queue after a cancel, so both the view and the task
            // are checked when it runs.
            if (!alive || task->isCancelled()) return;
            Impl& impl = **alive;
            impl.store(impl.state.flush(impl.saved(), token));
        });
        // Gives the state the handle of the scheduled save, together with the token of the click
        // it belongs to.
        state.setPendingChange(task, token);
    }

    // Starts one lookup and routes success, failure and exceptions through the same answered
    // function, so finishFinding ends the lookup in each case.
    void findPlace() {
        const std::optional<SpeciesSettingsState::Token> token = state.beginFinding();
        // No token means the state did not start a new lookup, so no finder is created.
        if (!token) return;
        const std::weak_ptr<Impl*> weak = self;
        const auto answered = [weak, token = *token](const LocationFinder::Answer& answer) {
            const auto alive = weak.lock();
            if (!alive) return;
            Impl& impl = **alive;
            // The token lets the state match the answer to its lookup, for instance when the tab
            // was left in the meantime and the lookup was cancelled.
            impl.store(impl.state.finishFinding(answer, token, impl.saved()));
            // The finder is still on the stack that called this: it goes on the next turn.
            impl.queue.post([weak] {
                // By the time this runs, another press may have put a new finder in place. One
                // that is still waiting belongs to that newer lookup and must stay.
                if (const auto later = weak.lock(); later && (*later)->finder && !(*later)->finder->isWaiting())
                    (*later)->finder.reset();
            });
        };
        try {
            // The service is created anew for each lookup. Both creating it and asking it for a
            // place can throw, so the two calls share the try block.
            finder = std::make_unique<LocationFinder>(
                links.locationService ? links.locationService() : LocationService::system(), queue);
            finder->currentPlace(answered);
        } catch (const LocationError& error) {
            finder.reset();
            // A failed start is reported as an ordinary answer; without it the state would go on
            // finding and the button would stay disabled.
            answered(error.problem());
        } catch (const std::exception&) {
            finder.reset();
            // Exceptions without a location problem of their own are shown as a missing fix.
            answered(LocationProblem::noFix);
        }
    }

    void downloadModel() {
        // The button can still be on screen just after the model became available, because render
        // follows a change with a delay. Such a click does nothing.
        if (environment.modelState.isAvailable(ModelFeature::species)) return;
        environment.area<ModelPacksCoordinator>().prompt(ModelFeature::species);
    }
};

// The lambdas keep a plain pointer to the model, so the model has to outlive the links. They look
// up its areas on each call, so a store that appears or changes later is picked up.
SpeciesSettingsView::Links SpeciesSettingsView::standard(const AppEnvironment& environment) {
    AppModel* model = &environment.model;
    Links links;
    links.saved = [model]() -> std::optional<GeoPoint> {
        LibraryStore* store = area<AppServices>(*model).store.get();
        // Without an open store the page behaves as if no place were saved.
        return store ? store->places().defaultLocation() : std::nullopt;
    };
    links.store = [model](const std::optional<GeoPoint>& point) {
        // Writes go through the coordinator, although the read above asks the store directly.
        area<PlacesCoordinator>(*model).setDefaultSpeciesLocation(point);
    };
    links.locationService = [model] { return area<AppPlatform>(*model).locationService(); };
    return links;
}

SpeciesSettingsView* SpeciesSettingsView::make(const AppEnvironment& environment, MainQueue& queue, QWidget* parent) {
    return make(environment, queue, standard(environment), parent);
}

// The links can be supplied by the caller here, which lets the page run against another source of
// places or another location service.
SpeciesSettingsView* SpeciesSettingsView::make(const AppEnvironment& environment, MainQueue& queue, Links links,
                                               QWidget* parent) {
    return SettingsPageRoot<SpeciesSettingsView>::make(parent, environment, queue, std::move(links));
}

SpeciesSettingsView* SpeciesSettingsView::of(QWidget* widget) {
    return SettingsPageRoot<SpeciesSettingsView>::of(widget);
}

SpeciesSettingsView::SpeciesSettingsView(QWidget* root, const AppEnvironment& environment, MainQueue& queue,
                                         Links links)
    : impl_(std::make_unique<Impl>(root, environment, queue, std::move(links))) {
    Impl& s = *impl_;
    root->setObjectName(QStringLiteral("speciesSettings"));
    // The map keeps its height: the page scrolls in the window's fixed size.
    auto* scroll = SettingsForm::scrollingPage(root);
    auto* content = new QWidget();
    auto* column = SettingsForm::pageLayout(content);
    const QColor secondary = root->palette().color(QPalette::PlaceholderText);

    auto* identification = SettingsForm::section(QString::fromUtf8(Texts::identification), content);
    auto* identificationRows = new QVBoxLayout(identification);
    s.installedRow = new QWidget(identification);
    {
        auto* line = new QHBoxLayout(s.installedRow);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(6);
        auto* symbol = new QLabel(s.installedRow);
        symbol->setPixmap(SymbolIcons::icon("checkmark.circle", secondary, symbolSize).pixmap(symbolSize, symbolSize));
        s.installed = new QLabel(QString::fromUtf8(Texts::installed), s.installedRow);
        s.installed->setTextFormat(Qt::PlainText);
        s.installed->setForegroundRole(QPalette::PlaceholderText);
        line->addWidget(symbol);
        line->addWidget(s.installed);
        line->addStretch(1);
    }
    identificationRows->addWidget(s.installedRow);
    s.download = new QPushButton(QString::fromUtf8(Texts::download), identification);
    identificationRows->addWidget(s.download, 0, Qt::AlignLeft);
    s.notOffered = SettingsForm::note(QString(), identification);
    s.notOffered->setObjectName(QStringLiteral("speciesNotOffered"));
    // Hidden from the start, since it has no text until render finds a model that cannot be
    // obtained.
    s.notOffered->hide();
    identificationRows->addWidget(s.notOffered);
    s.credits = SettingsForm::note(QString::fromUtf8(Texts::credits), identification);
    identificationRows->addWidget(s.credits);
    column->addWidget(identification);

    auto* where = SettingsForm::section(QString::fromUtf8(Texts::where), content);
    auto* whereRows = new QVBoxLayout(where);
    auto* placeRow = new QHBoxLayout();
    s.place = new QLabel(where);
    s.place->setTextFormat(Qt::PlainText);
    s.noPlaceFont = s.place->font();
    s.placeFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // The fixed-width font takes the label's point size, so switching between a place and the
    // placeholder changes the typeface but not the nominal size.
    s.placeFont.setPointSizeF(s.noPlaceFont.pointSizeF());
    s.useMyLocation = new QPushButton(SymbolIcons::icon("location", root->palette().color(QPalette::ButtonText),
                                                        symbolSize),
                                      QString::fromUtf8(Texts::useMyLocation), where);
    s.clear = new QPushButton(QString::fromUtf8(Texts::clear), where);
    placeRow->addWidget(s.place, 0, Qt::AlignVCenter);
    placeRow->addStretch(1);
    placeRow->addWidget(s.useMyLocation, 0, Qt::AlignVCenter);
    placeRow->addWidget(s.clear, 0, Qt::AlignVCenter);
    whereRows->addLayout(placeRow);

    s.findingRow = new QWidget(where);
    auto* findingLine = new QHBoxLayout(s.findingRow);
    findingLine->setContentsMargins(0, 0, 0, 0);
    findingLine->setSpacing(6);
    auto* spinner = new QProgressBar(s.findingRow);
    // In Qt an empty range from 0 to 0 turns the bar into a busy indicator, which suits a lookup
    // of unknown length.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(16, 16);
    findingLine->addWidget(spinner);
    findingLine->addWidget(SettingsForm::note(QString::fromUtf8(Texts::finding), s.findingRow), 1);
    whereRows->addWidget(s.findingRow);

    s.problemColumn = new QWidget(where);
    auto* problemLines = new QVBoxLayout(s.problemColumn);
    problemLines->setContentsMargins(0, 0, 0, 0);
    problemLines->setSpacing(4);
    s.problem = SettingsForm::note(QString(), s.problemColumn);
    s.openLocationServices = new QPushButton(QString::fromUtf8(Texts::openLocationServices), s.problemColumn);
    QFont small = s.openLocationServices->font();
    small.setPointSizeF(small.pointSizeF() * 0.92);
    s.openLocationServices->setFont(small);
    problemLines->addWidget(s.problem);
    problemLines->addWidget(s.openLocationServices, 0, Qt::AlignLeft);
    whereRows->addWidget(s.problemColumn);

    // Starts without a point; the render at the end of the constructor and the one on appearing
    // set it from the state.
    s.editor = LocationMapEditor::fromSettings(area<Preferences>(environment.model), queue,
                                               QString::fromUtf8(Texts::marker), std::nullopt, mapHeight, where);
    whereRows->addWidget(s.editor);
    s.caption = SettingsForm::note(QString::fromUtf8(Texts::caption), where);
    whereRows->addWidget(s.caption);
    column->addWidget(where);
    column->addStretch(1);
    // The content widget has no parent until the scroll area takes ownership here. Its layout is
    // already filled, as Qt expects before a widget is handed over.
    scroll->setWidget(content);

    Impl* impl = &s;
    // A plain callback, not a Qt connection, so nothing disconnects it automatically; the
    // destructor clears it.
    s.editor->onPointChanged = [impl](const std::optional<GeoPoint>& point) { impl->placeClicked(point); };
    QObject::connect(s.download, &QPushButton::clicked, root, [impl] { impl->downloadModel(); });
    QObject::connect(s.useMyLocation, &QPushButton::clicked, root, [impl] { impl->findPlace(); });
    // Clear skips the delay that map clicks have: setNow returns its Save at once and it is stored
    // in the same call.
    QObject::connect(s.clear, &QPushButton::clicked, root,
                     [impl] { impl->store(impl->state.setNow(std::nullopt, impl->saved())); });
    QObject::connect(s.openLocationServices, &QPushButton::clicked, root, [impl] {
        impl->environment.area<AppPlatform>().openURL(Texts::locationServicesAddress);
    });
    // Appearing first loads the saved place and then renders directly, so the tab does not open
    // with the previous contents until the queue gets to the observation.
    s.watch = new TabVisibility(root, [impl] {
        impl->appeared();
        impl->render();
    }, [impl] { impl->disappeared(); });
    // Fills the page before the tab is first shown, when the state does not yet hold the saved
    // place.
    s.render();
}

SpeciesSettingsView::~SpeciesSettingsView() {
    Impl& s = *impl_;
    // A page torn down while shown still stores its pending click; the hide
    // that its widget gets afterwards must not reach this view.
    if (s.watch->showing()) s.disappeared();
    delete s.watch;
    // The observation's callback holds a raw Impl pointer, so it has to end before impl_ is freed.
    s.observation.cancel();
    // The editor belongs to the widget tree and can outlast this object; a click reported after
    // that would reach a freed Impl.
    s.editor->onPointChanged = nullptr;
}

QWidget* SpeciesSettingsView::widget() const { return impl_->root; }
SpeciesSettingsState& SpeciesSettingsView::state() { return impl_->state; }
LocationMapEditor* SpeciesSettingsView::editor() const { return impl_->editor; }
QPushButton* SpeciesSettingsView::useMyLocation() const { return impl_->useMyLocation; }
QPushButton* SpeciesSettingsView::clear() const { return impl_->clear; }
QPushButton* SpeciesSettingsView::download() const { return impl_->download; }
QPushButton* SpeciesSettingsView::openLocationServices() const { return impl_->openLocationServices; }
void SpeciesSettingsView::renderNow() { impl_->render(); }

// Reads the answer back from the widgets, not from the state, so it reports the last render and
// can lag behind a change still waiting in the queue.
SpeciesSettingsView::Shown SpeciesSettingsView::shown() const {
    const Impl& s = *impl_;
    Shown out;
    // isHidden reflects the widget's own flag, whereas isVisible would be false for everything
    // while the page itself is off screen.
    out.modelInstalled = !s.installedRow->isHidden();
    // The label always has text, so the Clear button decides whether that text is a place or the
    // placeholder.
    if (s.clear->isEnabled()) out.place = s.place->text().toStdString();
    out.finding = !s.findingRow->isHidden();
    if (!s.problemColumn->isHidden()) out.problem = s.problem->text().toStdString();
    // A button inside a hidden column does not count as hidden itself, so the column is checked as
    // well.
    out.openLocationServices = !s.problemColumn->isHidden() && !s.openLocationServices->isHidden();
    out.caption = s.caption->text().toStdString();
    if (!s.notOffered->isHidden()) out.notOffered = s.notOffered->text().toStdString();
    out.credits = !s.credits->isHidden();
    return out;
}

}  // namespace velk
