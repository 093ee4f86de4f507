/*
 * Turns the sound-edit options into JSON steps, runs the steps through the app's coordinators and
 * reports the trims and undo names that result. One parser handles all five options and is hooked
 * to the trim step alone; each step's run function then reads its fields back from the JSON. The
 * set of option names ties the parts together: the parser, the test for asked actions and the step
 * list behind both reports all draw on it. A new option therefore needs an entry there and a step
 * of the same name without the dashes.
 */
#include "AppTrimEdits.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <algorithm>
#include <optional>
#include <stdexcept>
#include <vector>

#include "AppSteps.hpp"
#include "VelkCore/State/Editor/EditorState.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/TempoAndTags/TempoAndTagsCoordinator.hpp"
#include "VelkStudio/Coordination/Trims/TrimCoordinator.hpp"
#include "VelkStudio/Coordination/Undo/UndoCoordinator.hpp"

namespace velkdev::apptrims {

namespace {

// Keeps empty parts, so callers can count the fields: "2:0.1:0.5" gives three parts, "2::0.5" also
// three with an empty middle, and an empty text gives one empty part.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find(separator, start);
        // The last part has no separator after it, so its length is npos, which substr takes as
        // "to the end".
        parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return parts;
        start = end + 1;
    }
}

// Skips empty parts, so "1,,2" gives {1, 2} and an empty text gives no ids. Text that does not
// start as a number makes stoll throw. Order and repeats are kept.
std::vector<std::int64_t> ids(const std::string& text) {
    std::vector<std::int64_t> list;
    for (const std::string& part : split(text, ','))
        if (!part.empty()) list.push_back(std::stoll(part));
    return list;
}

// "ID,...:REST" as the ids and the rest, which may hold colons itself.
std::pair<std::vector<std::int64_t>, std::string> idsAndValue(const std::string& option, const std::string& text) {
    // Only the first colon divides, which is what lets JSON follow: 2,4:{"gainDB":-3} gives the
    // ids {2, 4} and the whole object as the rest.
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos) throw std::runtime_error(option + " takes ID,...:VALUE.");
    return {ids(text.substr(0, colon)), text.substr(colon + 1)};
}

// Sets the fields the object names; null switches a filter off.
void edit(velk::SampleEdit& edit, const nlohmann::json& fields) {
    if (!fields.is_object()) throw std::runtime_error("--edits takes a JSON object.");
    // Fields that are not named keep the value they had. Null is taken for the two filter
    // frequencies only; for the other fields get() throws on it. An unknown key throws too, so a
    // misspelt field is not passed over in silence.
    for (const auto& [key, value] : fields.items()) {
        if (key == "reverse") edit.reverse = value.get<bool>();
        else if (key == "gainDB") edit.gainDB = value.get<double>();
        else if (key == "speedSemitones") edit.speedSemitones = value.get<double>();
        else if (key == "noiseReduction") edit.noiseReduction = value.get<double>();
        else if (key == "lowPassHz") edit.lowPassHz = value.is_null() ? std::nullopt : std::optional(value.get<double>());
        else if (key == "highPassHz") edit.highPassHz = value.is_null() ? std::nullopt : std::optional(value.get<double>());
        else throw std::runtime_error("--edits does not know the field " + key + ".");
    }
}

void trim(velk::AppModel& model, const velkdev::Json& step) {
    const std::int64_t id = step.at("id").get<std::int64_t>();
    // The new trim carries a sound edit as well, so the stored one is looked up first and handed
    // on. Without this, moving the start or end would reset gain, speed and the filters. A sample
    // with no stored trim gets a default edit.
    const auto stored = velk::area<velk::EditorState>(model).trim(id);
    // Only the edit is carried over. A step without "fadeOut" sets the fade to 0, even if the
    // stored trim had one.
    velk::area<velk::TrimCoordinator>(model).setTrim(
            velk::SampleTrim(step.at("start").get<double>(), step.at("end").get<double>(), step.value("fadeOut", 0.0),
                             stored ? stored->edit : velk::SampleEdit{}),
            id, "Trim");
}

