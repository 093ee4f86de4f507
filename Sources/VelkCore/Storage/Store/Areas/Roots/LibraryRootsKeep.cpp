/*
 * Marks a root as no longer transient by clearing the flag on its row; an id without a row changes
 * nothing.
 */
#include "VelkCore/Storage/Store/Areas/Roots/LibraryRoots.hpp"

#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Store/Areas/Embeddings/LibraryEmbeddings.hpp"
#include "VelkCore/Storage/Store/StoreMeta.hpp"

namespace velk {

void LibraryRoots::keepRoot(std::int64_t id) {
    db_.run("UPDATE roots SET transient = 0 WHERE id = ?", {id});
}

}  // namespace velk
