#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace velk {

class LibraryDerivations;
class LibraryEmbeddings;
class SQLiteDB;

// What classifies now, as the analysis that drives it names it
// (LibraryLabelling): the embedding version the vectors carry, and the tag a
// category written now records. A change of either makes every automatic
// category stale.
struct CategoryVersion {
    std::string embedding;
    std::string tag;
};

// One sound's automatic category; none where the classifier is not sure.
struct AutomaticCategory {
    std::optional<std::string> category;
    float confidence = 0;
};

// Automatic and manual categories. The store keeps them; what classifies is
// handed in.
class LibraryCategories {
public:
    LibraryCategories(SQLiteDB& db, LibraryDerivations& derivations, LibraryEmbeddings& embeddings)
        : db_(db), derivations_(derivations), embeddings_(embeddings) {}
    LibraryCategories(const LibraryCategories&) = delete;
    LibraryCategories& operator=(const LibraryCategories&) = delete;

    // Ok samples embedded under `version` whose automatic category is missing
    // or stale (transient roots included); 0 on an error.
    std::int64_t categoryBacklog(const CategoryVersion& version);
    // One category for each of `count` embeddings, given one after another.
    using Classify = std::function<std::vector<AutomaticCategory>(std::span<const float> flat, std::int64_t count)>;
    // Classifies the backlog on non-transient roots with `classify` and writes
    // it in one transaction; silent sounds get none, long recordings that are
    // not regular samples become field recordings. Returns the samples written
    // (ones removed meanwhile are skipped). Throws DBError.
    std::int64_t categorize(const CategoryVersion& version, const Classify& classify);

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