// The options' steps in command-line order.
velkdev::Json stepsOfOptions(const velkdev::Args& args) {
    velkdev::Json steps = velkdev::Json::array();
    // Walks the raw arguments, not the parsed options, because the order across different options
    // matters: --tag before --trim must stay before it. The bound leaves room for the value that
    // follows each name.
    for (std::size_t i = 0; i + 1 < args.size(); ++i) {
        const std::string& option = args[i];
        if (!names().contains(option)) continue;
        // Moves past the value as well, so it is not looked at as an option name on the next turn.
        const std::string& text = args[++i];
        if (option == "--trim") {
            // Three parts mean no fade: "2:0.1:0.5" becomes id 2, start 0.1, end 0.5 and fadeOut
            // 0. A fourth part, as in "2:0.1:0.5:0.05", sets the fade.
            const auto parts = split(text, ':');
            if (parts.size() != 3 && parts.size() != 4) throw std::runtime_error("--trim takes ID:START:END[:FADE].");
            steps.push_back({{"step", "trim"},
                             {"id", std::stoll(parts[0])},
                             {"start", std::stod(parts[1])},
                             {"end", std::stod(parts[2])},
                             {"fadeOut", parts.size() == 4 ? std::stod(parts[3]) : 0.0}});
            continue;
        }
        // The remaining four options share the form of ids, a colon and a value; only the value is
        // read differently.
        const auto [list, value] = idsAndValue(option, text);
        if (option == "--edits") {
            steps.push_back({{"step", "edits"}, {"ids", list}, {"edit", velkdev::Json::parse(value)}});
        } else if (option == "--bpm") {
            // The word "detected" stays a string and anything else must parse as a number. The bpm
            // step tells the two apart by that JSON type.
            steps.push_back({{"step", "bpm"}, {"ids", list},
                             {"bpm", value == "detected" ? velkdev::Json("detected") : velkdev::Json(std::stod(value))}});
        } else {
            // Catches --tag and --untag, with the step's name cut from the option: "--untag"
            // becomes "untag". A new name in the set that has no branch of its own would land here
            // and be given a "tag" field.
            steps.push_back({{"step", option.substr(2)}, {"ids", list}, {"tag", value}});
        }
    }
    return steps;
}

std::vector<std::int64_t> idsOf(const velkdev::Json& step) { return step.at("ids").get<std::vector<std::int64_t>>(); }

// The only one of the five steps whose shorthand has a .steps function, and that function returns
// the steps of all five options. Giving another of them the same function would add every edit
// again.
VELKDEV_APP_STEP({.name = "trim",
                  .fields = "\"id\": ID, \"start\": S, \"end\": S, \"fadeOut\": S",
                  .summary = "set a sample's trim, its sound edit kept",
                  .example = R"({"step": "trim", "id": 2, "start": 0.1, "end": 0.5, "fadeOut": 0.05})",
                  .run = [](velkdev::AppRun& run, const velkdev::Json& step) { trim(run.model(), step); },
                  .shorthand = {.options = "--trim ID:START:END[:FADE] (with the other sound edits, in the order given)",
                                .values = {"--trim"},
                                .order = 21,
                                .steps = [](const velkdev::Options&,
                                            const velkdev::Args& args) { return stepsOfOptions(args); },
                                .needsIdle = actionsNeedIdle}});

VELKDEV_APP_STEP({.name = "edits",
                  .fields = "\"ids\": [ID, ...], \"edit\": {reverse, gainDB, speedSemitones, noiseReduction, "
                            "lowPassHz, highPassHz}",
                  .summary = "change those fields of the samples' sound edits, as the multi-sample edit does",
                  .example = R"({"step": "edits", "ids": [2, 4], "edit": {"gainDB": -3}})",
                  .run =
                      [](velkdev::AppRun& run, const velkdev::Json& step) {
                          const nlohmann::json fields = step.at("edit");
                          // The change is passed as a function that edits the SampleEdit it is
                          // handed, so only the named fields are touched. With {"gainDB": -3},
                          // reverse and the filters stay as they were.
                          run.area<velk::TrimCoordinator>().changeEdits(
                                  idsOf(step), std::nullopt, [&](velk::SampleEdit& changed) { edit(changed, fields); });
                      },
                  .shorthand = {.options = "--edits ID,...:JSON", .values = {"--edits"}, .order = 21, .needsIdle = actionsNeedIdle}});

VELKDEV_APP_STEP({.name = "bpm",
                  .fields = "\"ids\": [ID, ...], \"bpm\": VALUE | \"detected\"",
                  .summary = "set the samples' tempo, or go back to the detected one",
                  .example = R"({"step": "bpm", "ids": [4], "bpm": 120})",
                  .run =
                      [](velkdev::AppRun& run, const velkdev::Json& step) {
                          const auto& bpm = step.at("bpm");
                          // A string gives an empty optional, which goes back to the detected
                          // tempo; a number such as 120 is set as it is.
                          run.area<velk::TempoAndTagsCoordinator>().setBPM(
                                  idsOf(step), bpm.is_string() ? std::nullopt : std::optional(bpm.get<double>()));
                      },
                  .shorthand = {.options = "--bpm ID,...:VALUE|detected", .values = {"--bpm"}, .order = 21, .needsIdle = actionsNeedIdle}});

