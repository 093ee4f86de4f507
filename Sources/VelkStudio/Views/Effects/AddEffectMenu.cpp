/*
 * Builds the button's popup afresh on each showMenu() from the workbench's bundles, catalog and
 * show-all setting. Entries the setting hides are created all the same, so a flip only switches
 * actions on and off in the open menu. The last row is a painted widget that handles its own mouse
 * events and reports through a callback, while the keyboard reaches the same flip through the
 * item's triggered signal. The button holds the menu's parts by QPointer, since they can be gone
 * before it is.
 */
#include "VelkStudio/Views/Effects/AddEffectMenu.hpp"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWidgetAction>

#include <filesystem>
#include <utility>

#include "VelkCore/Features/Music/Effects/Catalog/PluginCatalog.hpp"
#include "VelkStudio/Coordination/Effects/EffectsWorkbench.hpp"
#include "VelkStudio/Views/QtText.hpp"
#include "VelkStudio/Views/SymbolIcons.hpp"

namespace velk {

namespace {

constexpr int menuDrop = 4;  // points between the button and its menu
constexpr int chevronSize = 8;
// Marks the row for the accessibility factory. The row's class declares no meta-object of its own,
// so Qt reports it as a plain QWidget and the class name cannot tell it apart.
const char* const showAllRowProperty = "velkShowAllRow";

// The row answers screen readers as a button named by its label.
class ShowAllRowAccessible final : public QAccessibleWidget {
public:
    explicit ShowAllRowAccessible(ShowAllPluginsRow* row) : QAccessibleWidget(row, QAccessible::Button), row_(row) {}
    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name) return row_->label();
        return QAccessibleWidget::text(kind);
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        if (name == pressAction()) row_->toggle();
    }

private:
    ShowAllPluginsRow* row_;
};

// Returning null hands the object on to Qt's other factories, so ordinary widgets keep their usual
// accessible side.
QAccessibleInterface* showAllRowFactory(const QString& className, QObject* object) {
    if (className != QLatin1String("QWidget") || !object || !object->property(showAllRowProperty).toBool())
        return nullptr;
    auto* row = dynamic_cast<ShowAllPluginsRow*>(object);
    return row ? new ShowAllRowAccessible(row) : nullptr;
}

}  // namespace

// ---- The show-all row ------------------------------------------------------

ShowAllPluginsRow::ShowAllPluginsRow(bool isOn, std::function<void()> onToggle, QWidget* parent)
    : QWidget(parent), onToggle_(std::move(onToggle)), isOn_(isOn) {
    // The static makes the factory go in once per process, however many menus build a row.
    static const bool installed = [] {
        QAccessible::installFactory(showAllRowFactory);
        return true;
    }();
    (void)installed;
    setProperty(showAllRowProperty, true);
    setObjectName(QStringLiteral("showAllPluginsRow"));
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    setFixedHeight(rowHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(label());
}

QString ShowAllPluginsRow::label() const { return qs(AddEffectMenuValues::showAllLabel(isOn_)); }

QSize ShowAllPluginsRow::sizeHint() const {
    return {fontMetrics().horizontalAdvance(label()) + 40, rowHeight};
}

void ShowAllPluginsRow::setOn(bool on) {
    if (on == isOn_) return;
    isOn_ = on;
    // Keeps the menu item's title the same as the painted label, as shown() and the keyboard's
    // item stand for one row.
    if (item_) item_->setText(label());
    // Posts the name change for screen readers.
    setAccessibleName(label());
    update();
}

void ShowAllPluginsRow::toggle() {
    // Settled before the callback runs, so the row ends on the flipped state whatever the callback
    // does to it.
    const bool next = !isOn_;
    if (onToggle_) onToggle_();
    setOn(next);
}

bool ShowAllPluginsRow::isHighlighted() const {
    if (isPressed_ || isHovering_) return true;
    auto* menu = qobject_cast<QMenu*>(parentWidget());
    // With the keyboard there is no hover or press, so the menu's active action decides.
    return menu && item_ && menu->activeAction() == item_;
}

void ShowAllPluginsRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool highlighted = isHighlighted();
    if (highlighted) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()).adjusted(5, 1, -5, -1), 5, 5);
        painter.fillPath(shape, palette().color(QPalette::Highlight));
    }
    painter.setPen(palette().color(highlighted ? QPalette::HighlightedText : QPalette::WindowText));
    if (auto* menu = qobject_cast<QMenu*>(parentWidget())) painter.setFont(menu->font());
    // The text starts 14 points in and leaves 12 at the right: a row 200 wide gives it 174. The
    // max keeps a very narrow row from a negative width.
    const QRect text(14, 4, std::max(0, width() - 26), 16);
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, label());
}

void ShowAllPluginsRow::enterEvent(QEnterEvent* event) {
    isHovering_ = true;
    update();
    QWidget::enterEvent(event);
}

void ShowAllPluginsRow::leaveEvent(QEvent* event) {
    isHovering_ = false;
    update();
    QWidget::leaveEvent(event);
}

void ShowAllPluginsRow::mousePressEvent(QMouseEvent* event) {
    isPressed_ = true;
    update();
    event->accept();
}

void ShowAllPluginsRow::mouseMoveEvent(QMouseEvent* event) {
    // Mouse tracking also sends moves with no button held, and those must not look like a press.
    // With one held, leaving the row drops the pressed look and coming back restores it.
    if (event->buttons() != Qt::NoButton) {
        const bool inside = rect().contains(event->position().toPoint());
        if (inside != isPressed_) {
            isPressed_ = inside;
            update();
        }
    }
    event->accept();
}

