/*
 * Gives each install failure its sentence for the user, which the constructors pass to the Error
 * base while keeping the case and file name for callers.
 */
#include "VelkCore/Features/Updates/ReleaseInstallError.hpp"

namespace velk {

namespace {

// Only notInApplications uses the file name; the other cases ignore it.
std::string sentence(ReleaseInstallError::Case c, const std::string& appFileName) {
    using Case = ReleaseInstallError::Case;
    switch (c) {
        case Case::notInApplications: return "Move " + appFileName + " to ~/Applications and try again.";
        case Case::downloadFailed: return "The app could not be downloaded. Try again later.";
        case Case::checksumMismatch: return "The download did not match the release checksum. The installed app was kept.";
        case Case::invalidArchive:
            return "The downloaded archive could not be safely opened. The installed app was kept.";
        case Case::invalidBundle: return "The downloaded app did not pass verification. The installed app was kept.";
        case Case::installFailed:
            return "The update could not be installed in ~/Applications. Try again after checking the folder's "
                   "permissions.";
    }
    // Reached only by a value outside the enum. With no default label above, compilers that check
    // enum switches can report a case added without a sentence.
    return {};
}

}  // namespace

// The base is initialised before the members, so the sentence reads appFileName before it is moved
// from.
ReleaseInstallError::ReleaseInstallError(Case c, std::string appFileName)
    : Error(sentence(c, appFileName)), case_(c), appFileName_(std::move(appFileName)) {}

// The name stays empty here, which would leave a gap in the notInApplications sentence; that case
// goes through the factory below.
ReleaseInstallError::ReleaseInstallError(Case c) : ReleaseInstallError(c, {}) {}

ReleaseInstallError ReleaseInstallError::notInApplications(const std::string& appFileName) {
    return ReleaseInstallError(Case::notInApplications, appFileName);
}

}  // namespace velk
