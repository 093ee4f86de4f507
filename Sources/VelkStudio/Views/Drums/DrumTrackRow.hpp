#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <QPointer>
#include <QWidget>

#include "VelkCore/Features/Music/Drums/DrumPattern.hpp"
#include "VelkStudio/Composition/Music/DrumPanelValues.hpp"

class QLabel;
class QMenu;
class QPushButton;
class QSlider;
class QToolButton;
class QVariantAnimation;

namespace velk {

class AppModel;
class DrumScroll;
class DrumStepGrid;
class MixToggle;

// One drum track: its sound button, kit arrows and sound buttons, its step
// grid, mute and solo, volume and remove; a drop target that lights up
// while a drag hovers it. Only view sources include this header.
class DrumTrackRow final : public QWidget {
public:
    struct Inputs {
        DrumTrack track;
        std::string title;
        std::string soundName;
        DrumRowInputs row;
        std::int64_t bars = 1;
        std::optional<std::int64_t> playing;
        bool dropTargeted = false;
        bool operator==(const Inputs&) const = default;
    };

    DrumTrackRow(AppModel& model, DrumScroll& scroll, QWidget* parent = nullptr);
    void show(const Inputs& inputs);
    const Inputs& inputs() const { return inputs_; }
    const DrumRowValues& values() const { return values_; }
    DrumStepGrid* grid() const { return grid_; }
    // 0 to 1: how far the drop highlight has come in.
    double highlight() const { return highlight_; }
    // The context menu's item titles, built as a right click builds them.
    std::vector<std::string> menuTitles() const;
    // Marks the row as its track's drop zone on the window's drop target.
    void markDropZone();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void build();
    void apply();
    void fillMenu(QMenu& menu) const;

    AppModel& model_;
    DrumScroll& scroll_;
    Inputs inputs_;
    DrumRowValues values_;
    bool shownOnce_ = false;
    QPushButton* sound_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* soundIcon_ = nullptr;
    QLabel* soundLine_ = nullptr;
    QWidget* arrows_ = nullptr;
    QToolButton* previousKit_ = nullptr;
    QToolButton* nextKit_ = nullptr;
    std::vector<QToolButton*> buttons_;
    DrumStepGrid* grid_ = nullptr;
    MixToggle* mute_ = nullptr;
    MixToggle* solo_ = nullptr;
    QSlider* volume_ = nullptr;
    QToolButton* remove_ = nullptr;
    QVariantAnimation* fade_ = nullptr;
    double highlight_ = 0;
    bool syncing_ = false;
    QPointer<QObject> markedOn_;
};

}  // namespace velk
