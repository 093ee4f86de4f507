#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QWidget>

#include "VelkCore/Support/State/Observed.hpp"
#include "VelkStudio/Composition/Editor/EffectsDrawerValues.hpp"
#include "VelkStudio/Coordination/AppEnvironment.hpp"

class QCheckBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QSlider;
class QToolButton;

namespace velk {

class AddEffectMenuButton;
class EffectRow;
class EffectsWorkbench;
class MainQueue;

// The effects drawer below the library content while the workbench is open:
// the header (title, "Enabled", "Add Effect", rescan, close), the notice of a
// bundle without effects, the chain as a row of cards or the hint, the tail,
// preview, stop and bounce row, and the status line. It does no audio work:
// every control calls the workbench or the model, and the drawer follows
// their observed state once per turn of the queue.
class EffectsView final : public QWidget {
public:
    static constexpr int chainHeight = 239;
    static constexpr int cardSpacing = 10;

    EffectsView(const AppEnvironment& environment, EffectsWorkbench& workbench, MainQueue& queue,
                QWidget* parent = nullptr);
    ~EffectsView() override;

    // The drawer inside `window`, if it was built there.
    static EffectsView* in(QWidget* window);

    // What it shows now.
    struct ShownParameter {
        std::string name;
        std::string value;
    };
    struct ShownCard {
        std::string name;
        bool bypass = false;
        bool editor = false;
        bool moveEarlier = false;
        bool moveLater = false;
        std::vector<ShownParameter> parameters;
    };
    struct Shown {
        bool shown = false;
        bool enabled = false;
        std::optional<std::string> notice;
        std::optional<std::string> hint;
        std::vector<ShownCard> cards;
        std::string tail;
        bool preview = false;
        std::string stop;
        std::string bounce;
        std::optional<std::string> status;
    };
    Shown shown() const;
    const EffectsDrawerLook& look() const { return look_; }
    // Draws what changed now instead of at the next turn of the queue.
    void renderNow();

    // Its parts, for tools and tests.
    QCheckBox* enabledBox() const { return enabled_; }
    AddEffectMenuButton* addEffectButton() const { return addEffect_; }
    QToolButton* rescanButton() const { return rescan_; }
    QToolButton* closeButton() const { return close_; }
    QWidget* noticeRow() const { return notice_; }
    QPushButton* showAllButton() const { return showAll_; }
    QScrollArea* chainArea() const { return chain_; }
    QLabel* hintLabel() const { return hint_; }
    QSlider* tailSlider() const { return tail_; }
    QLabel* tailValue() const { return tailValue_; }
    QPushButton* previewButton() const { return preview_; }
    QPushButton* stopButton() const { return stop_; }
    QPushButton* bounceButton() const { return bounce_; }
    QLabel* statusLabel() const { return status_; }
    // The cards in chain order.
    std::vector<EffectRow*> cards() const;

    // The stop sequence: the plain preview, the player with a fade, the
    // effects preview, then whatever job runs.
    void stopOrCancel();
    void bounceTargets();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void render();
    void placeCards(const EffectChain& chain);
    void refreshSamples();

    AppEnvironment env_;
    EffectsWorkbench& workbench_;
    MainQueue& queue_;
    Observation observation_;
    EffectsDrawerLook look_;
    std::optional<std::vector<std::int64_t>> refreshedFor_;

    QCheckBox* enabled_ = nullptr;
    AddEffectMenuButton* addEffect_ = nullptr;
    QToolButton* rescan_ = nullptr;
    QToolButton* close_ = nullptr;
    QWidget* notice_ = nullptr;
    QLabel* noticeText_ = nullptr;
    QPushButton* showAll_ = nullptr;
    QScrollArea* chain_ = nullptr;
    QHBoxLayout* cardRow_ = nullptr;
    std::map<std::string, EffectRow*> cards_;
    std::vector<std::string> order_;
    QLabel* hint_ = nullptr;
    QSlider* tail_ = nullptr;
    QLabel* tailValue_ = nullptr;
    QPushButton* preview_ = nullptr;
    QPushButton* stop_ = nullptr;
    QPushButton* bounce_ = nullptr;
    QLabel* status_ = nullptr;
};

}  // namespace velk
