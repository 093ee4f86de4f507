/*
 * Leads a relocation from picking a folder through identifying it, offering the candidates when
 * several fit, confirming and applying, to a result or a problem. The accessors look for the phase
 * that carries the value asked for and give none in the others. choose and beginApplying hand out
 * a token, and the answer to that step must bring it back while its phase still stands. A failure
 * of either step leads to Failed, from where choose can start again.
 */
#include "VelkCore/State/Library/FolderRelocationState.hpp"

#include <algorithm>

#include "VelkCore/Support/DataStructures/WrappingCounter.hpp"

namespace velk {

// After Picking the list comes from listed_, which open fills and close leaves alone, so it lasts
// through the later phases. During Picking the reference points into the phase and ends with it.
const std::vector<MissingFolder>& FolderRelocationState::missingFolders() const {
    if (const auto* picking = std::get_if<Picking>(&phase_)) return picking->missing;
    return listed_;
}

// Picking holds the id itself, the later phases hold it inside their target or plan. Closed and
// Done have none.
std::optional<std::int64_t> FolderRelocationState::expectedRootID() const {
    if (const auto* p = std::get_if<Picking>(&phase_)) return p->expectedRootID;
    if (const auto* p = std::get_if<Identifying>(&phase_)) return p->target.expectedRootID;
    if (const auto* p = std::get_if<Offering>(&phase_)) return p->target.expectedRootID;
    if (const auto* p = std::get_if<Confirming>(&phase_)) return p->plan.target.expectedRootID;
    if (const auto* p = std::get_if<Applying>(&phase_)) return p->plan.target.expectedRootID;
    if (const auto* p = std::get_if<Failed>(&phase_)) return p->previous ? p->previous->expectedRootID : std::nullopt;
    return std::nullopt;
}

std::optional<std::vector<RelocationCandidate>> FolderRelocationState::candidates() const {
    if (const auto* p = std::get_if<Offering>(&phase_)) return p->candidates;
    return std::nullopt;
}

std::optional<RelocationPlan> FolderRelocationState::plan() const {
    if (const auto* p = std::get_if<Confirming>(&phase_)) return p->plan;
    // The plan stays readable while it is applied; Done no longer has it.
    if (const auto* p = std::get_if<Applying>(&phase_)) return p->plan;
    return std::nullopt;
}

std::optional<RelocationProblem> FolderRelocationState::problem() const {
    if (const auto* p = std::get_if<Failed>(&phase_)) return p->problem;
    return std::nullopt;
}

std::optional<RelocationTarget> FolderRelocationState::previousTarget() const {
    if (const auto* p = std::get_if<Failed>(&phase_)) return p->previous;
    return std::nullopt;
}

std::optional<RelocationResult> FolderRelocationState::result() const {
    if (const auto* p = std::get_if<Done>(&phase_)) return p->result;
    return std::nullopt;
}

// One counter serves identifying and applying and is not reset between runs, so a late answer from
// an earlier step or run does not match the current token. The first token is 1.
std::int64_t FolderRelocationState::nextToken() { return lastToken_ = wrappingIncrement(lastToken_); }

bool FolderRelocationState::open(std::optional<std::int64_t> expectedRootID, std::vector<MissingFolder> missing) {
    if (isOpen()) return false;
    // Copied before the next line moves the list into the phase.
    listed_ = missing;
    phase_ = Picking{expectedRootID, std::move(missing)};
    return true;
}

bool FolderRelocationState::close() {
    // Applying can be left only through applied or applyFailed with its token, so the outcome of a
    // running change is not lost.
    if (!isOpen() || isApplying()) return false;
    phase_ = Closed{};
    return true;
}

std::optional<std::int64_t> FolderRelocationState::choose(RelocationTarget target) {
    // Choosing again while identifying is allowed and outdates the first choice: if that had token
    // 1 and the second gets 2, identified with 1 returns false. Confirming, Applying, Done and
    // Closed refuse.
    const bool allowed = std::holds_alternative<Picking>(phase_) || std::holds_alternative<Identifying>(phase_) ||
                         std::holds_alternative<Offering>(phase_) || std::holds_alternative<Failed>(phase_);
    if (!allowed) return std::nullopt;
    const std::int64_t token = nextToken();
    phase_ = Identifying{std::move(target), token};
    return token;
}

bool FolderRelocationState::identified(const std::vector<RelocationCandidate>& candidates, std::int64_t token) {
    const auto* identifying = std::get_if<Identifying>(&phase_);
    if (!identifying || identifying->token != token) return false;
    // Copied out because assigning phase_ below destroys the Identifying that the pointer refers
    // to.
    RelocationTarget target = identifying->target;
    std::vector<RelocationCandidate> kept;
    // Without an expected root every candidate stays. With expected root 7, candidates of the
    // roots 7, 9 and 7 leave two, which are then offered; 7 and 9 leave one, which goes straight
    // to confirming.
    std::copy_if(candidates.begin(), candidates.end(), std::back_inserter(kept), [&](const RelocationCandidate& c) {
        return !target.expectedRootID || c.rootID == *target.expectedRootID;
    });
    if (kept.empty()) {
        phase_ = Failed{RelocationProblem::nothingMatches(), std::move(target)};
    } else if (kept.size() == 1) {
        phase_ = Confirming{RelocationPlan{std::move(target), std::move(kept.front())}};
    } else {
        phase_ = Offering{std::move(target), std::move(kept), token};
    }
    return true;
}

bool FolderRelocationState::identificationFailed(RelocationProblem problem, std::int64_t token) {
    const auto* identifying = std::get_if<Identifying>(&phase_);
    if (!identifying || identifying->token != token) return false;
    RelocationTarget target = identifying->target;
    phase_ = Failed{std::move(problem), std::move(target)};
    return true;
}

bool FolderRelocationState::offer(const RelocationCandidate& candidate) {
    const auto* offering = std::get_if<Offering>(&phase_);
    if (!offering) return false;
    const auto& offered = offering->candidates;
    // Compared by value: only a candidate from the offered list can be confirmed.
    if (std::find(offered.begin(), offered.end(), candidate) == offered.end()) return false;
    RelocationTarget target = offering->target;
    phase_ = Confirming{RelocationPlan{std::move(target), candidate}};
    return true;
}

std::optional<std::int64_t> FolderRelocationState::beginApplying() {
    // A second call finds Applying instead of Confirming and gets no token, so one confirmation
    // starts one change.
    const auto* confirming = std::get_if<Confirming>(&phase_);
    if (!confirming) return std::nullopt;
    RelocationPlan plan = confirming->plan;
    const std::int64_t token = nextToken();
    phase_ = Applying{std::move(plan), token};
    return token;
}

bool FolderRelocationState::applied(RelocationResult result, std::int64_t token) {
    const auto* applying = std::get_if<Applying>(&phase_);
    if (!applying || applying->token != token) return false;
    // Done keeps the result alone, and choose refuses it; the way on is close and then open.
    phase_ = Done{std::move(result)};
    return true;
}

bool FolderRelocationState::applyFailed(RelocationProblem problem, std::int64_t token) {
    const auto* applying = std::get_if<Applying>(&phase_);
    if (!applying || applying->token != token) return false;
    // Only the target survives the failure. The chosen candidate is dropped, so another try goes
    // through identification again.
    RelocationTarget previous = applying->plan.target;
    phase_ = Failed{std::move(problem), std::move(previous)};
    return true;
}

}  // namespace velk
