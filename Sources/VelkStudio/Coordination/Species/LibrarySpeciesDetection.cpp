/*
 * Runs one species pass over a LibrarySpeciesDetection and turns its failures into sentences for
 * the user. listen() loads the classifier, then the labels, then the place filter, and only then
 * runs the detector. Missing models or labels end the pass before any recording is heard, while a
 * missing filter does not. Technical details go to the log.
 */
#include "VelkStudio/Coordination/Species/LibrarySpeciesDetection.hpp"

#include <exception>

#include "VelkCore/Features/Audio/ML/Runtime/ModelErrors.hpp"
#include "VelkCore/Support/Concurrency/CancelToken.hpp"
#include "VelkCore/Support/Logging/Log.hpp"
#include "VelkCore/Model/Product/ProductIdentity.hpp"
#include "VelkCore/Support/Text/TechnicalText.hpp"

namespace velk {

// Always throws, so listen() on this detector ends with the sentence for a missing model and never
// reaches run().
void UnavailableSpeciesDetection::loadClassifier() { throw ModelLoadError::notFound("Species"); }

namespace SpeciesListening {

// `done` counts the finished recordings, so the current one is one more: 0 of 5 reads "(1/5)".
std::string progressText(std::int64_t done, std::int64_t total, const std::string& name) {
    std::string text = "Listening for species (";
    text += std::to_string(done + 1);
    text += "/";
    text += std::to_string(total);
    text += "): ";
    text += name;
    return text;
}

std::string problem(const ModelLoadError& error) {
    std::string reason;
    // This case is told to the user without a log entry; the other cases log the error's own text
    // and show a general reason.
    if (error.errorCase() == ModelLoadError::Case::skippedAfterCrash) {
        reason = ProductIdentity::name;
        reason += " closed unexpectedly while loading the species model last time";
    } else {
        std::string line = "The species model could not be loaded: ";
        line += error.what();
        Log::models().error(line);
        reason = "the species model could not be loaded";
    }
    std::string sentence = "Listening for species is skipped: ";
    sentence += reason;
    sentence += ". Everything else works as usual, and no recording was changed. Settings > Advanced > Try Models "
                "Again tries it again.";
    return sentence;
}

// Only a ModelLoadError is caught while the classifier loads; another exception there reaches the
// caller.
std::optional<std::string> listen(LibrarySpeciesDetection& species, const CancelToken& token,
                                  const std::function<void(const std::string&)>& report) {
    try {
        species.loadClassifier();
    } catch (const ModelLoadError& error) {
        return problem(error);
    }
    if (!species.loadLabels()) return problem(ModelLoadError::failed("the species list is missing"));
    const bool placeFiltered = species.loadLocationFilter();
    try {
        species.run(
            placeFiltered,
            [&](std::int64_t done, std::int64_t total, const std::string& name) {
                // No text once all are done: with 3 of 3 it would read "(4/3)". An empty pass
                // reports nothing either.
                if (total > 0 && done < total) report(progressText(done, total, name));
            },
            [&] { return token.isCancelled(); });
    } catch (const std::exception& error) {
        // The species model's runtime throws standard errors; the pass keeps what it found.
        std::string line = "Listening for species stopped: ";
        line += technicalDescription(error);
        Log::models().error(line);
        return "Listening for species stopped. The species found so far are kept, and the other recordings are "
               "listened to on the next start. Your files are only read, never moved or changed.";
    }
    // Also reached when run() returns early after a cancel, which is not reported as a problem.
    return std::nullopt;
}

}  // namespace SpeciesListening

}  // namespace velk
