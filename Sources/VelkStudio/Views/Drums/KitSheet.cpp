/*
 * Turns the suggested kit in DrumState into a sheet of rows and sends what the user does there to
 * the coordinators. render is the hub: it reads slots, choices and picks inside a tracked read,
 * turns each slot into display values with kitRow, and remakes the rows from them. Row buttons
 * change no widget themselves; they call DrumKitsCoordinator or FocusCoordinator, and a change in
 * the tracked state brings render back. The footer loads the kit into the drums or seeds a new
 * collection, then closes through the callback given in the SheetContext.
 */
#include "VelkStudio/Views/Drums/KitSheet.hpp"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

#include "VelkCore/Features/Music/Kits/KitSlot.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/State/Music/DrumState.hpp"
#include "VelkCore/Support/State/Observed.hpp"
#include "VelkStudio/Composition/Music/DrumControlsValues.hpp"
#include "VelkStudio/Coordination/AppEnvironment.hpp"
#include "VelkStudio/Coordination/Core/CollectionsState.hpp"
#include "VelkStudio/Coordination/Drums/DrumKitsCoordinator.hpp"
#include "VelkStudio/Coordination/Focus/FocusCoordinator.hpp"
#include "VelkStudio/Views/PanelComponents.hpp"
#include "VelkStudio/Views/QtText.hpp"
#include "VelkStudio/Views/RootSheetViews.hpp"
#include "VelkStudio/Views/SampleDrag.hpp"
#include "VelkStudio/Views/SymbolIcons.hpp"

namespace velk {

namespace {

void kitFont(QWidget* widget, double scale, bool bold) {
    QFont font = widget->font();
    font.setPointSizeF(font.pointSizeF() * scale);
    font.setBold(bold);
    widget->setFont(font);
}

// One line that gives up its width before the row's buttons do: a long
// name or folder ends in "…" with the whole text in its tooltip, instead
// of widening the row past the sheet.
class ShrinkingLine final : public QLabel {
public:
    ShrinkingLine(const QString& text, QWidget* parent) : QLabel(parent), full_(text) {
        setTextFormat(Qt::PlainText);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setText(full_);
    }
    // Measures the full text, not the shortened text the label holds, so shortening does not make
    // the preferred width shrink along with it.
    QSize sizeHint() const override {
        return {fontMetrics().horizontalAdvance(full_), QLabel::sizeHint().height()};
    }
    QSize minimumSizeHint() const override { return {fontMetrics().averageCharWidth() * 4, QLabel::sizeHint().height()}; }

protected:
    // Shortens from full_ each time instead of from the text on show, so a label that grows again
    // gets its lost characters back.
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        const QString shown = fontMetrics().elidedText(full_, Qt::ElideRight, width());
        setText(shown);
        // An empty tooltip clears the earlier one once the whole text fits.
        setToolTip(shown == full_ ? QString() : full_);
    }

private:
    QString full_;
};

// The pick's name over its folder: a click selects and plays it, a drag
// carries its file out.
class KitPick final : public QWidget {
public:
    KitPick(AppModel& model, SampleRecord record, const std::string& folder, QWidget* parent)
        : QWidget(parent), model_(model), record_(std::move(record)) {
        setObjectName(QStringLiteral("kitPick"));
        // Reads the member, because the parameter has already been moved from when the body runs.
        setAccessibleName(qs(record_.name));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(1);
        // The horizontal size hint is ignored here as in the two lines inside, so a long name
        // cannot set the width of the row.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        auto* name = new ShrinkingLine(qs(record_.name), this);
        auto* where = new ShrinkingLine(qs(folder), this);
        // The secondary tone of the sheet's other quiet lines.
        QPalette quiet = where->palette();
        QColor colour = quiet.color(QPalette::WindowText);
        colour.setAlphaF(0.55f);
        quiet.setColor(QPalette::WindowText, colour);
        where->setPalette(quiet);
        kitFont(where, 0.8, false);
        column->addWidget(name);
        column->addWidget(where);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override { drag_.press(*event); }
    void mouseMoveEvent(QMouseEvent* event) override { drag_.move(this, *event, record_, model_); }
    // Selection waits for the release, since a press may still become a drag; drag_ has seen the
    // press and the moves and tells whether this release counts as a click.
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (drag_.release(this, *event)) area<FocusCoordinator>(model_).select(record_.id, true, false, false);
    }

private:
    AppModel& model_;
    SampleRecord record_;
    SampleDragPress drag_;
};

// One slot as the last render found it. The pick is a copy, because kitPick hands out a pointer,
// while the rows and shown use the record after the tracked read has ended.
struct SlotRead {
    KitSlot slot;
    std::optional<SampleRecord> pick;
    KitRowValues values;
};

class KitSheetWidget final : public QWidget {
public:
    // build must come before render, which uses the stack, the rows layout and both footer buttons
    // without checking for null.
    KitSheetWidget(const SheetContext& context, QWidget* parent)
        : QWidget(parent), env_(context.environment), model_(context.environment.model), queue_(context.queue),
          dismiss_(context.dismiss) {
        setObjectName(QStringLiteral("kitSheet"));
        setFixedSize(KitSheetText::width, KitSheetText::height);
        build();
        render();
    }

