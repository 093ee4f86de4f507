#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace velk {

class SQLiteDB;

// The label columns of one shareable sample as the count reads them; the
// texts are the statement's own and live only during the call.
struct ContributionLabelColumns {
    std::string_view relPath;
    std::string_view name;
    bool hasManualCategory = false;
    bool hasManualMoods = false;
};

// One shareable sample's columns for a page of candidates.
struct ContributionMetadataRow {
    std::int64_t id = 0;
    std::string relPath;
    std::string name;
    std::optional<std::string> categoryManual;
    std::optional<std::string> moodsManual;  // as stored, U+001F between moods
    std::optional<std::string> category;
    std::optional<double> categoryConfidence;

    bool operator==(const ContributionMetadataRow&) const = default;
};

// The reads behind label sharing. A sample may be shared when it was
// processed by the current listening model, lies outside sampler drives and
// is not a field recording; whether it carries a label is decided by the
// caller. Nothing here writes. Each read runs on the write connection unless
// given another, holds that connection's lock only while its statement runs
// and throws DBError with SQLite's message.
class LibraryContribution {
public:
    // Ids bound in one statement of `embeddings`.
    static constexpr std::size_t idsPerStatement = 900;

    explicit LibraryContribution(SQLiteDB& db) : db_(db) {}
    LibraryContribution(const LibraryContribution&) = delete;
    LibraryContribution& operator=(const LibraryContribution&) = delete;

    // The condition over samples "s" joined with roots "r"; its one "?" is
    // the version tag. Built once.
    static const std::string& eligibleCondition();

    // Every sample that may be shared, in no particular order.
    void forEachEligible(std::string_view versionTag, const std::function<void(const ContributionLabelColumns&)>& body,
                         SQLiteDB* in = nullptr);

    // At most `limit` samples that may be shared with ids above `afterID`,
    // ascending, each handed to `body` until it returns false (the rest of
    // the page is then left unread). Returns how many rows were read.
    std::int64_t forEachEligibleAfter(std::string_view versionTag, std::int64_t afterID, std::int64_t limit,
                                      const std::function<bool(const ContributionMetadataRow&)>& body,
                                      SQLiteDB* in = nullptr);

    // The stored embedding blobs of those ids that still have one.
    std::unordered_map<std::int64_t, std::vector<std::uint8_t>> embeddings(std::span<const std::int64_t> ids,
                                                                           SQLiteDB* in = nullptr);

private:
    SQLiteDB& db_;
};

}  // namespace velk
