/*
 * Keeps a tool button and its pull-down in step with the loaded sounds in two separate ways. The
 * entries are read afresh whenever the menu is about to show, while the enabled state comes from a
 * tracked read that runs again on a change.
 */
#include "VelkStudio/Views/Drums/LoadedSoundsButton.hpp"

#include <QMenu>

#include "VelkStudio/Composition/Music/DrumControlsValues.hpp"
#include "VelkStudio/Coordination/Drums/DrumSwapsCoordinator.hpp"
#include "VelkStudio/Coordination/Drums/LoadedSoundsMenu.hpp"
#include "VelkStudio/Views/QtText.hpp"
#include "VelkStudio/Views/SampleMenuView.hpp"
#include "VelkStudio/Views/SymbolIcons.hpp"

namespace velk {

LoadedSoundsButton::LoadedSoundsButton(AppModel& model, MainQueue& queue, LoadedSounds::Scope scope,
                                   const std::string& title, bool iconOnly, QWidget* parent)
    : QToolButton(parent), model_(model), queue_(queue), scope_(scope) {
    setObjectName(QStringLiteral("loadedSoundsMenu"));
    setText(qs(title));
    setAccessibleName(qs(title));
    setToolTip(qs(DrumControlsText::loadedSoundsHelp));
    setPopupMode(QToolButton::InstantPopup);
    if (iconOnly) {
        setToolButtonStyle(Qt::ToolButtonIconOnly);
        setIcon(SymbolIcons::icon("folder.badge.plus", palette().color(QPalette::ButtonText), 14));
    } else {
        setToolButtonStyle(Qt::ToolButtonTextOnly);
    }
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("loadedSoundsEntries"));
    setMenu(menu);
    connect(menu, &QMenu::aboutToShow, this, [this] { rebuildMenu(); });
    render();
}

void LoadedSoundsButton::rebuildMenu() {
    QMenu* entries = menu();
    // Clearing first keeps the entries of the last opening from piling up under the new ones.
    entries->clear();
    SampleMenuView::fill(*entries, loadedSoundsMenu(model_, scope_));
}

// Only the emptiness test runs inside the tracked read. Assigning observation_ replaces the
// previous tracking, and the callback starts the next round.
void LoadedSoundsButton::render() {
    bool loaded = false;
    observation_ = Observation::track(
        [&] { loaded = !area<DrumSwapsCoordinator>(model_).loadedSoundIDs(scope_).empty(); }, [this] { render(); },
        queue_);
    setEnabled(loaded);
}

}  // namespace velk
