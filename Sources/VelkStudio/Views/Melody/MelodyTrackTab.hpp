#pragma once

#include <string>
#include <vector>

#include <QPointer>
#include <QWidget>

#include "VelkCore/Features/Music/Melody/MelodyPattern.hpp"
#include "VelkStudio/Composition/Music/MelodyPanelValues.hpp"

class QAbstractButton;
class QGraphicsOpacityEffect;
class QMenu;
class QPropertyAnimation;
class QToolButton;
class QVariantAnimation;

namespace velk {

class AppModel;

// One melody track in the panel's header: a coloured dot with the track's
// label (when there is room), which makes the track the one shown, and a
// remove symbol that fades in under the pointer; the drop target for
// swapping the track's sound. Only view sources include this header.
class MelodyTrackTab final : public QWidget {
public:
    MelodyTrackTab(AppModel& model, QWidget* parent = nullptr);
    void apply(const MelodyTrack& track, const MelodyTabValues& values);
    const std::string& trackID() const { return trackID_; }
    const MelodyTabValues& values() const { return values_; }
    QAbstractButton* selectButton() const;
    QToolButton* removeButton() const { return remove_; }
    bool hovering() const { return hovering_; }
    // 0 to 1: how far the remove symbol has faded in.
    double removeOpacity() const;
    // 0 to 1: how far the drop border has come in.
    double dropHighlight() const { return highlight_; }
    // The background's fill: the track colour or the secondary colour, faded.
    QColor fillColor() const;
    // The context menu's item titles, built as a right click builds them.
    std::vector<std::string> menuTitles() const;
    // Marks the tab as its track's drop zone on the window's drop target.
    void markDropZone();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void hover(bool on);
    void fillMenu(QMenu& menu) const;

    AppModel& model_;
    std::string trackID_;
    MelodyTabValues values_;
    bool appliedOnce_ = false;
    bool hovering_ = false;
    QAbstractButton* select_ = nullptr;
    QToolButton* remove_ = nullptr;
    QGraphicsOpacityEffect* removeOpacity_ = nullptr;
    QPropertyAnimation* removeFade_ = nullptr;
    QVariantAnimation* dropFade_ = nullptr;
    double highlight_ = 0;
    QPointer<QObject> markedOn_;
};

}  // namespace velk
