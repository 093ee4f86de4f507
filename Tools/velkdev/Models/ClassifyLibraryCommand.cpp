/*
 * Opens one library's store and brings its categories and then its moods up to date, returning
 * what was done as JSON. Both passes work on the same open store, and each is skipped when its own
 * check finds nothing to do. The backlog is counted before categorizing, so the report gives it as
 * it stood at the start.
 */
#include <nlohmann/json.hpp>

#include <exception>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "Command.hpp"
#include "JsonValues.hpp"
#include "Options.hpp"
#include "VelkCore/Features/Audio/ML/Categories/LibraryLabelling.hpp"
#include "VelkCore/Features/Audio/ML/Embedders/ClapEmbedder.hpp"
#include "VelkCore/Features/Audio/ML/Categories/LibraryCategorizer.hpp"
#include "VelkCore/Features/Audio/ML/Categories/MoodScorer.hpp"
#include "VelkCore/Storage/Store/Areas/Tags/LibraryCategories.hpp"
#include "VelkCore/Storage/Store/Areas/Tags/LibraryMoods.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkStudio/Coordination/Indexing/LibraryClassification.hpp"

namespace {

// The application's classification pass over one library: categories when
// the backlog is above 0, then moods when they are stale.
int runClassifyLibrary(const velkdev::Args& args) {
    return velkdev::single([&] {
        if (args.size() != 1) throw std::runtime_error("One data folder is required.");
        velk::LibraryStore store(velkdev::Options::existingLibraryFile(args[0]));

        const std::int64_t backlog = velk::LibraryLabelling::categoryBacklog(store.categories());
        // The categorizer is built only when there is a backlog; otherwise the count is simply 0.
        const std::int64_t categorized =
            backlog > 0 ? velk::LibraryLabelling::categorize(
                              store.categories(), velk::LibraryCategorizer::forModel(velk::ClapEmbedder::versionTag()))
                        : 0;
        // Stays empty, and so null in the result, both when the moods are not stale and when no
        // scorer could be had. That keeps a skipped pass apart from one that ran and returned 0.
        std::optional<std::int64_t> moods;
        if (velk::LibraryLabelling::moodsAreStale(store)) {
            // The reason for a missing scorer goes to the error stream and not into the returned
            // JSON. It does not fail the command, and categories already assigned are still
            // reported.
            const auto scorer = velk::StoreClassification::moodScorer(
                [](const std::string& reason) { std::cerr << "Moods skipped: " << reason << "\n"; });
            if (scorer) moods = velk::LibraryLabelling::assignMoods(store, *scorer);
        }
        // The mood_state entry is read after the mood pass, so it shows the state that pass left
        // behind.
        return velkdev::Json{{"categoryBacklog", backlog},
                             {"categorized", categorized},
                             {"moods", velkdev::json::orNull(moods)},
                             {"moodState", velkdev::json::orNull(store.meta("mood_state"))}};
    });
}

VELKDEV_COMMAND("classify-library", "DIR",
                "the classification pass on the library in data folder DIR: categories when the backlog is above 0 "
                "(the model version's trained head, else prompt matrices), moods when they are stale (installed text encoder)",
                runClassifyLibrary);

}  // namespace
