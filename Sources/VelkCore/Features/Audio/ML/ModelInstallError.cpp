/*
 * Turns the reason an install failed into the sentence shown to the user. The sentence is chosen
 * once, during construction, and handed to the Error base, while the case and HTTP status are kept
 * for callers that branch on them or compare errors.
 */
#include "VelkCore/Features/Audio/ML/ModelInstallError.hpp"

#include "VelkCore/Support/Text/NumberText.hpp"

namespace velk {

namespace {

// Works from its arguments alone because it is called for the base class, before case_ and
// statusCode_ are set. The status matters to serverRefused only.
std::string sentence(ModelInstallError::Case c, int statusCode) {
    using Case = ModelInstallError::Case;
    switch (c) {
        case Case::serverRefused:
            // A status of 503 reads "(error 503)". The number is not checked or interpreted here.
            return "The website did not send the model (error " + NumberText::integer(statusCode) +
                   "). Try again later.";
        case Case::offline:
            return "The model could not be downloaded: there is no connection to the website. Try again when you "
                   "are online.";
        case Case::sizeMismatch: return "The download was not the size the website promised, so it was thrown away.";
        case Case::checksumMismatch:
            return "The download did not match its checksum, so it was thrown away and nothing was installed.";
        case Case::invalidArchive: return "The downloaded file could not be safely opened, so nothing was installed.";
        case Case::installFailed: return "The model could not be put in place. What was installed before was kept.";
        // Not a passing state: the list this copy reads names no download of
        // the model, and asking again gives the same answer.
        case Case::notOffered:
            return "The list of models this copy of Tessmere uses offers no download of this model, so nothing was "
                   "downloaded.";
        case Case::listUnavailable:
            return "The list of models could not be loaded from the website. Try again when you are online.";
        case Case::listNotVerified: return "The model list could not be checked, so nothing was downloaded.";
        case Case::noKeyPinned:
            return "Model downloads are not switched on in this version yet, so nothing was downloaded.";
    }
    return {};
}

}  // namespace

ModelInstallError::ModelInstallError(Case c, int statusCode)
    : Error(sentence(c, statusCode)), case_(c), statusCode_(statusCode) {}

// The status is fixed at 0, so two errors made this way from the same case compare equal.
ModelInstallError::ModelInstallError(Case c) : ModelInstallError(c, 0) {}

// Callers need this factory to attach a status, as the constructor taking one is private. Refusals
// with 404 and 503 compare unequal.
ModelInstallError ModelInstallError::serverRefused(int statusCode) {
    return ModelInstallError(Case::serverRefused, statusCode);
}

}  // namespace velk