VELKDEV_APP_STEP({.name = "tag",
                  .fields = "\"ids\": [ID, ...], \"tag\": TEXT",
                  .summary = "add a tag to the samples",
                  .example = R"({"step": "tag", "ids": [1, 2], "tag": "drums"})",
                  .run =
                      [](velkdev::AppRun& run, const velkdev::Json& step) {
                          // The tag is whatever followed the first colon, unchanged: --tag 1,2:a:b
                          // adds the tag "a:b" to samples 1 and 2.
                          run.area<velk::TempoAndTagsCoordinator>().addTag(step.at("tag").get<std::string>(),
                                                                           idsOf(step));
                      },
                  .shorthand = {.options = "--tag ID,...:TEXT", .values = {"--tag"}, .order = 21, .needsIdle = actionsNeedIdle}});

VELKDEV_APP_STEP({.name = "untag",
                  .fields = "\"ids\": [ID, ...], \"tag\": TEXT",
                  .summary = "remove a tag from the samples",
                  .example = R"({"step": "untag", "ids": [2], "tag": "drums"})",
                  .run =
                      [](velkdev::AppRun& run, const velkdev::Json& step) {
                          run.area<velk::TempoAndTagsCoordinator>().removeTag(step.at("tag").get<std::string>(),
                                                                              idsOf(step));
                      },
                  .shorthand = {.options = "--untag ID,...:TEXT", .values = {"--untag"}, .order = 21, .needsIdle = actionsNeedIdle}});

VELKDEV_APP_REPORT({.name = "trims",
                    .summary = "trims: {id: {start, end, fadeOut, edit}}",
                    .needs = actionSteps(),
                    .order = 66,
                    .inShorthand = anyActionAsked,
                    .add =
                        [](velkdev::AppRun& run, velkdev::Json& result) {
                            // JSON keys must be strings, so the ids are written out as text. The
                            // ordered type keeps the entries in the order in which the editor
                            // state yields them.
                            nlohmann::ordered_json trims = nlohmann::ordered_json::object();
                            for (const auto& [id, trim] : run.area<velk::EditorState>().trims())
                                trims[std::to_string(id)] = nlohmann::ordered_json{
                                        {"start", trim.start},
                                        {"end", trim.end},
                                        {"fadeOut", trim.fadeOut},
                                        {"edit", nlohmann::ordered_json::parse(trim.edit.toJson())}};
                            result["trims"] = trims;
                        }});

VELKDEV_APP_REPORT({.name = "undo",
                    .summary = "undoNames: the steps Undo would take back, oldest first",
                    .needs = actionSteps(),
                    .order = 67,
                    .inShorthand = anyActionAsked,
                    .add =
                        [](velkdev::AppRun& run, velkdev::Json& result) {
                            // Starts as an array, so with nothing to undo the report holds an
                            // empty list and not null.
                            nlohmann::ordered_json undoNames = nlohmann::ordered_json::array();
                            for (const auto& step : run.area<velk::UndoCoordinator>().undoList().undoable())
                                undoNames.push_back(step.name);
                            result["undoNames"] = undoNames;
                        }});

}  // namespace

// Built on the first call and kept for the rest of the program. Being inside a function, the set
// is ready whenever it is asked for, even while other objects at namespace scope are still being
// set up.
const std::set<std::string>& names() {
    static const std::set<std::string> all = {"--trim", "--edits", "--bpm", "--tag", "--untag"};
    return all;
}

// The three library actions are named here by hand, as they are not in names(), which holds the
// options this file parses.
bool anyActionAsked(const Options& options) {
    if (options.has("--hide") || options.has("--undo") || options.has("--duplicates")) return true;
    return std::any_of(names().begin(), names().end(), [&](const std::string& name) { return options.has(name); });
}

// Cuts the leading dashes, so "--trim" becomes "trim", which must equal the step's .name. The set
// is sorted, so the five follow in alphabetical order and not in the order they run.
std::vector<std::string> actionSteps() {
    std::vector<std::string> steps{"hide", "undo", "duplicates"};
    for (const auto& name : names()) steps.push_back(name.substr(2));
    return steps;
}

}  // namespace velkdev::apptrims
