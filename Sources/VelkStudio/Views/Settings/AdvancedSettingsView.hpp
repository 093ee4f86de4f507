#pragma once

#include <memory>

class QCheckBox;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QWidget;

namespace velk {

struct AppEnvironment;
class ContributionSettingsSection;
class MainQueue;

// The Advanced tab: label sharing, the listening models with the way back
// from a model that crashed while loading, why search suggestions are off,
// and the training-data export. It owns no data; on every showing it reads
// the skipped models afresh and recounts the labels that could be shared.
class AdvancedSettingsView {
public:
    // The view belongs to its widget and goes with it.
    static AdvancedSettingsView* make(const AppEnvironment& environment, MainQueue& queue, QWidget* parent = nullptr);
    static AdvancedSettingsView* of(QWidget* widget);
    AdvancedSettingsView(QWidget* root, const AppEnvironment& environment, MainQueue& queue);
    ~AdvancedSettingsView();
    AdvancedSettingsView(const AdvancedSettingsView&) = delete;
    AdvancedSettingsView& operator=(const AdvancedSettingsView&) = delete;

    QWidget* widget() const;
    QScrollArea* scrollArea() const;
    // Runs what a showing runs (the tab also does it on each show event).
    void appeared();

    ContributionSettingsSection& contribution() const;
    // "Listening models".
    QGroupBox* listeningSection() const;
    QLabel* inUse() const;
    QLabel* fallbackNote() const;
    QLabel* skippedLine() const;
    QPushButton* tryAgain() const;
    QPushButton* downloadListening() const;
    // "Search suggestions"; hidden while the language model is ready.
    QGroupBox* suggestionsSection() const;
    QLabel* suggestionsNote() const;
    // "Training data for your own models".
    QGroupBox* trainingSection() const;
    QCheckBox* manualOnly() const;
    QPushButton* exportButton() const;
    QProgressBar* exportIndicator() const;
    QLabel* exportHint() const;
    QLabel* exportResult() const;
    QPushButton* showInFileManager() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace velk
