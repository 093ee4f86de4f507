/*
 * Turns a presenter's open and close calls into window-modal dialogs and sends the user's actions
 * back to it. Buttons, Escape and the window's close only report; a dialog goes away when the
 * presenter calls the matching close method, or with its parent or owner. Sheet, alert and prompt
 * have one slot each in Impl, and alerts and prompts take the sheet as parent when one is up. A
 * Holder among the window's children owns the whole set: attach() creates it and of() finds it
 * again by name.
 */
#include "VelkStudio/Views/RootDialogs.hpp"
#include "VelkStudio/Views/QtText.hpp"

#include <algorithm>

#include <QAbstractButton>
#include <QCloseEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QShowEvent>
#include <QVBoxLayout>

#include "VelkCore/Model/Product/ProductIdentity.hpp"
#include "VelkStudio/Coordination/AppEnvironment.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Composition/Window/UpdateReleaseNotes.hpp"
#include "VelkStudio/Views/RootSheetViews.hpp"
#include "VelkStudio/Views/Updates/ReleaseNotesView.hpp"

namespace velk {

namespace {


// A dialog that never closes itself: Escape and the window's close go to
// `dismissed`, and only `finish()` (the presenter's close) ends it.
template <class Base>
class HeldDialog : public Base {
public:
    using Base::Base;
    // May lead straight to finish() on this same dialog. That is why finish() defers the deletion:
    // the dialog must still exist when this call returns.
    std::function<void()> dismissed;

    // The flag goes up first, so a reject or close that arrives while the dialog goes down is not
    // reported to the presenter as the user's dismissal.
    void finish() {
        finishing_ = true;
        Base::done(QDialog::Rejected);
        this->hide();
        this->deleteLater();
    }

    // QMessageBox calls done() by itself when one of its buttons is clicked, and accept() ends
    // here too. Dropping the result keeps the dialog up until the presenter has decided.
    void done(int result) override {
        if (finishing_) Base::done(result);
    }
    void reject() override {
        if (finishing_) return;
        if (dismissed) dismissed();
    }

protected:
    void closeEvent(QCloseEvent* event) override {
        // Refused in every case, since an accepted close would hide the dialog while the presenter
        // still counts it as open.
        event->ignore();
        if (!finishing_ && dismissed) dismissed();
    }
    void keyPressEvent(QKeyEvent* event) override {
        // QMessageBox has its own handling of Escape, which clicks its escape button if it has
        // one. Taking the key here gives sheets, alerts and prompts the same path to `dismissed`.
        if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
            reject();
            return;
        }
        Base::keyPressEvent(event);
    }

private:
    bool finishing_ = false;
};

// A sheet hangs from its window's top edge; one that grows (a disclosure
// opened in it) keeps inside the window rather than hang past its bottom.
class SheetDialog final : public HeldDialog<QDialog> {
public:
    using HeldDialog<QDialog>::HeldDialog;

protected:
    // The layout of a sheet fixes the dialog to its contents' size, so a view that grows or
    // shrinks shows up here as a resize.
    void resizeEvent(QResizeEvent* event) override {
        HeldDialog<QDialog>::resizeEvent(event);
        keepInWindow();
    }
    void showEvent(QShowEvent* event) override {
        HeldDialog<QDialog>::showEvent(event);
        hangFromTop();
        keepInWindow();
    }

private:
    // A sheet hangs from the top edge of its window, across its middle,
    // rather than over the middle of what the window shows.
    void hangFromTop() {
        const QWidget* window = parentWidget() ? parentWidget()->window() : nullptr;
        if (!window) return;
        const QRect room = window->geometry();
        const QRect shape = frameGeometry();
        // Both rectangles are in screen coordinates, so their difference is the distance to move.
        // With the window's middle at x 600 and the sheet's at 250, and tops at 100 and 40, the
        // sheet goes 350 right and 60 down.
        move(pos() + QPoint(room.center().x() - shape.center().x(), room.top() - shape.top()));
    }

