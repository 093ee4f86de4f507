#pragma once

#include <cstdint>
#include <memory>
#include <set>

class QListWidget;
class QMenu;
class QPushButton;
class QWidget;

namespace velk {

struct AppEnvironment;
class MainQueue;

// The Sidebar tab: the sidebar's sections in their order, each shown or
// hidden with its checkbox and moved with its chevrons, its context menu,
// its accessible actions or a drag; "Reset" brings the original order back.
// Every change goes into the sidebar's own layout at once.
class SidebarSettingsView {
public:
    // The view belongs to its widget and goes with it.
    static SidebarSettingsView* make(const AppEnvironment& environment, MainQueue& queue, QWidget* parent = nullptr);
    static SidebarSettingsView* of(QWidget* widget);
    SidebarSettingsView(QWidget* root, const AppEnvironment& environment, MainQueue& queue);
    ~SidebarSettingsView();
    SidebarSettingsView(const SidebarSettingsView&) = delete;
    SidebarSettingsView& operator=(const SidebarSettingsView&) = delete;

    QWidget* widget() const;
    QListWidget* list() const;
    // The row widget at `position` (one accessible element with the actions
    // "Move Up" and "Move Down").
    QWidget* row(int position) const;
    QPushButton* resetButton() const;
    // The list's drag reorder: the rows at `offsets` go before `destination`.
    void dropRows(const std::set<std::int64_t>& offsets, std::int64_t destination);
    // The context menu of the row at `position` ("Move Up", "Move Down"),
    // owned by `parent`; the row's right click shows it.
    QMenu* rowMenu(int position, QWidget* parent);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace velk
