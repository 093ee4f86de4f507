// velkdev app's update check: the model takes itself for a self-updating
// release of the version given and checks the signed feed at the address
// given (a loopback server of the caller's), at launch or as "Check for
// Updates…" does; a prompt is answered as told. The "updates" report: each
// state of the update flow in order, the prompt shown, the error alert's
// text, and the stored last check and skipped tag.
#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "AppSteps.hpp"
#include "Options.hpp"
#include "VelkCore/Features/Audio/ML/Packs/ModelManifest.hpp"
#include "VelkCore/Features/Updates/ReleaseChecker.hpp"
#include "VelkCore/Features/Updates/UpdateSchedule.hpp"
#include "VelkCore/Support/State/Preferences.hpp"
#include "VelkStudio/Composition/Window/UpdateReleaseNotes.hpp"
#include "VelkStudio/Coordination/Messages/MessagesCoordinator.hpp"
#include "VelkStudio/Coordination/StandIns/HeadlessModel.hpp"
#include "VelkStudio/Coordination/Updates/UpdatesCoordinator.hpp"

namespace velkdev::appupdates {

namespace {

// Filled by checkUpdates and read by report, so the list outlives the step that recorded it.
// Repeated states stay in it, since each change signal adds one entry.
std::vector<std::string> states;
// The prompt as it stood before it was answered; JSON null when the check brought none.
Json shownPrompt;

// The tests run in this order, so checking wins over installing and installing over ready; "idle"
// is whatever is left.
std::string stateText(const velk::UpdateActivity& activity) {
    if (activity.isChecking()) return "checking";
    if (activity.isInstalling()) return "installing";
    if (activity.isReady()) return "ready";
    return "idle";
}

// Turns text into a version or throws, so callers never handle a missing one. prepare uses the
// value; the shorthand calls it only for the throw, to refuse a bad --as-release while the steps
// are still being built.
velk::ReleaseVersion releaseNamed(const std::string& text) {
    if (auto version = velk::ReleaseVersion::fromTag(text)) return *version;
    throw std::runtime_error("--as-release takes a release version such as 1.4.0: " + text + ".");
}

// Maps the answer word to the button index that answerUpdatePrompt takes. An unknown word throws
// instead of falling back to a button, and the shorthand relies on that to check --answer early.
std::size_t answerButton(const std::string& answer) {
    if (answer == "later") return velk::UpdateAlertTexts::laterButton;
    if (answer == "skip") return velk::UpdateAlertTexts::skipButton;
    // The installation is the updateInstall step's, over --app-folder.
    if (answer == "update") return velk::UpdateAlertTexts::updateButton;
    throw std::runtime_error("--answer takes \"later\", \"skip\" or \"update\".");
}

// The checker reads the feed at `feed`; the archives it offers must still
// lie on the release server, as the program's own checks require.
// A build with no release server names none: `base` stands in for it.
velk::ReleaseChecker checkerFor(const std::string& feed, const std::string& key, const std::optional<std::string>& base) {
    // Only what the step gives is set here; without `base` the checker keeps the release server it
    // was built with.
    velk::ReleaseChecker checker;
    checker.feedURL = feed;
    if (base) checker.base = *base;
    // The parser takes a list and returns a list, so the single key goes in as one element. An
    // empty result means the text held no usable key, and keys[0] must not be read before that is
    // ruled out.
    const auto keys = velk::ModelManifestSignature::publicKeys({key});
    if (keys.empty()) throw std::runtime_error("--feed-key is not a Base64 Ed25519 public key.");
    checker.key = keys[0];
    checker.allowLocal = true;
    return checker;
}

// Fills the model's options rather than touching a running model: the installed build it takes
// itself for, and the function it asks for releases. A missing "release", "feed" or "key" throws
// from at(), so a half-described step ends here and not during the check.
void prepare(const Json& step, AppSetup& setup) {
    velk::InstalledBuild build;
    build.kind = releaseNamed(step.at("release").get<std::string>());
    build.selfUpdating = true;
    setup.model.installedBuild = build;
    const velk::ReleaseChecker checker =
        checkerFor(step.at("feed").get<std::string>(), step.at("key").get<std::string>(),
                   step.contains("base") ? std::optional<std::string>(step.at("base").get<std::string>()) : std::nullopt);
    // The checker is captured by value because the function stays in the model's options after
    // prepare has returned; a reference to the local would dangle.
    setup.model.releases = [checker](const velk::ReleaseVersion& installed, velk::ReleaseChannel channel,
                                     const velk::CancelToken* cancel) {
        return checker.latest(installed, channel, cancel);
    };
}

// Runs one check from start to answer. The order matters: the observer is connected before the
// check starts, so that no early change is missed, and the prompt is copied before it is answered.
void checkUpdates(AppRun& run, const Json& step) {
    auto& updates = run.area<velk::UpdatesCoordinator>();
    // Resolved before anything starts, so a wrong answer word throws with no check under way.
    // Without an "answer" the prompt is put off with "later".
    const std::size_t answer = answerButton(step.value("answer", std::string("later")));
    // Assigned, not appended: a second updates step starts its own list. The first entry is the
    // state before the check, so a check from rest that finds nothing reads idle, checking, idle.
    states = {stateText(updates.updateActivity())};
    const auto connection = updates.updateActivityObserved().changed().connect(
        [&] { states.push_back(stateText(updates.updateActivity())); });
    if (step.value("manual", false)) updates.checkForUpdates(true, false);
    else updates.startUpdateChecks();
    // A prompt also ends the wait, whatever the activity says by then. The result is not looked at
    // here; a check that ran out of time is still checking and is caught below.
    run.runUntil([&] { return !updates.updateActivity().isChecking() || updates.updatePrompt(); });
    // Clears the prompt of an earlier step, which would otherwise be reported for a check that
    // showed none.
    shownPrompt = nullptr;
    if (const auto& prompt = updates.updatePrompt()) {
        shownPrompt = {{"message", prompt->alert.title},
                       {"informative", prompt->alert.message},
                       {"notes", prompt->alert.notes.value_or("")}};
        // Answered only after the texts above were copied, since `prompt` refers to the
        // coordinator's own state, which the answer may change. With "update" this starts the
        // installation that the updateInstall step then waits for.
        updates.answerUpdatePrompt(answer);
    }
    if (updates.updateActivity().isChecking())
        throw std::runtime_error("The update check did not end in time.");
}

// Joins what checkUpdates recorded with what the model holds now: the alert and the two stored
// preferences are read when the report is made, not when the check ended. A value that is not
// there becomes null, so every key is present in each report.
Json report(AppRun& run) {
    const auto& settings = run.area<velk::Preferences>();
    const auto alert = run.area<velk::MessagesCoordinator>().errorMessage();
    const auto lastCheck = settings.number(velk::UpdateSchedule::lastCheckKey);
    const auto skipped = settings.string(velk::UpdatesCoordinator::skippedTagKey);
    return {{"states", states},
            {"prompt", shownPrompt},
            {"alert", alert ? Json(*alert) : Json()},
            {"lastCheck", lastCheck ? Json(*lastCheck) : Json()},
            {"skippedTag", skipped ? Json(*skipped) : Json()}};
}

VELKDEV_APP_STEP(
    {.name = "updates",
     .fields = "\"feed\": URL, \"key\": B64, \"release\": VERSION, \"manual\": B, "
               "\"answer\": \"later\" | \"skip\" | \"update\", \"base\": URL (the release server the archives lie on)",
     .summary = "as release VERSION, check the feed at URL signed with key B64 (at launch, or manual), and answer "
                "a prompt as told (later unless told)",
     // A closed port on this machine: the check ends as unreachable, nothing leaves it.
     .example = R"({"step": "updates", "feed": "http://127.0.0.1:9/release-feed.json",
                    "key": "11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURo=", "release": "1.4.0", "manual": true})",
     .prepare = prepare,
     .run = checkUpdates,
     .shorthand = {.options = "--updates-feed URL --feed-key B64 --as-release VERSION [--manual] [--answer later|skip|update] "
                              "[--release-base URL]",
                   .flags = {"--manual"},
                   .values = {"--updates-feed", "--feed-key", "--as-release", "--answer", "--release-base"},
                   .order = 77,
                   .steps =
                       [](const Options& options, const Args&) {
                           // No --updates-feed means no step at all, and the empty array says so.
                           // Once it is given, --feed-key and --as-release are required.
                           Json steps = Json::array();
                           const auto feed = options.value("--updates-feed");
                           if (!feed) return steps;
                           Json entry{{"step", "updates"},
                                      {"feed", *feed},
                                      {"key", options.required("--feed-key")},
                                      {"release", options.required("--as-release")},
                                      {"manual", options.has("--manual")}};
                           (void)releaseNamed(entry["release"].get<std::string>());
                           if (const auto base = options.value("--release-base")) entry["base"] = *base;
                           // The key is left out of the step when --answer is absent, and
                           // checkUpdates then takes "later".
                           if (const auto answer = options.value("--answer")) {
                               (void)answerButton(*answer);
                               // Answering "update" starts an installation, and the shorthand of
                               // updateInstall adds its step only with --app-folder. Without that
                               // folder no step would direct or await the installation.
                               if (*answer == "update" && !options.value("--app-folder"))
                                   throw std::runtime_error("--answer update needs --app-folder DIR, a copy to install over.");
                               entry["answer"] = *answer;
                           }
                           steps.push_back(entry);
                           return steps;
                       }}});

// This report assigns the whole "updates" object, while the updateInstall report adds its
// fractions, ready message and relaunch to it. It therefore has to come first, 77 against 78; the
// other way round those additions would be overwritten.
VELKDEV_APP_REPORT({.name = "updates",
                    .summary = "updates: {states, prompt: {message, informative, notes} or null, alert, lastCheck, "
                               "skippedTag}",
                    .needs = {"updates"},
                    .order = 77,
                    .inShorthand = [](const Options& options) { return options.has("--updates-feed"); },
                    .add = [](AppRun& run, Json& out) { out["updates"] = report(run); }});

}  // namespace

}  // namespace velkdev::appupdates
