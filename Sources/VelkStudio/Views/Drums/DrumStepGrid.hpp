#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include <QPainter>
#include <QScrollBar>
#include <QWidget>

#include "VelkCore/Features/Music/Drums/DrumPattern.hpp"
#include "VelkStudio/Composition/Music/DrumPanelValues.hpp"

namespace velk {

// The sideways scroll of the drum panel in bars, shared by every step grid
// and the scroller, so the bars of all tracks stay in line. Setting it runs
// `changed`.
class DrumScroll {
public:
    double value() const { return value_; }
    void set(double value) {
        if (value == value_) return;
        value_ = value;
        if (changed) changed();
    }
    std::function<void()> changed;

private:
    double value_ = 0;
};

// One track's steps: sixteen painted cells a bar, only the bars in view
// built, a click toggles a step, a sideways wheel scrolls the shared
// position. Only view sources include this header.
class DrumStepGrid final : public QWidget {
public:
    DrumStepGrid(DrumScroll& scroll, QWidget* parent = nullptr);
    void show(const DrumTrack& track, std::int64_t bars, std::optional<std::int64_t> playing);
    DrumGrid::Geometry geometry() const;
    const DrumTrack& track() const { return track_; }
    std::optional<std::int64_t> playing() const { return playing_; }
    // Called with the step index of a clicked cell.
    std::function<void(std::int64_t)> onToggle;
    QSize sizeHint() const override { return {400, static_cast<int>(DrumGrid::height)}; }
    // What a paint event draws, into `painter` at the grid's origin.
    void paint(QPainter& painter) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    DrumScroll& scroll_;
    DrumTrack track_;
    std::int64_t bars_ = 1;
    std::optional<std::int64_t> playing_;
};

// The one scroller below the rows: shown only while the pattern does not
// fit; its arrows move a quarter bar, its page areas the bars in view.
class DrumScrollControl final : public QWidget {
public:
    DrumScrollControl(DrumScroll& scroll, QWidget* parent = nullptr);
    void show(std::int64_t bars);
    // The scroll bar, or none while the pattern fits.
    QScrollBar* scroller() const { return bar_->isVisibleTo(this) ? bar_ : nullptr; }
    // The largest scroll and the bars in view, at the scroller's width.
    DrumGrid::Geometry geometry() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    DrumScroll& scroll_;
    QScrollBar* bar_ = nullptr;
    std::int64_t bars_ = 1;
    bool syncing_ = false;
};

}  // namespace velk
