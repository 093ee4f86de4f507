#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "VelkCore/Model/Records/IndexRecords.hpp"
#include "VelkCore/Model/Records/SoundDescriptors.hpp"
#include "VelkCore/Storage/Store/StoreSQL.hpp"

namespace velk {

class SQLValue;
class SQLiteDB;

// Which version of each later pass produced a sample's stored value, and the descriptor pass.
class LibraryDerivations {
public:
    explicit LibraryDerivations(SQLiteDB& db)
        : db_(db) {}
    LibraryDerivations(const LibraryDerivations&) = delete;
    LibraryDerivations& operator=(const LibraryDerivations&) = delete;

    // Which version of each later pass produced a sample's stored value, and
    // for which indexing of its file.

    struct Derivation {
        struct Descriptor {
            std::int64_t version;
            bool operator==(const Descriptor&) const = default;
        };
        struct Category {
            std::string tag;
            bool operator==(const Category&) const = default;
        };
        struct Location {
            std::int64_t version;
            bool operator==(const Location&) const = default;
        };
        struct Species {
            std::string tag;
            bool operator==(const Species&) const = default;
        };
        struct Segment {
            std::int64_t version;
            bool regular;  // the sample counted as a field recording
            bool operator==(const Segment&) const = default;
        };
    };
    using DerivationKind = std::variant<Derivation::Descriptor, Derivation::Category, Derivation::Location,
                                        Derivation::Species, Derivation::Segment>;

    // Stores the kind's columns for the sample; a new row takes the sample's
    // indexing time. Throws DBError (sql when the sample has no row).
    void record(const DerivationKind& kind, std::int64_t sampleID);

    // Samples the descriptor pass still has to measure; 0 on an error.
    std::int64_t descriptorBacklog();
    // The next of them after `afterID`, in id order; empty on an error.
    std::vector<IndexJob> descriptorJobs(std::int64_t limit, std::int64_t afterID);

    struct DescriptorSave {
        std::int64_t id;
        std::optional<SoundDescriptors> descriptors;
    };
    // In one transaction; absent descriptors still take the sample out of the
    // backlog. Throws DBError.
    void saveDescriptors(const std::vector<DescriptorSave>& saves);

    struct ManualBPM {
        std::int64_t id;
        std::optional<double> bpm;
    };
    // The user's tempo; nothing clears it. Throw DBError.
    void setManualBPM(std::int64_t sampleID, std::optional<double> bpm);
    void setManualBPMs(const std::vector<ManualBPM>& values);

    void recordColumn(std::string_view column, const SQLValue& value, std::int64_t sampleID);

    // True when `kind` is stale for the row: no row, the sample indexed again
    // since, or another version. The query must join samples as "s" and
    // derivations with a LEFT JOIN as `row`, put the condition in
    // parentheses and bind its values where it stands.
    static StoreSQL::BoundCondition derivationIsStaleSQL(const DerivationKind& kind, std::string_view row);

private:
    SQLiteDB& db_;
};

}  // namespace velk
