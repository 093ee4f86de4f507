#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velk {

// The kinds of element the sample list shows to assistive technology.
enum class LibraryAXRole { cell, image, staticText, button };
std::string_view toString(LibraryAXRole role);

// What one line of the sample list says to assistive technology, column by
// column: a cell's value and label, and the small elements inside it.
struct LibraryAXLine {
    struct Leaf {
        LibraryAXRole role = LibraryAXRole::staticText;
        std::optional<std::string> value;
        std::optional<std::string> label;
        // A button presses it; other leaves have none.
        std::function<void()> press;
        bool isEnabled = true;
    };
    struct Column {
        int index = 0;  // the table column
        std::optional<std::string> value;
        std::vector<Leaf> leaves;
        std::optional<std::string> label;
    };
    std::vector<Column> columns;
};

// The table's columns as the lines are described over them: every column's
// identifier by table index, and the visible ones' indexes in table order.
struct LibraryAXColumns {
    std::vector<std::string> ids;
    std::vector<int> visible;

    // The first column (hidden ones too) named "name"; 0 without one.
    int nameColumn() const;
};

}  // namespace velk
