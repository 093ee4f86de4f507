/*
 * Builds the drum panel once and then redraws it from snapshots of the app's state. Each render
 * reads a snapshot inside an observation, lets apply put it into the widgets and then lets follow
 * compare it with the last one to move the shared scroll. Clicks go to the coordinators and change
 * no widget here; their effect comes back through a later render. The rows, the scroller and the
 * panel share one scroll in bars, and the insertion line lies on an overlay above them.
 */
#include "VelkStudio/Views/Drums/DrumPanel.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "VelkCore/Features/Library/List/Table/SampleTable.hpp"
#include "VelkCore/State/Library/SelectionState.hpp"
#include "VelkCore/State/Music/DrumState.hpp"
#include "VelkCore/Support/State/Observed.hpp"
#include "VelkStudio/Coordination/AppEnvironment.hpp"
#include "VelkStudio/Coordination/Core/PlaybackStore.hpp"
#include "VelkStudio/Coordination/Drops/DropsCoordinator.hpp"
#include "VelkStudio/Coordination/Drums/DrumSwapsCoordinator.hpp"
#include "VelkStudio/Coordination/Drums/DrumsCoordinator.hpp"
#include "VelkStudio/Coordination/Drums/MidiImportCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Views/BottomPanelParts.hpp"
#include "VelkStudio/Views/Drums/DrumLengthControl.hpp"
#include "VelkStudio/Views/Drums/DrumLook.hpp"
#include "VelkStudio/Views/Drums/DrumPatternControls.hpp"
#include "VelkStudio/Views/Drums/DrumStepGrid.hpp"
#include "VelkStudio/Views/Drums/DrumTrackRow.hpp"
#include "VelkStudio/Views/PanelComponents.hpp"
#include "VelkStudio/Views/PlaceholderViews.hpp"
#include "VelkStudio/Views/QtText.hpp"
#include "VelkStudio/Views/SampleDrag.hpp"
#include "VelkStudio/Views/SymbolIcons.hpp"
#include "VelkStudio/Views/ViewFactory.hpp"

namespace velk {

namespace {

// The accent line of a drag between rows: an 8-point dot and a 2-point
// line, over the panel without taking its clicks.
class InsertionOverlay final : public QWidget {
public:
    explicit InsertionOverlay(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("drumInsertionLine"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // The line's vertical middle and its span, or none.
    void place(std::optional<QLine> line) {
        // An unchanged line asks for no repaint, so placeLine can be called freely after each
        // layout or render.
        if (line == line_) return;
        line_ = line;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!line_) return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(DrumLook::accent(palette()));
        // A line from x 12 to 300 at y 50 gives a dot over x 12 to 20 and y 46 to 54, then a bar
        // from x 20 that is 300 - 12 - 8 = 280 wide and covers y 49 to 51.
        const int y = line_->y1();
        painter.drawEllipse(QRectF(line_->x1(), y - 4, 8, 8));
        painter.drawRect(QRectF(line_->x1() + 8, y - 1, line_->x2() - line_->x1() - 8, 2));
    }

private:
    std::optional<QLine> line_;
};

class DrumPanelWidget final : public QWidget, public ColumnBodySharing<DrumPanel> {
public:
    // The order counts: build makes the widgets that render fills, and the scroll's handler is in
    // place before the first render, since follow may already set the scroll.
    DrumPanelWidget(ViewKind kind, const AppEnvironment& env, MainQueue& queue, QWidget* parent)
        : QWidget(parent), env_(env), model_(env.model), queue_(queue) {
        setObjectName(qs(toString(kind)));
        build();
        scroll_.changed = [this] { scrolled(); };
        render();
    }

