#pragma once

#include <functional>

#include <QAbstractButton>
#include <QColor>

#include "VelkStudio/Composition/Music/DrumPanelValues.hpp"

namespace velk {

// The small square letter button of a sequencer track: mute or solo. It
// shows its flag and runs the caller's action; the caller's next `show`
// brings the new state. Only view sources include this header.
class MixToggle final : public QAbstractButton {
public:
    explicit MixToggle(QWidget* parent = nullptr);
    void show(const MixToggleFace& face, std::function<void()> action);
    const MixToggleFace& face() const { return face_; }
    QColor letterColor() const;
    QColor fillColor() const;
    QSize sizeHint() const override { return {18, 18}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    MixToggleFace face_;
    std::function<void()> action_;
};

}  // namespace velk