    void keepInWindow() {
        const QWidget* window = parentWidget() ? parentWidget()->window() : nullptr;
        if (!window) return;
        const QRect room = window->geometry();
        const QRect shape = frameGeometry();
        // For a window from 100 to 799 and a sheet from 250 to 849, the overshoot is 50 and the
        // sheet moves up 50. With the sheet's top at 120 there is room for 20 only, so it moves 20
        // and still hangs over. A sheet already at the window's top stays there however tall it
        // is.
        const int over = shape.bottom() - room.bottom();
        if (over <= 0) return;
        // Moved by the overshoot, never above the window's top.
        move(pos() - QPoint(0, std::min(over, std::max(0, shape.top() - room.top()))));
    }
};

using AlertBox = HeldDialog<QMessageBox>;
using PromptDialog = HeldDialog<QDialog>;

// A prompt or an alert sits over the middle of its window, placed from the
// window's geometry as the dialog shows or changes size and whenever the
// window moves or resizes: a window shown a moment ago is not yet where the
// window manager puts it (it stands at the screen's corner until then).
class CentredOverWindow final : public QObject {
public:
    // A child of the dialog, so it needs no owner of its own and goes when the dialog does. When
    // the parent is a sheet, window() gives the sheet itself, and the dialog is centred over that
    // rather than over the main window.
    explicit CentredOverWindow(QWidget* dialog) : QObject(dialog), dialog_(dialog) {
        dialog->installEventFilter(this);
        if (QWidget* parent = dialog->parentWidget()) window_ = parent->window();
        if (window_) window_->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        // The dialog's own Move is left out: place() moves the dialog and must not set itself off
        // again.
        const bool dialogChanged = watched == dialog_ && (type == QEvent::Show || type == QEvent::Resize);
        const bool windowChanged = watched == window_.data() && (type == QEvent::Move || type == QEvent::Resize);
        if (dialogChanged || windowChanged) place();
        return false;
    }

private:
    void place() {
        // While the dialog is hidden the window's moves are ignored; its Show event then places it
        // from the window's geometry at that time.
        if (!window_ || !dialog_->isVisible()) return;
        // Centres at (500, 400) for the window and (380, 310) for the dialog give a step of (120,
        // 90). Frames are compared, so title bars count on both sides.
        const QPoint by = window_->frameGeometry().center() - dialog_->frameGeometry().center();
        if (!by.isNull()) dialog_->move(dialog_->pos() + by);
    }

    // A plain pointer is enough here because the dialog is this object's parent and outlives it.
    // The window has no such tie and is held by a QPointer.
    QWidget* dialog_;
    QPointer<QWidget> window_;
};

std::string stdText(const QString& value) { return value.toStdString(); }

// Release notes between the alert's texts and its buttons. The box lays
// itself out anew on some of its setters: this comes after all of them.
void addNotes(QMessageBox& box, const std::string& notes, QScreen* screen) {
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    auto* buttons = box.findChild<QDialogButtonBox*>();
    QWidget* view = ReleaseNotesView::make(notes, screen, &box);
    // Without the grid or the button box there is no row to squeeze into, so the notes go wherever
    // the layout appends them.
    if (!grid || !buttons) {
        box.layout()->addWidget(view);
        return;
    }
    int row = 0, column = 0, rows = 0, columns = 0;
    // The position must be read before the buttons leave the grid. If they stood in row 2, the
    // notes take row 2 and the buttons return in row 3 with their old column and spans. The notes
    // start at column 1, leaving column 0 to the box's icon.
    grid->getItemPosition(grid->indexOf(buttons), &row, &column, &rows, &columns);
    grid->removeWidget(buttons);
    grid->addWidget(view, row, 1, 1, grid->columnCount() - 1);
    grid->addWidget(buttons, row + 1, column, rows, columns);
}

// Keeps the dialogs and their presenter with the window they belong to.
class Holder final : public QObject {
public:
    Holder(const AppEnvironment& environment, MainQueue& queue, QWidget* window)
        : QObject(window), dialogs(environment, queue, window) {
        // The name is the key that RootDialogs::of() searches for; the two must stay the same.
        setObjectName(QStringLiteral("rootDialogs"));
    }
    RootDialogs dialogs;
};

}  // namespace