    QWidget* widget() override { return this; }
    double scroll() const override { return scroll_.value(); }
    void setScroll(double bars) override { scroll_.set(bars); }
    DrumPanelShown shown() const override;

protected:
    // The overlay is in no layout, so its geometry is matched to the panel by hand. A new width
    // also changes how far the grids can scroll and where the rows stand, so both are worked out
    // again.
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        overlay_->setGeometry(rect());
        lowerToLargest();
        placeLine();
    }
    void showEvent(QShowEvent* event) override {
        QWidget::showEvent(event);
        BottomPanelParts::markDropZone(this, markedOn_, DropZone{DropZone::Drums{}});
        for (auto& [id, row] : rows_) row->markDropZone();
    }

private:
    // One look at the state. soundNames and inLibrary run parallel to pattern.tracks and are read
    // by the same index. While the drums are closed only open is filled in and the rest keeps its
    // defaults.
    struct Read {
        bool open = false;
        DrumPattern pattern;
        std::int64_t bar = 0;
        SequencerTransport transport;
        bool hasTargets = false;
        std::optional<std::int64_t> selected;
        std::optional<DropZone> hover;
        std::vector<std::string> soundNames;
        std::vector<bool> inLibrary;
    };

    void build();
    void render();
    void apply(const Read& read);
    void follow(const Read& read);
    void scrolled();
    void lowerToLargest();
    void placeLine();
    // The first row's grid gives the width for the whole panel; with no rows yet the width is
    // worked out from the panel's own. It relies on shownBars_ and rowOrder_, so apply has to set
    // these before follow asks for it.
    DrumGrid::Geometry gridGeometry() const {
        const auto width = rowOrder_.empty() ? DrumGrid::gridWidth(this->width()) : rowOrder_.front()->grid()->width();
        return DrumGrid::geometry(width, shownBars_, scroll_.value());
    }

    const AppEnvironment& env_;
    AppModel& model_;
    MainQueue& queue_;
    Observation observation_;
    DrumScroll scroll_;
    DrawerPlayButton* play_ = nullptr;
    QPushButton* addSelected_ = nullptr;
    QPushButton* openMidi_ = nullptr;
    DrumLengthControl* length_ = nullptr;
    QLabel* unit_ = nullptr;
    QPushButton* clear_ = nullptr;
    QToolButton* close_ = nullptr;
    QLabel* empty_ = nullptr;
    QWidget* emptyRoom_ = nullptr;
    QScrollArea* rowsScroll_ = nullptr;
    QWidget* rowsBox_ = nullptr;
    QVBoxLayout* rowsLayout_ = nullptr;
    QWidget* scrollerRow_ = nullptr;
    DrumScrollControl* scroller_ = nullptr;
    InsertionOverlay* overlay_ = nullptr;
    // What shows under the header and the pattern controls while the panel is whole.
    std::map<std::string, DrumTrackRow*> rows_;
    std::vector<DrumTrackRow*> rowOrder_;
    DrumHeader header_;
    std::optional<int> insertion_;
    std::int64_t shownBars_ = 1;
    // Starts at -1 so that a first largest scroll of zero or more counts as a change.
    double lastLargest_ = -1;
    // The values the change handlers last saw; none before the first look.
    std::optional<Read> last_;
    // Turns null by itself if the marked object is destroyed, so no dangling pointer is compared
    // at the next show.
    QPointer<QObject> markedOn_;
};

void DrumPanelWidget::build() {
    QVBoxLayout* column = BottomPanelParts::column(this);

    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("drumHeader"));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(12, 6, 12, 6);
    row->setSpacing(10);
    play_ = new DrawerPlayButton(header);
    play_->setObjectName(QStringLiteral("drumPlay"));
    addSelected_ = new QPushButton(qs(DrumPanelText::addSelected), header);
    addSelected_->setIcon(SymbolIcons::icon("plus", palette().color(QPalette::ButtonText), 12));
    openMidi_ = new QPushButton(qs(DrumPanelText::openMidi), header);
    clear_ = new QPushButton(qs(DrumPanelText::clearSteps), header);
    close_ = new QToolButton(header);
    close_->setAutoRaise(true);
    close_->setAccessibleName(qs(DrumPanelText::close));
    close_->setIcon(SymbolIcons::icon("xmark", DrumLook::secondary(palette()), 14));
    for (QWidget* each : std::initializer_list<QWidget*>{addSelected_, openMidi_, clear_})
        BottomPanelParts::smallControl(each);
    row->addWidget(play_);
    row->addWidget(addSelected_);
    row->addWidget(openMidi_);
    row->addStretch(1);
    auto* lengthRow = new QHBoxLayout();
    lengthRow->setSpacing(4);
    auto* lengthLabel = secondaryLabel(qs(DrumPanelText::length), header);
    length_ = new DrumLengthControl(header);
    unit_ = secondaryLabel(QString(), header);
    unit_->setFixedWidth(26);
    unit_->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    for (QWidget* each : std::initializer_list<QWidget*>{lengthLabel, unit_}) BottomPanelParts::smallControl(each);
    lengthRow->addWidget(lengthLabel);
    lengthRow->addWidget(length_);
    lengthRow->addWidget(unit_);
    row->addLayout(lengthRow);
    row->addWidget(clear_);
    row->addWidget(close_);
    column->addWidget(header);

