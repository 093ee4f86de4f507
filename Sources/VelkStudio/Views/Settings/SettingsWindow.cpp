/*
 * Puts together the settings window: a row of tool buttons over a tab widget whose own bar is
 * hidden. A tab's position in allSettingsTabs serves as page index and button id alike, and that
 * shared number ties the two together. A button click changes the page, and the page change checks
 * the matching button and, when allowed, stores the tab through the coordinator. In the other
 * direction State::follow reads the stored name, shows its tab and does so again on a change, with
 * a flag that keeps such moves from being stored.
 */
#include "VelkStudio/Views/Settings/SettingsWindow.hpp"

#include <QApplication>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QTabBar>
#include <QToolButton>
#include <QLabel>
#include <QPalette>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>

#include <iterator>

#include "VelkCore/Support/State/Observed.hpp"
#include "VelkStudio/Composition/Settings/SettingsValues.hpp"
#include "VelkStudio/Coordination/AppEnvironment.hpp"
#include "VelkStudio/Coordination/Settings/SettingsCoordinator.hpp"
#include "VelkStudio/Views/QtText.hpp"
#include "VelkStudio/Views/Settings/AdvancedSettingsView.hpp"
#include "VelkStudio/Views/Settings/DevicesSettingsView.hpp"
#include "VelkStudio/Views/Settings/GeneralSettingsView.hpp"
#include "VelkStudio/Views/Settings/ModelsSettingsView.hpp"
#include "VelkStudio/Views/Settings/PrivacySettingsView.hpp"
#include "VelkStudio/Views/Settings/SidebarSettingsView.hpp"
#include "VelkStudio/Views/Settings/SpeciesSettingsView.hpp"
#include "VelkStudio/Views/SymbolIcons.hpp"

