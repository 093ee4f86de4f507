#include "VelkStudio/Views/Settings/SettingsWindow.hpp"

#include <QApplication>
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
#include "VelkStudio/Views/Settings/GeneralSettingsView.hpp"
#include "VelkStudio/Views/Settings/PrivacySettingsView.hpp"
#include "VelkStudio/Views/Settings/SidebarSettingsView.hpp"
#include "VelkStudio/Views/SymbolIcons.hpp"

namespace velk {

namespace {

constexpr int tabIconSize = 16;

int indexOf(SettingsTab tab) {
    const auto at = std::find(std::begin(allSettingsTabs), std::end(allSettingsTabs), tab);
    return static_cast<int>(at - std::begin(allSettingsTabs));
}

}  // namespace

SettingsTabFactories SettingsTabFactories::standard(const AppEnvironment& environment, MainQueue& queue) {
    SettingsTabFactories made;
    made.general = [environment, &queue] { return GeneralSettingsView::make(environment, queue)->widget(); };
    made.sidebar = [environment, &queue] { return SidebarSettingsView::make(environment, queue)->widget(); };
    // Filled by the devices settings view once it is wired in.
    made.devices = [] { return makeSettingsPlaceholder(SettingsTab::devices); };
    made.species = [] { return makeSettingsPlaceholder(SettingsTab::species); };
    made.models = [] { return makeSettingsPlaceholder(SettingsTab::models); };
    made.privacy = [environment, &queue] { return PrivacySettingsView::make(environment, queue)->widget(); };
    made.advanced = [] { return makeSettingsPlaceholder(SettingsTab::advanced); };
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
        std::optional<std::string> stored;
        following = Observation::track([&] { stored = environment.settings().tabName().get(); },
                                       [this] { follow(); }, queue);
        show(settingsSelection(initialTab, stored));
    }

    void show(SettingsTab tab) {
        const QSignalBlocker quiet(tabs);
        tabs->setCurrentIndex(indexOf(tab));
    }
};

SettingsWindow::SettingsWindow(const AppEnvironment& environment, MainQueue& queue, const SettingsTabFactories& tabs,
                               std::optional<SettingsTab> initialTab)
    : state_(std::make_unique<State>(environment, queue, initialTab)) {
    State& s = *state_;
    s.window = std::make_unique<QWidget>(nullptr, Qt::Window);
    s.window->setWindowTitle(qs(SettingsWindowValues::title));
    s.window->setFixedSize(SettingsWindowValues::width, SettingsWindowValues::height);
    auto* layout = new QVBoxLayout(s.window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    s.tabs = new QTabWidget(s.window.get());
    s.tabs->setDocumentMode(false);
    const QColor tint = s.window->palette().color(QPalette::WindowText);
    for (const SettingsTab tab : allSettingsTabs) {
        QWidget* page = tabs.of(tab) ? tabs.of(tab)() : makeSettingsPlaceholder(tab);
        s.tabs->addTab(page, SymbolIcons::icon(symbol(tab), tint, tabIconSize), qs(title(tab)));
    }
    layout->addWidget(s.tabs);
    QObject::connect(s.tabs, &QTabWidget::currentChanged, s.tabs, [this](int index) {
        if (index < 0 || index >= static_cast<int>(std::size(allSettingsTabs))) return;
        if (settingsTabToStore(state_->initialTab, allSettingsTabs[index]))
            state_->environment.settings().storeTab(allSettingsTabs[index]);
    });
    s.follow();
}

SettingsWindow::~SettingsWindow() = default;

QWidget* SettingsWindow::window() const { return state_->window.get(); }
QTabWidget* SettingsWindow::tabs() const { return state_->tabs; }

SettingsTab SettingsWindow::selected() const {
    const int index = state_->tabs->currentIndex();
    return index >= 0 && index < static_cast<int>(std::size(allSettingsTabs)) ? allSettingsTabs[index]
                                                                              : SettingsTab::general;
}

void SettingsWindow::selectStored() { state_->follow(); }

}  // namespace velk
