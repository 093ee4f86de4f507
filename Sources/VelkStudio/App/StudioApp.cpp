#include "VelkStudio/App/StudioApp.hpp"
#include "VelkStudio/App/QtAppPlatform.hpp"
#include "VelkStudio/Coordination/Effects/EffectsWorkbench.hpp"

#include <algorithm>
#include <iterator>
#include <utility>

#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QGuiApplication>
#include <QKeySequence>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QScreen>
#include <QScrollArea>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTimer>
#include <QVBoxLayout>

#include "VelkCore/Features/Library/List/Filtering/LibraryViewMode.hpp"
#include "VelkCore/State/Library/LibraryState.hpp"
#include "VelkStudio/App/AppMenuBar.hpp"
#include "VelkStudio/App/DesktopAccessibility.hpp"
#include "VelkStudio/App/QtMainQueue.hpp"
#include "VelkCore/Support/State/Preferences.hpp"
#include "VelkStudio/App/Shell.hpp"
#include "VelkCore/Features/App/Diagnostics/SystemDescription.hpp"
#include "VelkCore/Model/Product/ProductIdentity.hpp"
#include "VelkStudio/Coordination/AppModel.hpp"
#include "VelkCore/Support/State/Observed.hpp"
#include "VelkStudio/Coordination/AppModelMenus.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryOpeningCoordinator.hpp"
#include "VelkStudio/Views/Library/LibraryRowSource.hpp"
#include "VelkStudio/Views/Library/LibraryTable.hpp"
#include "VelkStudio/Views/SampleDrag.hpp"
#include "VelkStudio/Views/MainWindowView.hpp"
#include "VelkStudio/Views/Settings/SettingsWindow.hpp"
#include "VelkStudio/App/WindowGeometry.hpp"
#include "VelkStudio/Views/Library/SidebarView.hpp"
#include "VelkStudio/Views/Support/AboutView.hpp"
#include "VelkStudio/Views/Support/AcknowledgementsView.hpp"
#include "VelkStudio/Views/Support/KeyboardShortcutsView.hpp"

namespace velk {

namespace {

QString productName() {
    return QString::fromUtf8(ProductIdentity::name.data(), static_cast<int>(ProductIdentity::name.size()));
}

// Start-up goes on at the main window's first paint after it was shown,
// or once it has been shown for a while without one (started minimised,
// or a platform that reports no frame), whichever comes first.
class FirstPaintWatch final : public QObject {
public:
    // The wait's timer is the window's child under a name, so a test can
    // hold it and end it instead of waiting the time out.
    FirstPaintWatch(QWidget* window, std::function<void()> ready)
        : window_(window), ready_(std::move(ready)), timer_(new QTimer(window)) {
        timer_->setObjectName(QStringLiteral("firstPaintWait"));
        timer_->setSingleShot(true);
        timer_->setInterval(StudioApp::firstPaintTimeoutMs);
        QObject::connect(timer_, &QTimer::timeout, this, [this] { fire(); });
    }
    // Watches `widget` for paints; the window itself for showing.
    void watch(QWidget* widget) { widget->installEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ && event->type() == QEvent::Show && !waiting_) {
            waiting_ = true;
            timer_->start();
        } else if (watched == window_ && event->type() == QEvent::Hide) {
            waiting_ = false;
            timer_->stop();
        } else if (event->type() == QEvent::Paint && waiting_) {
            // After the paint has finished, not inside it.
            QTimer::singleShot(0, this, [this] { fire(); });
        }
        return false;
    }

private:
    void fire() {
        if (!waiting_) return;
        waiting_ = false;
        timer_->stop();
        ready_();
    }

    QWidget* window_;
    std::function<void()> ready_;
    QTimer* timer_;
    bool waiting_ = false;
};

// Runs `work` once, after the next paint of `widget` has finished, at once
// when it is not on the screen to paint, or after a while without a paint (a
// minimised window). `coming`: the widget is hidden for a moment only (the
// list while its placeholder stands in), so its paint is waited for.
class AfterNextPaint final : public QObject {
public:
    static void run(QWidget* widget, std::function<void()> work, bool coming = false) {
        if (!widget->window()->isVisible() || (!widget->isVisible() && !coming)) return work();
        widget->installEventFilter(new AfterNextPaint(widget, std::move(work)));
    }

    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && work_) QTimer::singleShot(0, this, [this] { fire(); });
        return false;
    }

private:
    AfterNextPaint(QWidget* widget, std::function<void()> work) : QObject(widget), work_(std::move(work)) {
        QTimer::singleShot(StudioApp::firstPaintTimeoutMs, this, [this] { fire(); });
    }
    void fire() {
        if (!work_) return;
        deleteLater();
        std::exchange(work_, nullptr)();
    }
    std::function<void()> work_;
};

class MainWindow final : public QMainWindow {
public:
    using QMainWindow::QMainWindow;
};

