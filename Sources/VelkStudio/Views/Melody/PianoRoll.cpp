/*
 * Draws a track's notes as a scrollable grid beside a 128-key keyboard and turns pointer and key
 * input into calls on the model. State flows one way: render reads the observed melody and
 * playback state, copies it into the roll's own fields, and laidOut places the child widgets and
 * asks for repaints. The small widgets hold no state of their own and hand painting and mouse
 * events back to the roll. Edits leave through GestureHost or the coordinators and come back as a
 * new render. Geometry is rebuilt on demand from the viewport width, the bar count and the scroll,
 * which is counted in steps.
 */
#include "VelkStudio/Views/Melody/PianoRoll.hpp"

#include <QAccessible>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <functional>
#include <cmath>
#include <utility>

#include "VelkCore/Model/Records/SoundDescriptors.hpp"
#include "VelkCore/State/Music/MelodyState.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"
#include "VelkCore/Support/Text/Plural.hpp"
#include "VelkStudio/Composition/Music/PianoRollBarDrawing.hpp"
#include "VelkStudio/Composition/Music/PianoRollKeys.hpp"
#include "VelkStudio/Coordination/AppEnvironment.hpp"
#include "VelkStudio/Coordination/Core/PlaybackStore.hpp"
#include "VelkStudio/Coordination/Drums/DrumsCoordinator.hpp"
#include "VelkStudio/Coordination/Melody/MelodyCoordinator.hpp"
#include "VelkStudio/Views/Drums/DrumLook.hpp"
#include "VelkStudio/Views/Editor/SidewaysScroll.hpp"
#include "VelkStudio/Views/Melody/PianoRollAccessibility.hpp"
#include "VelkStudio/Views/Melody/PianoRollBar.hpp"
#include "VelkStudio/Views/QtText.hpp"

namespace velk {

namespace {

constexpr double rollRowHeight = PianoRollGeometry::rowHeight;
constexpr int rollContentHeight = static_cast<int>(PianoRollGeometry::contentHeight);

// The keyboard column: all 128 keys in one paint; a press plays the key
// under the pointer, and dragging along the keys plays each new one once.
class RollKeyboard final : public QWidget {
public:
    RollKeyboard(PianoRoll& roll, QWidget* parent) : QWidget(parent), roll_(roll) {
        setObjectName(QStringLiteral("pianoRollKeyboard"));
        setToolTip(QStringLiteral("Click a key to hear it with this track's sound"));
        setFixedSize(static_cast<int>(PianoRollGeometry::keyboardWidth), rollContentHeight);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        roll_.paintKeyboard(painter);
    }
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
        roll_.keyboardPressed(event->position().y());
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        // A move event reports no single button, so the set of held buttons is tested. Repeats on
        // one key are dropped later, in keyboardPressed.
        if (event->buttons() & Qt::LeftButton) roll_.keyboardPressed(event->position().y());
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) roll_.keyboardReleased();
    }

private:
    PianoRoll& roll_;
};

// The melody playhead over the grid, moved with partial repaints.
class RollPlayhead final : public QWidget {
public:
    RollPlayhead(PianoRoll& roll, QWidget* parent) : QWidget(parent), roll_(roll) {
        setObjectName(QStringLiteral("pianoRollPlayhead"));
        // The playhead widget covers the whole grid, so the pointer has to pass through it to the
        // grid beneath.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        roll_.paintPlayhead(painter);
    }

private:
    PianoRoll& roll_;
};

// The grid: the bars in view, the picking box and the playhead above them.
class RollGrid final : public QWidget {
public:
    RollGrid(PianoRoll& roll, QWidget* parent) : QWidget(parent), roll_(roll) {
        setObjectName(QStringLiteral("pianoRollGrid"));
        // Qt no longer clears the background before a paint, so paintGrid must cover the full
        // width itself, including the part to the right of the last bar.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // The order matters: the box is translucent and lies over the bars. The playhead is a
        // child widget, so Qt paints it after both.
        roll_.paintGrid(painter);
        roll_.paintBox(painter);
    }
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
        roll_.gridPressed(event->position());
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        if (event->buttons() & Qt::LeftButton) roll_.gridMoved(event->position());
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) roll_.gridReleased();
    }

