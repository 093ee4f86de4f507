#pragma once

#include <cstdint>
#include <filesystem>

namespace velk {

class SQLiteDB;

// What the library file holds, read before anything is written to it: a
// file made by a newer program or a damaged one must come through an opening
// unchanged.
struct LibraryFileProbe {
    // A database with contents is there (an absent or empty file is a new library).
    bool exists = false;
    // Its user version: the last migration step applied to it.
    std::int64_t storedVersion = 0;

    // Looks at the path without following a link into a new file: true when
    // a file with contents is there, false for none or an empty one. Throws
    // DBError `open` for a folder, a dangling link or a special file in the
    // file's place.
    static bool holdsContents(const std::filesystem::path& path);
    // SQLite's quick check on `db` (one pass over the pages, so its cost
    // grows with the file's size). Throws the SQLite error for a file that is
    // not a database, and the check's first finding as a corrupt code.
    static void check(SQLiteDB& db);
    // Both of the above, and the version, on a read-only connection of its own.
    static LibraryFileProbe read(const std::filesystem::path& path);
};

}  // namespace velk
