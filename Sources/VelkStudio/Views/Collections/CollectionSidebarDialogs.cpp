/*
 * Builds the rename dialog and the delete confirmation, opens each without waiting, and reports
 * the answer through a callback. Both delete themselves when closed, so a returned pointer is good
 * only until then, and whatever a callback captures must still be alive when the user answers.
 */
#include "VelkStudio/Views/Collections/CollectionSidebarDialogs.hpp"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "VelkStudio/Composition/Collections/CollectionViewValues.hpp"
#include "VelkStudio/Views/QtText.hpp"

namespace velk {

// An empty `renamed` is allowed. The text is passed on even when it is empty or unchanged, so the
// receiver has to deal with both.
QDialog* CollectionSidebarDialogs::openRename(QWidget* parent, const std::string& name,
                                              std::function<void(const std::string&)> renamed) {
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("renameCollectionAlert"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setWindowTitle(qs(CollectionRenameAlert::title));
    auto* column = new QVBoxLayout(dialog);
    column->setContentsMargins(20, 18, 20, 16);
    column->setSpacing(12);
    auto* title = new QLabel(qs(CollectionRenameAlert::title), dialog);
    title->setTextFormat(Qt::PlainText);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    column->addWidget(title);
    auto* field = new QLineEdit(qs(name), dialog);
    field->setObjectName(QStringLiteral("collectionName"));
    field->setPlaceholderText(qs(CollectionRenameAlert::placeholder));
    field->setMinimumWidth(260);
    // The old name is selected, so typing replaces it.
    field->selectAll();
    column->addWidget(field);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    auto* cancel = new QPushButton(qs(CollectionRenameAlert::cancel), dialog);
    auto* rename = new QPushButton(qs(CollectionRenameAlert::confirm), dialog);
    // As the default button it also takes Return pressed in the name field.
    rename->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(rename);
    column->addLayout(buttons);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(rename, &QPushButton::clicked, dialog, [dialog, field, renamed = std::move(renamed)] {
        // The text is copied out before accept() closes the dialog. The callback runs last, so
        // anything it opens does not appear beneath a modal dialog.
        const std::string text = field->text().toStdString();
        dialog->accept();
        if (renamed) renamed(text);
    });
    dialog->open();
    field->setFocus(Qt::OtherFocusReason);
    return dialog;
}

QMessageBox* CollectionSidebarDialogs::openDeleteConfirmation(QWidget* parent, const CollectionDeleteAlert& texts,
                                                              std::function<void()> confirmed) {
    auto* box = new QMessageBox(parent);
    box->setObjectName(QStringLiteral("deleteCollectionAlert"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::Warning);
    box->setTextFormat(Qt::PlainText);
    box->setText(qs(texts.title));
    box->setInformativeText(qs(texts.message));
    QPushButton* remove = box->addButton(qs(texts.confirm), QMessageBox::DestructiveRole);
    QPushButton* cancel = box->addButton(qs(texts.cancel), QMessageBox::RejectRole);
    // Cancel takes both Return and Escape, so deleting needs a deliberate press of the other
    // button.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    // finished arrives however the box is closed, so the clicked button decides. Escape counts as
    // Cancel and leaves `confirmed` uncalled.
    QObject::connect(box, &QMessageBox::finished, box, [box, remove, confirmed = std::move(confirmed)] {
        if (box->clickedButton() == remove && confirmed) confirmed();
    });
    box->open();
    return box;
}

}  // namespace velk
