/*
 * Paints the selected field recording's tags as one strip of icons and count badges, with no child
 * widget per tag. Tracked reads of the app's state lead to a load on the main queue whenever the
 * key of the tags' sources changes; the load fills `tags_`, and shows or hides the strip. Slots
 * and places are worked out anew from the tags, the viewport and the width whenever they are
 * needed, so painting, hit testing, tooltips and accessibility agree without a stored layout.
 * Clicks and keys go to the tag coordinator, while a click on a badge opens a popover that is kept
 * in step with its slot.
 */
#include "VelkStudio/Views/Editor/TagTimelineRail.hpp"

#include <QAccessible>
#include <QAction>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPixmap>
#include <QPointer>
#include <QToolTip>
#include <QWidget>

#include <cmath>
#include <map>
#include <memory>
#include <string>

#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/State/Editor/EditorState.hpp"
#include "VelkCore/State/Library/FieldState.hpp"
#include "VelkCore/State/Library/IndexingState.hpp"
#include "VelkCore/Storage/Store/Areas/Editing/LibrarySegmentSounds.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"
#include "VelkCore/Support/State/Observed.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Composition/Inspector/InspectorKeys.hpp"
#include "VelkStudio/Coordination/AppEnvironment.hpp"
#include "VelkStudio/Coordination/Editor/EditorCoordinator.hpp"
#include "VelkStudio/Coordination/Focus/FocusCoordinator.hpp"
#include "VelkStudio/Coordination/Inspector/InspectorCoordinator.hpp"
#include "VelkStudio/Coordination/TimelineTags/TimelineTagCoordinator.hpp"
#include "VelkStudio/Views/Editor/PaintedMarks.hpp"
#include "VelkStudio/Views/Editor/SidewaysScroll.hpp"
#include "VelkStudio/Views/Editor/TagSlotPopover.hpp"
#include "VelkStudio/Views/Editor/TagLook.hpp"
#include "VelkStudio/Views/QtText.hpp"

namespace velk {

namespace {

using namespace EditorTagValues;

constexpr double iconRadius = 4;
// These opacities are not painted as such; wash() mixes them into an opaque colour first.
constexpr double iconFillOpacity = 0.1;
constexpr double badgeFillOpacity = 0.16;
constexpr int symbolPixels = 12;

// What a point of the rail lies on.
struct RailHit {
    // Index into the layout the hit was tested against; it means nothing once the tags, the
    // viewport or the width change.
    std::size_t slot = 0;
    std::optional<EditorTag> icon;  // else the badge
};

class RailView final : public QWidget, public TagTimelineRail, public PaintedMarks {
public:
    RailView(const AppEnvironment& env, MainQueue& queue, QWidget* parent)
        : QWidget(parent), env_(env), queue_(queue) {
        setObjectName(QStringLiteral("tagTimelineRail"));
        // Focus comes from a click and not from Tab. The rail needs it to receive Backspace and
        // Delete.
        setFocusPolicy(Qt::ClickFocus);
        setAttribute(Qt::WA_MacShowFocusRect, false);
        // Takes no room until load() finds tags, which gives it its height and shows it.
        setFixedHeight(0);
        hide();
        // The watch ends when the view is destroyed, so capturing `this` is enough.
        SidewaysScroll::attach(this, [this](double points) {
            env_.area<EditorCoordinator>().panTimeline(points, width());
        });
        // The first observation also queues the first load, so the rail needs no further call to
        // start.
        render();
    }

    // The popover goes while the members its closing clears still exist.
    ~RailView() override { delete popover_.data(); }

    QWidget* widget() override { return this; }
    const std::vector<EditorTag>& tags() const override { return tags_; }
    int loads() const override { return loads_; }

    // Computed on every call and not cached, so the result always fits the present viewport and
    // width. Without a selected record the duration counts as 0.
    std::vector<TagRailSlot> slots() const override {
        const auto* record = env_.area<FocusCoordinator>().selectedRecord();
        const ClosedRange visible =
            railVisibleRange(env_.editorState.viewport(), record ? record->duration : 0);
        return railSlots(tags_, visible, width());
    }

    // Where each slot's icons and badge lie, in the rail's own coordinates, with the selected
    // tag's icon marked. Both painting and hit testing start from here.
    std::vector<RailSlotPlace> places() const override {
        std::vector<RailSlotPlace> out;
        for (const TagRailSlot& slot : slots()) out.push_back(railSlotPlace(slot, width(), env_.editorState.selectedTag()));
        return out;
    }