private:
    PianoRoll& roll_;
};

// The keyboard column and the grid side by side, as tall as 128 rows.
class RollContent final : public QWidget {
public:
    RollContent(std::function<void()> resized, QWidget* parent) : QWidget(parent), resized_(std::move(resized)) {
        setFixedHeight(rollContentHeight);
    }

protected:
    // It takes the viewport's width, from which the grid is laid out.
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        resized_();
    }

private:
    std::function<void()> resized_;
};

// The opacity multiplies the alpha the colour already has: a colour at 0.5 with opacity 0.5 ends
// at 0.25.
QColor withOpacity(QColor colour, double opacity) {
    colour.setAlphaF(static_cast<float>(colour.alphaF() * opacity));
    return colour;
}

PianoRollKeys::Key rollKey(int key) {
    using K = PianoRollKeys::Key;
    switch (key) {
    case Qt::Key_Backspace: return K::deleteKey;
    case Qt::Key_Delete: return K::forwardDelete;
    case Qt::Key_Up: return K::up;
    case Qt::Key_Down: return K::down;
    case Qt::Key_Escape: return K::escape;
    case Qt::Key_A: return K::a;
    case Qt::Key_Space: return K::space;
    default: return K::other;
    }
}

}  // namespace

// The model's side of a grid gesture: each change is one model call.
class PianoRoll::GestureHost final : public PianoRollGestureHost {
public:
    explicit GestureHost(PianoRoll& roll) : roll_(roll) {}
    const MelodyTrack* currentTrack() const override { return melody().currentMelodyTrack(); }
    // With no current track the id from the last render is used, which is empty if that render
    // found no track either.
    std::string trackID() const override {
        const MelodyTrack* current = currentTrack();
        return current ? current->id : roll_.trackID_;
    }
    const std::set<std::string>& selectedNotes() const override { return roll_.env_.melodyState.selectedNotes(); }
    void setSelectedNotes(std::set<std::string> notes) override { melody().setMelodyNoteSelection(std::move(notes)); }
    void toggleNoteSelection(const std::string& id) override { melody().toggleMelodyNoteSelection(id); }
    // The check is a replaceable function on the roll. An empty function counts as Shift not being
    // held.
    bool shiftHeld() const override { return roll_.shiftHeld && roll_.shiftHeld(); }
    void takeFocus() override { roll_.setFocus(Qt::MouseFocusReason); }
    // Beginning and ending a gesture go through the drums coordinator, while renaming it and the
    // edits within it go through the melody one. Keep begin and end on the same coordinator when
    // changing either.
    void beginGesture(const std::string& name) override { drums().beginSequencerGesture(name); }
    void renameGesture(const std::string& name) override { melody().renameSequencerGesture(name); }
    void endGesture() override { drums().endSequencerGesture(); }
    void edit(const std::function<void(MelodyPattern&)>& change) override { melody().editMelodyFromRoll(change); }
    void removeNote(const std::string& id) override { melody().removeMelodyNote(id); }
    void audition(std::int64_t pitch) override { melody().auditionMelodyKey(pitch); }

private:
    MelodyCoordinator& melody() const { return area<MelodyCoordinator>(roll_.model_); }
    DrumsCoordinator& drums() const { return area<DrumsCoordinator>(roll_.model_); }
    PianoRoll& roll_;
};

// A bar drawn once, kept with the key of what it was drawn from. paintGrid reuses the picture only
// while the key it computes equals this one, so whatever changes a bar's look has to be reflected
// in the key.
struct PianoRoll::BarPicture {
    BarKey key;
    QPixmap picture;
};

