#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "VelkCore/Features/Recording/Species/SpeciesAllowed.hpp"
#include "VelkCore/Model/Records/SpeciesKinds.hpp"

namespace velk {

class SQLiteDB;
class LibraryDerivations;
class LibrarySoundTags;

// One field recording waiting for the listening pass.
struct SpeciesJob {
    std::int64_t id = 0;
    std::filesystem::path url;  // the root folder's path with the sample's relative path
    double duration = 0;        // 0 when not stored
    std::string name;

    bool operator==(const SpeciesJob&) const = default;
};

// The species heard in field recordings: a row per species and detection
// window, the allowed flag the location filter keeps, and the occurrences
// the inspector, the editor and the tag rail show.
class LibrarySpecies {
public:
    // The detector version recorded with each listened recording; changing it
    // makes every field recording need listening again.
    static constexpr std::string_view speciesVersion = "birdnet-v3.0p3.1/1";
    // The least confidence at which a species is shown to the user.
    static constexpr float reportedConfidence = 0.8f;
    // Windows of one species at most this far apart are heard as one span.
    static constexpr double joinGapSeconds = 0.5;

    LibrarySpecies(SQLiteDB& db, LibraryDerivations& derivations, LibrarySoundTags& soundTags)
        : db_(db), derivations_(derivations), soundTags_(soundTags) {}
    LibrarySpecies(const LibrarySpecies&) = delete;
    LibrarySpecies& operator=(const LibrarySpecies&) = delete;

    // Field recordings whose species are stale (never listened to, indexed
    // again, another version, or their place changed), in id order; empty on
    // any database error.
    std::vector<SpeciesJob> recordingsNeedingSpecies();

    // Replaces the recording's rows with the detections (allowed by
    // `allowed`, every one without it) and records the listening, in one
    // transaction. Throws DBError (readOnly while frozen, sql on a failed
    // step); the table is then as before.
    void saveSpecies(std::int64_t sampleID, const std::vector<SpeciesDetection>& detections,
                     const std::optional<SpeciesAllowed>& allowed);

    // Recomputes the allowed flag of the stored rows only: the listening
    // record stays, so a recording whose place changed is still stale.
    // Recordings without rows open no transaction. Throws DBError.
    struct RefilterEntry {
        std::int64_t sampleID = 0;
        std::optional<SpeciesAllowed> allowed;
    };
    void refilterSpecies(std::int64_t sampleID, const std::optional<SpeciesAllowed>& allowed);
    void refilterSpecies(const std::vector<RefilterEntry>& entries);

    // Every recording with stored rows, ascending; empty on any error.
    std::vector<std::int64_t> recordingsWithSpecies();

    // The allowed species at or above `minimumConfidence`: windows joined,
    // clipped to the stored duration, dismissed spans removed. Most windows
    // first, then the higher best confidence, then common and scientific
    // name. Empty on any error.
    std::vector<SpeciesOccurrence> speciesOccurrences(std::int64_t sampleID, float minimumConfidence);

private:
    SQLiteDB& db_;
    LibraryDerivations& derivations_;
    LibrarySoundTags& soundTags_;
};

}  // namespace velk
