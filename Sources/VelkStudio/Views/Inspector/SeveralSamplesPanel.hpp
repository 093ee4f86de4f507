#pragma once

// The inspector's face for several samples (SeveralSamplesView.cpp). Names
// Qt types; only the inspector's sources, its tests and tools include it.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "VelkStudio/Composition/Inspector/FieldSectionValues.hpp"
#include "VelkStudio/Composition/Library/MultiSelectionValues.hpp"
#include "VelkStudio/Views/Inspector/DeviceSettingsSection.hpp"
#include "VelkStudio/Views/Inspector/InspectorSection.hpp"

class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QToolButton;
class QVBoxLayout;
class QWidget;

namespace velk {

class FlowLayout;
class LocationPicker;
class MainQueue;
class MixedStateCheckbox;

class SeveralSamples final : public SeveralSamplesView {
public:
    SeveralSamples(const InspectorContext& context, QWidget* parent);
    QWidget* widget() const override { return root_; }
    void show(const SelectionState::Detail& detail) override;

    // What was drawn last, as the model gave it.
    const MultiSelectionShown& shown() const { return shown_; }
    // The tag chips' texts as drawn.
    std::vector<std::string> chipTexts() const;
    // One section per device with settings, in order.
    const std::vector<std::unique_ptr<DeviceSettingsSection>>& deviceSections() const { return deviceSections_; }

    // The controls, as a user reaches them (tools and tests use these).
    void openEditPanel();
    // Drags the slider of `setting` through `values` (positions for the
    // filters) and lets go.
    void drag(MultiEdit::Setting setting, const std::vector<double>& values);
    // One press of the Right or Left arrow key on the slider of `setting`.
    void stepSlider(MultiEdit::Setting setting, bool up);
    // The text beside the slider of `setting` now.
    std::string sliderText(MultiEdit::Setting setting) const;
    void clickReverse();
    void clickReset();
    // Types `text` into the tempo field and presses Return.
    void submitTempo(const std::string& text);
    std::string tempoFieldText() const;
    void submitTag(const std::string& text);
    std::string newTagText() const;
    void removeTag(const std::string& tag);
    void toggleMood(const std::string& mood);
    // Presses the place button: the picker opens at its start.
    void pressPlace() { choosePlace(); }
    LocationPicker* picker() const { return picker_; }

private:
    struct SliderRow {
        MultiEdit::Setting setting = MultiEdit::Setting::speed;
        QLabel* label = nullptr;
        QSlider* slider = nullptr;
        QLabel* text = nullptr;
        ReleasedValue drag;
    };

    void buildHeader(QVBoxLayout* column);
    void buildGrid(QVBoxLayout* column);
    void buildEditPanel(QVBoxLayout* column);
    void buildPlace(QVBoxLayout* column);
    void buildTags(QVBoxLayout* column);
    void buildFileActions(QVBoxLayout* column);
    void showGrid();
    void showEdits();
    void showRow(std::size_t index);
    void showDevices();
    void showPlace();
    void showTags();
    void slid(std::size_t index, int steps);
    void apply(MultiEdit::Setting setting, double value);
    void commitTempo();
    void fillCategoryMenu();
    void fillMoodMenu();
    void useAutomaticMoods();
    void choosePlace();

    AppModel& model_;
    MainQueue& queue_;
    QWidget* root_;
    MultiSelectionShown shown_;
    // Header.
    QLabel* count_ = nullptr;
    QLabel* length_ = nullptr;
    QToolButton* favorite_ = nullptr;
    // Property grid.
    QWidget* grid_ = nullptr;
    QLabel* type_ = nullptr;
    QLabel* key_ = nullptr;
    QLabel* format_ = nullptr;
    QToolButton* category_ = nullptr;
    QPushButton* categoryAuto_ = nullptr;
    QToolButton* mood_ = nullptr;
    QPushButton* moodAuto_ = nullptr;
    QLabel* tempoLabel_ = nullptr;
    QWidget* tempo_ = nullptr;
    QLineEdit* bpm_ = nullptr;
    QPushButton* useDetected_ = nullptr;
    QLabel* loopNote_ = nullptr;
    std::vector<double> tempoKey_;
    // Sound edits.
    QToolButton* editToggle_ = nullptr;
    QWidget* editBody_ = nullptr;
    MixedStateCheckbox* reverse_ = nullptr;
    std::array<SliderRow, 4> sliders_;
    QPushButton* reset_ = nullptr;
    // Device settings.
    QVBoxLayout* devices_ = nullptr;
    std::vector<std::unique_ptr<DeviceSettingsSection>> deviceSections_;
    // Place of the field recordings.
    QWidget* place_ = nullptr;
    QToolButton* placeButton_ = nullptr;
    QToolButton* placeReset_ = nullptr;
    QLabel* placeNote_ = nullptr;
    LocationPicker* picker_ = nullptr;
    // Tags and file actions.
    QWidget* chips_ = nullptr;
    FlowLayout* flow_ = nullptr;
    std::vector<MultiSelection::Chip> chipsShown_;
    QLineEdit* newTag_ = nullptr;
    QPushButton* keywords_ = nullptr;
    QPushButton* writeTags_ = nullptr;
};

}  // namespace velk