PianoRoll::PianoRoll(const AppEnvironment& environment, MainQueue& queue, QWidget* parent)
    : QWidget(parent), env_(environment), model_(environment.model), queue_(queue),
      host_(std::make_unique<GestureHost>(*this)) {
    installPianoRollAccessibility();
    shiftHeld = [] { return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier); };
    setProperty("velkPianoRoll", true);
    setObjectName(QStringLiteral("pianoRoll"));
    // Focus comes with a press; the roll draws no ring for it.
    setFocusPolicy(Qt::ClickFocus);
    setAttribute(Qt::WA_MacShowFocusRect, false);

    scrollArea_ = new QScrollArea(this);
    scrollArea_->setObjectName(QStringLiteral("pianoRollScroll"));
    scrollArea_->setFrameShape(QFrame::NoFrame);
    scrollArea_->setFocusPolicy(Qt::NoFocus);
    scrollArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scrollArea_->setWidgetResizable(true);
    content_ = new RollContent([this] { laidOut(); }, scrollArea_);
    keyboard_ = new RollKeyboard(*this, content_);
    grid_ = new RollGrid(*this, content_);
    // Being a child of the grid, the playhead shares the grid's coordinates, so an x computed for
    // the grid can be used in it unchanged.
    playhead_ = new RollPlayhead(*this, grid_);
    scrollArea_->setWidget(content_);

    SidewaysScroll::attach(this, [this](double delta) { setScroll(rollGeometry().wheeled(delta)); });
    // The first render fills the roll's copies of the state and starts the observation. It comes
    // last because it ends in laidOut, which needs the child widgets made above.
    render();
}

// The interfaces were registered with Qt's accessibility cache, which is not tied to this widget's
// children, so they are removed here by id.
PianoRoll::~PianoRoll() {
    for (const auto& [id, element] : noteElements_) QAccessible::deleteAccessibleInterface(element);
}

// ---- State --------------------------------------------------------------------

void PianoRoll::render() {
    MelodyPattern pattern;
    std::set<std::string> selected;
    std::optional<std::string> track;
    std::optional<std::int64_t> step;
    bool patternChanged = false;
    // The first closure only reads and copies; the roll's fields change after it returns. The
    // second closure is render itself, so each run replaces the observation with a fresh one.
    // State read outside the first closure would not be tracked.
    observation_ = Observation::track(
        [&] {
            const MelodyState& melody = env_.melodyState;
            const MelodyPattern& now = melody.pattern();
            // One copy a change: the bars are drawn from the roll's own.
            patternChanged = !rendered_ || now != pattern_;
            if (patternChanged) pattern = now;
            selected = melody.selectedNotes();
            if (const MelodyTrack* current = area<MelodyCoordinator>(model_).currentMelodyTrack()) track = current->id;
            step = env_.playbackStore.transport().melodyStep();
        },
        [this] { render(); }, queue_);
    // The version stands in for the whole pattern in each bar's key. Going from 4 to 5 makes the
    // keys of the kept pictures unequal, so the bars in view are redrawn at the next paint without
    // comparing notes. The selection has its own version for the same reason.
    if (patternChanged) {
        pattern_ = std::move(pattern);
        ++patternVersion_;
    }
    if (!rendered_ || selected != selected_) {
        selected_ = std::move(selected);
        ++selectedVersion_;
    }
    // Both comparisons need the old fields, so they come before the assignments. Presence is
    // compared as well as the id, since a missing track and a track with an empty id both read as
    // an empty string. The first render counts as no change; showEvent does the first reveal.
    const bool trackChanged = rendered_ && (track.value_or("") != trackID_ || track.has_value() != haveTrack_);
    trackID_ = track.value_or("");
    haveTrack_ = track.has_value();
    const bool stepChanged = rendered_ && step != melodyStep_;
    melodyStep_ = step;
    rendered_ = true;

    // Following is considered only when the step has moved. A render caused by something else,
    // such as a new selection, leaves a scroll made with the wheel where it is.
    if (stepChanged) {
        const PianoRollGeometry now = rollGeometry();
        if (const auto to = PianoRollPlayhead::follow(step, now.stepWidth, now.left, now.gridWidth, now.maxScroll))
            scroll_ = *to;
    }
    if (trackChanged) revealSoon();
    pruneNoteElements();
    laidOut();
}

PianoRollGeometry PianoRoll::rollGeometry() const {
    const double offered = scrollArea_->viewport()->width();
    return PianoRollGeometry::make(offered, pattern_.bars, scroll_);
}

void PianoRoll::setScroll(double steps) {
    if (steps == scroll_) return;
    scroll_ = steps;
    laidOut();
}