struct RootDialogs::Impl {
    // A copy: the dialogs must not depend on where the caller keeps its own.
    const AppEnvironment environment;
    // Held by reference, unlike the environment, so the queue must outlive the dialogs.
    MainQueue& queue;
    QPointer<QWidget> window;
    // The dialogs belong to their Qt parents, and a sheet that is deleted takes an alert or prompt
    // hanging from it along. These pointers turn null then, while the values below stay set.
    QPointer<SheetDialog> sheet;
    QPointer<AlertBox> alert;
    QPointer<PromptDialog> prompt;
    // Plain pointers into the prompt dialog, good only while `prompt` is set; closePrompt() clears
    // them together with it.
    QLabel* promptTitle = nullptr;
    QLabel* promptMessage = nullptr;
    QLineEdit* promptField = nullptr;
    QHBoxLayout* promptButtons = nullptr;
    std::optional<AlertValue> alertValue;
    std::optional<PromptValue> promptValue;

    Impl(const AppEnvironment& environment, MainQueue& queue, QWidget* window)
        : environment(environment), queue(queue), window(window) {}

    // Alerts and prompts go above the sheet when one is up.
    QWidget* topParent() const { return sheet ? static_cast<QWidget*>(sheet.data()) : window.data(); }
};

// Call it once for a window: every call makes another Holder, and of() returns a single one. The
// reference stays good until the window destroys its children.
RootDialogs& RootDialogs::attach(const AppEnvironment& environment, MainQueue& queue, QWidget* window) {
    auto* holder = new Holder(environment, queue, window);
    holder->dialogs.presenter().refresh();
    return holder->dialogs;
}

RootDialogs* RootDialogs::of(QWidget* window) {
    if (!window) return nullptr;
    // Holder has no meta-object, so it is found as a plain QObject by name and then checked with
    // dynamic_cast. The search stops at direct children, so dialogs attached to a window nested
    // below this one are not taken for its own.
    auto* holder = dynamic_cast<Holder*>(window->findChild<QObject*>(QStringLiteral("rootDialogs"),
                                                                     Qt::FindDirectChildrenOnly));
    return holder ? &holder->dialogs : nullptr;
}

// The members' order matters: impl_ exists before the presenter receives this object as its host,
// and is destroyed after the presenter.
RootDialogs::RootDialogs(const AppEnvironment& environment, MainQueue& queue, QWidget* window)
    : impl_(std::make_unique<Impl>(environment, queue, window)), presenter_(environment, queue, *this) {}

RootDialogs::~RootDialogs() {
    // The sheet goes last. The list holds plain pointers read before the first delete, and an
    // alert or prompt may be the sheet's child: deleting the sheet first would destroy it and
    // leave its pointer here dangling.
    for (QWidget* dialog : {alertDialog(), promptDialog(), sheetDialog()}) delete dialog;
}

QWidget* RootDialogs::sheetDialog() const { return impl_->sheet.data(); }
QWidget* RootDialogs::alertDialog() const { return impl_->alert.data(); }
QWidget* RootDialogs::promptDialog() const { return impl_->prompt.data(); }

// ---- Sheets -------------------------------------------------------------------------------

void RootDialogs::openSheet(RootSheet sheet, const std::string& identity) {
    // A sheet that is still up is replaced, so there is never more than one in the slot.
    closeSheet();
    auto* dialog = new SheetDialog(impl_->window);
    dialog->setObjectName(qs(toString(sheet)));
    dialog->setWindowModality(Qt::WindowModal);
    dialog->dismissed = [this] { presenter_.sheetDismissed(); };
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    // Ties the dialog to its view's size hint: the user can't resize it, and it follows when the
    // view changes its size.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // The view's own way out calls the same presenter method as Escape does, so the presenter sees
    // one kind of dismissal.
    const SheetContext context{impl_->environment, impl_->queue, identity, [this] { presenter_.sheetDismissed(); }};
    layout->addWidget(RootSheetViews::make(sheet, context, dialog));
    // Filled before open(), so code that runs while the dialog shows already finds the sheet, as
    // presented() and topParent() do.
    impl_->sheet = dialog;
    dialog->open();
}

void RootDialogs::closeSheet() {
    if (impl_->sheet) impl_->sheet->finish();
    // finish() only schedules the deletion, so the QPointer would go on pointing at the hidden
    // dialog until the event loop runs. Cleared by hand, the slot reads as empty at once.
    impl_->sheet = nullptr;
}

// ---- Alerts -------------------------------------------------------------------------------