    // Only species tags need the lookup by name; for other kinds the species kind stays empty.
    std::string_view symbolOf(const EditorTag& tag) const override {
        std::optional<SpeciesKind> kind;
        if (tag.kind == EditorTagKind::species) kind = env_.area<InspectorCoordinator>().speciesOccurrences().kind(tag.name);
        return editorTagSymbol(tag, kind);
    }

    // Each icon and badge is a button named by its help.
    std::vector<PaintedMark> paintedMarks() const override {
        std::vector<PaintedMark> marks;
        for (const RailSlotPlace& place : places()) {
            // Same origin and size as the painted icon, so the accessible button covers what is
            // seen.
            for (const RailIcon& icon : place.icons) marks.push_back({icon.help, "", icon.x, icon.y, iconSize, iconSize, true});
            if (place.badge)
                marks.push_back({place.badge->help, "", place.badge->x, place.badge->y, badgeWidth, iconSize, true});
        }
        return marks;
    }

    QWidget* popover() const override { return popover_; }
    // The slot is looked up again by its first tag's id, so the index is right after scrolling has
    // renumbered the slots, and none once no slot starts with that tag.
    std::optional<std::size_t> openSlot() const override {
        if (!popover_ || !openKey_) return std::nullopt;
        return slotStartingWith(slots(), *openKey_);
    }

    void paint(QPainter& painter) override {
        // Taken from the device painted on, which need not be the screen, so that the stamps are
        // made at that device's resolution.
        const double scale = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
        // Stamped at whole device pixels: the cached pictures then copy
        // without resampling.
        const auto snapped = [scale](double x, double y) {
            // At a scale of 1.5, x = 10.4 is device pixel 15.6, rounds to 16 and comes back as
            // about 10.67.
            return QPointF(std::round(x * scale) / scale, std::round(y * scale) / scale);
        };
        for (const RailSlotPlace& place : places()) {
            for (const RailIcon& icon : place.icons) {
                const QPointF at = snapped(icon.x, icon.y);
                painter.drawPixmap(at, iconStamp(symbolOf(icon.tag), icon.teal, scale));
                // The ring is drawn over the stamp and not into it, so a change of selection needs
                // no new cached picture.
                if (icon.selected) {
                    painter.save();
                    painter.setRenderHint(QPainter::Antialiasing);
                    painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
                    painter.setBrush(Qt::NoBrush);
                    // A pen 2 wide reaches 1 to each side of its path; moving the path in by 1
                    // keeps the whole ring within the icon.
                    painter.drawRoundedRect(QRectF(at, QSizeF(iconSize, iconSize)).adjusted(1, 1, -1, -1), iconRadius,
                                            iconRadius);
                    painter.restore();
                }
            }
            if (place.badge) painter.drawPixmap(snapped(place.badge->x, place.badge->y), badgeStamp(place.badge->label, scale));
        }
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        paint(painter);
    }

    // Between the marks the press is ignored and goes on to the parent. A hit takes focus first,
    // so Backspace and Delete work on the tag just selected.
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
        const auto hit = hitAt(event->position());
        if (!hit) return event->ignore();
        setFocus(Qt::MouseFocusReason);
        if (hit->icon) {
            const EditorTag tag = *hit->icon;
            env_.area<TimelineTagCoordinator>().selectEditorTag(tag);
        } else {
            openPopover(hit->slot);
        }
        event->accept();
    }

    // On a badge or a gap the event goes on to the parent. On an icon whose tag has no items it is
    // accepted without a menu, so that no parent opens its own there.
    void contextMenuEvent(QContextMenuEvent* event) override {
        const auto hit = hitAt(event->pos());
        if (!hit || !hit->icon) return event->ignore();
        const auto items = editorTagMenuItems(*hit->icon);
        if (items.empty()) return event->accept();
        auto* menu = new QMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->setToolTipsVisible(true);
        for (const TagMenuItem& item : items) {
            QAction* action = menu->addAction(qs(item.title));
            action->setToolTip(qs(item.help));
            // The tag is captured by value: the layout, and with it the hit, may have changed by
            // the time an item is chosen.
            QObject::connect(action, &QAction::triggered, this, [this, tag = *hit->icon] {
                env_.area<TimelineTagCoordinator>().dismissEditorTag(tag);
            });
        }
        menu->popup(event->globalPos());
        event->accept();
    }

