#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace velk {

// For every sample whose label was shared, the content hash of the row that
// was sent: a sample is sent again only once its hash changes. Kept on this
// machine, never sent.
struct ContributionLedger {
    static constexpr std::int64_t currentVersion = 1;
    static constexpr std::string_view fileName = "shared-labels.json";

    std::int64_t version = currentVersion;
    // The sample id as a decimal integer ("1042", "-7") to its hash.
    std::map<std::string, std::string> samples;

    std::optional<std::string> hash(std::int64_t sampleID) const;
    // True unless exactly this hash is remembered for the sample.
    bool needsShare(std::int64_t sampleID, std::string_view contentHash) const;
    void record(std::int64_t sampleID, std::string contentHash);
    void forget(std::int64_t sampleID);

    bool operator==(const ContributionLedger&) const = default;
};

// The ledger's file: {"version":1,"samples":{…}}, compact, "version" first.
struct ContributionLedgerStore {
    std::filesystem::path url;

    // "shared-labels.json" in the data folder, beside the library; throws
    // FolderError when the data folder cannot be made.
    static std::filesystem::path defaultURL();

    // Never fails: a missing, unreadable, undecodable or other-version file
    // gives a fresh ledger.
    ContributionLedger load() const;
    // Replaces the file whole (readable by this user only); throws PosixError
    // or the file layer's error and leaves the earlier file as it was.
    void save(const ContributionLedger& ledger) const;
};

}  // namespace velk
