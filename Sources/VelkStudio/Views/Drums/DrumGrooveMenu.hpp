#pragma once

#include <QPointer>
#include <QToolButton>

#include "VelkCore/Support/State/Observed.hpp"

class QDialog;

namespace velk {

class AppModel;
class MainQueue;

// The groove menu: the groove in use as its label (cut to one line), the
// choices, saving the pattern as a groove under a name and deleting the
// user's own. The menu is built as it opens. Only view sources include this
// header.
class DrumGrooveMenu final : public QToolButton {
public:
    DrumGrooveMenu(AppModel& model, MainQueue& queue, QWidget* parent);
    // The menu's entries built now, as it shows them when it opens.
    void rebuildMenu();
    // The label before it is cut.
    const QString& label() const { return label_; }
    // Brings up the save alert with an empty name; the one up stays.
    QDialog* openSaveAlert();
    QDialog* saveAlert() const;

private:
    void render();

    AppModel& model_;
    MainQueue& queue_;
    Observation observation_;
    QString label_;
    QPointer<QDialog> alert_;
};

}  // namespace velk
