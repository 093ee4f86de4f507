#pragma once

#include <memory>

class QCheckBox;
class QPushButton;
class QScrollArea;
class QWidget;

namespace velk {

struct AppEnvironment;
class MainQueue;

// The Privacy tab: every connection the program makes, from the network
// connections table, the automatic-check toggle, and who answers for the
// user's data with the link to the privacy policy.
class PrivacySettingsView {
public:
    // The view belongs to its widget and goes with it.
    static PrivacySettingsView* make(const AppEnvironment& environment, MainQueue& queue, QWidget* parent = nullptr);
    static PrivacySettingsView* of(QWidget* widget);
    PrivacySettingsView(QWidget* root, const AppEnvironment& environment, MainQueue& queue);
    ~PrivacySettingsView();
    PrivacySettingsView(const PrivacySettingsView&) = delete;
    PrivacySettingsView& operator=(const PrivacySettingsView&) = delete;

    QWidget* widget() const;
    QScrollArea* scrollArea() const;
    QCheckBox* automaticChecks() const;
    QPushButton* policyLink() const;
    // The closing section, to scroll to.
    QWidget* yourData() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace velk
