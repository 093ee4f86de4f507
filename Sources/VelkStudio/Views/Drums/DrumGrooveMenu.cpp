/*
 * A button that names the current groove and opens a menu to choose, save or delete one. The label
 * and the menu are refreshed separately: render() observes the drum state and runs again on a
 * change, while rebuildMenu() makes the entries afresh whenever the menu is about to show. Both
 * get their values from grooveMenu(). Clicks go to DrumGroovesCoordinator and set no label here; a
 * new label comes back through the observation.
 */
#include "VelkStudio/Views/Drums/DrumGrooveMenu.hpp"

#include <QActionGroup>
#include <QDialog>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include "VelkCore/State/Music/DrumState.hpp"
#include "VelkStudio/Composition/Music/DrumControlsValues.hpp"
#include "VelkStudio/Coordination/Drums/DrumGroovesCoordinator.hpp"
#include "VelkStudio/Views/QtText.hpp"
#include "VelkStudio/Views/SampleMenuView.hpp"

namespace velk {

namespace {

// A small modal alert asking for the groove's name; "Save" hands the name
// as typed to the model, which cleans it and refuses a pattern without steps.
QDialog* makeSaveGrooveAlert(AppModel& model, QWidget* parent) {
    auto* alert = new QDialog(parent);
    alert->setObjectName(QStringLiteral("saveGrooveAlert"));
    alert->setWindowTitle(qs(DrumControlsText::saveAlertTitle));
    alert->setModal(true);
    // Closing by Save, Cancel or the window frame deletes the alert, so a later request builds a
    // new one with an empty name field.
    alert->setAttribute(Qt::WA_DeleteOnClose);
    auto* column = new QVBoxLayout(alert);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(10);
    auto* title = new QLabel(qs(DrumControlsText::saveAlertTitle), alert);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    auto* message = new QLabel(qs(DrumControlsText::saveAlertMessage), alert);
    message->setObjectName(QStringLiteral("saveGrooveMessage"));
    message->setWordWrap(true);
    auto* name = new QLineEdit(alert);
    name->setObjectName(QStringLiteral("grooveName"));
    name->setPlaceholderText(qs(DrumControlsText::saveAlertPlaceholder));
    column->addWidget(title);
    column->addWidget(message);
    column->addWidget(name);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    auto* cancel = new QPushButton(qs(DrumControlsText::cancel), alert);
    auto* save = new QPushButton(qs(DrumControlsText::save), alert);
    // Enter in the name field presses the default button, so typing a name and Enter saves it.
    save->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(save);
    column->addLayout(buttons);
    alert->setFixedWidth(300);
    QObject::connect(cancel, &QPushButton::clicked, alert, &QDialog::reject);
    QObject::connect(save, &QPushButton::clicked, alert, [alert, name, &model] {
        // The text is copied before accept() closes the alert, since closing leads to the deletion
        // of the alert and its field. The alert is closed whatever the save then does with the
        // name.
        const std::string typed = name->text().toStdString();
        alert->accept();
        area<DrumGroovesCoordinator>(model).saveDrumPreset(typed);
    });
    return alert;
}

}  // namespace

DrumGrooveMenu::DrumGrooveMenu(AppModel& model, MainQueue& queue, QWidget* parent)
    : QToolButton(parent), model_(model), queue_(queue) {
    setObjectName(QStringLiteral("grooveMenu"));
    // A click opens the menu at once; the button has no action of its own.
    setPopupMode(QToolButton::InstantPopup);
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    setToolTip(qs(DrumControlsText::grooveHelp));
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("grooveEntries"));
    setMenu(menu);
    // The signal comes before the menu appears, so entries made in the handler are part of this
    // very opening.
    connect(menu, &QMenu::aboutToShow, this, [this] { rebuildMenu(); });
    render();
}

void DrumGrooveMenu::render() {
    QString label;
    observation_ = Observation::track(
        [&] {
            const DrumState& drums = area<DrumState>(model_);
            // Only the label is used here, so an empty pattern stands in for the real one. Reading
            // drums.pattern() inside this lambda would make the observation cover the pattern as
            // well.
            label = qs(grooveMenu(drums.session().presetID(), drums.userPresets(), DrumPattern()).label);
        },
        [this] { render(); }, queue_);
    // label_ and the accessible name keep the full text; only the visible text is shortened with
    // an ellipsis to the fixed label width.
    label_ = label;
    setAccessibleName(label);
    setText(fontMetrics().elidedText(label, Qt::ElideRight, DrumControlsText::grooveLabelWidth));
}

void DrumGrooveMenu::rebuildMenu() {
    using Kind = GrooveMenuEntry::Kind;
    const DrumState& drums = area<DrumState>(model_);
    // Passes the real pattern, unlike render(), because the entries and their enabled state are
    // used here.
    const GrooveMenu values = grooveMenu(drums.session().presetID(), drums.userPresets(), drums.pattern());
    QMenu* entries = menu();
    entries->clear();
    auto* group = new QActionGroup(entries);
    // The group lets at most one choice carry the check mark.
    group->setExclusive(true);
    for (const GrooveMenuEntry& entry : values.entries) {
        switch (entry.kind) {
        case Kind::divider: entries->addSeparator(); break;
        case Kind::choice: {
            QAction* action = entries->addAction(SampleMenuView::title(entry.title));
            action->setCheckable(true);
            action->setChecked(entry.checked);
            group->addAction(action);
            // The id is copied into the handler because `values` is gone when the click comes.
            connect(action, &QAction::triggered, this,
                    [this, id = entry.id] { area<DrumGroovesCoordinator>(model_).selectDrumPreset(id); });
            break;
        }
        case Kind::save: {
            QAction* action = entries->addAction(SampleMenuView::title(entry.title));
            action->setEnabled(entry.enabled);
            connect(action, &QAction::triggered, this, [this] { openSaveAlert(); });
            break;
        }
        case Kind::submenu: {
            QMenu* remove = entries->addMenu(SampleMenuView::title(entry.title));
            for (const GrooveMenuEntry& child : entry.children) {
                QAction* action = remove->addAction(SampleMenuView::title(child.title));
                // A child must carry an id: it is dereferenced while the menu is being built, not
                // at the click. The id on a choice is passed on as it is.
                connect(action, &QAction::triggered, this,
                        [this, id = *child.id] { area<DrumGroovesCoordinator>(model_).deleteDrumPreset(id); });
            }
            break;
        }
        // Removals are built above as children of the submenu; one at the top level adds nothing.
        case Kind::remove: break;
        }
    }
}

QDialog* DrumGrooveMenu::openSaveAlert() {
    // An alert that still exists is opened again instead of a second one being made. Its parent is
    // the whole window, not this button.
    if (!alert_) alert_ = makeSaveGrooveAlert(model_, window());
    // open() returns at once, unlike exec(), so the caller gets a dialog still waiting for its
    // answer, which arrives through the button signals.
    alert_->open();
    return alert_;
}

QDialog* DrumGrooveMenu::saveAlert() const { return alert_; }

}  // namespace velk
