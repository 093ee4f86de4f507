// The user's sound tags of the field recording in the editor: the sound the
// next tag gets, and each tag's play, change-sound and remove. Rows are kept
// by tag id; a click anywhere on a row selects its tag.
#include <QAccessible>
#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/Model/Vocabulary/SoundCategories.hpp"
#include "VelkCore/State/Editor/EditorState.hpp"
#include "VelkStudio/Coordination/Focus/FocusCoordinator.hpp"
#include "VelkStudio/Coordination/TimelineTags/TimelineTagCoordinator.hpp"
#include "VelkStudio/Views/Editor/EditorPanelParts.hpp"
#include "VelkStudio/Views/QtText.hpp"
#include "VelkStudio/Views/SymbolIcons.hpp"

namespace velk {

namespace PanelValues = SampleEditorPanelValues;
namespace Look = EditorPanelLook;

namespace {

// Share of the highlight colour's opacity behind the selected row, low enough that the row's text
// stays readable over it.
constexpr double selectedTagFill = 0.12;
constexpr double tagRowRadius = 4;
// Also taken off each row's height, so a row and the gap after it add up to one `rowHeight`.
constexpr int tagRowSpacing = 2;

// A menu of the sounds a tag may take, each running `choose` with its name.
QMenu* soundMenu(QWidget* parent, std::function<void(const std::string&)> choose) {
    // The menu belongs to `parent`, and it is also the context of each connection, so the copies
    // of `choose` go when the menu does. The entries are read once, here. An action shows the
    // display name but hands on the entry's own name, which is what the coordinator and the editor
    // state receive.
    auto* menu = new QMenu(parent);
    for (const VocabularyEntry& entry : SoundCategories::segmentVocabulary()) {
        QAction* action = menu->addAction(qs(SoundCategories::displayName(entry.name)));
        QObject::connect(action, &QAction::triggered, menu, [choose, name = entry.name] { choose(name); });
    }
    return menu;
}

// Shared by the chooser and the rows. The icon is coloured from the button's palette at the time
// of the call, so it takes a new palette only when the sound is shown again.
void showSound(QToolButton* button, std::string_view sound) {
    const auto label = PanelValues::soundLabel(sound);
    button->setText(qs(label.title));
    button->setIcon(SymbolIcons::icon(label.symbol, button->palette().color(QPalette::ButtonText), 12));
}

// A tag row is a button: pressing it selects the tag, from a screen reader
// or the keyboard as from a click on the row.
class TagRowAccessible final : public QAccessibleWidget {
public:
    explicit TagRowAccessible(QWidget* row) : QAccessibleWidget(row, QAccessible::Button) {}
    QStringList actionNames() const override { return {pressAction()}; }
    // Sends the row a space key instead of calling it directly, so a screen reader takes the same
    // path through keyPressEvent() to press() as the keyboard. sendEvent() delivers before it
    // returns, which is why the event can live on the stack.
    void doAction(const QString& name) override {
        // The row's own key for pressing it.
        if (name != pressAction()) return;
        QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        QCoreApplication::sendEvent(widget(), &space);
    }
};

// Qt offers every object that needs an interface to the installed factories, and a null answer
// leaves the object to the others. The property, set in Row's constructor, marks the rows, and the
// cast to QWidget relies on that mark.
QAccessibleInterface* tagRowFactory(const QString&, QObject* object) {
    if (!object || !object->property("velkTagRow").toBool()) return nullptr;
    return new TagRowAccessible(static_cast<QWidget*>(object));
}

}  // namespace

// One tag's row. It holds a copy of the tag that display() replaces, and its buttons read that
// copy when clicked, so a kept row acts on the tag as last shown and not as it was when the row
// was made.
class TagPanel::Row final : public QWidget {
public:
    Row(const AppEnvironment& environment, SoundTag tag, QWidget* parent)
        : QWidget(parent), env_(environment), tag_(std::move(tag)) {
        // A function-local static, so the factory is installed once, when the first row is made,
        // before anything can ask for that row's interface.
        static const bool installed = [] {
            QAccessible::installFactory(tagRowFactory);
            return true;
        }();
        (void)installed;
        setProperty("velkTagRow", true);
        // Focus by Tab as well as by click; without it the row would get no keys and
        // keyPressEvent() could not select.
        setFocusPolicy(Qt::StrongFocus);
        setAccessibleName(QStringLiteral("Sound tag"));
        auto* line = new QHBoxLayout(this);
        line->setContentsMargins(5, 2, 5, 2);
        line->setSpacing(6);
        setFixedHeight(PanelValues::rowHeight - tagRowSpacing);
        play_ = Look::textButton({}, this);
        play_->setAutoRaise(true);
        play_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        // The row's 2 points of padding leave it 20 of the row's 24.
        play_->setFixedHeight(PanelValues::rowHeight - tagRowSpacing - 4);
        // The button takes the mouse press itself, so the row's mousePressEvent() does not see it;
        // the tag is therefore selected here before it plays.
        connect(play_, &QToolButton::clicked, this, [this] {
            env_.editorState.setSelectedSoundTagID(tag_.id);
            env_.area<TimelineTagCoordinator>().playTag(tag_, tag_.sampleID);
        });
        line->addWidget(play_);
        range_ = Look::secondaryCaption({}, this);
        range_->setFont(QFont(QStringLiteral("monospace"), range_->font().pointSize()));
        line->addWidget(range_);
        line->addStretch(1);
        auto* change = Look::iconButton("ellipsis.circle", QStringLiteral("Change Sound"), this, 14);
        change->setPopupMode(QToolButton::InstantPopup);
        // Capturing `this` holds because the menu belongs to the button and the button to the row,
        // so neither outlives it.
        change->setMenu(soundMenu(change, [this](const std::string& sound) {
            env_.area<TimelineTagCoordinator>().renameSoundTag(tag_, sound);
        }));
        line->addWidget(change);
        auto* remove = Look::iconButton("trash", QStringLiteral("Remove this tag"), this, 10);
        connect(remove, &QToolButton::clicked, this, [this] { env_.area<TimelineTagCoordinator>().removeSoundTag(tag_); });
        line->addWidget(remove);
    }