    // Takes the row texts from reads_, which the rows were made from, and the page and enabled
    // states from the widgets themselves.
    KitSheetShown shown() const {
        KitSheetShown out;
        // Page 1 is the empty page because build adds the scrolling rows first, as page 0; render
        // relies on the same order.
        out.empty = stack_->currentIndex() == 1;
        for (const SlotRead& read : reads_) {
            const KitRowValues& v = read.values;
            KitSheetShown::Row row{v.title, v.pick, v.folder, v.missing, v.position, {}};
            for (const auto& button : v.buttons) row.buttons.push_back(button.title);
            out.rows.push_back(std::move(row));
        }
        out.tryEnabled = try_->isEnabled();
        out.saveEnabled = save_->isEnabled();
        return out;
    }

private:
    void build() {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        auto* title = new QLabel(qs(KitSheetText::title), this);
        title->setObjectName(QStringLiteral("sheetTitle"));
        title->setContentsMargins(12, 12, 12, 12);
        kitFont(title, 1.25, true);
        column->addWidget(title);
        column->addWidget(divider());

        stack_ = new QStackedWidget(this);
        auto* scroll = new QScrollArea(stack_);
        scroll->setObjectName(QStringLiteral("kitRows"));
        // Lets the rows widget follow the width of the viewport; otherwise it would keep its own
        // size and the picks would have no width to give up.
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        // Rows fit the sheet's width; only a long kit scrolls, downwards.
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        rows_ = new QWidget(scroll);
        rowsLayout_ = new QVBoxLayout(rows_);
        rowsLayout_->setContentsMargins(12, 6, 12, 6);
        rowsLayout_->setSpacing(8);
        scroll->setWidget(rows_);
        stack_->addWidget(scroll);

        auto* empty = new QWidget(stack_);
        empty->setObjectName(QStringLiteral("kitEmpty"));
        auto* emptyColumn = new QVBoxLayout(empty);
        emptyColumn->addStretch(1);
        auto* icon = new QLabel(empty);
        icon->setPixmap(SymbolIcons::pixmap("square.grid.3x3", palette().color(QPalette::PlaceholderText), 40));
        icon->setAlignment(Qt::AlignCenter);
        auto* emptyTitle = new QLabel(qs(KitSheetText::emptyTitle), empty);
        emptyTitle->setAlignment(Qt::AlignCenter);
        kitFont(emptyTitle, 1.15, true);
        auto* description = secondaryLabel(qs(KitSheetText::emptyDescription), empty);
        description->setAlignment(Qt::AlignCenter);
        description->setWordWrap(true);
        for (QWidget* each : std::initializer_list<QWidget*>{icon, emptyTitle, description}) emptyColumn->addWidget(each);
        emptyColumn->addStretch(1);
        stack_->addWidget(empty);
        column->addWidget(stack_, 1);
        column->addWidget(divider());

        auto* footer = new QHBoxLayout();
        footer->setContentsMargins(12, 12, 12, 12);
        auto* cancel = new QPushButton(qs(KitSheetText::cancel), this);
        cancel->setObjectName(QStringLiteral("kitCancel"));
        // With auto-default off, Enter in a dialog goes to the save button, the default one, even
        // while this button has the focus.
        cancel->setAutoDefault(false);
        try_ = new QPushButton(qs(KitSheetText::tryInDrums), this);
        try_->setObjectName(QStringLiteral("kitTry"));
        try_->setAutoDefault(false);
        save_ = new QPushButton(qs(KitSheetText::saveAsCollection), this);
        save_->setObjectName(QStringLiteral("kitSave"));
        save_->setDefault(true);
        footer->addWidget(cancel);
        footer->addStretch(1);
        footer->addWidget(try_);
        footer->addWidget(save_);
        column->addLayout(footer);

        connect(cancel, &QPushButton::clicked, this, [this] { close(); });
        connect(try_, &QPushButton::clicked, this, [this] {
            area<DrumKitsCoordinator>(model_).loadKitIntoDrums();
            close();
        });
        // Reads the kit at the moment of the click instead of using reads_. With no samples it
        // returns early, so the sheet stays open and no seed is set; otherwise the seed is in
        // place before the sheet closes.
        connect(save_, &QPushButton::clicked, this, [this] {
            std::vector<std::int64_t> ids;
            for (const SampleRecord& record : area<DrumKitsCoordinator>(model_).kitSamples()) ids.push_back(record.id);
            if (ids.empty()) return;
            env_.collections.setNewCollectionSeed(std::move(ids));
            close();
        });
    }

