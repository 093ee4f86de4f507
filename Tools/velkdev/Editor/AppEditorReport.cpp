// velkdev app's editor steps, once the library is idle: select a sample,
// show or hide the drawer, pick the picture, wait for the pictures, and
// play a sample through a null output until its heard check has run. The
// "editor" report tells the drawer and its pictures, "play-count" the play
// count of the sample last selected or played.
#include <nlohmann/json.hpp>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>

#include "AppSteps.hpp"
#include "Options.hpp"
#include "VelkStudio/Coordination/StandIns/HeadlessModel.hpp"
#include "VelkCore/Features/Music/Playback/AudioOutput.hpp"
#include "VelkCore/State/Editor/EditorState.hpp"
#include "VelkCore/Support/Concurrency/RunLoopMainQueue.hpp"
#include "VelkStudio/Coordination/Focus/FocusCoordinator.hpp"
#include "VelkStudio/Coordination/Core/PlaybackServices.hpp"
#include "VelkStudio/Coordination/Core/PlaybackStore.hpp"
#include "VelkStudio/Coordination/Playback/PlaybackCoordinator.hpp"
#include "VelkStudio/Coordination/Editor/EditorCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"

namespace velkdev {

namespace {

// Copies the phase's name into a string of its own, so the JSON does not depend on what toString
// returns.
Json picturePhase(velk::EditorPicturePhase phase) { return std::string(velk::toString(phase)); }

// Builds the "editor" report from the state as it stands and waits for nothing itself. A picture
// still being read shows up by its phase, which is why the pictures step should run first when the
// finished picture matters.
Json editorJson(const velk::EditorState& editor) {
    const auto& drawer = editor.drawer();
    const auto& viewport = editor.viewport();
    // Null while there is no spectrogram to show. Columns, bands and peakDecibels are then null
    // too, but the phase is still told, so the keys of the report stay the same.
    const velk::Spectrogram* spectrogram = editor.spectrogramValue();
    return Json{{"presentation", std::string(velk::SampleEditorDrawer::toString(drawer.presentation))},
                {"tool", drawer.tool ? Json(std::string(velk::toString(*drawer.tool))) : Json(nullptr)},
                {"display", std::string(velk::toString(drawer.display))},
                {"viewport", Json::array({viewport.visible.lowerBound, viewport.visible.upperBound})},
                {"waveform", picturePhase(editor.waveformPicture().phase())},
                {"waveformRevision", editor.waveformRevision()},
                {"spectrogram", {{"phase", picturePhase(editor.spectrogramPicture().phase())},
                                 {"columns", spectrogram ? Json(spectrogram->columns) : Json(nullptr)},
                                 {"bands", spectrogram ? Json(spectrogram->bands) : Json(nullptr)},
                                 {"peakDecibels", spectrogram ? Json(spectrogram->peakDecibels) : Json(nullptr)}}}};
}

// The controls play sounds through: a player of its own on a null output.
std::function<std::shared_ptr<velk::SamplePlayerControls>(velk::SamplePlayer&)> nullPlayer(
        velk::RunLoopMainQueue& queue) {
    // Lives as long as the process: the model's callbacks may outlast the command.
    auto* player = new velk::SamplePlayer(queue, 4, [] { return std::make_unique<velk::NullOutput>(); });
    // The player passed in is ignored. Each call wraps the one player made above in new controls,
    // so controls made by separate calls still share that player and its null outputs.
    return [player](velk::SamplePlayer&) { return std::make_shared<velk::LiveSamplePlayer>(*player); };
}

// Shared by the four steps that have an option of their own. It stands above the registrations
// because objects at namespace scope in one file are initialised from top to bottom, and the
// registrations read it.
const std::string editorNeedsIdle = "--select, --editor, --display and --play come after --wait idle.";

// The option's value as the step's one field, when the option is given.
Json optionField(const Options& options, const std::string& option, const std::string& step, const std::string& field,
                 bool isID) {
    // An id must become a JSON number here, because the steps read it with get<std::int64_t>,
    // which throws on a string. With isID, "2" becomes 2; without it, "open" stays text.
    return optionStep(options, option, step, field,
                      [&](const std::string& text) { return isID ? Json(options.integer(text)) : Json(text); });
}

// True when at least one of the four editor options is given. It decides whether the shorthand
// adds the wait for the pictures and whether the two reports at the end of the file are included,
// so a new editor option belongs here too.
bool editorAsked(const Options& options) {
    return options.has("--select") || options.has("--editor") || options.has("--display") || options.has("--play");
}

// The steps both reports name as their needs. The entries must match the .name of the steps
// registered below, "pictures" included, though that one has no option. Like the message above,
// the list must stay ahead of the registrations that use it.
const std::vector<std::string> editorSteps{"select", "editor", "display", "pictures", "play"};

VELKDEV_APP_STEP({.name = "select",
                  .fields = "\"id\": ID",
                  .summary = "select a sample, as a click does",
                  .example = R"({"step": "select", "id": 2})",
                  .run =
                      [](AppRun& run, const Json& step) {
                          // A missing "id" makes at() throw, so nothing is selected.
                          run.area<velk::FocusCoordinator>().select(step.at("id").get<std::int64_t>(), false, false,
                                                                    false);
                      },
                  .shorthand = {.options = "--select ID",
                                .values = {"--select"},
                                .order = 80,
                                .steps = [](const Options& options,
                                            const Args&) { return optionField(options, "--select", "select", "id", true); },
                                .needsIdle = editorNeedsIdle}});

// The order values 80 to 84 follow the sequence select, editor, display, pictures, play. A step
// added between them needs a number that keeps the wait for pictures behind the steps that can
// change what is shown.
VELKDEV_APP_STEP({.name = "editor",
                  .fields = "\"drawer\": open | closed",
                  .summary = "show or hide the sample editor's drawer",
                  .example = R"({"step": "editor", "drawer": "open"})",
                  .run =
                      [](AppRun& run, const Json& step) {
                          const std::string text = step.at("drawer").get<std::string>();
                          // Checked here and not in the shorthand, so a step given as JSON is held
                          // to the same two words. Past this line, anything but "open" can only be
                          // "closed", which lets the next line pass a plain bool.
                          if (text != "open" && text != "closed") throw std::runtime_error("--editor takes open or closed.");
                          run.area<velk::EditorCoordinator>().showEditor(text == "open");
                      },
                  .shorthand = {.options = "--editor open|closed",
                                .values = {"--editor"},
                                .order = 81,
                                .steps = [](const Options& options,
                                            const Args&) { return optionField(options, "--editor", "editor", "drawer", false); },
                                .needsIdle = editorNeedsIdle}});

VELKDEV_APP_STEP({.name = "display",
                  .fields = "\"display\": waveform | spectrogram",
                  .summary = "pick the editor's picture",
                  .example = R"({"step": "display", "display": "spectrogram"})",
                  .run =
                      [](AppRun& run, const Json& step) {
                          // The name is turned into a display value first. One that is not known
                          // gives an empty result and throws before the editor is touched.
                          const auto display = velk::waveformDisplayFrom(step.at("display").get<std::string>());
                          if (!display) throw std::runtime_error("--display takes waveform or spectrogram.");
                          run.area<velk::EditorCoordinator>().setDisplay(*display);
                      },
                  .shorthand = {.options = "--display waveform|spectrogram",
                                .values = {"--display"},
                                .order = 82,
                                .steps = [](const Options& options, const Args&) {
                                    return optionField(options, "--display", "display", "display", false);
                                },
                                .needsIdle = editorNeedsIdle}});

// A wait, not an action: it changes nothing and takes no fields. Without it a report could catch
// the waveform or spectrogram halfway through reading.
VELKDEV_APP_STEP({.name = "pictures",
                  .isWait = true,
                  .summary = "the editor reads no picture",
                  .example = R"({"wait": "pictures"})",
                  .run =
                      [](AppRun& run, const Json&) {
                          velk::EditorState& editor = run.area<velk::EditorState>();
                          // The condition looks at both phases afresh each time it is tested. Any
                          // phase other than reading ends the wait, so it does not promise that a
                          // picture exists: the report's phase fields tell how each one ended up.
                          run.runUntil([&] {
                              return editor.waveformPicture().phase() != velk::EditorPicturePhase::reading &&
                                     editor.spectrogramPicture().phase() != velk::EditorPicturePhase::reading;
                          });
                      },
                  .shorthand = {.order = 83,
                                .steps = [](const Options& options, const Args&) {
                                    // Has no option of its own: one of the four editor options is
                                    // enough to add the wait once. With none of them the array is
                                    // empty and no step is added.
                                    return editorAsked(options) ? Json::array({Json{{"wait", "pictures"}}})
                                                                : Json::array();
                                }}});

// The prepare function works on the setup, where it puts the null-output player in as the model's
// player. It belongs to this step so that the replacement comes with playing a sample.
VELKDEV_APP_STEP({.name = "play",
                  .fields = "\"id\": ID",
                  .summary = "play a sample through a null output until its heard check has run",
                  .example = R"({"step": "play", "id": 2})",
                  .prepare = [](const Json&, AppSetup& setup) { setup.model.playerOver = nullPlayer(setup.queue); },
                  .run =
                      [](AppRun& run, const Json& step) {
                          const std::int64_t id = step.at("id").get<std::int64_t>();
                          const velk::SampleRecord* record = run.area<velk::LibraryDataCoordinator>().sampleByID()[id];
                          // The lookup gives a null pointer for an unknown id. Stopping here keeps
                          // the copy below from reading through it.
                          if (!record) throw std::runtime_error("No sample has the id " + std::to_string(id) + ".");
                          // Playing can change the library's data, the play count among it, so the
                          // call gets a copy of its own and not a reference into the collection.
                          const velk::SampleRecord copy = *record;
                          run.area<velk::PlaybackCoordinator>().playSample(copy, 0, false, true, 0);
                          const velk::PlaybackStore& playback = run.area<velk::PlaybackStore>();
                          // The gate lists samples whose heard check is still to come. Waiting
                          // until this id has left the list lets the play-count report see the
                          // count after the check.
                          run.runUntil([&] { return !playback.gate().waiting().contains(id); });
                      },
                  .shorthand = {.options = "--play ID",
                                .values = {"--play"},
                                .order = 84,
                                .steps = [](const Options& options,
                                            const Args&) { return optionField(options, "--play", "play", "id", true); },
                                .needsIdle = editorNeedsIdle}});

// Reads the state when the report is added, so it shows the outcome of the steps already run.
VELKDEV_APP_REPORT({.name = "editor",
                    .summary = "editor: {presentation, tool, display, viewport, waveform, waveformRevision, "
                               "spectrogram {phase, columns, bands, peakDecibels}}",
                    .needs = editorSteps,
                    .order = 85,
                    .inShorthand = editorAsked,
                    .add = [](AppRun& run, Json& out) { out["editor"] = editorJson(run.area<velk::EditorState>()); }});

VELKDEV_APP_REPORT({.name = "play-count",
                    .summary = "playCount: the play count of the sample last played, else last selected",
                    .needs = editorSteps,
                    .order = 86,
                    .inShorthand = editorAsked,
                    .add =
                        [](AppRun& run, Json& out) {
                            // A play step wins over a select step whichever came later: after play
                            // 2 and then select 5, the count is that of sample 2. With neither
                            // step run, named is null.
                            const Json* named = run.last("play") ? run.last("play") : run.last("select");
                            const auto& samples = run.area<velk::LibraryDataCoordinator>().sampleByID();
                            const velk::SampleRecord* record =
                                named ? samples[named->at("id").get<std::int64_t>()] : nullptr;
                            // Null when no step named a sample or when the library has no record
                            // for the id, which keeps both apart from a true count of 0.
                            out["playCount"] = record ? Json(record->playCount) : Json(nullptr);
                        }});

}  // namespace

}  // namespace velkdev
