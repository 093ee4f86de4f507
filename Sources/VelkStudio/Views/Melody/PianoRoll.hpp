#pragma once

#include <QWidget>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "VelkCore/Features/Music/Melody/MelodyPattern.hpp"
#include "VelkCore/Support/State/Observed.hpp"
#include "VelkStudio/Composition/Music/PianoRollGeometry.hpp"
#include "VelkStudio/Composition/Music/PianoRollGesture.hpp"

class QAccessibleInterface;
class QPainter;
class QScrollArea;

namespace velk {

struct AppEnvironment;
class AppModel;
class MainQueue;
class MelodyState;

// What the roll shows now, read back from it.
struct PianoRollShown {
    std::string track;
    double stepWidth = 0;
    double scroll = 0;
    double maxScroll = 0;
    std::int64_t firstBar = 0;
    std::int64_t lastBar = 0;
    std::int64_t notes = 0;
    std::int64_t selected = 0;
    std::optional<double> playheadX;
    std::string accessibility;
    std::optional<PianoRollGesture::Box> box;
};

// The melody's note editor: a 46-point keyboard column that plays the
// current track's sound, and the grid of 128 pitches by sixteenth steps,
// inside a vertical scroll area; the roll scrolls sideways itself, in steps,
// by the wheel and by the playhead. It edits the current track through the
// melody's model calls, one named undo step per mouse gesture. Only the bars
// in view are painted, each from a picture kept while its inputs stay the
// same. Only view sources include this header.
class PianoRoll final : public QWidget {
public:
    PianoRoll(const AppEnvironment& environment, MainQueue& queue, QWidget* parent = nullptr);
    ~PianoRoll() override;

    // The roll inside `window`, or none.
    static PianoRoll* in(QWidget* window);

    PianoRollShown shown() const;
    PianoRollGeometry rollGeometry() const;
    double scroll() const { return scroll_; }
    void setScroll(double steps);
    // The track shown: the current melody track's id, empty without one.
    const std::string& trackID() const { return trackID_; }
    QScrollArea* scrollArea() const { return scrollArea_; }
    QWidget* keyboard() const { return keyboard_; }
    QWidget* grid() const { return grid_; }
    std::optional<std::int64_t> pressedKey() const { return pressedKey_; }
    const PianoRollGesture& gesture() const { return gesture_; }
    // Where a press reads Shift: the application's modifier flags at that
    // moment, not the event's. The driver's scripted states stand in for a
    // held key here.
    std::function<bool()> shiftHeld;
    // The number of bar pictures drawn since the roll was made.
    std::int64_t barPicturesDrawn() const { return barPicturesDrawn_; }
    // What the grid's paint draws, into `painter` at the grid's origin.
    void paintGrid(QPainter& painter);
    // Forgets the kept bar pictures, so the next paint draws every bar.
    void dropBarPictures();

    // For the accessibility elements: the notes of the current track in
    // the order a screen reader visits them, and where one lies on screen.
    std::vector<MelodyNote> sortedNotes() const;
    QRect noteScreenRect(const std::string& id) const;
    std::string accessibleName() const;
    AppModel& model() const { return model_; }
    const MelodyState& melodyState() const;

    // The parts of the roll's widgets; the roll hands them its events.
    void keyboardPressed(double y);
    void keyboardReleased();
    void gridPressed(QPointF at);
    void gridMoved(QPointF at);
    void gridReleased();
    void paintKeyboard(QPainter& painter) const;
    void paintBox(QPainter& painter) const;
    void paintPlayhead(QPainter& painter) const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    class GestureHost;
    struct BarKey {
        std::int64_t bar = 0;
        bool isLast = false;
        PianoRollGrid grid;
        std::uint64_t pattern = 0;
        std::string trackID;
        std::uint64_t selected = 0;
        bool operator==(const BarKey&) const = default;
    };
    struct BarPicture;

    void render();
    void laidOut();
    void revealSoon();
    void reveal();
    void placePlayhead();
    void pruneNoteElements();

    const AppEnvironment& env_;
    AppModel& model_;
    MainQueue& queue_;
    Observation observation_;
    QScrollArea* scrollArea_ = nullptr;
    QWidget* content_ = nullptr;
    QWidget* keyboard_ = nullptr;
    QWidget* grid_ = nullptr;
    QWidget* playhead_ = nullptr;
    std::unique_ptr<GestureHost> host_;
    PianoRollGesture gesture_;
    std::optional<QPointF> pressAt_;
    std::optional<std::int64_t> pressedKey_;

    // What the last render read.
    MelodyPattern pattern_;
    std::uint64_t patternVersion_ = 0;
    std::set<std::string> selected_;
    std::uint64_t selectedVersion_ = 0;
    std::string trackID_;
    bool haveTrack_ = false;
    std::optional<std::int64_t> melodyStep_;
    bool rendered_ = false;
    bool revealed_ = false;

    double scroll_ = 0;
    std::optional<double> playheadX_;
    std::map<std::int64_t, std::unique_ptr<BarPicture>> pictures_;
    std::int64_t barPicturesDrawn_ = 0;
    mutable std::map<std::string, unsigned> noteElements_;
    friend class PianoRollAccessible;
    QAccessibleInterface* noteElement(const std::string& id) const;
};

}  // namespace velk