// Brings the widgets in line with the current geometry. It is reached from render, setScroll and
// both resize paths, so it has to stand being run repeatedly with nothing changed.
void PianoRoll::laidOut() {
    if (!grid_) return;  // the content's first resize comes while it is being made
    const PianoRollGeometry g = rollGeometry();
    // The scroll kept is the one in range, as the wheel and the playhead see it.
    scroll_ = g.left;
    keyboard_->move(0, 0);
    // The width is rounded up so that a fractional last column still has a pixel: 612.4 gives a
    // grid 613 wide.
    grid_->setGeometry(static_cast<int>(PianoRollGeometry::keyboardWidth), 0,
                       static_cast<int>(std::ceil(g.gridWidth)), rollContentHeight);
    playhead_->setGeometry(grid_->rect());
    grid_->update();
    placePlayhead();
    if (QAccessible::isActive()) {
        QAccessibleEvent moved(this, QAccessible::LocationChanged);
        QAccessible::updateAccessibility(&moved);
    }
}

// Repaints two narrow bands, the old position and the new one, instead of the whole overlay. For x
// 100.6 the band starts at 99 and is three wider than the line's whole-number width, which leaves
// room for the fraction on both sides. update only queues the paint, so the old band is painted
// after playheadX_ has changed and the line disappears from it.
void PianoRoll::placePlayhead() {
    const PianoRollGeometry g = rollGeometry();
    const std::optional<double> x = PianoRollPlayhead::x(melodyStep_, g.stepWidth, g.left, g.gridWidth);
    if (x == playheadX_) return;
    const auto band = [&](double at) {
        return QRect(static_cast<int>(std::floor(at)) - 1, 0, static_cast<int>(PianoRollPlayhead::lineWidth) + 3,
                     rollContentHeight);
    };
    if (playheadX_) playhead_->update(band(*playheadX_));
    if (x) playhead_->update(band(*x));
    playheadX_ = x;
}

void PianoRoll::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    scrollArea_->setGeometry(rect());
    laidOut();
}

void PianoRoll::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only the first showing scrolls to the notes; hiding and showing the roll again keeps the
    // vertical position.
    if (revealed_) return;
    revealed_ = true;
    revealSoon();
}

void PianoRoll::revealSoon() {
    // After the layout of this turn, when the viewport has its height.
    queue_.post([self = QPointer<PianoRoll>(this)] {
        // The roll may be destroyed before the queue runs this, in which case the pointer is null
        // and nothing happens.
        if (self) self->reveal();
    });
}

// Centres the chosen pitch vertically. Rows run down from pitch 127, so pitch 60 sits 67 rows from
// the top. The margin of half the viewport's height above and below the row's middle forces it to
// the centre, except near the ends, where the scroll range stops it. Without a pitch the scroll
// stays put.
void PianoRoll::reveal() {
    const auto pitch = pianoRollRevealPitch(area<MelodyCoordinator>(model_).currentMelodyTrack());
    if (!pitch) return;
    const int row = static_cast<int>(rollRowHeight * static_cast<double>(127 - MelodyNote::clamped(*pitch)));
    const int middle = row + static_cast<int>(rollRowHeight / 2);
    scrollArea_->ensureVisible(0, middle, 0, scrollArea_->viewport()->height() / 2);
}

// ---- Events -------------------------------------------------------------------

void PianoRoll::keyboardPressed(double y) {
    const PianoRollGrid grid{rollGeometry().stepWidth, rollRowHeight};
    const std::int64_t pitch = grid.pitch(y);
    // Moves within one row end here, so a key sounds when the pointer enters it. The release
    // clears the pitch, which lets the next press play the same key again.
    if (pressedKey_ == pitch) return;
    pressedKey_ = pitch;
    keyboard_->update();
    area<MelodyCoordinator>(model_).auditionMelodyKey(pitch);
}

void PianoRoll::keyboardReleased() {
    pressedKey_.reset();
    keyboard_->update();
}

void PianoRoll::gridPressed(QPointF at) {
    pressAt_ = at;
    // A press is sent on as a move of zero length, so the gesture hears of it at once rather than
    // at the first real move.
    gridMoved(at);
}

