#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "VelkCore/Features/Library/Library/Filtering/LibraryViewMode.hpp"

class QWidget;

namespace velk {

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
class LibraryTable {
public:
    static constexpr int rowHeight = 22;

    explicit LibraryTable(QWidget* parent = nullptr);
    ~LibraryTable();
    LibraryTable(const LibraryTable&) = delete;
    LibraryTable& operator=(const LibraryTable&) = delete;

    QWidget* widget() const;
    void setSource(LibraryTableSource source);
    // The rows changed: selection is dropped and everything is read again.
    void reload();
    void showSort(const LibrarySortChoice& sort);
    // A header click on a column.
    std::function<void(LibrarySortChoice::Column)> onSortClicked;

    std::vector<std::string> visibleColumnIDs() const;
    void setSelected(std::int64_t position, bool selected);
    std::int64_t selectedCount() const;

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
