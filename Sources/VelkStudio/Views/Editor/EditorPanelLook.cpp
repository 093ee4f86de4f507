/*
 * Builds the small labels, buttons and scrolling lists that the editor's panels are assembled
 * from, so that they share one set of font sizes. Each maker returns a widget owned by the given
 * parent, and callers adjust it afterwards. Fonts are scaled from whatever the widget has at that
 * moment.
 */
#include <QFont>
#include <QLabel>
#include <QScrollArea>
#include <QToolButton>

#include <optional>
#include <vector>

#include "VelkStudio/Coordination/SamplePacks/SamplePackCoordinator.hpp"
#include "VelkStudio/Views/Editor/EditorPanelParts.hpp"
#include "VelkStudio/Views/PanelComponents.hpp"
#include "VelkStudio/Views/SymbolIcons.hpp"

namespace velk::EditorPanelLook {

namespace {
// The platform's caption and subheadline, relative to the body text.
constexpr double captionScale = 0.85;
constexpr double headingScale = 0.95;
}  // namespace

// Scales the widget's current font, so it should run once per widget: 10 points become 8.5, and a
// second call would make that 7.225.
void useCaptionFont(QWidget* widget) {
    QFont font = widget->font();
    font.setPointSizeF(font.pointSizeF() * captionScale);
    widget->setFont(font);
}

void useHeadingFont(QWidget* widget) {
    QFont font = widget->font();
    font.setPointSizeF(font.pointSizeF() * headingScale);
    font.setBold(true);
    widget->setFont(font);
}

QLabel* caption(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    useCaptionFont(label);
    return label;
}

QLabel* secondaryCaption(const QString& text, QWidget* parent) {
    QLabel* label = secondaryLabel(text, parent);
    useCaptionFont(label);
    return label;
}

QLabel* heading(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    useHeadingFont(label);
    return label;
}

// With no text on the button, the help string serves as both tooltip and accessible name. The icon
// takes its colour from the palette once, at creation.
QToolButton* iconButton(std::string_view symbol, const QString& help, QWidget* parent, int size) {
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIcon(SymbolIcons::icon(symbol, button->palette().color(QPalette::ButtonText), size));
    button->setIconSize(QSize(size, size));
    button->setToolTip(help);
    button->setAccessibleName(help);
    return button;
}

QToolButton* textButton(const QString& title, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setText(title);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    useCaptionFont(button);
    return button;
}

QScrollArea* rowList(const QString& name, int spacing, QWidget* parent, QVBoxLayout*& rows) {
    auto* scroll = new QScrollArea(parent);
    scroll->setObjectName(name);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* column = new QWidget(scroll);
    rows = new QVBoxLayout(column);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(spacing);
    // The stretch takes the spare height, so a few rows stay at the top instead of spreading out.
    // Rows must be inserted before it; keepRowsByID does so by counting places from 0.
    rows->addStretch(1);
    // Qt wants the widget's layout in place before it is handed to the scroll area.
    scroll->setWidget(column);
    return scroll;
}

void copyTo(const AppEnvironment& environment, std::int64_t sampleID) {
    environment.area<SamplePackCoordinator>().showExportSheet({sampleID});
}

}  // namespace velk::EditorPanelLook