    QFrame* divider() {
        auto* line = new QFrame(this);
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Plain);
        return line;
    }

    // Hides QWidget::close: the sheet leaves by the callback it was given, and without one this
    // does nothing.
    void close() {
        if (dismiss_) dismiss_();
    }

    // Gathers everything into a local list inside the tracked read and touches the widgets only
    // afterwards. The new Observation replaces the one from the last run, and its callback is
    // render itself, so the tracking is set up afresh after every change.
    void render() {
        std::vector<SlotRead> reads;
        bool anyPick = false;
        observation_ = Observation::track(
            [&] {
                auto& kits = area<DrumKitsCoordinator>(model_);
                const DrumState& drums = env_.drums;
                const auto& choice = drums.kitChoice();
                for (const KitSlot& slot : drums.kitSlots()) {
                    SlotRead read{slot, std::nullopt, {}};
                    KitRowInputs in;
                    in.title = slot.title;
                    in.isAnchor = slot.isAnchor;
                    in.candidates = kits.kitCandidates(slot).size();
                    const auto found = choice.find(slot.id);
                    // A slot without an entry in the map counts as choice 0, just like an entry
                    // that holds 0.
                    in.choice = found == choice.end() ? 0 : found->second;
                    in.anySound = drums.kitChoices().usesAnySound(slot.id);
                    if (const SampleRecord* pick = kits.kitPick(slot)) {
                        read.pick = *pick;
                        in.pickName = pick->name;
                        in.pickFolder = pick->folder();
                        // One pick is enough for the whole sheet: with four slots and a pick in
                        // only one, try and save are both enabled; with none, both are disabled.
                        anyPick = true;
                    }
                    read.values = kitRow(in);
                    reads.push_back(std::move(read));
                }
            },
            [this] { render(); }, queue_);
        // The new reads must be stored before rebuildRows, which makes the rows from reads_.
        reads_ = std::move(reads);
        stack_->setCurrentIndex(reads_.empty() ? 1 : 0);
        try_->setEnabled(anyPick);
        save_->setEnabled(anyPick);
        rebuildRows();
    }

    // Empties the layout completely, the closing stretch included, and fills it again. takeAt
    // hands over the layout item but not its widget, so each needs its own deletion.
    void rebuildRows() {
        while (QLayoutItem* item = rowsLayout_->takeAt(0)) {
            // Deletion waits for the event loop, so a row button whose click is still being
            // handled is not destroyed under its own signal. The stretch has no widget and is
            // skipped.
            if (QWidget* widget = item->widget()) widget->deleteLater();
            delete item;
        }
        for (const SlotRead& read : reads_) rowsLayout_->addWidget(makeRow(read));
        // Takes the spare height, so that a short kit stays at the top instead of spreading over
        // the sheet.
        rowsLayout_->addStretch(1);
    }

