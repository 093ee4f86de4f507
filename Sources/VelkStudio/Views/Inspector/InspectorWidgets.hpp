#pragma once

// Small helpers the inspector's sections share. Names Qt types; only the
// inspector's sources include it.

#include <QFont>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include <string>
#include <string_view>

#include "VelkStudio/Views/QtText.hpp"

namespace velk::InspectorWidgets {

using velk::qs;
inline std::string text(const QString& text) { return text.toStdString(); }

// Caption type: a little smaller than the window's.
inline void caption(QWidget* widget, double scale = 0.9) {
    QFont font = widget->font();
    font.setPointSizeF(font.pointSizeF() * scale);
    widget->setFont(font);
}

// A section's title in bold, slightly smaller than the body.
inline QLabel* heading(std::string_view title, QWidget* parent) {
    auto* label = new QLabel(qs(title), parent);
    QFont font = label->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 0.95);
    label->setFont(font);
    return label;
}

// Text from data: never read as rich text.
inline QLabel* plainLabel(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// A small push button ("Use automatic", "Use Keywords as Tags").
inline QPushButton* smallButton(std::string_view title, QWidget* parent, double scale = 0.85) {
    auto* button = new QPushButton(qs(title), parent);
    caption(button, scale);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return button;
}

// The grid of name and value columns under `holder`, the values taking the
// width that is left.
inline QGridLayout* factsGrid(QWidget* holder) {
    auto* grid = new QGridLayout(holder);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(14);
    grid->setVerticalSpacing(3);
    grid->setColumnStretch(1, 1);
    return grid;
}

}  // namespace velk::InspectorWidgets
