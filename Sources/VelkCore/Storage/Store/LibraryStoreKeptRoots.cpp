/*
 * Clears the transient flag of one root, and an id that matches no row changes nothing.
 */
#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Storage/Store/LibraryStoreInternals.hpp"

namespace velk {

void LibraryStore::keepRoot(std::int64_t id) {
    LibraryStoreInternals::writeConnection(*this).run("UPDATE roots SET transient = 0 WHERE id = ?", {id});
}

}  // namespace velk