    column->addWidget(DrumPatternControls::make(env_, queue_, this).widget());

    empty_ = secondaryLabel(qs(DrumPanelText::empty), this);
    empty_->setObjectName(QStringLiteral("drumEmpty"));
    empty_->setAlignment(Qt::AlignCenter);
    emptyRoom_ = BottomPanelParts::invitationRoom(empty_);
    column->addWidget(emptyRoom_);

    // The rows scroll inside room kept for a few of them: the drawer's
    // height never follows the track count.
    rowsScroll_ = new QScrollArea(this);
    rowsScroll_->setObjectName(QStringLiteral("drumTrackList"));
    rowsScroll_->setFrameShape(QFrame::NoFrame);
    rowsScroll_->setWidgetResizable(true);
    rowsScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    rowsScroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    rowsScroll_->viewport()->setAutoFillBackground(false);
    rowsBox_ = new QWidget(rowsScroll_);
    rowsBox_->setAutoFillBackground(false);
    rowsLayout_ = new QVBoxLayout(rowsBox_);
    rowsLayout_->setContentsMargins(12, 0, 12, 0);
    rowsLayout_->setSpacing(DrumTrackList::rowSpacing);
    // The stretch stays the last item, because apply inserts the rows at their track index before
    // it. It takes the spare height and keeps a few rows at the top.
    rowsLayout_->addStretch(1);
    rowsScroll_->setWidget(rowsBox_);
    // A row without a parent, made just to ask its height and gone at the end of this statement.
    // It gives the height before there is any track.
    const int rowHeight = DrumTrackRow(model_, scroll_, nullptr).sizeHint().height();
    column->addWidget(rowsScroll_);
    scrollerRow_ = new QWidget(this);
    auto* scrollerLayout = new QVBoxLayout(scrollerRow_);
    scrollerLayout->setContentsMargins(16, 0, 16, 8);
    scroller_ = new DrumScrollControl(scroll_, scrollerRow_);
    scrollerLayout->addWidget(scroller_);
    column->addWidget(scrollerRow_);
    // The invitation stands in the rows' and the scroller's room, and grows
    // shorter with the rows where the column lacks room.
    shareColumn(this, {emptyRoom_, rowsScroll_, scrollerRow_});
    // The rows and the scroller together ask for the same height as the invitation, so the panel
    // keeps its size when the first track comes or the last one goes. Were the kept rows 200 high
    // and the least rows 120, spare would be 80, the part that may be given up.
    const int rows = DrumTrackList::height(rowHeight, DrumTrackList::keptRows);
    const int spare = rows - DrumTrackList::height(rowHeight, DrumTrackList::leastRows);
    shareGiving({{rowsScroll_, rows}, {emptyRoom_, rows + scrollerRow_->sizeHint().height()}}, spare);

    overlay_ = new InsertionOverlay(this);

