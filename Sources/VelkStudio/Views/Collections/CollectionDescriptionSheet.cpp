/*
 * Lets the user edit a collection's description in a sheet and hands the text to
 * CollectionsCoordinator on saving. The factory at the end finds the record, and the widget keeps
 * its own copy. Each edit passes through textChanged(), which holds the text to its limit and
 * renews the counter. The save button and Ctrl+Enter lead to save(), the cancel button to
 * cancelled(); whichever comes first sets `done_` and dismisses the sheet.
 */
#include "VelkStudio/Views/Collections/CollectionDescriptionSheet.hpp"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QVBoxLayout>

#include <charconv>

#include "VelkStudio/Composition/Collections/CollectionViewValues.hpp"
#include "VelkStudio/Coordination/AppEnvironment.hpp"
#include "VelkStudio/Coordination/Collections/CollectionsCoordinator.hpp"
#include "VelkStudio/Coordination/Core/CollectionsState.hpp"
#include "VelkStudio/Views/QtText.hpp"
#include "VelkStudio/Views/RootSheetViews.hpp"

namespace velk {

namespace {

namespace T = DescriptionSheetTexts;

// Key_Return is the main key and Key_Enter the keypad's. Only Control is tested, so
// Ctrl+Shift+Return saves as well, while a plain Return stays a line break in the editor.
bool isDescriptionSaveKey(const QKeyEvent& key) {
    return (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) &&
           key.modifiers().testFlag(Qt::ControlModifier);
}

class CollectionDescriptionSheetWidget final : public QWidget {
public:
    // The model is kept by reference and must outlive the sheet; the record and the dismiss
    // callback are copied.
    CollectionDescriptionSheetWidget(const SheetContext& context, const CollectionRecord& record, QWidget* parent)
        : QWidget(parent), model_(context.environment.model), record_(record), dismiss_(context.dismiss) {
        setObjectName(QStringLiteral("collectionDescriptionSheet"));
        setFixedWidth(T::width);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(16, 16, 16, 16);
        column->setSpacing(12);
        column->addWidget(makeSheetTitle(std::string(T::title), this));
        auto* note = new QLabel(qs(T::note), this);
        note->setTextFormat(Qt::PlainText);
        QFont caption = note->font();
        caption.setPointSizeF(caption.pointSizeF() * 0.85);
        note->setFont(caption);
        note->setForegroundRole(QPalette::PlaceholderText);
        column->addWidget(note);

        editor_ = new QPlainTextEdit(this);
        editor_->setObjectName(QStringLiteral("descriptionEditor"));
        // The placeholder shows exactly while the text is empty.
        editor_->setPlaceholderText(qs(T::placeholder));
        editor_->setMinimumHeight(T::editorMinHeight);
        // Tab moves on to the buttons and is not typed into the text.
        editor_->setTabChangesFocus(true);
        editor_->document()->setDocumentMargin(T::textInset);
        editor_->setStyleSheet(QStringLiteral("QPlainTextEdit { border: 1px solid palette(mid); border-radius: 6px; "
                                              "background: palette(alternate-base); }"));
        // The editor has the focus and would get key presses first, so the sheet watches them to
        // catch the save key.
        editor_->installEventFilter(this);
        column->addWidget(editor_, 1);

        counter_ = new QLabel(this);
        counter_->setObjectName(QStringLiteral("descriptionCounter"));
        counter_->setTextFormat(Qt::PlainText);
        QFont digits = caption;
        digits.setStyleHint(QFont::Monospace);
        // Digits of one width keep the right-aligned counter steady while it changes.
        digits.setFamilies({QStringLiteral("monospace")});
        counter_->setFont(digits);
        counter_->setForegroundRole(QPalette::PlaceholderText);
        counter_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        column->addWidget(counter_);

        auto* buttons = new QHBoxLayout();
        auto* cancel = new QPushButton(qs(T::cancel), this);
        cancel->setObjectName(QStringLiteral("cancelDescription"));
        cancel->setAutoDefault(false);
        save_ = new QPushButton(qs(T::save), this);
        save_->setObjectName(QStringLiteral("saveDescription"));
        save_->setDefault(true);
        buttons->addWidget(cancel);
        buttons->addStretch(1);
        buttons->addWidget(save_);
        column->addLayout(buttons);

        QObject::connect(cancel, &QPushButton::clicked, this, [this] { cancelled(); });
        QObject::connect(save_, &QPushButton::clicked, this, [this] { save(); });
        QObject::connect(editor_, &QPlainTextEdit::textChanged, this, [this] { textChanged(); });
        // The signal is already connected, so a stored description over the limit is cut on
        // opening just as typed text is.
        editor_->setPlainText(record.description ? qs(*record.description) : QString());
        // Set directly too, so the counter has its text even where setting an empty description
        // raises no signal.
        counter_->setText(qs(descriptionCounter(editor_->toPlainText().toStdString())));
        editor_->moveCursor(QTextCursor::End);
        editor_->setFocus(Qt::OtherFocusReason);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The type is tested before the cast, as only a key press is known to be a QKeyEvent here.
        // Returning true keeps the key from the editor, which would otherwise handle it as typing.
        if (watched == editor_ && event->type() == QEvent::KeyPress && isDescriptionSaveKey(*static_cast<QKeyEvent*>(event))) {
            save();
            return true;
        }
        return QWidget::eventFilter(watched, event);
    }
    // Catches the save key when it reaches the sheet itself, such as from a focused child that
    // left it unhandled.
    void keyPressEvent(QKeyEvent* event) override {
        if (isDescriptionSaveKey(*event)) {
            save();
            return;
        }
        QWidget::keyPressEvent(event);
    }

private:
    void textChanged() {
        const std::string text = editor_->toPlainText().toStdString();
        // A value comes back only when the text has to be cut; otherwise just the counter changes.
        if (const auto cut = limitedDescription(text)) {
            // Pasted text beyond the limit is cut at its end.
            const QSignalBlocker quiet(editor_);
            // Replacing the text would raise textChanged again, so the editor's signals are held
            // back until this block ends.
            editor_->setPlainText(qs(*cut));
            // Setting the text puts the cursor at the start; without this, typing would go on
            // there.
            editor_->moveCursor(QTextCursor::End);
            // With the signal held back, no second call renews the counter, so it is done here
            // from the cut text.
            counter_->setText(qs(descriptionCounter(*cut)));
            return;
        }
        counter_->setText(qs(descriptionCounter(text)));
    }

