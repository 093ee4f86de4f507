/*
 * Builds a settings page with a fixed list of row widgets, one for each position in the sidebar's
 * order, not one for each section. A chevron, menu entry, accessible action or drag edits the
 * layout held by SidebarState, and a checkbox goes through SidebarCoordinator; none of them
 * rearranges the widgets. State::render reads the layout under observation and writes its values
 * into the rows, so a reordering appears as new text and checkmarks in the same widgets. The
 * constructor creates the rows and the reset button before the first render, and the destructor
 * cancels the observation because its callback points into State.
 */
#include "VelkStudio/Views/Settings/SidebarSettingsView.hpp"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QCheckBox>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>
#include <vector>

#include "VelkCore/Features/Library/List/Sidebar/SidebarLayout.hpp"
#include "VelkCore/Support/State/Observed.hpp"
#include "VelkStudio/Composition/Settings/SettingsValues.hpp"
#include "VelkStudio/Coordination/AppEnvironment.hpp"
#include "VelkStudio/Coordination/Sidebar/SidebarCoordinator.hpp"
#include "VelkStudio/Views/QtText.hpp"
#include "VelkStudio/Views/Settings/SettingsForm.hpp"
#include "VelkStudio/Views/Settings/SettingsPageRoot.hpp"
#include "VelkStudio/Views/SymbolIcons.hpp"

namespace velk {

namespace {

constexpr int sectionRowSpacing = 8;
constexpr int sectionRowInset = 2;
constexpr int sectionChevronSize = 14;

// One section's row. Its moves go through `move` (position, step), so the
// chevrons, the context menu and the accessible actions do the same thing.
class SectionRow final : public QWidget {
public:
    SectionRow(int position, std::function<void(int, int)> move, QWidget* parent)
        : QWidget(parent), position_(position), move_(std::move(move)) {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(6, sectionRowInset, 6, sectionRowInset);
        layout->setSpacing(sectionRowSpacing);
        check = new QCheckBox(this);
        note = new QLabel(this);
        note->setTextFormat(Qt::PlainText);
        QFont caption = note->font();
        caption.setPointSizeF(caption.pointSizeF() * 0.85);
        note->setFont(caption);
        QPalette faded = note->palette();
        QColor text = faded.color(QPalette::WindowText);
        // Fading the palette's own text colour instead of naming a grey keeps the note in the hue
        // of the current theme.
        text.setAlphaF(0.6f);
        faded.setColor(QPalette::WindowText, text);
        note->setPalette(faded);
        up = chevron("chevron.up");
        down = chevron("chevron.down");
        layout->addWidget(check);
        layout->addWidget(note);
        layout->addStretch(1);
        layout->addWidget(up);
        layout->addWidget(down);
        // The row reports its position and a direction and changes nothing itself: a click on the
        // upper chevron of row 2 calls move_(2, -1), the lower one move_(2, 1).
        QObject::connect(up, &QToolButton::clicked, this, [this] { move_(position_, -1); });
        QObject::connect(down, &QToolButton::clicked, this, [this] { move_(position_, 1); });
    }

    // Overwrites the texts, tooltips and enabled states, so one widget can stand for a different
    // section after each reordering. Setting the checkbox can emit toggled, so the caller has to
    // block the checkbox's signals around this call.
    void show(const SidebarSettingsRow& row) {
        const QString title = qs(row.title);
        check->setText(title);
        check->setChecked(row.checked);
        note->setVisible(row.note.has_value());
        note->setText(row.note ? qs(*row.note) : QString());
        up->setEnabled(row.canMoveUp);
        down->setEnabled(row.canMoveDown);
        up->setToolTip(qs(row.upTip));
        // The chevrons carry an icon without text, so the tooltip also serves as the name that
        // assistive technology reads.
        up->setAccessibleName(qs(row.upTip));
        down->setToolTip(qs(row.downTip));
        down->setAccessibleName(qs(row.downTip));
        setAccessibleName(title);
    }