    // Must follow construction, as the constructor leaves the play button and the range without
    // text. Only a flip of the selection asks for a repaint: paintEvent() depends on nothing else,
    // and the child widgets repaint themselves when their text changes.
    void display(const SoundTag& tag, bool selected) {
        tag_ = tag;
        showSound(play_, tag.sound);
        play_->setToolTip(qs(PanelValues::playTagHelp(tag.start, tag.end)));
        range_->setText(qs(PanelValues::tagRange(tag.start, tag.end)));
        if (selected != selected_) {
            selected_ = selected;
            update();
        }
    }

    // Read back from the widgets and not from the tag, so it reports what the row really displays.
    SampleEditorShown::TagRow shown() const {
        return {play_->text().toStdString(), range_->text().toStdString(), selected_};
    }

    // What a click on the row does.
    void press() { env_.editorState.setSelectedSoundTagID(tag_.id); }

protected:
    // The base handler ignores the event, so after selecting, the press still travels on to the
    // parent.
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) press();
        QWidget::mousePressEvent(event);
    }
    // A handled key ends here; every other key, or one of these with a modifier such as Ctrl, goes
    // to the base class, which leaves it for the parent.
    void keyPressEvent(QKeyEvent* event) override {
        if (event->modifiers() == Qt::NoModifier &&
            (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
            press();
            return;
        }
        QWidget::keyPressEvent(event);
    }
    // Paints only the selection's ground; the buttons and the range are child widgets and draw
    // themselves on top of it.
    void paintEvent(QPaintEvent*) override {
        if (!selected_) return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = palette().color(QPalette::Highlight);
        fill.setAlphaF(selectedTagFill);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), tagRowRadius, tagRowRadius);
        painter.fillPath(shape, fill);
    }

private:
    AppEnvironment env_;
    SoundTag tag_;
    bool selected_ = false;
    QToolButton* play_ = nullptr;
    QLabel* range_ = nullptr;
};