// The first time on the middle of the screen; later where the user left it.
void showCentred(QWidget* window) {
    if (!window->property("velkPlaced").toBool()) {
        if (const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen()) {
            QRect frame = window->frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            window->move(frame.topLeft());
        }
        window->setProperty("velkPlaced", true);
    }
    window->show();
}

QWidget* makeWindow(const QString& title, QSize minimum, QSize size, QWidget* content) {
    auto* window = new QWidget(nullptr, Qt::Window);
    window->setWindowTitle(title);
    window->setMinimumSize(minimum);
    window->resize(size);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    return window;
}

}  // namespace

struct StudioApp::Windows {
    explicit Windows(AppEnvironment environment) : environment(environment) {}
    // What every window below is built from.
    AppEnvironment environment;
    std::unique_ptr<MainWindow> main;
    std::unique_ptr<LibraryTable> table;
    std::unique_ptr<MainWindowView> view;
    std::unique_ptr<WindowDrop> drop;
    std::unique_ptr<FirstPaintWatch> watch;
    std::unique_ptr<QWidget> shortcuts;
    std::unique_ptr<QWidget> acknowledgements;
    std::unique_ptr<QWidget> about;
    std::unique_ptr<SettingsWindow> settings;
    std::unique_ptr<MenuModel> menuModel;
    std::unique_ptr<AppMenuBar> menuBar;

    QWidget* madeShortcuts();
    QWidget* madeAcknowledgements();
    QWidget* madeAbout();
    SettingsWindow& madeSettings(MainQueue& queue);
    void answersQuit(QWidget* window);
};

namespace {

// The desktop, and the effects workbench over the installed plug-in host
// unless the caller brought its own.
AppModel::Options withPlatform(AppModel::Options options, MainQueue& queue) {
    if (!options.platform) options.platform = std::make_shared<QtAppPlatform>();
    if (!options.effects) {
        if (!options.preferences) options.preferences = std::make_shared<InMemoryPreferences>();
        options.effects = EffectsWorkbench::make(queue, *options.preferences, *options.platform);
    }
    return options;
}

}  // namespace

StudioApp::StudioApp(AppModelOptions options)
    : queue_(std::make_unique<QtMainQueue>()),
      model_(AppModel::make(*queue_, withPlatform(std::move(options), *queue_))),
      windows_(std::make_unique<Windows>(model_->environment())) {
    if (auto* desktop = dynamic_cast<QtAppPlatform*>(&model_->platform())) desktop->showSettings = [this] { showSettings(); };
    auto& w = *windows_;
    w.main = std::make_unique<MainWindow>();
    w.main->setWindowTitle(productName());
    w.main->setMinimumSize(mainMinWidth, mainMinHeight);
    w.main->resize(defaultWidth, defaultHeight);
    // The size and place the user left it at, from the last run on.
    WindowGeometry::restore(*w.main, model_->preferences());
    WindowGeometry::keep(*w.main, model_->preferences());
    w.table = std::make_unique<LibraryTable>(w.main.get());
    w.view = std::make_unique<MainWindowView>(w.environment, model_, *queue_, *w.table, w.main.get());
    w.main->setCentralWidget(w.view->widget());
    w.view->setAccessibility(DesktopAccessibility::read());
    w.view->followWindowWidth(w.main.get());
    if (auto* sidebar = SidebarView::of(w.view->view(ViewKinds::sidebar)))
        sidebar->onShowSettings = [this] { showSettings(); };

    AppModel* model = &w.environment.model;
    w.table->setSource(libraryRowSource(*model));
    w.table->attach(*model, *queue_, model->preferences());
    w.drop = std::make_unique<WindowDrop>(*model, w.main.get());

    w.watch = std::make_unique<FirstPaintWatch>(w.main.get(), [this] { startUp(); });
    w.watch->watch(w.main.get());
    w.watch->watch(w.table->widget());
    if (auto* view = w.table->widget()->findChild<QWidget*>(QStringLiteral("qt_scrollarea_viewport"))) w.watch->watch(view);

    w.menuModel = makeAppModelMenus(*model);
    w.menuBar = std::make_unique<AppMenuBar>(
        w.main->menuBar(), *w.menuModel,
        std::map<std::string, std::function<void()>>{
            {"about", [this] { showAbout(); }},
            {"settings", [this] { showSettings(); }},
            {"quit", [] { QApplication::quit(); }},
            {"keyboardShortcuts", [this] { showShortcuts(); }},
            {"acknowledgements", [this] { showAcknowledgements(); }},
        },
        *queue_);
    AppMenuBar::installUndoKeyFilter();
}

// The windows besides the main one are built when first asked for, so the
// start builds only what the first view shows.
QWidget* StudioApp::Windows::madeShortcuts() {
    if (!shortcuts) {
        shortcuts.reset(makeWindow(QStringLiteral("Keyboard Shortcuts"),
                                   QSize(KeyboardShortcutsView::minimumWidth, KeyboardShortcutsView::minimumHeight),
                                   QSize(KeyboardShortcutsView::idealWidth, KeyboardShortcutsView::idealHeight),
                                   KeyboardShortcutsView::make()));
        answersQuit(shortcuts.get());
    }
    return shortcuts.get();
}

