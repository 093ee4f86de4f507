/*
 * Turns device facts into the texts, colours and signs that views show, and decides how an
 * in-place rename ends. The functions keep no state. DeviceRenameEdit does: commit and cancel both
 * pass through end(), which sets finished_, and later calls then answer none.
 */
#include "VelkStudio/Composition/Devices/DeviceViewValues.hpp"

#include "VelkCore/Features/Devices/Profiles/DeviceNameChecks.hpp"
#include "VelkCore/Support/Text/Plural.hpp"

namespace velk {

namespace DeviceViewValues {

std::optional<NameIssueSign> nameIssueSign(const DeviceNameReport& report) {
    if (report.isClean()) return std::nullopt;
    if (report.isBlocked()) return NameIssueSign{"xmark.octagon.fill", red, "Name cannot be used", report.message()};
    return NameIssueSign{"exclamationmark.triangle.fill", orange, "Name warning", report.message()};
}

// The capsule shows the plain number: its digits line up from badge to badge.
std::string freeSlotsText(std::int64_t count) { return std::to_string(count); }

std::string freeSlotsHelp(std::int64_t count) {
    return Plural::count(count, "Room for %lld more sample", "Room for %lld more samples");
}

std::string freeSlotsAccessibleName(std::int64_t count) {
    return Plural::count(count, "%lld free slot", "%lld free slots");
}

Tint freeSlotsTextTint(bool dark) { return dark ? Tint{0, 0, 0, 217} : Tint{255, 255, 255, 255}; }

}  // namespace DeviceViewValues

DeviceRenameEdit::Outcome DeviceRenameEdit::finish(bool save, bool blurred, const std::string& draft, bool blocked) {
    if (finished_) return Outcome::none;
    if (!save) return end(Outcome::cancel);
    // An unchanged name is never written back.
    if (draft == initial_) return end(Outcome::cancel);
    // The test for an unchanged name comes first, so Return on an untouched name closes the edit
    // even if that name is blocked.
    if (!blocked) return end(Outcome::commit);
    if (blurred) return end(Outcome::cancel);
    // Only a blocked draft saved without a blur gets here; finished_ stays false, so a corrected
    // draft can still commit.
    return Outcome::none;
}

DeviceRenameEdit::Outcome DeviceRenameEdit::escape() {
    if (finished_) return Outcome::none;
    return end(Outcome::cancel);
}

}  // namespace velk
