#pragma once

#include <functional>
#include <memory>
#include <optional>

class QTabWidget;
class QWidget;

namespace velk {

struct AppEnvironment;
class MainQueue;
enum class SettingsTab;

// Makes one tab's content; the window owns what it returns.
using SettingsTabFactory = std::function<QWidget*()>;

// What each tab shows, so the areas that own a tab put their own view in.
struct SettingsTabFactories {
    SettingsTabFactory general, sidebar, devices, species, models, privacy, advanced;

    // General, Sidebar and Privacy as built here; the others labelled placeholders.
    static SettingsTabFactories standard(const AppEnvironment& environment, MainQueue& queue);
    const SettingsTabFactory& of(SettingsTab tab) const;
};

// A tab not built yet: its title and a line saying so.
QWidget* makeSettingsPlaceholder(SettingsTab tab);

// The settings window: a top-level, non-modal window of fixed size with the
// seven tabs. Without an initial tab it shows the tab stored under
// "settings.tab", follows that key while open and stores the tab the user
// chooses; with one it shows that tab and stores nothing.
class SettingsWindow {
public:
    SettingsWindow(const AppEnvironment& environment, MainQueue& queue, const SettingsTabFactories& tabs,
                   std::optional<SettingsTab> initialTab = std::nullopt);
    ~SettingsWindow();
    SettingsWindow(const SettingsWindow&) = delete;
    SettingsWindow& operator=(const SettingsWindow&) = delete;

    QWidget* window() const;
    QTabWidget* tabs() const;
    SettingsTab selected() const;
    // Shows the tab the key names now (before the window is shown again);
    // the given tab when opened on one.
    void selectStored();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace velk