void RootDialogs::openAlert(const AlertValue& value) {
    // A replaced request gets a new box: its buttons are built for it.
    closeAlert();
    auto* box = new AlertBox(impl_->topParent());
    box->setObjectName(QStringLiteral("alert"));
    box->setWindowTitle(qs(ProductIdentity::name));
    box->setTextFormat(Qt::PlainText);
    // The warning sign needs a destructive first button and at least one more: Delete with Cancel
    // gets it, a lone destructive button doesn't. The size test also keeps front() off an empty
    // list.
    box->setIcon(value.buttons.size() > 1 && value.buttons.front().role == ButtonRole::destructive
                     ? QMessageBox::Warning
                     : QMessageBox::NoIcon);
    box->setText(qs(value.title));
    box->setInformativeText(qs(value.message));
    box->setWindowModality(Qt::WindowModal);
    box->dismissed = [this] { presenter_.alertDismissed(); };
    // The message box may arrange its buttons by role in the platform's order, so each click
    // reports its index in the value's list and not its place on the screen.
    for (std::size_t index = 0; index < value.buttons.size(); ++index) {
        const DialogButton& button = value.buttons[index];
        const auto role = button.role == ButtonRole::cancel        ? QMessageBox::RejectRole
                          : button.role == ButtonRole::destructive ? QMessageBox::DestructiveRole
                                                                   : QMessageBox::AcceptRole;
        QPushButton* made = box->addButton(qs(button.title), role);
        // Only the default button may answer Return.
        made->setAutoDefault(false);
        if (button.isDefault) box->setDefaultButton(made);
        QObject::connect(made, &QPushButton::clicked, box, [this, index] { presenter_.alertButton(index); });
    }
    // Notes that are present but empty still get a view; only absent ones leave the box as it is.
    if (value.notes) addNotes(*box, *value.notes, impl_->window ? impl_->window->screen() : nullptr);
    impl_->alert = box;
    impl_->alertValue = value;
    // Made before open(), so that it catches the first Show. The box owns it.
    new CentredOverWindow(box);
    box->open();
}

void RootDialogs::closeAlert() {
    if (impl_->alert) impl_->alert->finish();
    impl_->alert = nullptr;
    impl_->alertValue.reset();
}

// ---- Prompts ------------------------------------------------------------------------------

void RootDialogs::openPrompt(const PromptValue& value, const std::string& text) {
    Impl& impl = *impl_;
    // Only another prompt, other buttons or another placeholder need a new dialog. A changed
    // title, message or text is written into the one on show, which keeps the focus and the cursor
    // in the field. The dialog may also be gone because its sheet was deleted; then it is built
    // anew.
    const bool rebuild = !impl.prompt || !impl.promptValue || impl.promptValue->prompt != value.prompt ||
                         impl.promptValue->buttons != value.buttons ||
                         impl.promptValue->placeholder != value.placeholder;
    if (rebuild) {
        closePrompt();
        auto* dialog = new PromptDialog(impl.topParent());
        dialog->setObjectName(QStringLiteral("prompt"));
        dialog->setWindowTitle(qs(ProductIdentity::name));
        dialog->setWindowModality(Qt::WindowModal);
        dialog->dismissed = [this] { presenter_.promptDismissed(); };
        auto* layout = new QVBoxLayout(dialog);
        layout->setContentsMargins(20, 20, 20, 16);
        layout->setSpacing(10);
        layout->setSizeConstraint(QLayout::SetFixedSize);
        impl.promptTitle = new QLabel(dialog);
        impl.promptTitle->setObjectName(QStringLiteral("promptTitle"));
        impl.promptTitle->setTextFormat(Qt::PlainText);
        QFont bold = impl.promptTitle->font();
        bold.setBold(true);
        impl.promptTitle->setFont(bold);
        layout->addWidget(impl.promptTitle);
        impl.promptMessage = new QLabel(dialog);
        impl.promptMessage->setTextFormat(Qt::PlainText);
        impl.promptMessage->setWordWrap(true);
        impl.promptMessage->setFixedWidth(260);
        layout->addWidget(impl.promptMessage);
        impl.promptField = nullptr;
        // The placeholder decides whether there is a field at all: a prompt without one has only
        // texts and buttons.
        if (value.placeholder) {
            impl.promptField = new QLineEdit(dialog);
            impl.promptField->setPlaceholderText(qs(*value.placeholder));
            // textEdited fires for the user's typing but not for setText(), so text written by the
            // presenter is not sent back to it.
            QObject::connect(impl.promptField, &QLineEdit::textEdited, dialog,
                             [this](const QString& edited) { presenter_.promptTextEdited(edited.toStdString()); });
            layout->addWidget(impl.promptField);
        }
        impl.promptButtons = new QHBoxLayout();
        impl.promptButtons->addStretch(1);
        for (std::size_t index = 0; index < value.buttons.size(); ++index) {
            const DialogButton& button = value.buttons[index];
            auto* made = new QPushButton(qs(button.title), dialog);
            made->setAutoDefault(false);
            made->setDefault(button.isDefault);
            QObject::connect(made, &QPushButton::clicked, dialog, [this, index] { presenter_.promptButton(index); });
            impl.promptButtons->addWidget(made);
        }
        layout->addLayout(impl.promptButtons);
        impl.prompt = dialog;
        new CentredOverWindow(dialog);
        dialog->open();
        if (impl.promptField) impl.promptField->setFocus();
    }
    impl.promptValue = value;
    impl.promptTitle->setText(qs(value.title));
    impl.promptMessage->setText(value.message ? qs(*value.message) : QString());
    // A hidden label takes no room in the layout, so a prompt without a message closes up instead
    // of showing a gap.
    impl.promptMessage->setVisible(value.message.has_value());
    // setText() puts the cursor at the end and drops the selection and the undo history. When the
    // presenter hands back just what the user typed, the field is left alone.
    if (impl.promptField && impl.promptField->text().toStdString() != text) impl.promptField->setText(qs(text));
}

