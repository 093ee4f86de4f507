/*
 * Makes the layouts, group boxes and labels that settings pages are put together from. The widgets
 * get the parent they are given, which then owns them, and a note is a paragraph made smaller and
 * fainter afterwards.
 */
#include "VelkStudio/Views/Settings/SettingsForm.hpp"

#include <QGroupBox>
#include <QLabel>
#include <QPalette>
#include <QScrollArea>
#include <QSizePolicy>
#include <QVBoxLayout>

namespace velk::SettingsForm {

// The layout goes onto the page itself, so the page must not have one yet.
QScrollArea* scrollingPage(QWidget* page) {
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(page);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);
    return scroll;
}

namespace {
constexpr int pageMargin = 20;
constexpr int pageSpacing = 12;
}  // namespace

QVBoxLayout* pageLayout(QWidget* page) {
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(pageMargin, pageMargin, pageMargin, pageMargin);
    layout->setSpacing(pageSpacing);
    return layout;
}

QGroupBox* section(const QString& header, QWidget* parent) { return new QGroupBox(header, parent); }

QLabel* paragraph(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    // Table and setting texts are shown as they are, never as markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    // The Minimum policy makes the size hint the least height, so a layout may stretch the label
    // but does not squeeze its lines; top alignment then keeps the text up.
    label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

QLabel* note(const QString& text, QWidget* parent) {
    auto* label = paragraph(text, parent);
    QFont small = label->font();
    // Scaled from the label's own font, so a 10 pt font gives 9.2 pt.
    small.setPointSizeF(small.pointSizeF() * 0.92);
    label->setFont(small);
    QPalette palette = label->palette();
    QColor faded = palette.color(QPalette::WindowText);
    faded.setAlphaF(0.6f);
    palette.setColor(QPalette::WindowText, faded);
    label->setPalette(palette);
    return label;
}

}  // namespace velk::SettingsForm
