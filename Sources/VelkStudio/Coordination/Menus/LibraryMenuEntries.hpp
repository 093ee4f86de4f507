#pragma once

namespace velk {

// What the library's items read, and the state most other items follow
// (a frozen library changes nothing).
struct LibraryMenuFacts {
    bool frozen = false;
    bool storeOpen = false, backingUp = false, canRestore = false;
    bool hasRoots = false, canLocateFolder = false, demoBusy = false;
    bool libraryView = true;
    bool canShuffle = false;
    bool hasSnapshot = false, hasLibraryRecords = false;
};

}  // namespace velk
