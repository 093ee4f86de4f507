/*
 * Clears the transient flag of one root, which brings its samples into queries that skip transient
 * roots.
 */
#include "VelkCore/Storage/Store/Areas/LibraryRoots.hpp"

#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Store/Areas/LibraryEmbeddings.hpp"
#include "VelkCore/Storage/Store/Areas/StoreMeta.hpp"

namespace velk {

void LibraryRoots::keepRoot(std::int64_t id) {
    db_.run("UPDATE roots SET transient = 0 WHERE id = ?", {id});
}

}  // namespace velk