void PianoRoll::gridMoved(QPointF at) {
    if (!pressAt_) return;
    const PianoRollGeometry g = rollGeometry();
    gesture_.change(*host_, g.grid(), g.left, {pressAt_->x(), pressAt_->y()}, {at.x(), at.y()});
    // Only the picking box is the roll's own state and needs a repaint here. Changes to the notes
    // and the selection are repainted through render.
    if (gesture_.box()) grid_->update();
}

void PianoRoll::gridReleased() {
    if (!pressAt_) return;
    pressAt_.reset();
    // Read before the gesture ends, since the box may be gone afterwards and the grid must still
    // be repainted to erase it.
    const bool hadBox = gesture_.box().has_value();
    gesture_.end(*host_);
    if (hadBox) grid_->update();
}

void PianoRoll::keyPressEvent(QKeyEvent* event) {
    const Qt::KeyboardModifiers held = event->modifiers() & ~Qt::KeypadModifier;
    const PianoRollKeys::Modifiers modifiers{held.testFlag(Qt::ShiftModifier), held.testFlag(Qt::ControlModifier),
                                             held.testFlag(Qt::AltModifier), held.testFlag(Qt::MetaModifier)};
    const auto command =
        PianoRollKeys::command(rollKey(event->key()), modifiers, env_.melodyState.selectedNotes().empty());
    if (!command) {
        // An ignored key event goes on to the parent widget, so keys the roll has no command for
        // remain usable elsewhere.
        event->ignore();
        return;
    }
    MelodyCoordinator& melody = area<MelodyCoordinator>(model_);
    using A = PianoRollKeys::Action;
    switch (command->action) {
    case A::deleteSelected: melody.deleteSelectedMelodyNotes(); break;
    case A::transpose: melody.transposeSelectedMelodyNotes(command->semitones); break;
    case A::emptySelection: melody.setMelodyNoteSelection({}); break;
    case A::selectAll: melody.selectAllMelodyNotes(); break;
    case A::togglePlayback: area<DrumsCoordinator>(model_).toggleDrumPlayback(); break;
    }
    event->accept();
}

// ---- Painting -----------------------------------------------------------------

void PianoRoll::paintKeyboard(QPainter& painter) const {
    const double width = PianoRollGeometry::keyboardWidth;
    const QColor black = QColor::fromRgbF(0.16f, 0.16f, 0.16f);
    const QColor white = QColor::fromRgbF(0.92f, 0.92f, 0.92f);
    QColor hairline(Qt::black);
    hairline.setAlphaF(0.25f);
    QFont font = this->font();
    font.setPointSizeF(9);
    font.setWeight(QFont::DemiBold);
    painter.setFont(font);
    for (int p = 0; p < 128; ++p) {
        const double y = rollRowHeight * (127 - p);
        painter.fillRect(QRectF(0, y, width, rollRowHeight), NoteNames::isBlackKey(p) ? black : white);
        painter.fillRect(QRectF(0, y, width, 0.5), hairline);
        // Multiples of 12 are the C keys, from 0 to 120, so one key per octave carries its name.
        if (p % 12 == 0) {
            painter.setPen(withOpacity(Qt::black, 0.7));
            const QRectF text(0, y, width - 4, rollRowHeight);
            painter.drawText(text, Qt::AlignRight | Qt::AlignVCenter, qs(NoteNames::name(p)));
        }
    }
    if (pressedKey_) {
        const double y = rollRowHeight * static_cast<double>(127 - MelodyNote::clamped(*pressedKey_));
        painter.fillRect(QRectF(0, y, width, rollRowHeight), withOpacity(DrumLook::accent(palette()), 0.55));
    }
}

