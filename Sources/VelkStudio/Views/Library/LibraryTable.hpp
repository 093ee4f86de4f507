#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "VelkCore/Features/Library/List/Filtering/LibraryViewMode.hpp"
#include "VelkStudio/Composition/Window/SampleMenuEntry.hpp"

class QMenu;
class QPoint;
class QRect;
class QWidget;

namespace velk {

class AppModel;
class LibraryListCoordinator;
class MainQueue;
class Preferences;
struct SampleRecord;
class LibraryRowView;

// The rows a library table shows, by position.
struct LibraryTableSource {
    std::function<std::int64_t()> count;
    std::function<const SampleRecord&(std::int64_t position)> record;
    // Fills what a row shows beside its record (drum track, best match,
    // chevron, not found, spinner); none: the record alone.
    std::function<void(std::int64_t position, LibraryRowView& row)> configure{};
    // A sample is about to be dragged out; called before the drag runs, so
    // a cancelled drag still counts as a grab.
    std::function<void(std::int64_t id)> grabbed{};
};

// The library list: a flat tree view over our own model that paints whole
// rows itself, keeps its own record of selected rows (Qt's selection model
// is far too slow at a hundred thousand rows) and has a fixed row height.
// Attached to the application model, its rows are the list's lines: samples
// with the child lines of expanded joined samples and matching moments, or
// a drive pool's outline.
class LibraryTable {
public:
    static constexpr int rowHeight = 24;

    explicit LibraryTable(QWidget* parent = nullptr);
    ~LibraryTable();
    LibraryTable(const LibraryTable&) = delete;
    LibraryTable& operator=(const LibraryTable&) = delete;

    QWidget* widget() const;
    // Rows from a plain source (benchmarks and tests of the painting).
    void setSource(LibraryTableSource source);
    // Rows from the model's list, updated once per main-queue turn after
    // anything the list shows changed; columns restored from `preferences`.
    void attach(AppModel& model, MainQueue& queue, Preferences& preferences);
    LibraryListCoordinator* list() const;
    // Brings the table up to date with the model now.
    void update();

    // The rows changed: selection is dropped and everything is read again.
    void reload();
    void showSort(const LibrarySortChoice& sort);
    // A header click on a column; once attached, the list's sort click.
    std::function<void(LibrarySortChoice::Column)> onSortClicked;

    std::vector<std::string> visibleColumnIDs() const;
    void setSelected(std::int64_t position, bool selected);
    std::int64_t selectedCount() const;
    // Ascending.
    std::vector<std::int64_t> selectedRows() const;

    // What a row shows, for tools and tests.
    struct Line {
        std::int64_t row = 0;
        std::string kind;  // "sample", "part", "timestamp" or "folder"
        std::optional<std::int64_t> id;
        std::string text;
    };
    std::vector<Line> lines(std::int64_t limit) const;
    // The header's column menu as it would open now.
    struct ColumnItem {
        std::string id;
        std::string title;
        bool shown = false;
    };
    std::vector<ColumnItem> headerMenu() const;
    // Shows or hides a column as the header menu does.
    void toggleColumn(const std::string& id);
    // The header's column menu, popped up under the header at `x`; it
    // deletes itself once closed.
    QMenu* openHeaderMenu(int x);

    // The menu a right-click at a point of the viewport opens, as entries
    // and popped up there; none below the last row or when the rows have
    // none. A right-click never changes the selection.
    std::optional<std::vector<SampleMenuEntry>> menuAt(int x, int y);
    QMenu* openMenuAt(int x, int y);
    // A row's rectangle in the viewport, across the whole width.
    QRect rowRect(std::int64_t row) const;

    // The tooltip at a point of the table's viewport; empty for none.
    std::string toolTipAt(int x, int y) const;
    // Sets the width of the column with that id ("name").
    void setColumnWidth(std::string_view id, int width);
    // Whether a spinner timer runs (a visible row's sample is pending).
    bool spinnerRunning() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace velk
