#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/Support/Error.hpp"

namespace velk {

class SQLiteDB;

// An embedding whose width differs from the one recorded for its model.
class SampleWriteError : public Error {
public:
    enum class Kind { width };

    static SampleWriteError width(std::string modelVersion, std::int64_t expected, std::int64_t found);

    Kind kind() const noexcept { return Kind::width; }
    const std::string& modelVersion() const noexcept { return modelVersion_; }
    std::int64_t expected() const noexcept { return expected_; }
    std::int64_t found() const noexcept { return found_; }

private:
    SampleWriteError(std::string modelVersion, std::int64_t expected, std::int64_t found);
    std::string modelVersion_;
    std::int64_t expected_;
    std::int64_t found_;
};

// The first embedding saved for a model version fixes its width; any other
// width throws SampleWriteError (stored width first in its text). Throws DBError.
void rememberModelWidth(SQLiteDB& db, const std::string& modelVersion, std::int64_t width);

// The outcome of indexing one sample, written to its row.
struct SampleWrite {
    struct Indexed {
        std::vector<float> embedding;
        std::string modelVersion;
        double indexedAt;  // seconds since 1970
        bool operator==(const Indexed&) const = default;
    };
    struct Failed {
        std::string message;
        double indexedAt;
        bool operator==(const Failed&) const = default;
    };
    struct Missing {
        bool operator==(const Missing&) const = default;
    };
    using Outcome = std::variant<Indexed, Failed, Missing>;

    std::int64_t sampleID;
    Outcome outcome;

    // The status the write leaves.
    SampleStatus status() const;

    // Writes the outcome on `db`. True when a row changed, false when the
    // sample is gone. Throws DBError, or SampleWriteError (nothing written)
    // when the embedding's width is not the one its model makes.
    bool apply(SQLiteDB& db) const;

    bool operator==(const SampleWrite&) const = default;
};

}  // namespace velk
