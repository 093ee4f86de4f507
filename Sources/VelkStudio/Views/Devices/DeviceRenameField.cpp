/*
 * Edits a name in place and reports the result through one of two callbacks. Return, lost focus
 * and hiding go through finish, and Escape asks state_ directly; both routes hand the outcome to
 * deliver, which calls commit, cancel or neither. state_ decides which ending counts, so the
 * events may overlap without further checks here. While the user types, the report function drives
 * the icon beside the edit.
 */
#include "VelkStudio/Views/Devices/DeviceRenameField.hpp"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>

#include "VelkStudio/Views/Devices/NameIssueIcon.hpp"
#include "VelkStudio/Views/QtText.hpp"

namespace velk {

DeviceRenameField::DeviceRenameField(std::string initial, const std::string& placeholder, Report report,
                                     std::function<void(const std::string&)> commit, std::function<void()> cancel,
                                     QWidget* parent)
    : QWidget(parent),
      state_(std::move(initial)),
      report_(std::move(report)),
      commit_(std::move(commit)),
      cancel_(std::move(cancel)) {
    setObjectName(QStringLiteral("deviceRenameField"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    edit_ = new QLineEdit(this);
    edit_->setObjectName(QStringLiteral("renameEdit"));
    edit_->setPlaceholderText(qs(placeholder));
    edit_->setAccessibleName(qs(placeholder));
    // The filter sees the edit's key and focus events before the edit does, which is how Escape
    // and focus changes are caught without subclassing QLineEdit.
    edit_->installEventFilter(this);
    row->addWidget(edit_, 1, Qt::AlignVCenter);
    icon_ = new NameIssueIcon(this);
    row->addWidget(icon_, 0, Qt::AlignVCenter);
    // Also runs when showEvent puts in a different text, so the icon can judge the initial name
    // before a key is pressed.
    connect(edit_, &QLineEdit::textChanged, this, [this] {
        if (report_) icon_->setReport(report_(draft()));
    });
    connect(edit_, &QLineEdit::returnPressed, this, [this] { finish(true, false); });
}

std::string DeviceRenameField::draft() const { return edit_->text().toStdString(); }

// The initial name is put in on show and not in the constructor. Showing the field again before
// the edit has ended therefore starts over from the initial name, while a finished edit is left as
// it is.
void DeviceRenameField::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (state_.finished()) return;
    edit_->setText(qs(state_.initial()));
    edit_->setFocus(Qt::OtherFocusReason);
}

void DeviceRenameField::hideEvent(QHideEvent* event) {
    // Hidden while editing counts as leaving the field; the edit state
    // keeps a focus-out that follows from answering twice.
    if (edit_->hasFocus()) finish(true, true);
    QWidget::hideEvent(event);
}

bool DeviceRenameField::eventFilter(QObject* watched, QEvent* event) {
    if (watched != edit_) return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // Escape belongs to the field: the window's shortcuts never see it.
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            // Accepting the override makes Qt deliver the key as an ordinary KeyPress, which the
            // next case handles.
            event->accept();
            return true;
        }
        break;
    case QEvent::KeyPress:
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            deliver(state_.escape());
            // Consumed here, as an Escape passed on could also close a surrounding dialog.
            return true;
        }
        break;
    case QEvent::FocusIn: {
        // Select the whole name one turn later, once the focus change has
        // settled, so typing replaces it.
        QPointer<QLineEdit> edit = edit_;
        QTimer::singleShot(0, edit_, [edit] {
            if (edit) edit->selectAll();
        });
        break;
    }
    case QEvent::FocusOut: finish(true, true); break;
    default: break;
    }
    return QWidget::eventFilter(watched, event);
}

// The text is read once and both checked and passed on, so the verdict belongs to exactly that
// text. Without a report function nothing counts as blocked.
void DeviceRenameField::finish(bool save, bool blurred) {
    const std::string typed = draft();
    const bool blocked = report_ && report_(typed).isBlocked();
    deliver(state_.finish(save, blurred, typed, blocked));
}

// An outcome of none calls nobody, which is how a second ending stays silent. Either callback may
// be empty.
void DeviceRenameField::deliver(DeviceRenameEdit::Outcome outcome) {
    switch (outcome) {
    case DeviceRenameEdit::Outcome::commit:
        if (commit_) commit_(draft());
        return;
    case DeviceRenameEdit::Outcome::cancel:
        if (cancel_) cancel_();
        return;
    case DeviceRenameEdit::Outcome::none: return;
    }
}

}  // namespace velk
