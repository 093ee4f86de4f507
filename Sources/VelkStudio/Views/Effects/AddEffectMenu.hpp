#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QToolButton>
#include <QWidgetAction>

#include "VelkStudio/Composition/Editor/EffectsDrawerValues.hpp"

namespace velk {

class EffectsWorkbench;

// The menu's last row: a painted button that switches between listing
// effects only and every plug-in, toggled on a release inside it, so the
// menu stays open and changes in place.
class ShowAllPluginsRow final : public QWidget {
public:
    static constexpr int rowHeight = 24;

    ShowAllPluginsRow(bool isOn, std::function<void()> onToggle, QWidget* parent = nullptr);

    bool isOn() const { return isOn_; }
    void setOn(bool on);
    QString label() const;
    // The item the row stands in; its title follows the row's label.
    void setItem(QWidgetAction* item) { item_ = item; }
    bool isHighlighted() const;
    // What a press of the accessible button does.
    void toggle();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::function<void()> onToggle_;
    bool isOn_ = false;
    bool isHovering_ = false;
    bool isPressed_ = false;
    QPointer<QWidgetAction> item_;
};

// The "Add Effect" button of the effects drawer: every click builds a fresh
// menu of the plug-in bundles found, VST3 and CLAP apart, choosing one adds
// it to the chain.
class AddEffectMenuButton final : public QToolButton {
public:
    AddEffectMenuButton(EffectsWorkbench& workbench, QWidget* parent = nullptr);

    // Enabled while the workbench is neither busy nor reading plug-ins.
    void follow();
    // Builds the menu and pops it up below the button, as a click does.
    QMenu* showMenu();
    // The menu last built, while it exists.
    QMenu* menu() const { return menu_; }
    ShowAllPluginsRow* row() const { return row_; }
    QWidgetAction* rowItem() const { return rowItem_; }

    // What the open menu lists: each shown section with its shown items.
    struct ShownSection {
        std::string title;
        std::vector<std::string> items;
        bool operator==(const ShownSection&) const = default;
    };
    struct Shown {
        std::vector<ShownSection> sections;
        std::string row;
    };
    Shown shown() const;

private:
    void flipShowAll();
    void refreshBundleVisibility();

    EffectsWorkbench& workbench_;
    QPointer<QMenu> menu_;
    QPointer<ShowAllPluginsRow> row_;
    QPointer<QWidgetAction> rowItem_;
    QPointer<QAction> emptyItem_;
    // The last menu's section headers and bundle items, in menu order.
    struct BuiltSection {
        QPointer<QAction> header;
        std::vector<QPointer<QAction>> items;
    };
    std::vector<BuiltSection> sections_;
};

}  // namespace velk
