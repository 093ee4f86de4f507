#include "VelkCore/Storage/Store/LibraryFileProbe.hpp"

#include <sqlite3.h>

#include <system_error>

#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"

namespace velk {

namespace {

// The quick check stops at its first finding: one is enough to refuse the file.
constexpr const char* quickCheck = "PRAGMA quick_check(1)";

}  // namespace

bool LibraryFileProbe::holdsContents(const std::filesystem::path& path) {
    std::error_code error;
    const auto own = std::filesystem::symlink_status(path, error);
    if (own.type() == std::filesystem::file_type::not_found) return false;
    const auto target = std::filesystem::status(path, error);
    // SQLite would create the file a dangling link points to, or fail on a
    // folder with a message that does not say so.
    if (target.type() == std::filesystem::file_type::not_found)
        throw DBError::open("the library file is a link to nothing", SQLITE_CANTOPEN);
    if (target.type() == std::filesystem::file_type::directory)
        throw DBError::open("a folder stands where the library file belongs", SQLITE_CANTOPEN_ISDIR);
    if (target.type() != std::filesystem::file_type::regular)
        throw DBError::open("the library file is not a regular file", SQLITE_CANTOPEN);
    const auto size = std::filesystem::file_size(path, error);
    return error || size != 0;
}

void LibraryFileProbe::check(SQLiteDB& db) {
    const auto findings = db.query(quickCheck, [](Row& row) { return row.text(0); });
    if (findings.size() != 1 || findings.front() != "ok") {
        const std::string first = findings.empty() ? std::string("no answer") : findings.front();
        throw DBError::sql("the library file failed its check: " + first, SQLITE_CORRUPT);
    }
}

LibraryFileProbe LibraryFileProbe::read(const std::filesystem::path& path) {
    if (!holdsContents(path)) return {};
    SQLiteDB db(path, true);
    LibraryFileProbe probe;
    probe.exists = true;
    probe.storedVersion = db.scalarInt("PRAGMA user_version").value_or(0);
    check(db);
    return probe;
}

}  // namespace velk
