#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class QLabel;
class QPushButton;
class QWidget;

namespace velk {

struct AppEnvironment;
class BusyIndicator;
class MainQueue;
class ModelPackRow;

// The Models tab: every catalogue pack with its buttons, the space the models
// folder takes (measured off the main thread once per revision while the tab
// shows), "Check for Updates" with its indicator, the way to the folder, and
// the list's failure. Showing the tab asks for the list.
class ModelsSettingsView {
public:
    // The view belongs to its widget and goes with it.
    static ModelsSettingsView* make(const AppEnvironment& environment, MainQueue& queue, QWidget* parent = nullptr);
    static ModelsSettingsView* of(QWidget* widget);
    ModelsSettingsView(QWidget* root, const AppEnvironment& environment, MainQueue& queue);
    ~ModelsSettingsView();
    ModelsSettingsView(const ModelsSettingsView&) = delete;
    ModelsSettingsView& operator=(const ModelsSettingsView&) = delete;

    QWidget* widget() const;
    const std::vector<ModelPackRow*>& rows() const;
    QLabel* diskSpaceUsed() const;
    std::int64_t totalUse() const;
    QPushButton* checkForUpdates() const;
    BusyIndicator* loadingIndicator() const;
    QPushButton* showInFileManager() const;
    // The failure line (its symbol and text); hidden unless the last fetch failed.
    QWidget* failureLine() const;
    QLabel* failureText() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace velk