    // Both keys are accepted even with nothing selected, so they do not fall through to a parent
    // that might act on them.
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() != Qt::Key_Backspace && event->key() != Qt::Key_Delete) return QWidget::keyPressEvent(event);
        if (const auto selected = env_.editorState.selectedTag()) {
            // Copied before the call, as dismissing a tag can change the selection it was read
            // from.
            const EditorTag tag = *selected;
            env_.area<TimelineTagCoordinator>().dismissEditorTag(tag);
        }
        event->accept();
    }

    bool event(QEvent* event) override {
        // The marks are painted and have no tooltips of their own, so the text is found by
        // position; moving to a gap hides the last one.
        if (event->type() == QEvent::ToolTip) {
            auto* help = static_cast<QHelpEvent*>(event);
            if (const auto text = helpAt(help->pos()))
                QToolTip::showText(help->globalPos(), qs(*text), this);
            else
                QToolTip::hideText();
            return true;
        }
        // Backspace and Delete belong to the rail while it has focus.
        if (event->type() == QEvent::ShortcutOverride) {
            // Accepting the override makes Qt deliver the key as an ordinary press, which reaches
            // keyPressEvent(), instead of running a shortcut bound to it.
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete) {
                event->accept();
                return true;
            }
        }
        return QWidget::event(event);
    }

    // The width decides how tags share slots, so an open popover may have to follow its slot or
    // close.
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        relayout();
    }

    void changeEvent(QEvent* event) override {
        // The stamps have the palette's colours and the font drawn into them, and their keys name
        // neither, so old pictures would otherwise be found and used again.
        if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange) stamps_.clear();
        QWidget::changeEvent(event);
    }

