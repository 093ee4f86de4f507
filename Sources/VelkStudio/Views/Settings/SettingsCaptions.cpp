/*
 * Recolours caption labels through their palette and makes a small progress bar for work of
 * unknown length.
 */
#include "VelkStudio/Views/Settings/SettingsCaptions.hpp"

#include <QColor>
#include <QLabel>
#include <QPalette>
#include <QProgressBar>

namespace velk::SettingsCaptions {

namespace {
constexpr int indicatorWidth = 48;
constexpr int indicatorHeight = 10;
}  // namespace

void setTone(QLabel* caption, Tone tone) {
    QPalette palette = caption->palette();
    // The base colour comes from the parent because an earlier call may have tinted the caption
    // itself: after failure, secondary would otherwise give a faded red. A caption without a
    // parent starts from its own colour.
    QColor colour = caption->parentWidget() ? caption->parentWidget()->palette().color(QPalette::WindowText)
                                            : palette.color(QPalette::WindowText);
    switch (tone) {
        case Tone::secondary: colour.setAlphaF(0.6f); break;
        case Tone::failure: colour = QColor(0xd7, 0x26, 0x1e); break;
        case Tone::warning: colour = QColor(0xe0, 0x7b, 0x00); break;
    }
    palette.setColor(QPalette::WindowText, colour);
    caption->setPalette(palette);
}

QProgressBar* busyIndicator(QWidget* parent) {
    auto* bar = new QProgressBar(parent);
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedSize(indicatorWidth, indicatorHeight);
    bar->hide();
    return bar;
}

}  // namespace velk::SettingsCaptions