    void moveUp() { move_(position_, -1); }
    void moveDown() { move_(position_, 1); }

    QCheckBox* check = nullptr;
    QLabel* note = nullptr;
    QToolButton* up = nullptr;
    QToolButton* down = nullptr;

private:
    QToolButton* chevron(std::string_view symbol) {
        auto* button = new QToolButton(this);
        button->setAutoRaise(true);  // borderless
        button->setIcon(SymbolIcons::icon(symbol, palette().color(QPalette::WindowText), sectionChevronSize));
        // Tab reaches the chevron, but a mouse click on it does not take the keyboard focus.
        button->setFocusPolicy(Qt::TabFocus);
        return button;
    }

    // Fixed for the row's lifetime; it is an index into the current order, not the identity of a
    // section.
    int position_;
    std::function<void(int, int)> move_;
};

// A row is one accessible element holding its children, with the two moves
// as named actions.
class SectionRowAccessible final : public QAccessibleWidget {
public:
    explicit SectionRowAccessible(SectionRow* row) : QAccessibleWidget(row, QAccessible::ListItem) {}

    QStringList actionNames() const override {
        // The inherited names stay in the list, and doAction passes names other than the two moves
        // back to the base class to match.
        return QAccessibleWidget::actionNames()
               << qs(SidebarSettings::moveUp) << qs(SidebarSettings::moveDown);
    }
    void doAction(const QString& name) override {
        // The constructor accepts nothing but a SectionRow, so the unchecked cast holds.
        auto* row = static_cast<SectionRow*>(widget());
        if (name == qs(SidebarSettings::moveUp)) {
            row->moveUp();
        } else if (name == qs(SidebarSettings::moveDown)) {
            row->moveDown();
        } else {
            QAccessibleWidget::doAction(name);
        }
    }
};

QAccessibleInterface* sectionRowAccessible(const QString&, QObject* object) {
    // Qt offers an installed factory objects of other classes too, so the type is tested; null
    // leaves such an object to the other factories.
    if (auto* row = dynamic_cast<SectionRow*>(object)) return new SectionRowAccessible(row);
    return nullptr;
}

// The list hands a drag's rows and destination to the layout instead of
// moving its items itself; the rows then show the layout again.
class SectionList final : public QListWidget {
public:
    // Receives the dragged row numbers and the destination computed from the drop point. It may be
    // unset, in which case a drop has no effect.
    std::function<void(const std::set<std::int64_t>&, std::int64_t)> dropped;

    using QListWidget::QListWidget;

protected:
    void dropEvent(QDropEvent* event) override {
        // A drop that began in another widget carries no rows of this list, so it is refused.
        if (event->source() != this) {
            event->ignore();
            return;
        }
        std::set<std::int64_t> offsets;
        for (const QModelIndex& index : selectionModel()->selectedIndexes()) offsets.insert(index.row());
        // Invalid when the pointer is over no item, which reaches dropDestination as row -1. A
        // drop on the upper edge of row 1 in a list of five is passed as (1, above, 5).
        const QModelIndex target = indexAt(event->position().toPoint());
        SidebarSettings::DropPlace place = SidebarSettings::DropPlace::empty;
        switch (dropIndicatorPosition()) {
            case QAbstractItemView::AboveItem: place = SidebarSettings::DropPlace::above; break;
            case QAbstractItemView::BelowItem: place = SidebarSettings::DropPlace::below; break;
            case QAbstractItemView::OnItem: place = SidebarSettings::DropPlace::on; break;
            case QAbstractItemView::OnViewport: place = SidebarSettings::DropPlace::empty; break;
        }
        const std::int64_t destination =
            SidebarSettings::dropDestination(target.isValid() ? target.row() : -1, place, count());
        // Qt's item view removes the dragged items from the source once a drag ends as a move.
        // Reporting IgnoreAction keeps the items and their row widgets in place, while accept
        // still marks the event as handled.
        event->setDropAction(Qt::IgnoreAction);
        event->accept();
        if (!offsets.empty() && dropped) dropped(offsets, destination);
    }
};

}  // namespace

// Holds what the page's callbacks share. The widgets are plain pointers owned by Qt's parent tree,
// and the queue is a reference that has to outlive the view.
struct SidebarSettingsView::State {
    State(QWidget* root, const AppEnvironment& environment, MainQueue& queue)
        : root(root), environment(environment), queue(queue) {}
    QWidget* root;
    const AppEnvironment environment;
    MainQueue& queue;
    SectionList* list = nullptr;
    // Index equals position; render, row() and the callbacks rely on that, so rows must be
    // appended in order. The list owns the widgets.
    std::vector<SectionRow*> rows;
    QPushButton* reset = nullptr;
    Observation observation;

