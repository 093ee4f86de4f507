#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VelkCore/Model/Records/UsbSelection.hpp"
#include "VelkStudio/Composition/Library/SidebarValues.hpp"

class QListView;
class QMenu;
class QObject;
class QPainter;
class QRect;
class QWidget;

namespace velk {

struct AppEnvironment;
class DeviceRenameField;
class DeviceSidebarCalls;
class FreeSlotsBadge;
class NameIssueIcon;
class SidebarNesting;

// The drives section inside the sidebar's list: it builds the section's rows
// from the devices state, opens and closes them, opens their menus, keeps
// the set-rename field on its row across refreshes and opens the rows that
// lead to the library's drive selection. The list draws the rows; the parts
// only drive rows have (badge, name sign) are painted here.
class DeviceSidebarSection {
public:
    DeviceSidebarSection(const AppEnvironment& environment, SidebarNesting& nesting, QListView* list);
    ~DeviceSidebarSection();
    DeviceSidebarSection(const DeviceSidebarSection&) = delete;
    DeviceSidebarSection& operator=(const DeviceSidebarSection&) = delete;

    // Read inside the list's observation, so the list follows the state.
    std::vector<SidebarRow> rows();
    // After the list took `rows`: the rename field goes on its row (or
    // away), and a changed drive selection opens the rows above it.
    // `titleRect` gives where a row's title is drawn, in the list's viewport.
    void rowsShown(const std::vector<SidebarRow>& rows, const std::function<QRect(int)>& titleRect);
    // Puts the rename field back on its row after the list scrolled or resized.
    void reposition();
    // Opens or closes a row's children; false for a row without any.
    bool toggle(const SidebarRow& row);
    std::vector<DeviceMenuItem> menu(const SidebarRow& row);
    // The menu of a row, not yet shown; it deletes itself when closed.
    QMenu* makeMenu(const SidebarRow& row, QWidget* parent);
    // The chevron's help of a row that opens.
    static std::string chevronHelp(const SidebarRow& row);

    // Widths of the badge and the name sign a row needs (0: none).
    int badgeWidth(const SidebarRow& row) const;
    static int signWidth(const SidebarRow& row);
    void paintBadge(QPainter* painter, const SidebarRow& row, const QRect& frame) const;
    void paintSign(QPainter* painter, const SidebarRow& row, const QRect& frame) const;

    DeviceRenameField* renameField() const;

private:
    struct Field;
    void placeField(const std::vector<SidebarRow>& rows, const std::function<QRect(int)>& titleRect);

    const AppEnvironment& environment_;
    SidebarNesting& nesting_;
    QListView* list_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::unique_ptr<DeviceSidebarCalls> calls_;
    std::unique_ptr<Field> field_;
    std::unique_ptr<FreeSlotsBadge> badge_;
    std::unique_ptr<NameIssueIcon> sign_;
    std::optional<std::optional<UsbSelection>> revealed_;
    std::function<QRect(int)> titleRect_;
    std::unique_ptr<QObject> listening_;  // the list's signals reach the section while it lives
};

}  // namespace velk
