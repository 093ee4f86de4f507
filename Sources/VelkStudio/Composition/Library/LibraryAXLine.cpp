/*
 * Gives each LibraryAXRole its text and finds the index of the "name" column.
 */
#include "VelkStudio/Composition/Library/LibraryAXLine.hpp"

#include <algorithm>

namespace velk {

std::string_view toString(LibraryAXRole role) {
    switch (role) {
        case LibraryAXRole::cell: return "cell";
        case LibraryAXRole::image: return "image";
        case LibraryAXRole::staticText: return "text";
        case LibraryAXRole::button: return "button";
    }
    return "text";
}

int LibraryAXColumns::nameColumn() const {
    const auto found = std::find(ids.begin(), ids.end(), "name");
    // 0 also stands for a missing "name", so a caller cannot tell that from a first column.
    return found == ids.end() ? 0 : static_cast<int>(found - ids.begin());
}

}  // namespace velk
