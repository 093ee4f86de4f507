// velkdev app's library actions, done once the library is idle: hide
// samples, undo the last step, search for copies.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "AppSteps.hpp"
#include "Editor/AppTrimEdits.hpp"
#include "Options.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkStudio/Coordination/Duplicates/DuplicatesCoordinator.hpp"
#include "VelkStudio/Coordination/LibraryActions/LibraryActionsCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Undo/UndoCoordinator.hpp"

namespace {

using velkdev::Json;

// Splits at commas and skips empty pieces, keeping the order and any repeated id. A piece that
// does not start with a number makes stoll throw.
std::vector<std::int64_t> idList(const std::string& text) {
    std::vector<std::int64_t> ids;
    std::size_t start = 0;
    // The bound is <= because start may stand right at the end of the text, as after the last
    // comma of "3,". That round finds an empty piece, adds nothing and moves start past the end,
    // which stops the loop.
    while (start <= text.size()) {
        // With no comma left, find returns npos, the largest value, and min turns it into the end
        // of the text, so the last piece needs no case of its own.
        const std::size_t end = std::min(text.find(',', start), text.size());
        // For "1,,7" the pieces run from 0 to 1, from 2 to 2 and from 3 to 4: the first gives 1,
        // the second is empty and skipped, the third gives 7. Then start is 5, past the size of 4.
        if (end > start) ids.push_back(std::stoll(text.substr(start, end - start)));
        start = end + 1;
    }
    return ids;
}

// An empty "ids" array is passed on as it is in the JSON form, while the shorthand makes no step
// at all when its list holds no id.
VELKDEV_APP_STEP({.name = "hide",
                  .fields = "\"ids\": [ID, ...]",
                  .summary = "hide those samples, as one undoable step",
                  .example = R"({"step": "hide", "ids": [1]})",
                  .run =
                      [](velkdev::AppRun& run, const Json& step) {
                          const auto ids = step.at("ids").get<std::vector<std::int64_t>>();
                          // All ids go over in one call, not one by one, because the step is meant
                          // to be undone as a whole.
                          run.area<velk::LibraryActionsCoordinator>().hide(ids);
                      },
                  .shorthand = {.options = "--hide ID,...",
                                .values = {"--hide"},
                                .order = 20,
                                .steps =
                                    [](const velkdev::Options& options, const velkdev::Args&) {
                                        // Starting from an explicit array makes "no step" an empty
                                        // list rather than null.
                                        Json steps = Json::array();
                                        // The option alone is not enough: "--hide ," holds no id
                                        // and adds nothing. "--hide 1,4" gives the one step
                                        // {"step": "hide", "ids": [1, 4]}.
                                        if (const auto hide = options.value("--hide"); hide && !idList(*hide).empty())
                                            steps.push_back({{"step", "hide"}, {"ids", idList(*hide)}});
                                        return steps;
                                    },
                                .needsIdle = velkdev::apptrims::actionsNeedIdle}});

// The step names no edit. It takes back whichever one is last when it runs, so its place among the
// other steps decides what it undoes.
VELKDEV_APP_STEP({.name = "undo",
                  .summary = "undo the last step",
                  .example = R"({"step": "undo"})",
                  .run = [](velkdev::AppRun& run, const Json&) { run.area<velk::UndoCoordinator>().undoLastEdit(); },
                  .shorthand = {.options = "--undo",
                                .flags = {"--undo"},
                                .order = 22,
                                .steps =
                                    [](const velkdev::Options& options, const velkdev::Args&) {
                                        // Gives one step at most, as only the presence of the flag
                                        // is looked at. Undoing several edits takes several "undo"
                                        // steps in the JSON form.
                                        return options.has("--undo") ? Json::array({Json{{"step", "undo"}}})
                                                                     : Json::array();
                                    },
                                .needsIdle = velkdev::apptrims::actionsNeedIdle}});

// The step itself returns nothing. The groups stay with the coordinator, where the "duplicates"
// report further down reads them.
VELKDEV_APP_STEP({.name = "duplicates",
                  .summary = "search for copies and wait for the groups",
                  .example = R"({"step": "duplicates"})",
                  .run =
                      [](velkdev::AppRun& run, const Json&) {
                          auto& duplicates = run.area<velk::DuplicatesCoordinator>();
                          // The search must be started before the wait. In the other order the
                          // condition would already hold, and the step would end before there was
                          // a search to wait for.
                          duplicates.findDuplicates();
                          // The state is fetched anew at each check instead of being kept from
                          // before the wait, so the condition sees the search finish.
                          run.runUntil([&] { return !duplicates.duplicateSearch().isSearching(); });
                      },
                  .shorthand = {.options = "--duplicates",
                                .flags = {"--duplicates"},
                                .order = 23,
                                .steps =
                                    [](const velkdev::Options& options, const velkdev::Args&) {
                                        return options.has("--duplicates")
                                                       ? Json::array({Json{{"step", "duplicates"}}})
                                                       : Json::array();
                                    },
                                .needsIdle = velkdev::apptrims::actionsNeedIdle}});

// Reads the state of the whole library after the steps, so samples that were hidden before this
// run are listed as well as those the "hide" step added.
VELKDEV_APP_REPORT({.name = "hidden",
                    .summary = "hidden: the ids of the hidden samples",
                    .needs = velkdev::apptrims::actionSteps(),
                    .order = 64,
                    .inShorthand = velkdev::apptrims::anyActionAsked,
                    .add =
                        [](velkdev::AppRun& run, Json& out) {
                            // An explicit array, so a library without hidden samples reports []
                            // and not null, which a default Json would be.
                            Json hidden = Json::array();
                            const auto& samples = run.area<velk::LibraryDataCoordinator>().sampleByID();
                            // The ids come out in the order of the records and are not sorted
                            // here.
                            for (const velk::SampleRecord& record : samples.records())
                                if (record.hidden) hidden.push_back(record.id);
                            out["hidden"] = hidden;
                        }});

// Writes each group as a bare list of ids, such as [[4, 9], [2, 7]]. Nothing is sorted here: the
// order of the groups, and of the ids in them, is the search's own.
VELKDEV_APP_REPORT({.name = "duplicates",
                    .summary = "duplicates: groups of identical samples' ids, best first",
                    .needs = velkdev::apptrims::actionSteps(),
                    .order = 65,
                    .inShorthand = velkdev::apptrims::anyActionAsked,
                    .add =
                        [](velkdev::AppRun& run, Json& out) {
                            Json groups = Json::array();
                            const auto& search = run.area<velk::DuplicatesCoordinator>().duplicateSearch();
                            // groups() holds no value as long as there is no search result, and
                            // value_or turns that into an empty list. A reader of the report
                            // therefore cannot tell "not searched" from "searched, no copies
                            // found": both give [].
                            for (const auto& group : search.groups().value_or(std::vector<velk::DuplicateGroup>{}))
                                groups.push_back(group.ids);
                            out["duplicates"] = groups;
                        }});

}  // namespace
