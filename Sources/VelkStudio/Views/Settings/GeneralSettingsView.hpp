#pragma once

#include <memory>

class QCheckBox;
class QWidget;

namespace velk {

struct AppEnvironment;
class MainQueue;

// The General tab: the two update settings, stored at once.
class GeneralSettingsView {
public:
    // The view belongs to its widget and goes with it.
    static GeneralSettingsView* make(const AppEnvironment& environment, MainQueue& queue, QWidget* parent = nullptr);
    // The view whose widget this is; none for any other widget.
    static GeneralSettingsView* of(QWidget* widget);
    GeneralSettingsView(QWidget* root, const AppEnvironment& environment, MainQueue& queue);
    ~GeneralSettingsView();
    GeneralSettingsView(const GeneralSettingsView&) = delete;
    GeneralSettingsView& operator=(const GeneralSettingsView&) = delete;

    QWidget* widget() const;
    QCheckBox* automaticChecks() const;
    QCheckBox* betaVersions() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace velk
