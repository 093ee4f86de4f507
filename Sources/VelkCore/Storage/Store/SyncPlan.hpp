#pragma once

// What a folder sync will write, decided without the database or the files:
// the root's rows and the scanned files go in, and out come, file by file,
// the rows kept, changed or moved and the files inserted, then the rows gone
// missing. The only outside facts the decision needs are content
// fingerprints, which the caller reads between the two halves (the files to
// read first, then the plan).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "VelkCore/Features/Library/Scanning/MovePairing.hpp"
#include "VelkCore/Model/Records/IndexRecords.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"

namespace velk {

class SyncPlanner {
public:
    // Sizes and times closer than this are the same file.
    static constexpr double mtimeTolerance = 0.001;

    // One stored row of the root.
    struct Row {
        std::int64_t id;
        std::string relPath;
        std::int64_t size;
        double mtime;
        std::optional<std::string> fingerprint;
        SampleStatus status;
        std::optional<std::int64_t> fileID;
    };

    struct Input {
        std::vector<Row> rows;
        std::span<const ScannedFile> scanned;  // the caller keeps them alive
        // File numbers mean something only on the volume the root was added on.
        bool trustFileNumbers = false;
        // Fingerprint every new file, not only those that may be moves.
        bool fingerprintEveryNewFile = false;
        // Relative paths of the root's joined files, and those whose record
        // is verified and holds a fingerprint.
        std::unordered_set<std::string> joinedPaths;
        std::unordered_set<std::string> settledJoinedPaths;
    };

    // A file whose content must be read before the plan.
    struct Read {
        std::size_t file;        // index into the scanned files
        bool isNew;              // no row continues at its path
        bool needsJoinedCheck;   // a joined file whose record needs a snapshot
    };

    enum class Kind { unchanged, changed, moved, inserted };

    // What happens to one scanned file, in scan order.
    struct Step {
        Kind kind;
        std::size_t file;
        std::optional<std::size_t> row;  // the row it keeps, changes or moves
        bool returned = false;           // that row was missing and comes back
        bool operator==(const Step&) const = default;
    };

    struct Plan {
        std::vector<Step> steps;          // one per scanned file
        std::vector<std::size_t> parked;  // rows moved by file number: their old paths are freed first
        std::vector<std::size_t> missing; // rows whose file is gone (already missing ones included)
        SyncResult result() const;
    };

    // Fingerprints of the files read, by relative path (absent: unreadable).
    using Fingerprints = std::unordered_map<std::string, std::optional<std::string>>;

    explicit SyncPlanner(Input input);
    // The lookups point into the planner's own rows.
    SyncPlanner(const SyncPlanner&) = delete;
    SyncPlanner& operator=(const SyncPlanner&) = delete;

    const Input& input() const noexcept { return input_; }
    // The files to fingerprint, in scan order.
    const std::vector<Read>& reads() const noexcept { return reads_; }
    // Whether a file read needs a joined-file snapshot besides its fingerprint:
    // a joined file, or a new file whose content continues one.
    bool needsSnapshot(const Read& read, const std::optional<std::string>& fingerprint) const;
    // Decides every file and row.
    Plan plan(const Fingerprints& fingerprints) const;

    // True when the scanned file has the row's size and time.
    static bool sameFacts(const Row& row, const ScannedFile& file);

private:
    const Row* rowAt(std::string_view path) const;
    std::size_t indexOf(const Row* row) const { return static_cast<std::size_t>(row - input_.rows.data()); }
    void pairFileNumbers();
    void listReads();
    // Checks that every row lands in exactly one place (debug builds).
    void checkCoverage(const Plan& plan) const;

    Input input_;
    std::unordered_map<std::string_view, const Row*> rowsByPath_;
    std::unordered_set<std::string_view> scannedPaths_;
    std::unordered_map<std::string_view, const Row*> numberMoves_;  // new path -> row
    std::unordered_set<std::int64_t> pairedNumbers_;
    std::unordered_set<std::string_view> occupiedTargets_;
    MovePairing::PathGroups vanishedByContent_;
    std::vector<Read> reads_;
};

}  // namespace velk