    SidebarState& sidebar() const { return environment.sidebar; }

    // Each run replaces the observation with one for the layout it has just read, and a change to
    // that layout calls render again through the queue. Edits elsewhere in the class therefore
    // don't need to redraw anything.
    void render() {
        SidebarLayout layout;
        observation = Observation::track([&] { layout = sidebar().layout(); }, [this] { render(); }, queue);
        const auto values = SidebarSettings::rows(layout);
        // Stops at the shorter of the two lists, so a layout whose length differs from the number
        // of rows cannot index past either end.
        for (std::size_t position = 0; position < rows.size() && position < values.size(); ++position) {
            // Without the block, writing a value into the checkbox would emit toggled and send the
            // layout's own state back through setShown as if the user had clicked.
            const QSignalBlocker quiet(rows[position]->check);
            rows[position]->show(values[position]);
        }
        reset->setEnabled(SidebarSettings::resetEnabled(layout));
    }

    // Works from the layout as it is at the moment of the call, not as last drawn. When
    // SidebarSettings::step yields nothing, the layout stays untouched.
    void move(int position, int by) {
        const auto step = SidebarSettings::step(sidebar().layout(), position, by);
        if (!step) return;
        sidebar().modifyLayout([&](SidebarLayout& layout) { layout.move(step->offsets, step->destination); });
    }