void ShowAllPluginsRow::mouseReleaseEvent(QMouseEvent* event) {
    isPressed_ = false;
    // Where the release lands decides: sliding out before letting go toggles nothing.
    if (rect().contains(event->position().toPoint())) toggle();
    update();
    // Taken here, the release never reaches the menu, which stays open.
    event->accept();
}

// ---- The button and its menu -------------------------------------------------

AddEffectMenuButton::AddEffectMenuButton(EffectsWorkbench& workbench, QWidget* parent)
    : QToolButton(parent), workbench_(workbench) {
    setObjectName(QStringLiteral("addEffect"));
    setText(QStringLiteral("Add Effect"));
    setIcon(SymbolIcons::icon("chevron.down", palette().color(QPalette::ButtonText), chevronSize));
    setIconSize(QSize(chevronSize, chevronSize));
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // The chevron follows the title.
    setLayoutDirection(Qt::RightToLeft);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QToolButton::clicked, this, [this] { showMenu(); });
    follow();
}

// Reads the workbench once and subscribes to nothing, so it has to be called again when either
// state changes.
void AddEffectMenuButton::follow() {
    setEnabled(!workbench_.effectsActivity().isBusy() && !workbench_.scanning());
}

QMenu* AddEffectMenuButton::showMenu() {
    workbench_.menuOpening();
    // The old menu goes only once control is back in the event loop, so a handler of it still on
    // the stack is not cut off.
    if (menu_) menu_->deleteLater();
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("addEffectMenu"));
    // A closed menu stays alive until the next one is built, so menu(), row() and shown() still
    // answer after it hides.
    menu->setAttribute(Qt::WA_DeleteOnClose, false);
    menu_ = menu;
    sections_.clear();
    emptyItem_ = nullptr;
    for (const AddEffectMenuSection& section :
         AddEffectMenuValues::sections(workbench_.bundles(), workbench_.catalog(), workbench_.showAllPlugins())) {
        BuiltSection built;
        built.header = menu->addSection(qs(section.title));
        // Hidden sections and items are added too, only invisible, which lets
        // refreshBundleVisibility() reveal them without a rebuild.
        built.header->setVisible(!section.hidden);
        for (const AddEffectMenuItem& item : section.items) {
            QAction* action = menu->addAction(qs(item.title));
            // The path travels with the action, and refreshBundleVisibility() reads it back to ask
            // the catalog about this bundle.
            action->setData(QString::fromStdString(item.bundle.native()));
            action->setVisible(!item.hidden);
            // Copied, since the action fires after the loop's `item` is out of scope.
            const std::filesystem::path bundle = item.bundle;
            connect(action, &QAction::triggered, this, [this, bundle] { workbench_.addBundle(bundle); });
            built.items.emplace_back(action);
        }
        sections_.push_back(std::move(built));
    }
    // Stands for no bundles at all; when there are some but the setting hides them, this line is
    // not added.
    if (workbench_.bundles().empty()) {
        emptyItem_ = menu->addAction(qs(AddEffectMenuValues::noPlugins));
        emptyItem_->setEnabled(false);
    }
    menu->addSeparator();

    auto* item = new QWidgetAction(menu);
    // The row's callback is a plain function rather than a connection Qt would cut, so it must
    // check that the button still exists.
    QPointer<AddEffectMenuButton> self(this);
    auto* row = new ShowAllPluginsRow(workbench_.showAllPlugins(), [self] {
        if (self) self->flipShowAll();
    });
    row->setItem(item);
    item->setDefaultWidget(row);
    item->setText(row->label());
    // Chosen from the keyboard, the item flips the setting itself.
    connect(item, &QAction::triggered, this, [this, row] {
        flipShowAll();
        // Set rather than toggled: toggle() would run the callback and flip the setting back.
        row->setOn(workbench_.showAllPlugins());
    });
    menu->addAction(item);
    row_ = row;
    rowItem_ = item;
    // The row follows the keyboard's current item.
    connect(menu, &QMenu::hovered, row, [row](QAction*) { row->update(); });

    setDown(true);
    // popup() returns at once, so the button's pressed look has to be ended by the menu's hiding.
    connect(menu, &QMenu::aboutToHide, this, [self] {
        if (self) self->setDown(false);
    });
    menu->popup(mapToGlobal(QPoint(0, height() + menuDrop)));
    return menu;
}

void AddEffectMenuButton::flipShowAll() {
    workbench_.setShowAllPlugins(!workbench_.showAllPlugins());
    refreshBundleVisibility();
}

void AddEffectMenuButton::refreshBundleVisibility() {
    const PluginCatalog& catalog = workbench_.catalog();
    const bool showAll = workbench_.showAllPlugins();
    for (BuiltSection& section : sections_) {
        // A header shows while at least one of its items does, so no section is left as a bare
        // title.
        bool anyShown = false;
        for (const QPointer<QAction>& action : section.items) {
            if (!action) continue;
            const bool visible = catalog.isVisible(action->data().toString().toStdString(), showAll);
            action->setVisible(visible);
            anyShown = anyShown || visible;
        }
        if (section.header) section.header->setVisible(anyShown);
    }
}

AddEffectMenuButton::Shown AddEffectMenuButton::shown() const {
    Shown result;
    if (!menu_) return result;
    for (const BuiltSection& section : sections_) {
        // This is the action's own flag and not whether it is on screen, so the result is the same
        // once the menu has closed. A hidden header drops its whole section.
        if (!section.header || !section.header->isVisible()) continue;
        ShownSection shownSection{section.header->text().toStdString(), {}};
        for (const QPointer<QAction>& action : section.items) {
            if (action && action->isVisible()) shownSection.items.push_back(action->text().toStdString());
        }
        result.sections.push_back(std::move(shownSection));
    }
    if (row_) result.row = row_->label().toStdString();
    return result;
}

}  // namespace velk
