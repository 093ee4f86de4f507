/*
 * Turns the sound-edit options among the raw arguments into changes on the model, and reads the
 * outcome back as JSON. The one set of option names drives both the test for whether there is
 * anything to do and the loop that applies it. That loop takes each option with the argument after
 * it, splits the value into sample ids and a rest, and hands both to the trim or the tempo and tag
 * coordinator. The report reads the editor state and the undo list instead of anything kept here,
 * so it shows whatever the model holds when it is called.
 */
#include "AppTrimEdits.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <vector>

#include "VelkCore/State/Editor/EditorState.hpp"
#include "VelkStudio/Coordination/AppModel.hpp"
#include "VelkStudio/Coordination/TempoAndTags/TempoAndTagsCoordinator.hpp"
#include "VelkStudio/Coordination/Trims/TrimCoordinator.hpp"
#include "VelkStudio/Coordination/Undo/UndoCoordinator.hpp"

namespace velkdev::apptrims {

namespace {

// Empty parts are kept, so "3,,4" gives "3", "" and "4", and an empty text gives one empty part.
// trim() relies on this to count its fields.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return parts;
        start = end + 1;
    }
}

// Empty parts are skipped, so "3,,4" gives 3 and 4. std::stoll throws on a part that does not
// begin with a number.
std::vector<std::int64_t> ids(const std::string& text) {
    std::vector<std::int64_t> list;
    for (const std::string& part : split(text, ','))
        if (!part.empty()) list.push_back(std::stoll(part));
    return list;
}

// "ID,...:REST" as the ids and the rest, which may hold colons itself.
std::pair<std::vector<std::int64_t>, std::string> idsAndValue(const std::string& option, const std::string& text) {
    // Only the first colon separates: 1,2:{"gainDB":-3} gives the ids 1 and 2 and leaves the JSON
    // whole, with its own colon.
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos) throw std::runtime_error(option + " takes ID,...:VALUE.");
    return {ids(text.substr(0, colon)), text.substr(colon + 1)};
}

// Sets the fields the object names; null switches a filter off.
void edit(velk::SampleEdit& edit, const nlohmann::json& fields) {
    // Fields the object leaves out keep the value they have in `edit`.
    if (!fields.is_object()) throw std::runtime_error("--edits takes a JSON object.");
    for (const auto& [key, value] : fields.items()) {
        // get throws on a value of the wrong type, so null is accepted for the two filters only.
        if (key == "reverse") edit.reverse = value.get<bool>();
        else if (key == "gainDB") edit.gainDB = value.get<double>();
        else if (key == "speedSemitones") edit.speedSemitones = value.get<double>();
        else if (key == "noiseReduction") edit.noiseReduction = value.get<double>();
        else if (key == "lowPassHz") edit.lowPassHz = value.is_null() ? std::nullopt : std::optional(value.get<double>());
        else if (key == "highPassHz") edit.highPassHz = value.is_null() ? std::nullopt : std::optional(value.get<double>());
        else throw std::runtime_error("--edits does not know the field " + key + ".");
    }
}

void trim(velk::AppModel& model, const std::string& text) {
    const auto parts = split(text, ':');
    if (parts.size() != 3 && parts.size() != 4) throw std::runtime_error("--trim takes ID:START:END[:FADE].");
    const std::int64_t id = std::stoll(parts[0]);
    // setTrim takes a whole SampleTrim, edit included, so the stored edit is read first and passed
    // along. Without it a new range would put the sample's edit back to the defaults. "4:0.5:2"
    // sets sample 4 to start 0.5, end 2 and fade 0.
    const auto stored = model.editorState().trim(id);
    model.trims().setTrim(velk::SampleTrim(std::stod(parts[1]), std::stod(parts[2]), parts.size() == 4 ? std::stod(parts[3]) : 0,
                                   stored ? stored->edit : velk::SampleEdit{}),
                  id, "Trim");
}

}  // namespace

const std::set<std::string>& names() {
    static const std::set<std::string> all = {"--trim", "--edits", "--bpm", "--tag", "--untag"};
    return all;
}

bool wanted(const Args& args) {
    for (const std::string& arg : args)
        if (names().contains(arg)) return true;
    return false;
}

void apply(velk::AppModel& model, const Args& args) {
    // The bound guarantees that a value follows the option, and the ++i below steps over that
    // value. In "--tag 5:Dark --bpm 5:120" the loop looks at 0, then at 2.
    for (std::size_t i = 0; i + 1 < args.size(); ++i) {
        const std::string& option = args[i];
        if (!names().contains(option)) continue;
        const std::string& text = args[++i];
        // A trim value has colons between all its fields, so it is handled before the split into
        // ids and value.
        if (option == "--trim") {
            trim(model, text);
            continue;
        }
        const auto [list, value] = idsAndValue(option, text);
        if (option == "--edits") {
            // Parsed once outside the callback, so malformed JSON throws before changeEdits is
            // called; unknown field names throw from inside it.
            const auto fields = nlohmann::json::parse(value);
            model.trims().changeEdits(list, std::nullopt, [&](velk::SampleEdit& changed) { edit(changed, fields); });
        } else if (option == "--bpm") {
            model.tempoAndTags().setBPM(list, value == "detected" ? std::nullopt : std::optional(std::stod(value)));
        } else if (option == "--tag") {
            model.tempoAndTags().addTag(value, list);
        } else {
            // Reached by --untag, the one name left. A name added to names() needs a branch of its
            // own above, or it ends up here.
            model.tempoAndTags().removeTag(value, list);
        }
    }
}

void report(nlohmann::ordered_json& result, velk::AppModel& model) {
    // Made as an object, and the names below as an array, so that a library without trims or undo
    // steps reports {} and [] and not null.
    nlohmann::ordered_json trims = nlohmann::ordered_json::object();
    for (const auto& [id, trim] : model.editorState().trims())
        trims[std::to_string(id)] = nlohmann::ordered_json{{"start", trim.start},
                                                           {"end", trim.end},
                                                           {"fadeOut", trim.fadeOut},
                                                           {"edit", nlohmann::ordered_json::parse(trim.edit.toJson())}};
    nlohmann::ordered_json undoNames = nlohmann::ordered_json::array();
    for (const auto& step : model.undo().undoList().undoable()) undoNames.push_back(step.name);
    result["trims"] = trims;
    result["undoNames"] = undoNames;
}

}  // namespace velkdev::apptrims
