// velkdev app's share of labels: the library's labels shared with a service
// at the address given (a loopback server of the caller's), as "Share My
// Labels…" does, and the "contribution" report: the eligible count before
// and after, and the result sentence.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

#include "AppSteps.hpp"
#include "Options.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/Sharing/LabelSharingCoordinator.hpp"
#include "VelkStudio/Coordination/StandIns/HeadlessModel.hpp"

namespace velkdev::applabelsharing {

namespace {

std::int64_t eligibleBefore = 0;

// Recounts and waits for the count and every job it started.
void recount(AppRun& run) {
    run.area<velk::LabelSharingCoordinator>().refreshContributionEligibility();
    run.runUntil([&] { return !hasRunningJobs(run.model()); });
}

void shareLabels(AppRun& run, const Json&) {
    auto& sharing = run.area<velk::LabelSharingCoordinator>();
    sharing.setContributionEnabled(true);
    recount(run);
    eligibleBefore = sharing.contributionEligibleCount();
    sharing.shareLabels();
    run.runUntil([&] { return !sharing.contributionRunning(); });
    run.runUntil([&] { return !hasRunningJobs(run.model()); });
}

Json report(AppRun& run) {
    auto& sharing = run.area<velk::LabelSharingCoordinator>();
    const auto& result = sharing.contributionResult();
    return {{"eligibleBefore", eligibleBefore},
            {"eligibleAfter", sharing.contributionEligibleCount()},
            {"result", result ? Json{{"message", result->message}, {"failed", result->failed}} : Json()}};
}

VELKDEV_APP_STEP(
    {.name = "share-labels",
     .fields = "\"url\": URL",
     .summary = "turn label sharing on and share the library's labels with the service at URL",
     // A closed port on this machine: the share ends as unreachable, nothing leaves it.
     .example = R"({"step": "share-labels", "url": "http://127.0.0.1:9/v1/contributions"})",
     .prepare =
         [](const Json& step, AppSetup& setup) {
             setup.model.contributionEndpoint = step.at("url").get<std::string>();
         },
     .run = shareLabels,
     .shorthand = {.options = "--share-labels URL",
                   .values = {"--share-labels"},
                   .order = 76,
                   .steps =
                       [](const Options& options, const Args&) {
                           return optionStep(options, "--share-labels", "share-labels", "url",
                                             [](const std::string& url) { return Json(url); });
                       },
                   .needsIdle = "--share-labels needs --wait idle."}});

VELKDEV_APP_REPORT({.name = "contribution",
                    .summary = "contribution: {eligibleBefore, eligibleAfter, result: {message, failed}}",
                    .needs = {"share-labels"},
                    .order = 76,
                    .inShorthand = [](const Options& options) { return options.has("--share-labels"); },
                    .add = [](AppRun& run, Json& out) { out["contribution"] = report(run); }});

}  // namespace

}  // namespace velkdev::applabelsharing
