#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VelkStudio/Composition/Library/SidebarValues.hpp"
#include "VelkStudio/Views/ViewFactory.hpp"

class QDialog;
class QMenu;
class QMessageBox;
class QPoint;
class QString;
class QRect;
class QWidget;

namespace velk {

struct AppEnvironment;
class MainQueue;
class SidebarNesting;

// The sidebar column: one list of the shown sections, each a header that
// collapses it and carries its menu, then its rows (smart filters, counted
// categories, moods and tags, the collections with their sub-collections and
// "New Collection", the folder tree and "Add Folder…"). The
// highlighted row follows the library inputs; choosing one asks the model to
// change them. It also carries the folder-removal alert and the arrow keys
// that open and close nested rows.
class SidebarView {
public:
    // The view belongs to its widget and goes with it.
    static SidebarView* make(const AppEnvironment& environment, MainQueue& queue, QWidget* parent = nullptr);
    // The view whose widget this is; none for any other widget.
    static SidebarView* of(QWidget* widget);
    ~SidebarView();
    SidebarView(const SidebarView&) = delete;
    SidebarView& operator=(const SidebarView&) = delete;

    QWidget* widget() const;
    // The list itself (the widget that takes the focus).
    QWidget* list() const;

    // What it shows: the rows as built, and per shown section its choosable
    // rows with their counts and which one is highlighted.
    const std::vector<SidebarRow>& rows() const;
    struct ShownRow {
        std::string title;
        std::optional<std::int64_t> count;
        bool selected = false;
        int index = -1;  // in `rows()`
    };
    struct ShownSection {
        SidebarSection section;
        std::vector<ShownRow> rows;
    };
    std::vector<ShownSection> shown() const;
    // Where row `index` is drawn, in the list's viewport.
    QRect rowRect(int index) const;
    // The tooltip at a point of the viewport (empty: none).
    std::string toolTipAt(const QPoint& point) const;
    // The tip as the pointer shows it: markup for Qt that reads as the text typed.
    QString shownToolTipAt(const QPoint& point) const;
    // How far the chevron of a folder row is turned, 0 (closed) to 90 (open).
    double chevronAngle(const std::string& folderID) const;

    // The menus a right click opens: a header's, a folder row's (none when
    // the row has none). The menu is open when returned; it deletes itself
    // when closed.
    QMenu* openSectionMenu(SidebarSection section);
    QMenu* openFolderMenu(const std::string& folderID);
    // A collection row's menu; none when no row shows that collection.
    QMenu* openCollectionMenu(std::int64_t id);
    // A connected drive's row: its menu as values, and opened (none for a
    // row without one); the set-rename field while it shows.
    std::vector<DeviceMenuItem> driveMenu(int index) const;
    QMenu* openDriveMenu(int index);
    QWidget* driveRenameField() const;
    // The collection alerts while they show.
    QDialog* renameAlert() const;
    QMessageBox* deleteConfirmation() const;
    // The collection rows the last drawing outlined as the drop's target.
    std::vector<std::int64_t> outlinedCollections() const;
    // The removal alert while it shows.
    QMessageBox* removalAlert() const;

    SidebarNesting& nesting();
    void setReduceMotion(bool on);
    // "Sidebar Settings…" chose the sidebar tab: the window opens the
    // settings window.
    std::function<void()> onShowSettings;
    // Draws what changed now instead of at the next turn of the queue.
    void renderNow();

    // The view's inner state, shared with its list and row painter.
    struct Impl;

private:
    SidebarView(const AppEnvironment& environment, MainQueue& queue, QWidget* parent);
    std::unique_ptr<Impl> impl_;
};

namespace ViewKinds {
inline constexpr ViewKind sidebar{"sidebar"};
}  // namespace ViewKinds

}  // namespace velk
