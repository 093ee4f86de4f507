/*
 * Binds a line edit to a getter and a setter for an optional number of seconds. Typed text goes
 * through commit when editing finishes, and arrow keys go through step at once; both write the
 * value and then show it in the field. The field belongs to its Qt parent and may go before this
 * object or after it, so access is checked through a QPointer and the destructor cuts the
 * callbacks.
 */
#include "VelkStudio/Views/SecondsFieldWidget.hpp"

#include <QFontDatabase>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>

#include "VelkStudio/Composition/Library/FilterBarValues.hpp"

namespace velk {

namespace {

// The line edit that turns the arrow keys into steps.
class SecondsLineEdit final : public QLineEdit {
public:
    std::function<void(int)> onStep;
    using QLineEdit::QLineEdit;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) {
            if (onStep) onStep(event->key() == Qt::Key_Up ? 1 : -1);
            event->accept();  // consumed even when the step does nothing
            return;
        }
        QLineEdit::keyPressEvent(event);
    }
};

}  // namespace

struct SecondsFieldWidget::Impl {
    Get get;
    Set set;
    QPointer<SecondsLineEdit> field;

    void show(const std::optional<double>& value) {
        if (!field) return;
        const QString text = QString::fromStdString(SecondsField::text(value));
        // setText() moves the cursor and clears the undo history, so equal text is left alone.
        if (field->text() != text) field->setText(text);
        if (field->hasFocus()) field->setCursorPosition(static_cast<int>(text.size()));
    }

    void commit() {
        if (!field) return;
        const auto value = SecondsField::committed(field->text().toStdString(), get());
        set(value);
        // Shows what the getter now returns, not what was typed, so the field ends up with the
        // stored value in its standard form.
        show(get());
    }

    void step(int by) {
        // Steps from the bound value, not from unfinished typing: with 3 stored and "7" typed, Up
        // steps from 3. When no stepped value comes back, value and text stay as they are.
        if (const auto value = SecondsField::stepped(get(), by)) {
            set(value);
            show(value);
        }
    }
};

SecondsFieldWidget::SecondsFieldWidget(Get get, Set set, const std::string& prompt,
                                       const std::string& accessibilityLabel, QWidget* parent)
    : impl_(std::make_unique<Impl>()) {
    impl_->get = std::move(get);
    impl_->set = std::move(set);
    auto* field = new SecondsLineEdit(parent);
    impl_->field = field;
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // The system's fixed font brings its own size; the field keeps the size it had.
    font.setPointSizeF(field->font().pointSizeF());
    field->setFont(font);
    field->setPlaceholderText(QString::fromStdString(prompt));
    field->setAccessibleName(QString::fromStdString(accessibilityLabel));
    // The callbacks hold a plain pointer, which stays valid until the destructor clears them.
    Impl* impl = impl_.get();
    field->onStep = [impl](int by) { impl->step(by); };
    QObject::connect(field, &QLineEdit::editingFinished, field, [impl] { impl->commit(); });
    refresh();
}

SecondsFieldWidget::~SecondsFieldWidget() {
    // The field belongs to its parent; it must not call into a gone owner.
    if (impl_->field) {
        impl_->field->onStep = nullptr;
        QObject::disconnect(impl_->field, nullptr, impl_->field, nullptr);
    }
}

QWidget* SecondsFieldWidget::widget() const { return impl_->field; }

void SecondsFieldWidget::refresh() {
    if (impl_->field && !impl_->field->hasFocus()) impl_->show(impl_->get());
}

}  // namespace velk