    void save() {
        if (done_) return;
        // Set before the calls below, so a second click or key press, even one arriving while they
        // run, neither saves nor dismisses again.
        done_ = true;
        // The text is read and handed over before dismissal, while the editor is sure to exist.
        area<CollectionsCoordinator>(model_).saveDescription(editor_->toPlainText().toStdString(), record_);
        if (dismiss_) dismiss_();
    }

    void cancelled() {
        if (done_) return;
        done_ = true;
        // Calling an empty std::function throws, so a context without a callback is passed over.
        if (dismiss_) dismiss_();
    }

    AppModel& model_;
    // A copy, so the save goes to the record the sheet opened on even if the description target
    // changes meanwhile.
    CollectionRecord record_;
    std::function<void()> dismiss_;
    QPlainTextEdit* editor_ = nullptr;
    QLabel* counter_ = nullptr;
    QPushButton* save_ = nullptr;
    bool done_ = false;
};

}  // namespace

QWidget* makeCollectionDescriptionSheet(const SheetContext& context, QWidget* parent) {
    // The target set in the collections state comes first; the sheet's identity, read as a
    // collection number, is the fallback.
    const auto& target = context.environment.collections.descriptionTarget();
    CollectionRecord record;
    if (target) {
        record = *target;
    } else {
        std::int64_t id = 0;
        const char* end = context.identity.data() + context.identity.size();
        // The whole identity must be a number: "42" is looked up, while "42x" stops at the x and
        // is not. An empty one would also end at `end`, hence its own test.
        if (std::from_chars(context.identity.data(), end, id).ptr == end && !context.identity.empty())
            if (const auto found = context.environment.collections.collection(id)) record = *found;
    }
    // If neither way finds a collection, the sheet opens on a default record.
    return new CollectionDescriptionSheetWidget(context, record, parent);
}

}  // namespace velk