    // The targets are read at the click rather than taken from the last snapshot, so the button
    // acts on the selection of that moment.
    connect(addSelected_, &QPushButton::clicked, this, [this] {
        area<DrumsCoordinator>(model_).addToDrums(env_.selectionState.actionTargets(), std::nullopt);
    });
    connect(openMidi_, &QPushButton::clicked, this, [this] { area<MidiImportCoordinator>(model_).chooseMidiFile(true); });
    connect(clear_, &QPushButton::clicked, this, [this] { area<DrumsCoordinator>(model_).clearDrumSteps(); });
    connect(close_, &QToolButton::clicked, this, [this] { area<DrumsCoordinator>(model_).closeDrumPanel(); });
    length_->onCommit = [this](std::int64_t bars) { area<DrumsCoordinator>(model_).setDrumBars(bars); };
}

// State is read inside the tracked closure and the widgets are changed after it. With the drums
// closed the closure stops after isOpen, so nothing else is read for a panel that shows nothing.
// apply comes before follow: follow measures the rows that apply laid out, while apply still needs
// last_ to hold the previous look.
void DrumPanelWidget::render() {
    Read read;
    observation_ = Observation::track(
        [&] {
            const DrumState& drums = env_.drums;
            read.open = drums.isOpen();
            if (!read.open) return;
            read.pattern = drums.pattern();
            read.bar = drums.bar();
            read.transport = env_.playbackStore.transport();
            const auto targets = env_.selectionState.actionTargets();
            read.hasTargets = !targets.empty();
            read.selected = env_.selectionState.selectedID();
            read.hover = area<DropsCoordinator>(model_).dropHover();
            const SampleTable& samples = area<LibraryDataCoordinator>(model_).sampleByID();
            const auto& swaps = area<DrumSwapsCoordinator>(model_);
            for (const DrumTrack& track : read.pattern.tracks) {
                read.soundNames.push_back(swaps.drumSampleName(track));
                read.inLibrary.push_back(samples[track.sampleID] != nullptr);
            }
        },
        [this] { render(); }, queue_);
    apply(read);
    follow(read);
}

void DrumPanelWidget::apply(const Read& read) {
    // Nothing below runs unless the panel is fitted open, so the rows and header keep their last
    // contents until then.
    if (!BottomPanelParts::fitOpen(this, read.open)) return;
    const bool hasSteps = std::any_of(read.pattern.tracks.begin(), read.pattern.tracks.end(),
                                      [](const DrumTrack& track) { return track.anyHit(); });
    // A pattern with 0 bars is shown as 1, so the length field, the grids and the scroller have at
    // least one bar to work with.
    shownBars_ = std::max<std::int64_t>(read.pattern.bars, 1);
    header_ = drumHeader({read.pattern.tracks.size(), hasSteps, read.transport.isPlaying(), read.hasTargets, shownBars_});
    const auto& items = header_.items;
    play_->update(read.transport.isPlaying(), items[DrumHeader::play].enabled, "Play the pattern in a loop",
                  "Stop the pattern", [this] { area<DrumsCoordinator>(model_).toggleDrumPlayback(); });
    const auto help = [&](QWidget* widget, DrumHeader::Item item) {
        widget->setEnabled(items[item].enabled);
        widget->setToolTip(qs(items[item].help));
    };
    help(addSelected_, DrumHeader::addSelected);
    help(openMidi_, DrumHeader::openMidi);
    help(clear_, DrumHeader::clearSteps);
    help(close_, DrumHeader::close);
    length_->setBars(shownBars_);
    unit_->setText(qs(header_.unit));

    const bool empty = read.pattern.tracks.empty();
    // The empty state, or the rows and the scroller.
    setBody(empty ? std::vector<QWidget*>{emptyRoom_} : std::vector<QWidget*>{rowsScroll_, scrollerRow_});

    // Rows are kept by track id; only a changed track redraws its row.
    const std::vector<std::string> titles = drumTitles(read.pattern);
    // Rows move from rows_ to kept as their tracks are met, so what is left in rows_ belongs to
    // tracks that are gone. With rows a, b, c and a pattern of c, a, d, the rows c and a are used
    // again, d is new and b is deleted.
    std::map<std::string, DrumTrackRow*> kept;
    rowOrder_.clear();
    const std::optional<std::int64_t> playing = read.transport.isPlaying() ? read.transport.drumStep() : std::nullopt;
    DrumTrackRow* added = nullptr;
    for (std::size_t i = 0; i < read.pattern.tracks.size(); ++i) {
        const DrumTrack& track = read.pattern.tracks[i];
        DrumTrackRow* row = nullptr;
        if (const auto found = rows_.find(track.id); found != rows_.end()) {
            row = found->second;
            rows_.erase(found);
        } else {
            row = new DrumTrackRow(model_, scroll_, rowsBox_);
            // New rows count as added only if the panel was already open. On opening, all rows are
            // new and the list would otherwise jump to the last one. If several tracks come at
            // once, the last of them is scrolled to.
            if (last_ && last_->open) added = row;
        }
        kept[track.id] = row;
        rowOrder_.push_back(row);
        // Inserting a row that is already in the layout moves it, so the layout follows the
        // pattern's order. Rows about to be deleted are pushed behind the ones placed so far.
        rowsLayout_->insertWidget(static_cast<int>(i), row);
        // With no hover the optional is empty and equals no zone, so no row is targeted.
        const bool targeted = read.hover == DropZone{DropZone::DrumTrack{track.id}};
        row->show({track, titles[i], read.soundNames[i], {read.inLibrary[i], read.selected}, shownBars_, playing,
                   targeted});
        row->setVisible(true);
    }
    for (auto& [id, row] : rows_) delete row;
    rows_ = std::move(kept);
    // A track added below the kept room scrolls into view once laid out.
    if (added)
        QTimer::singleShot(0, added, [scroll = QPointer<QScrollArea>(rowsScroll_), added] {
            if (scroll) scroll->ensureWidgetVisible(added, 0, 0);
        });
    insertion_ = insertionLine(read.hover, read.pattern.tracks.size());
    scroller_->show(shownBars_);
    if (isHidden()) show();
    overlay_->raise();
    placeLine();
}

// Reacts to differences between two looks and does nothing for values that stayed. Closing forgets
// the last look, so the next opening counts as a first one and starts at the shown bar again.
void DrumPanelWidget::follow(const Read& read) {
    if (!read.open) {
        last_.reset();
        return;
    }
    if (!last_ || !last_->open) {
        // Coming on screen: the grids start at the shown bar.
        last_ = read;
        scroll_.set(static_cast<double>(read.bar));
        return;
    }
    const Read before = std::move(*last_);
    // Stored before the calls below, which may change the state or the scroll: a render they lead
    // to must compare with this look, or it would react to the same change twice.
    last_ = read;
    DrumState& drums = env_.drums;
    if (read.transport.isPlaying() && !before.transport.isPlaying()) scroll_.set(0);
    // The division drops the step within the bar: with 16 steps to a bar, step 35 lies in bar 2,
    // counted from zero. A transport without a step leaves the bar alone.
    if (const auto step = read.transport.drumStep(); step && step != before.transport.drumStep())
        drums.showBar(*step / DrumGrid::stepsPerBar);
    if (read.pattern.bars != before.pattern.bars) drums.keepBarOnScreen();
    // Compares the bars of the two snapshots, so a bar set by showBar just above is not in read
    // yet and is followed by a later look. showing gives no value when there is nothing to scroll
    // to.
    if (read.bar != before.bar) {
        if (const auto to = DrumGrid::showing(gridGeometry(), read.bar)) scroll_.set(*to);
    }
    lowerToLargest();
}

// The rows were given scroll_ itself when they were made, so a repaint of their grids is enough to
// show the new position; no row needs new inputs.
void DrumPanelWidget::scrolled() {
    for (DrumTrackRow* row : rowOrder_) row->grid()->update();
    scroller_->show(shownBars_);
}

// Lowers the scroll and never raises it, and only when the largest scroll has changed. If the
// largest goes from 6 to 2, a scroll of 5 becomes 2 and one of 1 stays. The scroller is redrawn
// either way, as its range depends on the same geometry.
void DrumPanelWidget::lowerToLargest() {
    const auto grid = gridGeometry();
    if (grid.largestScroll != lastLargest_) {
        lastLargest_ = grid.largestScroll;
        if (scroll_.value() > grid.largestScroll) scroll_.set(grid.largestScroll);
    }
    scroller_->show(shownBars_);
}

// An insertion index below the row count puts the line at that row's top edge, and a larger one
// puts it at the last row's bottom edge. A row whose frame runs from 100 to 159 gives y 100 - 3 +
// 4 = 101 above or 159 + 3 - 4 = 158 below. Without rows the line goes to the top of the
// invitation.
void DrumPanelWidget::placeLine() {
    std::optional<QLine> line;
    if (insertion_) {
        const auto at = static_cast<std::size_t>(*insertion_);
        if (rowOrder_.empty()) {
            const QRect text = emptyRoom_->geometry();
            line = QLine(12, text.top() - 1 + 4, width() - 12, text.top() - 1 + 4);
        } else {
            const bool below = at >= rowOrder_.size();
            DrumTrackRow* row = rowOrder_[below ? rowOrder_.size() - 1 : at];
            // The row's own position is relative to the scrolled box, so it is mapped to the
            // panel, whose coordinates the overlay shares.
            const QRect frame(row->mapTo(this, QPoint(0, 0)), row->size());
            const int y = below ? frame.bottom() + 3 - 4 : frame.top() - 3 + 4;
            line = QLine(frame.left(), y, frame.right(), y);
        }
    }
    overlay_->place(line);
}

DrumPanelShown DrumPanelWidget::shown() const {
    DrumPanelShown shown;
    // isVisible also needs the window to be on screen, while isHidden tells only whether the panel
    // itself was hidden. A panel in a window not yet shown therefore reports its contents with
    // shown false.
    shown.shown = isVisible() && height() > 0;
    if (isHidden()) return shown;
    shown.headerOnly = isHeaderOnly();
    for (const auto& item : header_.items) {
        // The items are told apart by address, so the length entry is left out whatever its title
        // is.
        if (&item == &header_.items[DrumHeader::length]) continue;
        shown.header.push_back({item.title, item.enabled});
    }
    shown.unit = header_.unit;
    if (!emptyRoom_->isHidden()) shown.empty = empty_->text().toStdString();
    for (const DrumTrackRow* row : rowOrder_) {
        const auto& in = row->inputs();
        const auto& values = row->values();
        DrumPanelShown::Row out;
        out.title = in.title;
        out.sound = in.soundName;
        out.missing = values.warning;
        out.steps = DrumGrid::cellsText(in.track, row->grid()->geometry(), row->grid()->playing());
        out.arrows = values.arrowsShown;
        for (const auto& button : values.buttons) out.buttons.push_back({button.title, button.enabled});
        out.muted = in.track.muted;
        out.solo = in.track.solo;
        out.volume = in.track.volume;
        out.dropTarget = in.dropTargeted;
        shown.rows.push_back(std::move(out));
    }
    shown.insertionLine = insertion_;
    // Reported only while the scroller's row is part of the body; with the invitation up there is
    // no scroller to read.
    if (const QScrollBar* bar = scroller_->scroller(); bar && !scrollerRow_->isHidden()) {
        const auto grid = scroller_->geometry();
        shown.scroller = DrumPanelShown::Scroller{grid.largestScroll, grid.scroll};
    }
    return shown;
}

}  // namespace

// The panel is made on the heap and belongs to its Qt parent, which deletes it. With a null parent
// the caller has to.
DrumPanel& DrumPanel::make(const AppEnvironment& environment, MainQueue& queue, QWidget* parent) {
    return *new DrumPanelWidget(ViewKinds::drums, environment, queue, parent);
}

// The cast gives null both for a null widget and for a widget of another type, so callers need no
// check of their own beforehand.
DrumPanel* DrumPanel::of(QWidget* widget) { return dynamic_cast<DrumPanelWidget*>(widget); }

VELK_VIEW_KIND(ViewKinds::drums, ViewFactory::makeWidget<DrumPanelWidget>);

}  // namespace velk
