/*
 * Turns the state of the demo set-up, guided tour, crash reporter and label sharing into the texts
 * and switches their sheets show. The functions hold no state and change nothing they are given,
 * so a sheet asks again whenever its source changes. For label sharing, phase() and failure() read
 * the same optional result and have to agree: a failed result keeps the prompt asking and supplies
 * the sentence shown with it.
 */
#include "VelkStudio/Composition/Window/FirstRunSheetValues.hpp"

#include "VelkCore/Model/Product/ProductIdentity.hpp"
#include "VelkCore/Support/Text/Plural.hpp"

namespace velk {

std::string WelcomeSheetValues::demoLine(std::size_t soundCount) {
    return "No library yet? Try the " + std::to_string(soundCount) + " demo sounds.";
}

bool WelcomeSheetValues::demoEnabled(const DemoSetup& setup) {
    return !setup.isDownloading() && !setup.isVerifying() && !setup.isCopying();
}

// Compares paths as text only: the disk is not consulted and symbolic links are not resolved. For
// a program at "/usr/bin/app" the expected folder is "/usr/share/tessmere". If either path is
// absent the answer is false.
bool WelcomeSheetValues::showsApplicationIcon(const std::optional<std::filesystem::path>& program,
                                              const std::optional<std::filesystem::path>& resources) {
    if (!program || !resources || program->parent_path().filename() != "bin") return false;
    const auto folder = [](const std::filesystem::path& path) {
        auto normal = path.lexically_normal();
        // A path ending in a slash has an empty file name after normalizing, so
        // "/usr/share/tessmere/" gives up its last separator here and equals the same folder
        // written without it.
        return normal.has_filename() ? normal : normal.parent_path();
    };
    return folder(*resources) == folder(program->parent_path().parent_path() / "share" / "tessmere");
}

std::string TourCardValues::accessibleName(const GuidedTour& tour) { return "Tour, " + tour.position(); }

bool TourCardValues::showsSkip(const GuidedTour& tour) { return !tour.isLast(); }

std::string_view TourCardValues::nextTitle(const GuidedTour& tour) { return tour.isLast() ? "Done" : "Next"; }

std::string CrashReportSheetValues::title(CrashReport::Kind kind) {
    return std::string(ProductIdentity::name) +
           (kind == CrashReport::Kind::hang ? " stopped responding" : " quit unexpectedly");
}

std::string CrashReportSheetValues::keptCaption(std::string_view supportEmail) {
    // No support address: Copy Report only copies.
    if (supportEmail.empty()) return "Kept for 90 days, not linked to you. Copy Report puts it on the clipboard.";
    return "Kept for 90 days, not linked to you. Copy Report opens an email to " + std::string(supportEmail) + ".";
}

std::string CrashReportSheetValues::keptLocallyCaption(std::string_view folder, bool mailsSupport) {
    return "This build has no report server set up, so reports are never sent. Keep Report saves this one as a text "
           "file in " + std::string(folder) + "; Copy Report puts it on the clipboard" +
           (mailsSupport ? " and opens an email to support." : ".");
}

// No result and a failed one both give asking, which leaves the share button's phase in place for
// another attempt; only a success moves on to done.
ContributionPromptValues::Phase ContributionPromptValues::phase(const std::optional<ContributionResult>& result) {
    return result && !result->failed ? Phase::done : Phase::asking;
}

std::string ContributionPromptValues::body(std::int64_t count) {
    return "You have " + Plural::count(count, "%lld sound", "%lld sounds") +
           " categorized by hand or by folder or file name. Sharing these labels helps " +
           std::string(ProductIdentity::name) +
           " sort better for everyone. It sends only the resulting categories, any moods you set, the app's guess, "
           "and a numeric summary of each sound. Your audio, file names and folders stay on this computer.";
}

std::string ContributionPromptValues::terms() {
    return "By sharing, you allow " + std::string(ProductIdentity::name) +
           "'s maker to use these labels and summaries worldwide and without payment, for as long as they are kept. "
           "They are not linked to you, so they cannot be removed later.";
}

// Returns a copy of the message, so the text outlives the result it came from. A success yields
// nothing here, even when it carries a message.
std::optional<std::string> ContributionPromptValues::failure(const std::optional<ContributionResult>& result) {
    if (result && result->failed) return result->message;
    return std::nullopt;
}

}  // namespace velk
