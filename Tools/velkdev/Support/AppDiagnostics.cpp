// velkdev app's Copy Diagnostics: the "diagnostics" step copies them as the
// Help menu does, and the report of the same name gives the copied text,
// redacted with the personal terms as the clipboard receives it.
#include <nlohmann/json.hpp>

#include <stdexcept>
#include <string>

#include "AppSteps.hpp"
#include "Options.hpp"
#include "VelkStudio/Composition/AppPlatform.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/Messages/MessagesCoordinator.hpp"
#include "VelkStudio/Coordination/StandIns/RecordingAppPlatform.hpp"

namespace velkdev::appdiagnostics {

namespace {

// The cast is to a reference, so a model with another platform throws std::bad_cast instead of
// yielding a null pointer.
velk::RecordingAppPlatform& diagnosticsPlatform(velk::AppModel& model) {
    return dynamic_cast<velk::RecordingAppPlatform&>(velk::area<velk::AppPlatform>(model));
}

VELKDEV_APP_STEP({.name = "diagnostics",
                  .summary = "Copy Diagnostics, waited until the text reaches the clipboard",
                  .example = R"({"step": "diagnostics"})",
                  .run =
                      [](AppRun& run, const Json&) {
                          auto& platform = diagnosticsPlatform(run.model());
                          // Both this count and the error message are noted before the copy
                          // starts, since an earlier step may have left either behind. With one
                          // text already copied, only a second one counts as this step's result.
                          const auto before = platform.copied.size();
                          auto& messages = run.area<velk::MessagesCoordinator>();
                          const auto errorBefore = messages.errorMessage();
                          messages.copyDiagnostics();
                          // Waits for whichever comes first, a new text or a changed error
                          // message. Without the second condition a failed copy would keep the
                          // wait going with nothing left to arrive.
                          const bool copied = run.runUntil([&] {
                              return platform.copied.size() > before || messages.errorMessage() != errorBefore;
                          });
                          // The wait can also end through the error message, so the count is
                          // compared again: if it was 1 before and is still 1, the step fails.
                          if (!copied || platform.copied.size() == before)
                              throw std::runtime_error("The diagnostics were not copied.");
                      },
                  .shorthand = {.options = "--diagnostics",
                                .flags = {"--diagnostics"},
                                .order = 51,
                                .steps = [](const Options& options, const Args&) {
                                    // The flag becomes a list of one step, and its absence an
                                    // empty list, so the shorthand adds nothing unless asked.
                                    return options.has("--diagnostics") ? Json::array({Json{{"step", "diagnostics"}}})
                                                                        : Json::array();
                                }}});

// Reports the newest copied text, so after several diagnostics steps the last one wins. With
// nothing copied the key is still there and holds null.
VELKDEV_APP_REPORT({.name = "diagnostics",
                    .summary = "diagnostics: the text Copy Diagnostics copied",
                    .needs = {"diagnostics"},
                    .order = 74,
                    .inShorthand = [](const Options& options) { return options.has("--diagnostics"); },
                    .add = [](AppRun& run, Json& out) {
                        const auto& copied = diagnosticsPlatform(run.model()).copied;
                        out["diagnostics"] = copied.empty() ? Json() : Json(copied.back());
                    }});

}  // namespace

}  // namespace velkdev::appdiagnostics