namespace velk {

namespace {

constexpr int tabIconSize = 22;
constexpr int tabItemWidth = 68;

// A tab that is not in the array gives the array's size, one past the last page, and QTabWidget
// stays on its page for such an index.
int indexOf(SettingsTab tab) {
    const auto at = std::find(std::begin(allSettingsTabs), std::end(allSettingsTabs), tab);
    return static_cast<int>(at - std::begin(allSettingsTabs));
}

}  // namespace

// The factories keep copies of what they need from the environment but only a reference to the
// queue, so the queue must outlive them. No view is built until its factory is called. All seven
// members are set, so a window made from these needs no placeholder.
SettingsTabFactories SettingsTabFactories::standard(const AppEnvironment& environment, MainQueue& queue) {
    SettingsTabFactories made;
    made.general = [environment, &queue] { return GeneralSettingsView::make(environment, queue)->widget(); };
    made.sidebar = [environment, &queue] { return SidebarSettingsView::make(environment, queue)->widget(); };
    made.devices = [environment] { return makeDevicesSettingsView(environment.model, nullptr); };
    made.species = [environment, &queue] { return SpeciesSettingsView::make(environment, queue)->widget(); };
    made.models = [environment, &queue] { return ModelsSettingsView::make(environment, queue)->widget(); };
    made.privacy = [environment, &queue] { return PrivacySettingsView::make(environment, queue)->widget(); };
    made.advanced = [environment, &queue] { return AdvancedSettingsView::make(environment, queue)->widget(); };
    return made;
}

const SettingsTabFactory& SettingsTabFactories::of(SettingsTab tab) const {
    switch (tab) {
        case SettingsTab::general: return general;
        case SettingsTab::sidebar: return sidebar;
        case SettingsTab::devices: return devices;
        case SettingsTab::species: return species;
        case SettingsTab::models: return models;
        case SettingsTab::privacy: return privacy;
        case SettingsTab::advanced: return advanced;
    }
    // Reached only by a value that no case names; leaving out a default lets a compiler warn about
    // an enumerator without a case.
    return general;
}

QWidget* makeSettingsPlaceholder(SettingsTab tab) {
    auto* page = new QWidget();
    page->setObjectName(QStringLiteral("settingsPlaceholder"));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(20, 20, 20, 20);
    auto* heading = new QLabel(qs(title(tab)), page);
    heading->setTextFormat(Qt::PlainText);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    auto* note = new QLabel(QStringLiteral("These settings are not in this version yet."), page);
    note->setTextFormat(Qt::PlainText);
    note->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(heading, 0, Qt::AlignHCenter);
    layout->addWidget(note, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    // Equal stretches above and below centre the two lines vertically.
    layout->insertStretch(0, 1);
    return page;
}

struct SettingsWindow::State {
    State(const AppEnvironment& environment, MainQueue& queue, std::optional<SettingsTab> initialTab)
        : environment(environment), queue(queue), initialTab(initialTab) {}
    const AppEnvironment environment;
    MainQueue& queue;
    std::optional<SettingsTab> initialTab;
    std::unique_ptr<QWidget> window;
    QTabWidget* tabs = nullptr;
    Observation following;

    void follow() {
        // Opened on a given tab: the key is neither read nor followed.
        if (initialTab) {
            show(*initialTab);
            return;
        }
        std::optional<std::string> stored;
        // Reading the name inside track is what ties the observation to it. The callback calls
        // follow, which tracks anew before it shows the tab, and stored must be filled by the time
        // track returns because the selection below uses it.
        following = Observation::track([&] { stored = environment.area<SettingsCoordinator>().tabName().get(); },
                                       [this] { follow(); }, queue);
        show(settingsSelection(initialTab, stored));
    }

    void show(SettingsTab tab) {
        // Showing the stored tab stores nothing again.
        showing = true;
        // currentChanged is emitted inside this call, so the flag has to surround it. The matching
        // button is still checked, as that handler does not look at the flag.
        tabs->setCurrentIndex(indexOf(tab));
        showing = false;
    }
    bool showing = false;
};

SettingsWindow::SettingsWindow(const AppEnvironment& environment, MainQueue& queue, const SettingsTabFactories& tabs,
                               std::optional<SettingsTab> initialTab)
    : state_(std::make_unique<State>(environment, queue, initialTab)) {
    State& s = *state_;
    // Without a parent the unique_ptr is the sole owner; the widgets built below become its
    // children and go with it.
    s.window = std::make_unique<QWidget>(nullptr, Qt::Window);
    s.window->setWindowTitle(qs(SettingsWindowValues::title));
    s.window->setFixedSize(SettingsWindowValues::width, SettingsWindowValues::height);
    auto* layout = new QVBoxLayout(s.window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    s.tabs = new QTabWidget(s.window.get());
    s.tabs->setDocumentMode(true);
    // Seven items side by side as the desktop's settings windows show them,
    // each symbol above its title: a row of tab buttons over the pages, the
    // tab widget's own bar (too narrow for seven) hidden.
    auto* bar = new QWidget(s.window.get());
    bar->setObjectName(QStringLiteral("settingsTabBar"));
    auto* items = new QHBoxLayout(bar);
    items->setContentsMargins(8, 6, 8, 4);
    items->setSpacing(2);
    items->addStretch(1);
    auto* group = new QButtonGroup(bar);
    group->setExclusive(true);
    const QColor tint = s.window->palette().color(QPalette::WindowText);
    int index = 0;
    for (const SettingsTab tab : allSettingsTabs) {
        // An empty factory tests as false and gets the placeholder. addTab then takes over the
        // page, which needs no parent before that.
        QWidget* page = tabs.of(tab) ? tabs.of(tab)() : makeSettingsPlaceholder(tab);
        const QIcon icon = SymbolIcons::icon(symbol(tab), tint, tabIconSize);
        s.tabs->addTab(page, icon, qs(title(tab)));
        auto* item = new QToolButton(bar);
        item->setText(qs(title(tab)));
        item->setIcon(icon);
        item->setIconSize(QSize(tabIconSize, tabIconSize));
        item->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        item->setCheckable(true);
        item->setAutoRaise(true);
        item->setMinimumWidth(tabItemWidth);
        // Ids count from 0 in the order the pages are added, so the third button and the third
        // page are both 2.
        group->addButton(item, index++);
        items->addWidget(item);
    }
    items->addStretch(1);
    s.tabs->tabBar()->hide();
    layout->addWidget(bar);
    layout->addWidget(s.tabs);
    // idClicked comes from a click and not from setChecked, so checking a button in the next
    // handler does not set off another page change.
    QObject::connect(group, &QButtonGroup::idClicked, s.tabs, [tabsWidget = s.tabs](int id) { tabsWidget->setCurrentIndex(id); });
    QObject::connect(s.tabs, &QTabWidget::currentChanged, group, [group](int id) {
        if (auto* item = group->button(id)) item->setChecked(true);
    });
    // Connected after the pages are in, because the first addTab already makes page 0 current and
    // could otherwise store it. An index of -1, which means no current page, is turned away before
    // the array is read.
    QObject::connect(s.tabs, &QTabWidget::currentChanged, s.tabs, [this](int index) {
        if (state_->showing || index < 0 || index >= static_cast<int>(std::size(allSettingsTabs))) return;
        if (settingsTabToStore(state_->initialTab, allSettingsTabs[index]))
            state_->environment.area<SettingsCoordinator>().storeTab(allSettingsTabs[index]);
    });
    s.follow();
    // If follow shows the page that is already current, such as page 0 on opening, no
    // currentChanged comes and no button would be checked without this.
    if (auto* item = group->button(s.tabs->currentIndex())) item->setChecked(true);
}

SettingsWindow::~SettingsWindow() = default;

QWidget* SettingsWindow::window() const { return state_->window.get(); }
QTabWidget* SettingsWindow::tabs() const { return state_->tabs; }

SettingsTab SettingsWindow::selected() const {
    const int index = state_->tabs->currentIndex();
    // With no current page the index is -1, and general is the answer.
    return index >= 0 && index < static_cast<int>(std::size(allSettingsTabs)) ? allSettingsTabs[index]
                                                                              : SettingsTab::general;
}

// Runs the whole of follow, so a new observation replaces the earlier one when the stored name is
// in use.
void SettingsWindow::selectStored() { state_->follow(); }

}  // namespace velk
