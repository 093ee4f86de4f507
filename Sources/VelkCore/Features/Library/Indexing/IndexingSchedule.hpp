#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <variant>

namespace velk {

// Decides whether a kind of background library work may start now: at most
// one of indexing, the sound map's layout and listening for species runs at
// a time, and scan requests that arrive meanwhile merge into one waiting
// scan. A plain value; its owner serialises every change to it.
struct IndexingSchedule {
    enum class Phase { idle, indexing, layout, listening };
    enum class Answer { startNow, queued };

    // Which roots a scan covers.
    struct Scan {
        struct Roots {
            std::set<std::int64_t> ids;
            bool operator==(const Roots&) const = default;
        };
        struct None {
            bool operator==(const None&) const = default;
        };
        struct All {
            bool operator==(const All&) const = default;
        };

        std::variant<Roots, None, All> value;

        static Scan roots(std::set<std::int64_t> ids) { return Scan{Roots{std::move(ids)}}; }
        static Scan none() { return Scan{None{}}; }
        static Scan all() { return Scan{All{}}; }

        // All with anything is all; none with x is x; root sets join.
        Scan merged(const Scan& other) const;

        bool operator==(const Scan&) const = default;
    };

    Phase phase = Phase::idle;
    std::optional<Scan> waitingScan;

    bool isBusy() const { return phase != Phase::idle; }

    // Merges `scan` into the waiting scan; starts indexing when idle (the
    // starter then takes the scan with takeScan()).
    Answer requestIndexing(const Scan& scan);
    std::optional<Scan> takeScan();
    // Forgets a removed root in a waiting set of roots.
    void dropScan(std::int64_t rootID);
    // Start the map layout or the listening when idle; nothing otherwise.
    std::optional<Answer> requestLayout();
    std::optional<Answer> requestListening();
    // Ends the running work and clears the waiting scan; true when one was
    // waiting (the owner reads it first and starts it).
    bool finish();
    void cancelQueued();

    // Whether indexing should start again after a run.
    static bool shouldResumeEmbedding(bool completed, bool pausedForScan, bool hasSaveError, bool hasModelFailure,
                                      bool scannedChanges);

    bool operator==(const IndexingSchedule&) const = default;
};

}  // namespace velk