void PianoRoll::paintGrid(QPainter& painter) {
    const PianoRollGeometry g = rollGeometry();
    const PianoRollGrid grid = g.grid();
    const QColor ground = palette().color(QPalette::Window);
    // The bars cover the grid; only a sliver past the pattern's end shows the ground.
    const double barsEnd = static_cast<double>(g.lastBar - g.firstBar + 1) * g.barWidth() - g.shift();
    // Example: bars 2 to 4 in view, 160 wide, with a shift of 40, end at 3 * 160 - 40 = 440. In a
    // grid 600 wide the ground is filled from 440 to 600.
    if (barsEnd < grid_->width())
        painter.fillRect(QRectF(barsEnd, 0, grid_->width() - barsEnd, PianoRollGeometry::contentHeight), ground);
    const qreal ratio = devicePixelRatioF();
    const RollColors colours = RollColors::of(palette());
    for (std::int64_t bar = g.firstBar; bar <= g.lastBar; ++bar) {
        // Bars count from zero, so with four bars, bar 3 is the last.
        const BarKey key{bar, bar + 1 == g.bars, grid, patternVersion_, trackID_, selectedVersion_};
        auto& kept = pictures_[bar];
        if (!kept || !(kept->key == key)) {
            if (!kept) kept = std::make_unique<BarPicture>();
            kept->key = key;
            // The last bar's closing line lies on its right edge: a point more.
            const double width = g.barWidth() + (key.isLast ? 1 : 0);
            kept->picture = QPixmap(static_cast<int>(std::ceil(width * ratio)),
                                    static_cast<int>(std::ceil(PianoRollGeometry::contentHeight * ratio)));
            // The pixmap is sized in device pixels. The ratio must be set before the painter
            // opens, so that the shapes can be drawn in the same logical units as the grid.
            kept->picture.setDevicePixelRatio(ratio);
            kept->picture.fill(ground);
            QPainter into(&kept->picture);
            paintPianoRollBar(into, PianoRollBarDrawing::shapes({bar, key.isLast, grid, &pattern_, trackID_, &selected_}),
                              colours);
            ++barPicturesDrawn_;
        }
        // The first bar starts left of the edge by the shift: with bars 160 wide and a shift of
        // 40, it lies at -40 and the next at 120.
        const double x = static_cast<double>(bar - g.firstBar) * g.barWidth() - g.shift();
        painter.drawPixmap(QPointF(x, 0), kept->picture);
    }
    // Bars scrolled out are forgotten.
    for (auto it = pictures_.begin(); it != pictures_.end();)
        it = it->first < g.firstBar || it->first > g.lastBar ? pictures_.erase(it) : std::next(it);
}

// Forces a redraw of the bars at the next paint, but does not ask for that paint.
void PianoRoll::dropBarPictures() { pictures_.clear(); }

void PianoRoll::paintBox(QPainter& painter) const {
    const auto& box = gesture_.box();
    if (!box) return;
    const PianoRollGeometry g = rollGeometry();
    // The box's x values count from the pattern's start, so the scroll is subtracted; y needs no
    // such step. With steps 10 wide and 16 scrolled out, a box dragged from 300 back to 220 starts
    // at 220 - 160 = 60 and is 80 wide. Taking the minimum and the absolute difference allows
    // dragging in either direction.
    const QRectF frame(std::min(box->from.x, box->to.x) - g.stepWidth * g.left, std::min(box->from.y, box->to.y),
                       std::abs(box->to.x - box->from.x), std::abs(box->to.y - box->from.y));
    const QColor accent = DrumLook::accent(palette());
    painter.fillRect(frame, withOpacity(accent, 0.15));
    painter.setPen(QPen(accent, 1));
    painter.setBrush(Qt::NoBrush);
    // Half a point inwards on each side keeps the one-point outline inside the filled frame.
    painter.drawRect(frame.adjusted(0.5, 0.5, -0.5, -0.5));
}

void PianoRoll::paintPlayhead(QPainter& painter) const {
    if (!playheadX_) return;
    painter.fillRect(QRectF(*playheadX_, 0, PianoRollPlayhead::lineWidth, PianoRollGeometry::contentHeight),
                     withOpacity(Qt::white, PianoRollPlayhead::opacity));
}

// ---- Reading back ---------------------------------------------------------------

std::vector<MelodyNote> PianoRoll::sortedNotes() const {
    const MelodyTrack* current = area<MelodyCoordinator>(model_).currentMelodyTrack();
    if (!current) return {};
    std::vector<MelodyNote> notes = current->notes;
    // Sorts a copy by start, then pitch; notes equal in both keep the track's order.
    std::stable_sort(notes.begin(), notes.end(), [](const MelodyNote& l, const MelodyNote& r) {
        return l.start != r.start ? l.start < r.start : l.pitch < r.pitch;
    });
    return notes;
}

