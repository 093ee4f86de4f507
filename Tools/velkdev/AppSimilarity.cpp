/*
 * Runs a search by example and lists the best-known part of its outcome. The caller uses the
 * functions in order: wanted decides whether to begin, start launches the search, settled is
 * polled while the queue runs, and report reads the list. The search's state lives in the model;
 * nothing is kept here between the calls.
 */
#include "AppSimilarity.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <string>

#include "VelkCore/State/Library/LibraryState.hpp"
#include "VelkStudio/Coordination/AppModel.hpp"
#include "VelkStudio/Coordination/Search/SearchCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"

namespace velkdev::appsearch {

namespace {
// A cap on the listing, not a promise: 7 visible rows give 7 entries and 500 give 20.
constexpr std::size_t listedRows = 20;
}

bool wanted(const Options& options) { return options.has("--similar-to") || options.has("--similar-to-file"); }

void start(velk::AppModel& model, const Options& options) {
    // The sample id wins when both options are given, and the file is then ignored. A relative
    // file path is resolved against the current directory before it goes to the search.
    if (const auto id = options.value("--similar-to")) {
        model.search().showSimilar(std::stoll(*id));
    } else if (const auto file = options.value("--similar-to-file")) {
        model.search().findSimilar(std::filesystem::absolute(*file), std::nullopt, false);
    }
}

bool settled(velk::AppModel& model) {
    return model.library().search().example() != nullptr || model.errorMessage().has_value();
}

nlohmann::json report(velk::AppModel& model) {
    // Null when the search ended with a message instead; the report is then of kind "text" with an
    // empty name and no rows.
    const velk::ExampleQuery* example = model.library().search().example();
    nlohmann::json rows = nlohmann::json::array();
    if (example) {
        const auto& visible = model.libraryData().visibleRows();
        for (std::size_t i = 0; i < std::min(listedRows, visible.size()); ++i) {
            const velk::SampleRecord& record = model.libraryData().recordAt(visible[i]);
            // A visible row need not have a score. It is kept with null so that the rows still
            // mirror the list.
            const auto score = example->scores.find(record.id);
            rows.push_back({{"id", record.id},
                            {"name", record.name},
                            {"score", score == example->scores.end() ? nlohmann::json(nullptr)
                                                                     : nlohmann::json(score->second)}});
        }
    }
    return {{"kind", example ? "example" : "text"}, {"name", example ? example->name : std::string()}, {"rows", rows}};
}

}  // namespace velkdev::appsearch