void RootDialogs::closePrompt() {
    Impl& impl = *impl_;
    if (impl.prompt) impl.prompt->finish();
    impl.prompt = nullptr;
    impl.promptValue.reset();
    // These widgets die with the dialog, so none of the pointers may be used after this.
    impl.promptTitle = impl.promptMessage = nullptr;
    impl.promptField = nullptr;
    impl.promptButtons = nullptr;
}

// ---- What is shown ------------------------------------------------------------------------

std::optional<RootDialogs::Presented> RootDialogs::presented() const {
    const Impl& impl = *impl_;
    // Checked from the top down: an alert hides a prompt from the report, and either hides the
    // sheet. The value alone isn't enough, since it remains when the box was deleted along with
    // its sheet.
    if (impl.alert && impl.alertValue) {
        Presented shown{"alert", impl.alertValue->title, {}, {}};
        if (!impl.alertValue->message.empty()) shown.texts.push_back(impl.alertValue->message);
        // The notes as written, or the sentence shown in place of empty ones.
        if (const auto& notes = impl.alertValue->notes)
            shown.texts.push_back(notes->empty() ? std::string(UpdateReleaseNotes::unavailable) : *notes);
        for (const auto& button : impl.alertValue->buttons) shown.buttons.push_back(button.title);
        return shown;
    }
    if (impl.prompt && impl.promptValue) {
        Presented shown{"prompt", impl.promptValue->title, {}, {}};
        if (impl.promptValue->message) shown.texts.push_back(*impl.promptValue->message);
        for (const auto& button : impl.promptValue->buttons) shown.buttons.push_back(button.title);
        return shown;
    }
    if (!impl.sheet) return std::nullopt;
    // A sheet is read from its widgets, so every sheet's view reports alike.
    Presented shown{"sheet", "", {}, {}};
    for (QWidget* child : impl.sheet->findChildren<QWidget*>()) {
        // Asks whether the child would show if the sheet did, so parts folded away are left out
        // even while the sheet itself is not on the screen.
        if (!child->isVisibleTo(impl.sheet)) continue;
        if (auto* label = qobject_cast<QLabel*>(child)) {
            if (label->text().isEmpty()) continue;
            if (label->objectName() == QLatin1String("sheetTitle")) shown.title = stdText(label->text());
            else shown.texts.push_back(stdText(label->text()));
        } else if (auto* button = qobject_cast<QAbstractButton*>(child)) {
            // Takes in checkboxes and radio buttons as well as push buttons, since they share this
            // base class.
            shown.buttons.push_back(stdText(button->text()));
        }
    }
    return shown;
}

}  // namespace velk
