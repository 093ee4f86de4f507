/*
 * Describes the relocation flow as one comparable value: a variant with a struct for each phase,
 * so that a target, plan or result exists only in the phases that need it. The operations replace
 * the whole phase and report through their return value; false or none means that nothing changed.
 * A caller starts a background step with the token it was given and passes the same token back
 * with the answer.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "VelkCore/Features/Library/Relocation/RelocationRecords.hpp"

namespace velk {

// The Locate Moved Folder flow as a value. Every change goes through an
// operation that refuses what does not fit the current phase; background
// steps are tied to their phase by tokens, so late answers are refused.
struct FolderRelocationState {
    struct Closed {
        bool operator==(const Closed&) const = default;
    };
    // The expected root here is not carried over by choose; the target passed to choose brings its
    // own.
    struct Picking {
        std::optional<std::int64_t> expectedRootID;
        std::vector<MissingFolder> missing;
        bool operator==(const Picking&) const = default;
    };
    struct Identifying {
        RelocationTarget target;
        std::int64_t token = 0;
        bool operator==(const Identifying&) const = default;
    };
    // Reached only when at least two candidates are left; a single one skips this phase.
    struct Offering {
        RelocationTarget target;
        std::vector<RelocationCandidate> candidates;
        std::int64_t token = 0;
        bool operator==(const Offering&) const = default;
    };
    struct Confirming {
        RelocationPlan plan;
        bool operator==(const Confirming&) const = default;
    };
    struct Applying {
        RelocationPlan plan;
        std::int64_t token = 0;
        bool operator==(const Applying&) const = default;
    };
    // Both operations that lead here fill previous with the target that was being worked on.
    struct Failed {
        RelocationProblem problem;
        std::optional<RelocationTarget> previous;
        bool operator==(const Failed&) const = default;
    };
    struct Done {
        RelocationResult result;
        bool operator==(const Done&) const = default;
    };
    using Phase = std::variant<Closed, Picking, Identifying, Offering, Confirming, Applying, Failed, Done>;

    const Phase& phase() const { return phase_; }

    bool isOpen() const { return !std::holds_alternative<Closed>(phase_); }
    bool isApplying() const { return std::holds_alternative<Applying>(phase_); }
    // Returns a reference that may point into the current phase, so it should not be kept across
    // an operation.
    const std::vector<MissingFolder>& missingFolders() const;
    std::optional<std::int64_t> expectedRootID() const;
    std::optional<std::vector<RelocationCandidate>> candidates() const;
    std::optional<RelocationPlan> plan() const;
    std::optional<RelocationProblem> problem() const;
    std::optional<RelocationTarget> previousTarget() const;
    std::optional<RelocationResult> result() const;

    bool open(std::optional<std::int64_t> expectedRootID, std::vector<MissingFolder> missing);
    bool close();
    // The token of the identification that starts; none where picking is not allowed.
    std::optional<std::int64_t> choose(RelocationTarget target);
    // True means the answer was taken, not that a folder was found: with no fitting candidate it
    // also returns true, and the phase is Failed.
    bool identified(const std::vector<RelocationCandidate>& candidates, std::int64_t token);
    bool identificationFailed(RelocationProblem problem, std::int64_t token);
    bool offer(const RelocationCandidate& candidate);
    std::optional<std::int64_t> beginApplying();
    bool applied(RelocationResult result, std::int64_t token);
    bool applyFailed(RelocationProblem problem, std::int64_t token);

    // Compares the token counter and the kept list too, so two closed states can differ.
    bool operator==(const FolderRelocationState&) const = default;

private:
    std::int64_t nextToken();

    Phase phase_ = Closed{};
    // Survives close, which keeps the tokens of an earlier run outdated.
    std::int64_t lastToken_ = 0;
    std::vector<MissingFolder> listed_;
};

}  // namespace velk
