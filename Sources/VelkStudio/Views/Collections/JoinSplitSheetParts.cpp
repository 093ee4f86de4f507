/*
 * Builds labels, a rounded background and a closing button row for sheets. Each widget is created
 * under the parent passed in, which then deletes it, while the button row's layout still has to be
 * added to a layout by the caller.
 */
#include "VelkStudio/Views/Collections/JoinSplitSheetParts.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QWidget>

#include <utility>

#include "VelkStudio/Views/QtText.hpp"

namespace velk::JoinSplitSheetParts {

namespace {

class RoundedWell final : public QWidget {
public:
    RoundedWell(float opacity, QWidget* parent) : QWidget(parent), opacity_(opacity) {}

protected:
    // Takes the colour from the palette at each paint, so a palette change shows at the next one.
    // Child widgets are drawn on top of the fill.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing, true);
        QColor fill = palette().color(QPalette::Mid);
        fill.setAlphaF(opacity_);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 8, 8);
        painter.fillPath(path, fill);
    }

private:
    float opacity_;
};

}  // namespace

QLabel* label(std::string_view text, QWidget* parent, double scale, bool secondary) {
    auto* label = new QLabel(qs(text), parent);
    label->setTextFormat(Qt::PlainText);
    if (scale != 1.0) {
        QFont font = label->font();
        // Scales relative to the inherited font: 10 points at 0.85 become 8.5.
        font.setPointSizeF(font.pointSizeF() * scale);
        label->setFont(font);
    }
    // Sets a palette role rather than a fixed colour, so the label follows its palette.
    if (secondary) label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

void showText(QLabel* label, const std::optional<std::string>& text) {
    label->setText(text ? qs(*text) : QString());
    label->setVisible(text.has_value());
}

QWidget* roundedWell(float opacity, QWidget* parent) { return new RoundedWell(opacity, parent); }

ButtonRow buttonRow(QWidget* sheet, Button cancel, Button choose) {
    auto* buttons = new QHBoxLayout();
    auto* cancelButton = new QPushButton(qs(cancel.title), sheet);
    cancelButton->setObjectName(QString::fromLatin1(cancel.objectName));
    cancelButton->setAutoDefault(false);
    // With the sheet as context object the connection ends when the sheet is destroyed, so an
    // action that captures the sheet cannot run after that.
    QObject::connect(cancelButton, &QPushButton::clicked, sheet, std::move(cancel.action));
    auto* chooseButton = new QPushButton(qs(choose.title), sheet);
    chooseButton->setObjectName(QString::fromLatin1(choose.objectName));
    chooseButton->setDefault(true);
    QObject::connect(chooseButton, &QPushButton::clicked, sheet, std::move(choose.action));
    buttons->addWidget(cancelButton);
    buttons->addStretch(1);
    buttons->addWidget(chooseButton);
    return {buttons, chooseButton};
}

}  // namespace velk::JoinSplitSheetParts