private:
    // The secondary colour's washes mixed over the rail's ground: opaque
    // fills are Qt's fast ones, translucent ones cost tens of microseconds.
    QColor wash(double opacity) const {
        const QColor secondary = palette().color(QPalette::PlaceholderText);
        const QColor ground = palette().color(QPalette::Window);
        // The secondary colour may be translucent itself, so its own alpha counts too: opacity 0.1
        // with alpha 0.5 gives 0.05.
        const double amount = opacity * secondary.alphaF();
        // Moves a channel from the ground towards the secondary colour: from 240 towards 0 by 0.05
        // gives 228.
        const auto channel = [amount](int under, int over) {
            return static_cast<int>(std::lround(under + (over - under) * amount));
        };
        return QColor(channel(ground.red(), secondary.red()), channel(ground.green(), secondary.green()),
                      channel(ground.blue(), secondary.blue()));
    }

    // Sized in device pixels, rounded up so that a fractional scale cuts nothing off, while the
    // pixel ratio lets callers draw in points. The fill is needed because a new QPixmap starts
    // with undefined content.
    QPixmap blankStamp(double width, double scale) const {
        QPixmap stamp(static_cast<int>(std::ceil(width * scale)), static_cast<int>(std::ceil(iconSize * scale)));
        stamp.setDevicePixelRatio(scale);
        stamp.fill(Qt::transparent);
        return stamp;
    }

    // An icon's rounded wash with its symbol, made once per symbol and tint.
    const QPixmap& iconStamp(std::string_view symbol, bool teal, double scale) {
        // The scale is part of the key, so a rail moved to a screen of another density gets new
        // pictures instead of stretched ones; the key of a teal icon at scale 2 ends in
        // "|teal|2.000000".
        const std::string key = std::string(symbol) + (teal ? "|teal|" : "|secondary|") + std::to_string(scale);
        if (const auto found = stamps_.find(key); found != stamps_.end()) return found->second;
        QPixmap stamp = blankStamp(iconSize, scale);
        QPainter painter(&stamp);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(0, 0, iconSize, iconSize), iconRadius, iconRadius);
        painter.fillPath(shape, wash(iconFillOpacity));
        const QColor tint = teal ? tagTeal() : palette().color(QPalette::PlaceholderText);
        const QPixmap drawn = tagSymbol(symbol, tint, symbolPixels);
        // Centred by its nominal size. If there is no picture, the stamp is the wash alone.
        if (!drawn.isNull()) painter.drawPixmap(QPointF((iconSize - symbolPixels) / 2, (iconSize - symbolPixels) / 2), drawn);
        // Ended before the pixmap is copied into the map, so the copy is not taken from one still
        // being painted.
        painter.end();
        // std::map keeps its elements in place when others are added, so the returned reference
        // holds until the stamps are cleared.
        return stamps_.emplace(key, stamp).first->second;
    }

    // A badge's capsule with its count, made once per count.
    const QPixmap& badgeStamp(const std::string& label, double scale) {
        // The prefix sets badges apart from icons, which share the same map.
        const std::string key = "badge|" + label + "|" + std::to_string(scale);
        if (const auto found = stamps_.find(key); found != stamps_.end()) return found->second;
        QPixmap stamp = blankStamp(badgeWidth, scale);
        QPainter painter(&stamp);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF frame(0, 0, badgeWidth, iconSize);
        QPainterPath capsule;
        // Corners of half the height round the two ends completely.
        capsule.addRoundedRect(frame, iconSize / 2, iconSize / 2);
        painter.fillPath(capsule, wash(badgeFillOpacity));
        QFont badgeFont = font();
        badgeFont.setPixelSize(9);
        badgeFont.setBold(true);
        painter.setFont(badgeFont);
        painter.setPen(palette().color(QPalette::PlaceholderText));
        painter.drawText(frame, Qt::AlignCenter, qs(label));
        painter.end();
        return stamps_.emplace(key, stamp).first->second;
    }

    // Goes from the last slot to the first and tries a slot's badge before its icons, the reverse
    // of paint(), so where marks overlap the one drawn later wins.
    std::optional<RailHit> hitAt(QPointF point) const {
        const auto laid = places();
        // The index is tested before it is lowered, so an unsigned counter runs from size - 1 down
        // to 0 and an empty layout skips the loop.
        for (std::size_t i = laid.size(); i-- > 0;) {
            const RailSlotPlace& place = laid[i];
            if (place.badge && QRectF(place.badge->x, place.badge->y, badgeWidth, iconSize).contains(point))
                return RailHit{i, std::nullopt};
            for (const RailIcon& icon : place.icons)
                if (QRectF(icon.x, icon.y, iconSize, iconSize).contains(point)) return RailHit{i, icon.tag};
        }
        return std::nullopt;
    }

    std::optional<std::string> helpAt(QPointF point) const {
        const auto hit = hitAt(point);
        if (!hit) return std::nullopt;
        if (hit->icon) return editorTagHelp(*hit->icon);
        // A hit without an icon came from this slot's badge, and the layout is computed again from
        // unchanged state within the same call, so the badge is there.
        return places()[hit->slot].badge->help;
    }

    void openPopover(std::size_t index) {
        const auto laid = slots();
        // The index comes from an earlier layout, so it is checked against the present one.
        if (index >= laid.size()) return;
        const TagRailSlot slot = laid[index];
        // Only the position is wanted here, so no tag is passed as selected.
        const RailSlotPlace place = railSlotPlace(slot, width(), std::nullopt);
        if (popover_) popover_->close();
        openKey_ = slot.tags.front().id();
        // The callbacks are handed to another widget and hold the rail through a guarded pointer;
        // once the rail is gone they do nothing.
        QPointer<RailView> self(this);
        TagSlotPopover::Actions actions;
        actions.focusRail = [self] {
            if (self) self->setFocus(Qt::PopupFocusReason);
        };
        actions.select = [self](const EditorTag& tag) {
            if (self) self->env_.area<TimelineTagCoordinator>().selectEditorTag(tag);
        };
        actions.dismiss = [self](const EditorTag& tag) {
            if (self) self->env_.area<TimelineTagCoordinator>().dismissEditorTag(tag);
        };
        actions.symbol = [self](const EditorTag& tag) { return self ? self->symbolOf(tag) : std::string_view(); };
        // The list opens under the slot's second row, in line with the badge, or with the slot's
        // left edge if it has none.
        const double badge = place.badge ? place.badge->x : place.x;
        const QPoint below = mapToGlobal(QPoint(static_cast<int>(badge), static_cast<int>(secondRowY + iconSize)));
        popover_ = TagSlotPopover::open(this, below, slot, std::move(actions));
        QObject::connect(popover_, &QObject::destroyed, this, [this] { openKey_.reset(); });
    }

    // Slots follow the width, the viewport and the tags; an open popover
    // follows its slot by the slot's first tag, and closes once no slot
    // starts with it.
    void relayout() {
        // Runs after a resize, an observed change or a load. The open list gets its rows rebuilt
        // from the new layout, so tags added to or gone from the slot show up there too.
        if (popover_ && openKey_) {
            const auto laid = slots();
            if (const auto index = slotStartingWith(laid, *openKey_))
                TagSlotPopover::showSlot(popover_, laid[*index]);
            else
                popover_->close();
        }
        update();
    }

    // Gathers what the loaded tags are taken to depend on. Two equal keys mean the tags at hand
    // still hold; a difference in any part makes observe() queue a new load.
    SampleTagsKey key(const SampleRecord& record) const {
        const auto phase = env_.indexingState.phase();
        return {record, env_.fieldState.revision().tags, env_.fieldState.revision().species,
                env_.indexingState.isIndexing(), phase == IndexingSchedule::Phase::listening};
    }

    // Each run replaces the observation, so the next change in what observe() read comes back
    // here. relayout() follows every time, because a new viewport or selection needs a repaint
    // even when no load is due.
    void render() {
        observation_ = Observation::track([this] { observe(); }, [this] { render(); }, queue_);
        relayout();
    }

    void observe() {
        // The viewport and the selected tag below are read just to have them tracked; they are not
        // in the key, so scrolling or selecting repaints without loading again.
        const SampleRecord* record = env_.area<FocusCoordinator>().selectedRecord();
        (void)env_.editorState.viewport();
        (void)env_.editorState.selectedTag();
        std::optional<SampleTagsKey> now;
        if (record) now = key(*record);
        // Without a record at the start, both keys are empty and equal; the second test still lets
        // the first load run. `pending_` keeps further observations from queueing that same load
        // again before it has run.
        if (now != key_ || (loads_ == 0 && !pending_)) {
            key_ = now;
            scheduleLoad();
        }
    }

    // The newest load runs; any older one still queued does nothing.
    void scheduleLoad() {
        pending_ = true;
        // With two changes before the queue gets its turn, the posts carry 1 and 2 while
        // `generation_` is 2, so the first returns and only the second loads.
        const int generation = ++generation_;
        QPointer<RailView> self(this);
        queue_.post([self, generation] {
            if (self && generation == self->generation_) self->load();
        });
    }

    // Runs from the queue, outside the tracked observe(). It works from `key_` and not from the
    // present selection, so the tags match the key they were loaded for.
    void load() {
        pending_ = false;
        ++loads_;
        std::vector<EditorTag> loaded;
        // No record, or one that is not a field recording, leaves the list empty, which hides the
        // rail below. So does a missing store.
        if (key_ && key_->sample.isFieldRecording()) {
            std::vector<SoundOccurrence> sounds;
            std::vector<SpeciesOccurrence> species;
            if (LibraryStore* store = env_.area<AppServices>().store.get()) {
                sounds = store->segmentSounds().soundOccurrences(key_->sample.id);
                species = env_.area<InspectorCoordinator>().speciesOccurrences().speciesOccurrences(key_->sample.id,
                                                                                                 speciesConfidence);
            }
            loaded = EditorTags::items(sounds, species);
        }
        tags_ = std::move(loaded);
        // Focus is dropped before hiding, as Qt would otherwise pass it on to the next widget when
        // a focused one is hidden.
        if (tags_.empty() && hasFocus()) clearFocus();
        const bool shown = !tags_.empty();
        setFixedHeight(shown ? static_cast<int>(railHeight) : 0);
        setVisible(shown);
        // Called once `tags_` is replaced, so the coordinator compares the selection with the list
        // now shown, and before the relayout that repaints it.
        env_.area<TimelineTagCoordinator>().reconcileEditorTagSelection(tags_);
        relayout();
    }

    AppEnvironment env_;
    MainQueue& queue_;
    Observation observation_;
    // Sources of the last load asked for, which may still be waiting in the queue.
    std::optional<SampleTagsKey> key_;
    std::vector<EditorTag> tags_;
    int generation_ = 0;
    int loads_ = 0;
    bool pending_ = false;
    // Becomes null by itself when the popup deletes itself on closing.
    QPointer<QWidget> popover_;
    std::optional<EditorTag::ID> openKey_;
    std::map<std::string, QPixmap> stamps_;
};

// Answers for rails only; a null result for any other object lets Qt go on to the other factories.
QAccessibleInterface* railAccessible(const QString&, QObject* object) {
    if (auto* rail = dynamic_cast<RailView*>(object))
        return paintedMarksAccessible(rail, *rail, QAccessible::Grouping, "Tags");
    return nullptr;
}

}  // namespace

// The factory is in place before the rail exists, so the first request for its interface finds it.
// The reference is to a heap object that `parent` owns and deletes; with a null parent, that falls
// to the caller.
TagTimelineRail& TagTimelineRail::make(const AppEnvironment& environment, MainQueue& queue, QWidget* parent) {
    installAccessibleFactory(&railAccessible);
    return *new RailView(environment, queue, parent);
}

// Gives null for a null widget and for one of any other class.
TagTimelineRail* TagTimelineRail::of(QWidget* widget) { return dynamic_cast<RailView*>(widget); }

}  // namespace velk
