/*
 * Presents the painted notes of the piano roll to Qt's accessibility layer, although the notes
 * have no widgets of their own. The installed factory wraps a roll in a container, and the
 * container answers questions about its children by fetching the roll's sorted notes afresh and
 * asking the roll for the element of a note's id. A note element holds the roll and that id, and
 * looks the note up in the current track when it is asked for a name or an action. Edits, sounds
 * and selection go through the melody coordinator, so no note data is changed or cached here.
 */
#include "VelkStudio/Views/Melody/PianoRollAccessibility.hpp"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>

#include <utility>
#include <vector>

#include "VelkCore/Features/App/Support/SpokenDescriptions.hpp"
#include "VelkCore/State/Music/MelodyState.hpp"
#include "VelkStudio/Coordination/Melody/MelodyCoordinator.hpp"
#include "VelkStudio/Views/Melody/PianoRoll.hpp"
#include "VelkStudio/Views/PaintedPartAccessible.hpp"
#include "VelkStudio/Views/QtText.hpp"

namespace velk {

namespace {

class PianoRollNoteElement final : public PaintedPartAccessible<PianoRoll> {
public:
    PianoRollNoteElement(PianoRoll* roll, std::string id) : PaintedPartAccessible(roll), id_(std::move(id)) {}
    QString text(QAccessible::Text kind) const override {
        if (kind != QAccessible::Name) return {};
        // A note that was deleted, or that belongs to another track than the current one, is not
        // found, and its element then has an empty name.
        const auto found = note();
        if (!found) return {};
        return qs(SpokenDescriptions::melodyNote(static_cast<int>(found->pitch), found->start, found->length, 16));
    }
    QRect rect() const override { return owner_ ? owner_->noteScreenRect(id_) : QRect(); }
    QAccessible::State state() const override {
        QAccessible::State state;
        state.selectable = true;
        state.selected = owner_ && owner_->melodyState().selectedNotes().contains(id_);
        return state;
    }
    QStringList actionNames() const override {
        return {pressAction(), increaseAction(), decreaseAction(), QString::fromUtf8(pianoRollRemoveNote)};
    }
    void doAction(const QString& name) override {
        const auto found = note();
        if (!owner_ || !found) return;
        MelodyCoordinator& melody = area<MelodyCoordinator>(owner_->model());
        if (name == QString::fromUtf8(pianoRollRemoveNote)) {
            melody.removeMelodyNote(id_);
            return;
        }
        const bool press = name == pressAction();
        const bool up = name == increaseAction();
        // Unknown names leave here, before the selection changes, so they have no side effect.
        if (!press && !up && name != decreaseAction()) return;
        // The note alone first, so only it moves or sounds.
        melody.setMelodyNoteSelection({id_});
        if (press)
            melody.auditionMelodyKey(found->pitch);
        else
            melody.transposeSelectedMelodyNotes(up ? 1 : -1);
    }

private:
    // Returns a copy, so the pitch in doAction stays valid while the coordinator changes the
    // selection or the track.
    std::optional<MelodyNote> note() const {
        if (!owner_) return std::nullopt;
        const MelodyTrack* current = area<MelodyCoordinator>(owner_->model()).currentMelodyTrack();
        if (!current) return std::nullopt;
        for (const MelodyNote& each : current->notes)
            if (each.id == id_) return each;
        return std::nullopt;
    }
    std::string id_;
};

}  // namespace

class PianoRollAccessible final : public QAccessibleWidget {
public:
    explicit PianoRollAccessible(PianoRoll* roll) : QAccessibleWidget(roll, QAccessible::Grouping) {}
    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name) return qs(roll()->accessibleName());
        return QAccessibleWidget::text(kind);
    }
    int childCount() const override { return static_cast<int>(roll()->sortedNotes().size()); }
    QAccessibleInterface* child(int index) const override {
        const std::vector<MelodyNote> notes = roll()->sortedNotes();
        // A reader may still hold an index from before notes were removed: with 3 notes left,
        // index 3 gives null.
        if (index < 0 || index >= static_cast<int>(notes.size())) return nullptr;
        return roll()->noteElement(notes[static_cast<std::size_t>(index)].id);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        const std::vector<MelodyNote> notes = roll()->sortedNotes();
        // Compares addresses, so this works because the roll hands out the same element for the
        // same id; -1 means the element is none of the current notes.
        for (std::size_t i = 0; i < notes.size(); ++i)
            if (roll()->noteElement(notes[i].id) == child) return static_cast<int>(i);
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        const std::vector<MelodyNote> notes = roll()->sortedNotes();
        // Goes from the last note back, so where two rectangles overlap, the one later in the
        // sorted order is found.
        for (auto it = notes.rbegin(); it != notes.rend(); ++it)
            if (roll()->noteScreenRect(it->id).contains(x, y)) return roll()->noteElement(it->id);
        return nullptr;
    }
    QStringList actionNames() const override { return {QString::fromUtf8(pianoRollAddNote)}; }
    void doAction(const QString& name) override {
        if (name == QString::fromUtf8(pianoRollAddNote)) area<MelodyCoordinator>(roll()->model()).addMelodyNoteAfterLast();
    }

private:
    PianoRoll* roll() const { return static_cast<PianoRoll*>(widget()); }
};

namespace {

QAccessibleInterface* pianoRollFactory(const QString&, QObject* object) {
    // PianoRoll declares no meta-object of its own, so the property marks it instead of the class
    // name. The cast below is unchecked: only a PianoRoll may carry this property. Null leaves the
    // object to other factories.
    if (!object || !object->property("velkPianoRoll").toBool()) return nullptr;
    return new PianoRollAccessible(static_cast<PianoRoll*>(object));
}

}  // namespace

void installPianoRollAccessibility() {
    // The initializer of a local static runs once, however often this is called.
    static const bool installed = [] {
        QAccessible::installFactory(pianoRollFactory);
        return true;
    }();
    (void)installed;
}

QAccessibleInterface* makePianoRollNoteElement(PianoRoll* roll, std::string id) {
    return new PianoRollNoteElement(roll, std::move(id));
}

}  // namespace velk
