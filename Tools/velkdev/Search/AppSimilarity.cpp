// velkdev app's search by example: Find Similar Sounds of a sample, or a
// search by a file's sound, and the "search" report of what it listed.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <string>

#include "AppSteps.hpp"
#include "Options.hpp"
#include "VelkCore/State/Editor/EditorState.hpp"
#include "VelkCore/State/Library/LibraryState.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/Search/SearchCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Messages/MessagesCoordinator.hpp"

namespace velkdev::appsearch {

namespace {

// Starts a search by example in the application's model and reports the rows it lists. The
// "similar" step calls start, then runs the application until the search has settled and no
// waveform is being read, so that the steps after it find a finished state. The "search" report
// reads the same model: the current example with its scores from LibraryState, and the visible
// rows from LibraryDataCoordinator. The shorthand options build that step and also switch the
// report on.
constexpr std::size_t listedRows = 20;

void start(velk::AppModel& model, const Json& step) {
    auto& search = velk::area<velk::SearchCoordinator>(model);
    // An "id" wins when both fields are present. With neither, at("file") throws.
    if (step.contains("id")) {
        search.showSimilar(step["id"].get<std::int64_t>());
    } else {
        search.findSimilar(std::filesystem::absolute(step.at("file").get<std::string>()), std::nullopt, false);
    }
}

// The search has landed in the list, or ended with a message.
bool settled(velk::AppModel& model) {
    // The message counts as an end too; a search that fails sets no example, and waiting for the
    // example alone would miss that end.
    return velk::area<velk::LibraryState>(model).search().example() != nullptr ||
           velk::area<velk::MessagesCoordinator>(model).errorMessage().has_value();
}

// Tests only that no read is under way, not that a picture exists, so an editor with nothing to
// read does not hold up the step.
bool readsNoWaveform(velk::AppModel& model) {
    return velk::area<velk::EditorState>(model).waveformPicture().phase() != velk::EditorPicturePhase::reading;
}

// {"kind", "name", "rows": the first 20 listed rows with their scores}.
nlohmann::json report(velk::AppModel& model) {
    // Null when the current search has no example. The report then has kind "text", an empty name
    // and no rows, even if the library lists some.
    const velk::ExampleQuery* example = velk::area<velk::LibraryState>(model).search().example();
    nlohmann::json rows = nlohmann::json::array();
    if (example) {
        const auto& library = velk::area<velk::LibraryDataCoordinator>(model);
        const auto& visible = library.visibleRows();
        // Caps the report without running past a short list: 7 visible rows give 7, and 50 give
        // 20. Rows keep the order in which the library shows them.
        for (std::size_t i = 0; i < std::min(listedRows, visible.size()); ++i) {
            const velk::SampleRecord& record = library.recordAt(visible[i]);
            // A visible row may have no score. It is reported as null, because 0 would look like a
            // real score.
            const auto score = example->scores.find(record.id);
            rows.push_back({{"id", record.id},
                            {"name", record.name},
                            {"score", score == example->scores.end() ? nlohmann::json(nullptr)
                                                                     : nlohmann::json(score->second)}});
        }
    }
    return {{"kind", example ? "example" : "text"}, {"name", example ? example->name : std::string()}, {"rows", rows}};
}

VELKDEV_APP_STEP({.name = "similar",
                  .fields = "\"id\": ID | \"file\": FILE",
                  .summary = "Find Similar Sounds of a sample, or a search by a file's sound; waits until it lands",
                  .example = R"({"step": "similar", "id": 2})",
                  .run =
                      [](AppRun& run, const Json& step) {
                          // Only begins the search; the result arrives while runUntil below keeps
                          // the application running.
                          start(run.model(), step);
                          // The example is selected as well: its waveform is read before the next
                          // step, which then sees the same editor however fast the read was.
                          run.runUntil([&] { return settled(run.model()) && readsNoWaveform(run.model()); });
                      },
                  .shorthand = {.options = "--similar-to ID | --similar-to-file FILE",
                                .values = {"--similar-to", "--similar-to-file"},
                                .order = 30,
                                .steps = [](const Options& options, const Args&) {
                                    Json steps = Json::array();
                                    // At most one step is made, and --similar-to wins when both
                                    // options are given. The ID is turned into a number because
                                    // start reads the field as an integer.
                                    if (const auto id = options.value("--similar-to"))
                                        steps.push_back({{"step", "similar"}, {"id", std::stoll(*id)}});
                                    else if (const auto file = options.value("--similar-to-file"))
                                        steps.push_back({{"step", "similar"}, {"file", *file}});
                                    // Empty when neither option was given, so the shorthand then
                                    // adds no search.
                                    return steps;
                                }}});

VELKDEV_APP_REPORT({.name = "search",
                    .summary = "search: {kind, name, rows: the first 20 listed {id, name, score}}",
                    .needs = {"similar"},
                    .order = 62,
                    .inShorthand =
                        [](const Options& options) {
                            // The same two options that create the step, so a shorthand run that
                            // searches by example also prints what it found.
                            return options.has("--similar-to") || options.has("--similar-to-file");
                        },
                    .add = [](AppRun& run, Json& out) { out["search"] = report(run.model()); }});

}  // namespace

}  // namespace velkdev::appsearch
