#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>


namespace velk {

class Categorizer;
class LibraryDerivations;
class LibraryEmbeddings;
class SQLiteDB;

// Automatic and manual categories.
class LibraryCategories {
public:
    LibraryCategories(SQLiteDB& db, LibraryDerivations& derivations, LibraryEmbeddings& embeddings)
        : db_(db), derivations_(derivations), embeddings_(embeddings) {}
    LibraryCategories(const LibraryCategories&) = delete;
    LibraryCategories& operator=(const LibraryCategories&) = delete;

    // The embedding version, "/", the category vocabulary version, "/", what
    // classifies (the prompt set's version, or the head's identity): a change of any makes
    // every automatic category stale.
    static std::string categoryTag();
    // Ok samples embedded under the current version whose automatic category
    // is missing or stale (transient roots included); 0 on an error.
    std::int64_t categoryBacklog();
    // Classifies the backlog on non-transient roots and writes it in one
    // transaction; long recordings that are not regular samples become field
    // recordings. Returns the samples written (ones removed meanwhile are
    // skipped). Throws DBError.
    std::int64_t categorize(const Categorizer& categorizer);

    struct ManualCategory {
        std::int64_t id;
        std::optional<std::string> category;  // nothing clears it
        bool operator==(const ManualCategory&) const = default;
    };
    // Sets or clears the user's categories in one transaction. Throws DBError.
    void setManualCategories(const std::vector<ManualCategory>& items);
    // The same for one sample, inside the caller's transaction if any.
    void setManualCategory(std::int64_t sampleID, const std::optional<std::string>& category);

private:
    SQLiteDB& db_;
    LibraryDerivations& derivations_;
    LibraryEmbeddings& embeddings_;
};

}  // namespace velk