    // Looks up which section holds the position now, so after a reordering the checkbox acts on
    // the section its row currently shows. Positions outside the order are ignored.
    void setShown(int position, bool shown) {
        const auto& order = sidebar().layout().order;
        if (position < 0 || position >= static_cast<int>(order.size())) return;
        // The coordinator's flag runs opposite to the checkbox: ticking a row passes false,
        // clearing it passes true.
        environment.area<SidebarCoordinator>().setSidebar(order[static_cast<std::size_t>(position)], !shown);
    }
};

SidebarSettingsView* SidebarSettingsView::make(const AppEnvironment& environment, MainQueue& queue,
                                               QWidget* parent) {
    return SettingsPageRoot<SidebarSettingsView>::make(parent, environment, queue);
}

SidebarSettingsView* SidebarSettingsView::of(QWidget* widget) {
    return SettingsPageRoot<SidebarSettingsView>::of(widget);
}

SidebarSettingsView::SidebarSettingsView(QWidget* root, const AppEnvironment& environment, MainQueue& queue)
    : state_(std::make_unique<State>(root, environment, queue)) {
    // The factory is global to the process, so the static initialiser installs it once, however
    // many of these pages are created.
    static const bool accessible = [] {
        QAccessible::installFactory(sectionRowAccessible);
        return true;
    }();
    (void)accessible;
    State& s = *state_;
    auto* layout = SettingsForm::pageLayout(root);
    s.list = new SectionList(root);
    s.list->setAlternatingRowColors(true);
    // With single selection a drag carries one row, although dropRows accepts a set.
    s.list->setSelectionMode(QAbstractItemView::SingleSelection);
    s.list->setDragDropMode(QAbstractItemView::InternalMove);
    s.list->setDefaultDropAction(Qt::MoveAction);
    s.list->setFrameShape(QFrame::NoFrame);
    s.list->setStyleSheet(QStringLiteral("QListWidget { border: 1px solid palette(mid); }"));
    s.list->dropped = [this](const std::set<std::int64_t>& offsets, std::int64_t destination) {
        dropRows(offsets, destination);
    };
    const auto count = static_cast<int>(environment.sidebar.layout().order.size());
    for (int position = 0; position < count; ++position) {
        auto* item = new QListWidgetItem(s.list);
        auto* row = new SectionRow(
            position, [this](int from, int by) { state_->move(from, by); }, s.list);
        row->setContextMenuPolicy(Qt::CustomContextMenu);
        QObject::connect(row, &QWidget::customContextMenuRequested, row, [this, position, row](const QPoint& at) {
            QMenu* menu = rowMenu(position, row);
            // popup returns at once, so the menu has to delete itself when it closes; otherwise
            // each right click would leave one behind under the row.
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(row->mapToGlobal(at));
        });
        QObject::connect(row->check, &QCheckBox::toggled, row,
                         [this, position](bool on) { state_->setShown(position, on); });
        // A list item does not take its height from the widget placed on it, so the row's size
        // hint is copied over.
        item->setSizeHint(row->sizeHint());
        // The list takes ownership of the row here.
        s.list->setItemWidget(item, row);
        s.rows.push_back(row);
    }
    layout->addWidget(s.list, 1);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    s.reset = new QPushButton(qs(SidebarSettings::reset), root);
    s.reset->setToolTip(qs(SidebarSettings::resetTip));
    QObject::connect(s.reset, &QPushButton::clicked, root,
                     [this] { state_->sidebar().modifyLayout([](SidebarLayout& layout) { layout.reset(); }); });
    buttons->addWidget(s.reset);
    layout->addLayout(buttons);
    // Comes last because render writes to the rows and to the reset button, which have to exist by
    // then.
    s.render();
}

// The observation's callback captures the State pointer, so it is cancelled before state_ is
// freed.
SidebarSettingsView::~SidebarSettingsView() { state_->observation.cancel(); }

QWidget* SidebarSettingsView::widget() const { return state_->root; }
QListWidget* SidebarSettingsView::list() const { return state_->list; }
QPushButton* SidebarSettingsView::resetButton() const { return state_->reset; }

QWidget* SidebarSettingsView::row(int position) const {
    return position >= 0 && position < static_cast<int>(state_->rows.size())
               ? state_->rows[static_cast<std::size_t>(position)]
               : nullptr;
}

// Passes the offsets and destination on unchanged; the observation then redraws the rows.
void SidebarSettingsView::dropRows(const std::set<std::int64_t>& offsets, std::int64_t destination) {
    state_->sidebar().modifyLayout([&](SidebarLayout& layout) { layout.move(offsets, destination); });
}

// The enabled states are computed when the menu is built, from the current layout. An unknown
// position still yields a menu, with both entries disabled. The actions go through State::move,
// which checks the step again when triggered.
QMenu* SidebarSettingsView::rowMenu(int position, QWidget* parent) {
    auto* menu = new QMenu(parent);
    const auto rows = SidebarSettings::rows(state_->sidebar().layout());
    const bool known = position >= 0 && position < static_cast<int>(rows.size());
    QAction* up = menu->addAction(qs(SidebarSettings::moveUp), menu, [this, position] { state_->move(position, -1); });
    QAction* down =
        menu->addAction(qs(SidebarSettings::moveDown), menu, [this, position] { state_->move(position, 1); });
    up->setEnabled(known && rows[static_cast<std::size_t>(position)].canMoveUp);
    down->setEnabled(known && rows[static_cast<std::size_t>(position)].canMoveDown);
    return menu;
}

}  // namespace velk
