#pragma once

namespace velk {

// What the Sample menu's library actions read beyond the selection.
struct LibraryActionMenuFacts {
    bool collectionChosen = false;
};

}  // namespace velk
