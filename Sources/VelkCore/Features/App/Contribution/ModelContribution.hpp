#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "VelkCore/Support/Error.hpp"

namespace velk {

class LibraryStore;
class SQLiteDB;

// Where a shared category came from.
enum class ContributionCategorySource { manual, folder, name };

std::string_view toString(ContributionCategorySource source);
std::optional<ContributionCategorySource> contributionCategorySourceFrom(std::string_view text);

// One sample's shared label. Audio, names, folders, paths and ids never
// enter it. The constructor keeps the source with the category: no
// category, no source; a category given without one came from the user.
struct ContributionRow {
    // The embedding as 32-bit little-endian floats, in vector order.
    std::vector<std::uint8_t> embedding;
    std::optional<std::string> categoryManual;
    std::optional<ContributionCategorySource> categorySource;
    // Sorted by their UTF-8 bytes.
    std::optional<std::vector<std::string>> moodsManual;
    std::optional<std::string> categoryAutomatic;
    std::optional<double> categoryConfidence;

    ContributionRow() = default;
    explicit ContributionRow(std::vector<std::uint8_t> embedding, std::optional<std::string> categoryManual = {},
                             std::optional<ContributionCategorySource> categorySource = {},
                             std::optional<std::vector<std::string>> moodsManual = {},
                             std::optional<std::string> categoryAutomatic = {},
                             std::optional<double> categoryConfidence = {});

    bool operator==(const ContributionRow&) const = default;
};

struct ContributionCandidate {
    std::int64_t sampleID = 0;  // stays on this machine
    ContributionRow row;
    std::string contentHash;  // 64 lower-case hexadecimal digits

    bool operator==(const ContributionCandidate&) const = default;
};

// One upload: up to a page of rows with the versions they were made with.
struct ContributionBatch {
    std::int64_t schema = 0;
    std::string appVersion;
    std::string modelVersion;
    std::string categoryVersion;
    std::string moodVersion;
    std::int64_t embeddingDimension = 0;
    std::vector<ContributionRow> rows;

    bool operator==(const ContributionBatch&) const = default;
};

// A label that cannot be shared; what() is the user's sentence.
class ModelContributionError : public Error {
public:
    enum class Kind { invalidLabel };

    // "A label contains a character that cannot be shared. Nothing was sent."
    static ModelContributionError invalidLabel();

    Kind kind() const noexcept { return kind_; }

private:
    ModelContributionError(Kind kind, const std::string& sentence) : Error(sentence), kind_(kind) {}
    Kind kind_;
};

// A batch that has no JSON form (a text that is not UTF-8, a confidence that
// is not a finite number).
class ContributionEncodingError : public Error {
public:
    explicit ContributionEncodingError(const std::string& reason)
        : Error("The labels could not be encoded: " + reason) {}
};

// The samples whose labels may be shared, their rows and content hashes, and
// the batch they travel in. Reads the library and never writes it. Blocking:
// never on the main queue.
namespace ModelContribution {

inline constexpr std::int64_t schema = 1;
// Candidates asked for per page, and so the most rows of one batch.
inline constexpr std::int64_t batchSize = 1000;
inline constexpr std::int64_t maximumDimension = 4096;
// The width a batch states when no embedding is stored.
inline constexpr std::int64_t defaultDimension = 512;

// How many samples could be shared now, read through `in` (the write
// connection when none). Throws DBError.
std::int64_t eligibleCount(LibraryStore& store, SQLiteDB* in = nullptr);

// The next shareable samples with ids above `afterID`, at most `limit`, in
// ascending id order; the next page starts after the last one's sampleID.
// The first failure ends the page and nothing of it is returned. Throws
// DBError, TrainingExportError (changedDuringExport) or ModelContributionError.
std::vector<ContributionCandidate> candidates(LibraryStore& store, std::int64_t afterID, std::int64_t limit);

// The stored embedding width of the current model, or 512 when none is stored.
std::int64_t embeddingDimension(LibraryStore& store);

// SHA-256 over the version tag, the vocabulary versions, the embedding and
// the label, as 64 lower-case hexadecimal digits; the automatic category
// and the sample never enter it. The version tag is the current listening
// model's unless given. Throws ModelContributionError.
std::string contentHash(const ContributionRow& row);
std::string contentHash(const ContributionRow& row, std::string_view versionTag);

// The batch as compact UTF-8 JSON in its fixed key order, absent values left
// out. Throws ContributionEncodingError.
std::string encode(const ContributionBatch& batch);
// The batch back from its JSON; nothing when it is not one.
std::optional<ContributionBatch> decoded(std::string_view json);

}  // namespace ModelContribution

}  // namespace velk
