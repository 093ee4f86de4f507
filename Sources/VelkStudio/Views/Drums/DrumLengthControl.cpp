/*
 * Keeps the known length, the value the arrows stand at and the text in step. Typing changes the
 * arrows' value alone; the end of an edit and a step both hand the text and the known length to
 * DrumLength, and its answer goes through commit, which stores and reports a write, if there is
 * one, before it rewrites the text.
 */
#include "VelkStudio/Views/Drums/DrumLengthControl.hpp"

#include <QLineEdit>

#include "VelkStudio/Composition/Music/DrumPanelValues.hpp"
#include "VelkStudio/Views/QtText.hpp"

namespace velk {

DrumLengthControl::DrumLengthControl(QWidget* parent) : QAbstractSpinBox(parent) {
    setObjectName(QStringLiteral("drumLength"));
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setAccelerated(false);
    setWrapping(false);
    // 50 points of field beside its arrows.
    setFixedSize(69, 22);
    setAccessibleName(qs(DrumPanelText::fieldName));
    setAccessibleDescription(qs(DrumPanelText::stepperName));
    setToolTip(qs(DrumPanelText::lengthHelp));
    lineEdit()->setText(QStringLiteral("1"));
    connect(lineEdit(), &QLineEdit::textEdited, this, [this](const QString& text) {
        if (const auto value = DrumLength::typed(text.toStdString())) arrows_ = *value;
    });
    connect(this, &QAbstractSpinBox::editingFinished, this, [this] {
        const auto done = DrumLength::ended(lineEdit()->text().toStdString(), bars_);
        commit(done.shown, done.write);
    });
}

void DrumLengthControl::setBars(std::int64_t bars) {
    // Kept even while typed text stays, so the end of that edit is judged against the new length.
    bars_ = bars;
    // Text the user typed since the last commit stays until the edit ends.
    if (lineEdit()->isModified()) return;
    arrows_ = bars;
    lineEdit()->setText(QString::number(bars));
}

QValidator::State DrumLengthControl::validate(QString&, int&) const { return QValidator::Acceptable; }

void DrumLengthControl::stepBy(int steps) {
    const auto done = DrumLength::stepped(lineEdit()->text().toStdString(), bars_, steps);
    commit(done.shown, done.write);
}

void DrumLengthControl::commit(std::int64_t shown, std::optional<std::int64_t> write) {
    if (write) {
        bars_ = *write;
        if (onCommit) onCommit(*write);
    }
    arrows_ = shown;
    // Setting text from code clears the line edit's modified mark, which lets the next setBars
    // show its length.
    lineEdit()->setText(QString::number(shown));
}

}  // namespace velk