// Builds the widgets in the order they stand in the column. render() comes last because it writes
// to the chooser, the note and the list, which must all exist by then.
TagPanel::TagPanel(const AppEnvironment& environment, MainQueue& queue, QWidget* parent)
    : QWidget(parent), env_(environment), queue_(queue) {
    setObjectName(QStringLiteral("tagPanel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(Look::heading(QStringLiteral("Sound Tags"), this));

    auto* chooserRow = new QHBoxLayout();
    chooserRow->setSpacing(6);
    chooserRow->addWidget(Look::secondaryCaption(QStringLiteral("Tag as"), this));
    chooser_ = Look::textButton({}, this);
    chooser_->setObjectName(QStringLiteral("tagChooser"));
    chooser_->setAutoRaise(true);
    chooser_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    chooser_->setToolTip(qs(PanelValues::tagChooserHelp));
    chooser_->setPopupMode(QToolButton::InstantPopup);
    // Only stores the choice; the chooser's own text and icon are set in render().
    chooser_->setMenu(soundMenu(chooser_, [this](const std::string& sound) {
        env_.editorState.setChosenSoundTagSound(sound);
    }));
    chooserRow->addWidget(chooser_);
    chooserRow->addStretch(1);
    column->addLayout(chooserRow);

    empty_ = Look::secondaryCaption({}, this);
    empty_->setObjectName(QStringLiteral("tagNote"));
    column->addWidget(empty_);
    scroll_ = Look::rowList(QStringLiteral("tagList"), tagRowSpacing, this, rowColumn_);
    column->addWidget(scroll_);
    render();
}

// Reads the state inside a tracked function and then brings the widgets in line with what it read.
// A change in the state read runs render() again through the queue, and that run replaces
// `observation_` with a fresh one, so what is watched always matches the latest reads.
void TagPanel::render() {
    const SampleRecord* record = nullptr;
    std::vector<SoundTag> tags;
    std::optional<std::int64_t> selected;
    std::optional<WaveformTool> tool;
    std::string sound;
    observation_ = Observation::track(
        [&] {
            // Without a field recording the reads stop here: the panel is going to be hidden, and
            // the tags, the tool and the sound do not matter until the selection changes.
            record = env_.area<FocusCoordinator>().selectedRecord();
            if (!record || !record->isFieldRecording()) return;
            const EditorState& editor = env_.editorState;
            tags = editor.selectedSoundTags();
            selected = editor.selectedSoundTagID();
            tool = editor.drawer().tool;
            sound = env_.area<TimelineTagCoordinator>().soundTagSound(record->id);
        },
        [this] { render(); }, queue_);
    const bool field = record && record->isFieldRecording();
    // Hiding returns before the rows are touched, so the old rows stay in place until a field
    // recording is shown again.
    setVisible(field);
    if (!field) return;
    showSound(chooser_, sound);

    // Rows live under the column's own widget inside the scroll area, not directly under the
    // panel. The result is added to the running count in `rowsMade_`.
    rowsMade_ += Look::keepRowsByID(rows_, order_, tags, rowColumn_, [this](const SoundTag& tag) {
        return new Row(env_, tag, rowColumn_->parentWidget());
    });
    // Kept rows are displayed again too, since a tag can keep its id while its sound changes. With
    // nothing selected, the empty optional equals no id and no row is marked.
    for (const SoundTag& tag : tags) rows_[tag.id]->display(tag, selected == tag.id);

    // The note and the list take turns: with no tags only the note shows, with at least one only
    // the list.
    empty_->setVisible(tags.empty());
    empty_->setText(qs(PanelValues::noTagsNote(tool)));
    scroll_->setVisible(!tags.empty());
    scroll_->setFixedHeight(PanelValues::tagListHeight(tags.size()));
}

// Asks isHidden(), not isVisible(): it tells whether the panel itself was hidden by render(), and
// so gives the same answer while the window around it is not on screen.
void TagPanel::fill(std::optional<SampleEditorShown::Tags>& shown) const {
    if (isHidden()) {
        shown.reset();
        return;
    }
    shown.emplace();
    shown->chooser = chooser_->text().toStdString();
    // `order_` gives the sequence and `rows_` the widgets; at() throws if an id in the order has
    // no row.
    for (const std::int64_t id : order_) shown->rows.push_back(rows_.at(id)->shown());
    // setFixedHeight() sets the maximum height at once, so this is right even before a layout pass
    // has given the list its actual height.
    shown->listHeight = scroll_->isHidden() ? 0 : scroll_->maximumHeight();
    shown->note = empty_->isHidden() ? std::nullopt : std::optional(empty_->text().toStdString());
}

}  // namespace velk