QWidget* StudioApp::Windows::madeAcknowledgements() {
    if (!acknowledgements) {
        acknowledgements.reset(makeWindow(QStringLiteral("Acknowledgements"), QSize(480, 360), QSize(620, 680),
                                          AcknowledgementsView::make(CreditsDocument::text())));
        answersQuit(acknowledgements.get());
    }
    return acknowledgements.get();
}

QWidget* StudioApp::Windows::madeAbout() {
    if (!about) {
        about.reset(makeWindow(QString::fromStdString("About " + std::string(ProductIdentity::name)), QSize(480, 360),
                               QSize(620, 680),
                               AboutView::make(CreditsDocument::text(), SystemDescription::current().appVersion)));
        answersQuit(about.get());
    }
    return about.get();
}

SettingsWindow& StudioApp::Windows::madeSettings(MainQueue& queue) {
    if (!settings) {
        settings = std::make_unique<SettingsWindow>(environment, queue, SettingsTabFactories::standard(environment, queue));
        answersQuit(settings->window());
    }
    return *settings;
}

// Quit works from every window, as it does from the main one.
void StudioApp::Windows::answersQuit(QWidget* window) {
    menuBar->answerKeysIn(window, {"quit"});
}

StudioApp::~StudioApp() {
    alive_.reset();
    windows_.reset();
}

void StudioApp::startUp() {
    ++startUps_;
    model_->mainWindowReady();
    AppIconSwitcher::start();
    if (startUps_ == 1) waitForFirstList();
}

// The opening over, its reloads shown and the list drawn with them: only
// then the work kept for after the start, so it never shares the processor
// with the opening.
void StudioApp::waitForFirstList() {
    bool opening = false;
    std::weak_ptr<void> alive = alive_;
    listWait_ = std::make_shared<Observation>(Observation::track(
        [&] { opening = area<LibraryDataCoordinator>(*model_).libraryPhase().isOpening(); },
        [this, alive] {
            if (!alive.expired()) waitForFirstList();
        },
        *queue_));
    if (opening) return;
    listWait_.reset();
    area<LibraryOpeningCoordinator>(*model_).afterReloads([this, alive] {
        if (alive.expired()) return;
        QWidget* list = windows_->table->widget();
        if (auto* rows = qobject_cast<QAbstractScrollArea*>(list)) list = rows->viewport();
        // The list shows once its page's placeholder moment is over; a window
        // on the map, Places or an empty library shows no list to wait for.
        const bool coming = windows_->view->showsSkeleton() &&
                            area<LibraryState>(*model_).viewMode() == ViewMode::library;
        AfterNextPaint::run(list, [this, alive] {
            if (alive.expired()) return;
            listShown_ = true;
            if (auto work = std::exchange(afterFirstStartUp_, nullptr)) work();
            // On a turn of its own, after whatever waited for this paint.
            queue_->post([this, alive] {
                if (!alive.expired()) windows_->view->startUpOver();
            });
        }, coming);
    });
}

void StudioApp::afterFirstStartUp(std::function<void()> work) {
    if (listShown_) work();
    else afterFirstStartUp_ = std::move(work);
}

void StudioApp::showMainWindow() {
    windows_->main->show();
    windows_->main->raise();
    windows_->main->activateWindow();
}

void StudioApp::closeMainWindow() {
    windows_->main->close();
}

void StudioApp::showShortcuts() {
    QWidget* window = windows_->madeShortcuts();
    showCentred(window);
    window->raise();
}

void StudioApp::showAcknowledgements() {
    QWidget* window = windows_->madeAcknowledgements();
    showCentred(window);
    window->raise();
}

void StudioApp::showAbout() {
    QWidget* window = windows_->madeAbout();
    showCentred(window);
    window->raise();
}

void StudioApp::showSettings() {
    // The tab chosen last, or the one a sidebar menu just chose.
    SettingsWindow& settings = windows_->madeSettings(*queue_);
    settings.selectStored();
    QWidget* window = settings.window();
    showCentred(window);
    window->raise();
    window->activateWindow();
}

QWidget* StudioApp::mainWindow() const {
    return windows_->main.get();
}
QWidget* StudioApp::shortcutsWindow() const {
    return windows_->madeShortcuts();
}
QWidget* StudioApp::acknowledgementsWindow() const {
    return windows_->madeAcknowledgements();
}
QWidget* StudioApp::aboutWindow() const {
    return windows_->madeAbout();
}
QWidget* StudioApp::settingsWindow() const {
    return windows_->madeSettings(*queue_).window();
}
SettingsWindow& StudioApp::settings() {
    return windows_->madeSettings(*queue_);
}
const AppEnvironment& StudioApp::environment() const {
    return windows_->environment;
}
LibraryTable& StudioApp::table() {
    return *windows_->table;
}
MainWindowView& StudioApp::mainView() {
    return *windows_->view;
}

}  // namespace velk
