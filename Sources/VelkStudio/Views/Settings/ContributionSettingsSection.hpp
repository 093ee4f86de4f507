#pragma once

#include <memory>

class QCheckBox;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QWidget;

namespace velk {

class AppPlatform;
class LabelSharingCoordinator;
class MainQueue;

// "Help improve the models": the toggle that allows sharing of hand-made
// labels, "Share My Labels…" with its progress, hint and result, what is
// sent, and the privacy policy. It keeps no state: everything it shows lives
// in the label-sharing coordinator. The toggle alone sends nothing.
class ContributionSettingsSection {
public:
    ContributionSettingsSection(QWidget* parent, LabelSharingCoordinator& sharing, AppPlatform& platform,
                                MainQueue& queue);
    ~ContributionSettingsSection();
    ContributionSettingsSection(const ContributionSettingsSection&) = delete;
    ContributionSettingsSection& operator=(const ContributionSettingsSection&) = delete;

    // The section comes on screen: the eligible labels are counted afresh.
    void appeared();
    // Draws again: whether a library is open is not observed here.
    void refresh();

    QGroupBox* widget() const;
    QCheckBox* toggle() const;
    QPushButton* shareButton() const;
    QProgressBar* indicator() const;
    QLabel* hint() const;
    QLabel* result() const;
    QLabel* explanation() const;
    QPushButton* policyLink() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace velk