    // Builds a row from left to right: title, middle, position, buttons. The middle is the pick,
    // the text for a missing one, or nothing, and in each case something with stretch 1 fills the
    // spare width, which keeps the buttons at the right edge.
    QWidget* makeRow(const SlotRead& read) {
        using Action = KitRowButton::Action;
        const KitRowValues& values = read.values;
        auto* row = new QWidget(rows_);
        row->setObjectName(QStringLiteral("kitRow"));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(10);
        auto* title = new QLabel(qs(values.title), row);
        title->setTextFormat(Qt::PlainText);
        // The same width in every row lines up the picks below each other.
        title->setFixedWidth(90);
        kitFont(title, 0.95, true);
        line->addWidget(title);
        // The pick takes the room the buttons leave, and shrinks first.
        if (read.pick) {
            // A pick without a folder value shows "/" here, while shown still reports the folder
            // as absent.
            line->addWidget(new KitPick(model_, *read.pick, values.folder.value_or("/"), row), 1);
        } else if (values.missing) {
            auto* missing = secondaryLabel(qs(*values.missing), row);
            kitFont(missing, 0.95, false);
            line->addWidget(missing);
            line->addStretch(1);
        } else {
            line->addStretch(1);
        }
        if (values.position) {
            auto* position = secondaryLabel(qs(*values.position), row);
            position->setObjectName(QStringLiteral("kitPosition"));
            kitFont(position, 0.85, false);
            line->addWidget(position);
        }
        // The click handlers capture this copy, since read refers into reads_, which the next
        // render replaces.
        const KitSlot slot = read.slot;
        for (const KitRowButton& button : values.buttons) {
            auto* tool = new QToolButton(row);
            tool->setAutoRaise(true);
            tool->setAccessibleName(qs(button.title));
            if (!button.help.empty()) tool->setToolTip(qs(button.help));
            // Shows the symbol alone; the title set as text below stays on the button but is not
            // drawn in this style.
            const auto icon = [&](std::string_view symbol) {
                tool->setIcon(SymbolIcons::icon(symbol, palette().color(QPalette::ButtonText), 12));
                tool->setToolButtonStyle(Qt::ToolButtonIconOnly);
            };
            tool->setText(qs(button.title));
            std::function<void()> act;
            auto& kits = area<DrumKitsCoordinator>(model_);
            switch (button.action) {
            case Action::previous:
                icon("chevron.left");
                // The step is relative: -1 goes to the previous candidate and 1, in the next case,
                // to the following one.
                act = [&kits, slot] { kits.cycleKit(slot, -1); };
                break;
            case Action::next:
                icon("chevron.right");
                act = [&kits, slot] { kits.cycleKit(slot, 1); };
                break;
            case Action::preview: {
                icon("play.fill");
                // Needs a pick, so kitRow may offer this action only for a slot that has one. The
                // id is taken now, so the click plays the sound this row names.
                const std::int64_t id = read.pick->id;
                act = [this, id] { area<FocusCoordinator>(model_).select(id, true, false, false); };
                break;
            }
            case Action::chooseAnySound:
                kitFont(tool, 0.85, false);
                act = [&kits, slot] { kits.chooseAnySound(slot); };
                break;
            case Action::useCategory:
                kitFont(tool, 0.85, false);
                act = [&kits, slot] { kits.useCategory(slot); };
                break;
            case Action::ruleOut:
                kitFont(tool, 0.85, false);
                act = [&kits, slot] { kits.ruleOutKitPick(slot); };
                break;
            }
            // Each button owns its own action, and the connection ends when the button is deleted
            // with its row.
            connect(tool, &QToolButton::clicked, this, [act = std::move(act)] { act(); });
            line->addWidget(tool);
        }
        return row;
    }

    const AppEnvironment& env_;
    AppModel& model_;
    MainQueue& queue_;
    std::function<void()> dismiss_;
    Observation observation_;
    QStackedWidget* stack_ = nullptr;
    QWidget* rows_ = nullptr;
    QVBoxLayout* rowsLayout_ = nullptr;
    QPushButton* try_ = nullptr;
    QPushButton* save_ = nullptr;
    // The result of the last render, in slot order; both the rows and shown are made from it.
    std::vector<SlotRead> reads_;
};

}  // namespace

// The parent owns the new sheet, as is usual for Qt widgets.
QWidget* KitSheet::make(const SheetContext& context, QWidget* parent) { return new KitSheetWidget(context, parent); }

// Tries the widget itself, then the first descendant with the sheet's object name. The name alone
// does not prove the type, so the cast checks it, and a search that finds nothing passes through
// the cast as null.
std::optional<KitSheetShown> KitSheet::shown(QWidget* widget) {
    if (!widget) return std::nullopt;
    auto* sheet = dynamic_cast<KitSheetWidget*>(widget);
    if (!sheet) sheet = dynamic_cast<KitSheetWidget*>(widget->findChild<QWidget*>(QStringLiteral("kitSheet")));
    if (!sheet) return std::nullopt;
    return sheet->shown();
}

}  // namespace velk
