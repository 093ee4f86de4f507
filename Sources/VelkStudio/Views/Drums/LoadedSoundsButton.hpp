#pragma once

#include <string>

#include <QToolButton>

#include "VelkCore/Features/Music/Sequencing/LoadedSounds.hpp"
#include "VelkCore/Support/State/Observed.hpp"

namespace velk {

class AppModel;
class MainQueue;

// The pull-down that keeps the sounds loaded in the sequencer as a
// collection: its menu is built as it opens, and it is disabled while the
// scope holds no library sound. Only view sources include this header.
class LoadedSoundsButton final : public QToolButton {
public:
    LoadedSoundsButton(AppModel& model, MainQueue& queue, LoadedSounds::Scope scope, const std::string& title,
                     bool iconOnly, QWidget* parent);
    // The menu's entries built now, as it shows them when it opens.
    void rebuildMenu();

private:
    void render();

    AppModel& model_;
    MainQueue& queue_;
    LoadedSounds::Scope scope_;
    Observation observation_;
};

}  // namespace velk