// Gives an empty rectangle when there is no track or no note with this id. The result is not
// clipped to the view, so a note scrolled out still gets a position outside the grid. Very short
// notes are at least one wide.
QRect PianoRoll::noteScreenRect(const std::string& id) const {
    const MelodyTrack* current = area<MelodyCoordinator>(model_).currentMelodyTrack();
    if (!current) return {};
    for (const MelodyNote& note : current->notes) {
        if (note.id != id) continue;
        const PianoRollGeometry g = rollGeometry();
        const double x = note.start * g.stepWidth - g.stepWidth * g.left;
        const double y = rollRowHeight * static_cast<double>(127 - MelodyNote::clamped(note.pitch));
        const QPoint origin = grid_->mapToGlobal(QPoint(static_cast<int>(std::floor(x)), static_cast<int>(y)));
        const int width = std::max(static_cast<int>(std::round(note.length * g.stepWidth)), 1);
        return {origin, QSize(width, static_cast<int>(rollRowHeight))};
    }
    return {};
}

std::string PianoRoll::accessibleName() const {
    const MelodyTrack* current = area<MelodyCoordinator>(model_).currentMelodyTrack();
    const auto count = current ? static_cast<std::int64_t>(current->notes.size()) : 0;
    if (count == 0) return "Piano roll, no notes yet";
    return "Piano roll, " + Plural::count(count, "%lld note", "%lld notes");
}

// Makes a note's element on first request and registers it with Qt; later requests find the same
// one through the stored id. pruneNoteElements and the destructor remove it again.
QAccessibleInterface* PianoRoll::noteElement(const std::string& id) const {
    if (const auto found = noteElements_.find(id); found != noteElements_.end())
        return QAccessible::accessibleInterface(found->second);
    QAccessibleInterface* made = makePianoRollNoteElement(const_cast<PianoRoll*>(this), id);
    noteElements_[id] = QAccessible::registerAccessibleInterface(made);
    return made;
}

// Keeps only elements whose note is in the current track, so switching tracks also drops those of
// the track left behind. The interface is deleted before the entry is erased, because the entry
// holds its id.
void PianoRoll::pruneNoteElements() {
    if (noteElements_.empty()) return;
    std::set<std::string> ids;
    if (const MelodyTrack* current = area<MelodyCoordinator>(model_).currentMelodyTrack())
        for (const MelodyNote& note : current->notes) ids.insert(note.id);
    for (auto it = noteElements_.begin(); it != noteElements_.end();) {
        if (ids.contains(it->first)) {
            ++it;
            continue;
        }
        QAccessible::deleteAccessibleInterface(it->second);
        it = noteElements_.erase(it);
    }
}

const MelodyState& PianoRoll::melodyState() const { return env_.melodyState; }

PianoRoll* PianoRoll::in(QWidget* window) {
    if (!window) return nullptr;
    // The object name narrows the search and the cast confirms the type, so another widget with
    // that name is passed over. The first match wins.
    for (QWidget* each : window->findChildren<QWidget*>(QStringLiteral("pianoRoll")))
        if (auto* roll = dynamic_cast<PianoRoll*>(each)) return roll;
    return nullptr;
}

// The track and playhead come from the last render, while the note and selection counts are read
// live, so the two can differ briefly between a change and its render.
PianoRollShown PianoRoll::shown() const {
    const PianoRollGeometry g = rollGeometry();
    PianoRollShown out;
    out.track = trackID_;
    out.stepWidth = g.stepWidth;
    out.scroll = g.left;
    out.maxScroll = g.maxScroll;
    out.firstBar = g.firstBar;
    out.lastBar = g.lastBar;
    if (const MelodyTrack* current = area<MelodyCoordinator>(model_).currentMelodyTrack())
        out.notes = static_cast<std::int64_t>(current->notes.size());
    out.selected = static_cast<std::int64_t>(env_.melodyState.selectedNotes().size());
    out.playheadX = playheadX_;
    out.accessibility = accessibleName();
    out.box = gesture_.box();
    return out;
}

}  // namespace velk
