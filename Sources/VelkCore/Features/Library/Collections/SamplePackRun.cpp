/*
 * Moves a pack export through a variant of phases (idle, exporting, canceling, finished, failed)
 * and refuses events that do not fit the current one. The caller takes a token from begin and
 * hands it back with each report, finish or fail. Since begin and cancel both advance the token,
 * messages from an earlier export stop matching. A refused event returns false and changes
 * nothing.
 */
#include "VelkCore/Features/Library/Collections/SamplePackRun.hpp"

namespace velk {

bool SamplePackRun::isRunning() const {
    return std::holds_alternative<Exporting>(phase) || std::holds_alternative<Canceling>(phase);
}

std::optional<SamplePackProgress> SamplePackRun::progress() const {
    if (const auto* exporting = std::get_if<Exporting>(&phase)) return exporting->progress;
    if (const auto* canceling = std::get_if<Canceling>(&phase)) return canceling->progress;
    return std::nullopt;
}

std::optional<SamplePackReport> SamplePackRun::finishedReport() const {
    if (const auto* finished = std::get_if<Finished>(&phase)) return finished->report;
    return std::nullopt;
}

std::optional<std::string> SamplePackRun::failure() const {
    if (const auto* failed = std::get_if<Failed>(&phase)) return failed->message;
    return std::nullopt;
}

std::int64_t SamplePackRun::begin(std::int64_t total) {
    // Works from every phase, even a running one: if the token was 4, the new export gets 5 and a
    // late report carrying 4 is refused.
    ++token;
    phase = Exporting{{0, total, ""}};
    return token;
}

bool SamplePackRun::report(const SamplePackProgress& progress, std::int64_t reportToken) {
    if (!std::holds_alternative<Exporting>(phase) || reportToken != token) return false;
    phase = Exporting{progress};
    return true;
}

bool SamplePackRun::cancel() {
    const auto* exporting = std::get_if<Exporting>(&phase);
    if (!exporting) return false;
    ++token;
    // The last progress is carried over so progress() still has an answer while the export winds
    // down.
    phase = Canceling{exporting->progress};
    return true;
}

bool SamplePackRun::finish(const SamplePackReport& report, std::int64_t reportToken) {
    if (std::holds_alternative<Exporting>(phase)) {
        if (reportToken != token) return false;
    } else if (!std::holds_alternative<Canceling>(phase)) {
        return false;
    }
    phase = Finished{report};
    return true;
}

bool SamplePackRun::fail(const std::string& message, std::int64_t reportToken) {
    // The token is not compared here: cancel has already advanced it, so the export holds an older
    // one and a check would leave the run stuck in canceling.
    if (std::holds_alternative<Canceling>(phase)) {
        phase = Idle{};
        return true;
    }
    if (!std::holds_alternative<Exporting>(phase) || reportToken != token) return false;
    phase = Failed{message};
    return true;
}

bool SamplePackRun::canceled() {
    if (!std::holds_alternative<Canceling>(phase)) return false;
    phase = Idle{};
    return true;
}

bool SamplePackRun::dismiss() {
    if (isRunning()) return false;
    phase = Idle{};
    return true;
}

}  // namespace velk
