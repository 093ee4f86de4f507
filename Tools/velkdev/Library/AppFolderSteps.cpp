// velkdev app's steps on the added folders, done once the first pass is
// over; the library is let run to quiet after them.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "AppSteps.hpp"
#include "Options.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/Folders/FoldersCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"

namespace {

using velkdev::Json;

// The id is looked up among the model's current roots, because removeRoot wants the root itself
// rather than its id. An id that no root has ends the step with an error instead of passing
// unnoticed.
void removeAddedFolder(velk::AppModel& model, std::int64_t id) {
    const auto& roots = velk::area<velk::LibraryDataCoordinator>(model).roots();
    const auto root = std::find_if(roots.begin(), roots.end(), [&](const auto& r) { return r.id == id; });
    // This check has to stand before the next line, where end() must not be dereferenced. With
    // roots 1 and 2, the id 9 makes find_if return end(), and the step fails with "No added folder
    // has the id 9."
    if (root == roots.end()) throw std::runtime_error("No added folder has the id " + std::to_string(id) + ".");
    velk::area<velk::FoldersCoordinator>(model).removeRoot(*root);
}

// Forgets not-found samples, the removal alert answered yes.
void forgetNotFound(velk::AppModel& model, const std::vector<std::int64_t>& ids) {
    auto& folders = velk::area<velk::FoldersCoordinator>(model);
    // Asking comes first, as the removal request read below is the coordinator's answer to it.
    // Where no request is set, the function ends without forgetting anything and without an error.
    folders.requestRemoval(ids);
    if (const auto request = folders.sampleRemoval()) {
        // What gets forgotten is the request's own list, not the ids passed in. It is copied out
        // before the request is cleared, so forgetSamples does not depend on state that the next
        // line resets.
        const auto removing = request->ids;
        folders.setSampleRemoval(std::nullopt);
        folders.forgetSamples(removing);
    }
}

// A step without "id" throws at step.at, before the model is touched. The JSON form and the
// shorthand meet in removeAddedFolder, so a change there counts for both.
VELKDEV_APP_STEP({.name = "remove-root",
                  .fields = "\"id\": ROOT_ID",
                  .summary = "forget an added folder and its samples",
                  .example = R"({"step": "remove-root", "id": 2})",
                  .run = [](velkdev::AppRun& run,
                            const Json& step) { removeAddedFolder(run.model(), step.at("id").get<std::int64_t>()); },
                  .shorthand = {.options = "--remove-root ID",
                                .values = {"--remove-root"},
                                .order = 10,
                                .steps =
                                    [](const velkdev::Options& options, const velkdev::Args&) {
                                        // "--remove-root 2" becomes {"step": "remove-root", "id":
                                        // 2}. The conversion to an integer matters: run reads the
                                        // field as a 64-bit number, and a JSON string there would
                                        // throw.
                                        return velkdev::optionStep(options, "--remove-root", "remove-root", "id",
                                                                   [&](const std::string& text) { return Json(options.integer(text)); });
                                    },
                                .settles = true}});

// "ids" has to be an array even for a single sample, since run reads it as a vector; a bare number
// would throw a type error.
VELKDEV_APP_STEP({.name = "forget",
                  .fields = "\"ids\": [ID, ...]",
                  .summary = "forget not-found samples, the removal alert answered yes",
                  .example = R"({"step": "forget", "ids": [3]})",
                  .run = [](velkdev::AppRun& run,
                            const Json& step) { forgetNotFound(run.model(), step.at("ids").get<std::vector<std::int64_t>>()); },
                  .shorthand = {.options = "--forget ID,...",
                                .values = {"--forget"},
                                .order = 11,
                                .steps =
                                    [](const velkdev::Options& options, const velkdev::Args&) {
                                        // "--forget 3,5" becomes {"step": "forget", "ids": [3,
                                        // 5]}. The plural integers() gives the list that run
                                        // expects, where --remove-root takes one number.
                                        return velkdev::optionStep(options, "--forget", "forget", "ids",
                                                                   [&](const std::string& text) { return Json(options.integers(text)); });
                                    },
                                .settles = true}});

VELKDEV_APP_STEP({.name = "watch",
                  .fields = "\"seconds\": S",
                  .summary = "keep the model running S seconds more, watching the folders",
                  .example = R"({"step": "watch", "seconds": 0.2})",
                  .run =
                      [](velkdev::AppRun& run, const Json& step) {
                          // The deadline is set once, on the steady clock, so a change of the
                          // system time neither stretches nor shortens the wait. The cast turns
                          // fractional seconds into the clock's whole ticks: where a tick is a
                          // nanosecond, 0.2 becomes 200,000,000 ticks.
                          const auto end = std::chrono::steady_clock::now() +
                                           std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                   std::chrono::duration<double>(step.at("seconds").get<double>()));
                          // Only the clock ends this wait, so an idle model does not cut it short.
                          // With zero or negative seconds the deadline has already passed at the
                          // first check.
                          run.runUntil([&] { return std::chrono::steady_clock::now() >= end; });
                      },
                  .shorthand = {.options = "--watch-seconds S",
                                .values = {"--watch-seconds"},
                                .order = 12,
                                .steps =
                                    [](const velkdev::Options& options, const velkdev::Args&) {
                                        // The option, the step and the field have three different
                                        // names here: "--watch-seconds 0.2" becomes {"step":
                                        // "watch", "seconds": 0.2}. The value may have a fraction,
                                        // hence stod, which throws if the text does not start with
                                        // a number.
                                        return velkdev::optionStep(options, "--watch-seconds", "watch", "seconds",
                                                                   [&](const std::string& text) { return Json(std::stod(text)); });
                                    },
                                .settles = true}});

}  // namespace
