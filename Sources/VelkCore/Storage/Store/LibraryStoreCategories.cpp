// Categories the user (or a file written by this program) sets by hand. They
// never touch the automatic category or its derivation record.

#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"

namespace velk {

namespace {
constexpr std::string_view setManualSQL = "UPDATE samples SET category_manual = ? WHERE id = ?";
}  // namespace

void LibraryStore::setManualCategories(const std::vector<ManualCategory>& items) {
    db_->transaction([&] {
        for (const ManualCategory& item : items) setManualCategory(item.id, item.category);
    });
}

void LibraryStore::setManualCategory(std::int64_t sampleID, const std::optional<std::string>& category) {
    db_->run(setManualSQL, {category, sampleID});
}

}  // namespace velk
