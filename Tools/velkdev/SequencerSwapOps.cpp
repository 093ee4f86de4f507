// velkdev sequencer's drum sound swaps, kits, grooves and loaded sounds,
// with the kit and the user's grooves on every line and the loaded sounds
// after their op.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "JsonValues.hpp"
#include "SequencerOps.hpp"
#include "VelkCore/Features/Music/Drums/DrumPreset.hpp"
#include "VelkCore/Features/Music/Kits/KitSlot.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/State/Music/DrumState.hpp"
#include "VelkStudio/Coordination/AppModel.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/Drums/DrumGroovesCoordinator.hpp"
#include "VelkStudio/Coordination/Drums/DrumKitsCoordinator.hpp"
#include "VelkStudio/Coordination/Drums/DrumSwapsCoordinator.hpp"

namespace {

using velkdev::Json;
using velkdev::sequencer::Context;

// A drum track named by its position; empty for none.
std::string swapTrackAt(Context& c, const Json& op) {
    // Positions are those of the current pattern, so the same number can name another track once
    // the pattern changes.
    const auto& tracks = c.model.drums().pattern().tracks;
    // An op without "track" reads as -1, which the range check below turns into the empty ID. With
    // four tracks, 0 to 3 give an ID and 4 gives "".
    const std::int64_t at = op.value("track", std::int64_t{-1});
    if (at < 0 || at >= static_cast<std::int64_t>(tracks.size())) return "";
    return tracks[static_cast<std::size_t>(at)].id;
}

// The coordinator is looked up through the model on each call, so no reference to it is kept
// between ops.
velk::DrumSwapsCoordinator& swapsOf(Context& c) { return velk::area<velk::DrumSwapsCoordinator>(c.model); }
velk::DrumKitsCoordinator& kitsOf(Context& c) { return velk::area<velk::DrumKitsCoordinator>(c.model); }

// A kit slot named by its position; none outside the kit.
const velk::KitSlot* kitSlotAt(Context& c, const Json& op) {
    // The result points at an element of this list, so it holds only while the list stays as it
    // is. onKitSlot copies the slot before anything else runs.
    const auto& slots = c.model.drums().kitSlots();
    const std::int64_t at = op.value("slot", std::int64_t{-1});
    if (at < 0 || at >= static_cast<std::int64_t>(slots.size())) return nullptr;
    return &slots[static_cast<std::size_t>(at)];
}

// Runs body with the kits coordinator and the slot the op names. When the position is missing or
// outside the kit, body is not called and the op does nothing.
template <class Body>
void onKitSlot(Context& c, const Json& op, Body&& body) {
    if (const velk::KitSlot* slot = kitSlotAt(c, op)) {
        const velk::KitSlot copy = *slot;  // the kit may change under the call
        body(kitsOf(c), copy);
    }
}

velk::DrumGroovesCoordinator& groovesOf(Context& c) { return velk::area<velk::DrumGroovesCoordinator>(c.model); }

// A missing "scope" means "all", while an unknown word gives nullopt. The callers differ on that:
// "loadedSounds" answers with an empty list, "newCollection" does nothing.
std::optional<velk::LoadedSounds::Scope> loadedScopeOf(const Json& op) {
    const std::string scope = op.value("scope", std::string("all"));
    if (scope == "drums") return velk::LoadedSounds::Scope::drums;
    if (scope == "melody") return velk::LoadedSounds::Scope::melody;
    if (scope == "all") return velk::LoadedSounds::Scope::all;
    return std::nullopt;
}

// The loaded sounds the last "loadedSounds" op asked for, printed on its line.
std::optional<std::vector<std::int64_t>>& loadedSoundsAsked() {
    // Carries the answer from the op to the field writer, which runs separately. An empty optional
    // means nobody asked; an empty vector means the op asked and there were none.
    static std::optional<std::vector<std::int64_t>> asked;
    return asked;
}

// The lambda runs once, when this constant is initialized, and registers every op and the extra
// fields as a side effect. The bool only gives that call a place to stand.
const bool swapOpsRegistered = [] {
    using velkdev::sequencer::addOp;
    addOp("swap", [](Context& c, const Json& op) {
        // The seed is set before the swap so that it is in force for this very op. Without "seed"
        // the coordinator goes on from the state it has.
        if (op.contains("seed")) swapsOf(c).seed(op["seed"].get<std::uint64_t>());
        swapsOf(c).swapDrumSound(swapTrackAt(c, op), op.value("audition", true));
    });
    addOp("shuffle", [](Context& c, const Json& op) {
        if (op.contains("seed")) swapsOf(c).seed(op["seed"].get<std::uint64_t>());
        swapsOf(c).shuffleDrumKit();
    });
    addOp("undoSwap", [](Context& c, const Json& op) { swapsOf(c).undoDrumSwap(swapTrackAt(c, op)); });
    addOp("cycle", [](Context& c, const Json& op) {
        // A missing "by" steps one forward; a negative number is handed on as it is.
        swapsOf(c).cycleDrumSample(swapTrackAt(c, op), op.value("by", std::int64_t{1}));
    });
    addOp("replace", [](Context& c, const Json& op) {
        swapsOf(c).replaceDrumSample(swapTrackAt(c, op), op.value("id", std::int64_t{0}));
    });
    addOp("lock", [](Context& c, const Json& op) { swapsOf(c).toggleDrumLock(swapTrackAt(c, op)); });
    addOp("loadedSounds", [](Context& c, const Json& op) {
        const auto scope = loadedScopeOf(op);
        // An unknown scope still fills the optional, with an empty list, so the line shows
        // "loadedSounds": [] instead of leaving the field out.
        loadedSoundsAsked() = scope ? swapsOf(c).loadedSoundIDs(*scope) : std::vector<std::int64_t>{};
    });
    addOp("newCollection", [](Context& c, const Json& op) {
        const auto scope = loadedScopeOf(op);
        if (!scope) return;
        std::optional<std::int64_t> parent;
        // Only an integer counts as a parent. A null or a string leaves the optional empty, where
        // get on a string would throw.
        if (op.contains("parent") && op["parent"].is_number_integer()) parent = op["parent"].get<std::int64_t>();
        swapsOf(c).newCollectionWithLoadedSounds(*scope, parent);
    });
    addOp("buildKit", [](Context& c, const Json& op) { kitsOf(c).buildKit(op.value("id", std::int64_t{0})); });
    addOp("cycleKit", [](Context& c, const Json& op) {
        // Capturing op by reference is fine because onKitSlot calls the body before it returns.
        onKitSlot(c, op, [&](velk::DrumKitsCoordinator& k, const velk::KitSlot& s) { k.cycleKit(s, op.value("by", std::int64_t{1})); });
    });
    addOp("anySound", [](Context& c, const Json& op) {
        onKitSlot(c, op, [](velk::DrumKitsCoordinator& k, const velk::KitSlot& s) { k.chooseAnySound(s); });
    });
    addOp("useCategory", [](Context& c, const Json& op) {
        onKitSlot(c, op, [](velk::DrumKitsCoordinator& k, const velk::KitSlot& s) { k.useCategory(s); });
    });
    addOp("ruleOut", [](Context& c, const Json& op) {
        onKitSlot(c, op, [](velk::DrumKitsCoordinator& k, const velk::KitSlot& s) { k.ruleOutKitPick(s); });
    });
    addOp("loadKit", [](Context& c, const Json&) { kitsOf(c).loadKitIntoDrums(); });
    addOp("selectGroove", [](Context& c, const Json& op) {
        std::optional<std::string> id;
        // A missing or null "id" passes nullopt on, which is distinct from passing an empty
        // string.
        if (op.contains("id") && op["id"].is_string()) id = op["id"].get<std::string>();
        groovesOf(c).selectDrumPreset(id);
    });
    addOp("saveGroove", [](Context& c, const Json& op) { groovesOf(c).saveDrumPreset(op.value("name", std::string())); });
    addOp("deleteGroove", [](Context& c, const Json& op) { groovesOf(c).deleteDrumPreset(op.value("id", std::string())); });
    // Adds the state after an op to its line: grooves, sound names and kit whenever it runs, the
    // loaded sounds only when asked for.
    velkdev::sequencer::addFields([](Context& c, Json& line) {
        // Starting from an explicit array makes an empty list print as [] and not as null.
        Json grooves = Json::array();
        for (const velk::DrumPreset& groove : c.model.drums().userPresets())
            grooves.push_back(Json{{"id", groove.id}, {"name", groove.name}});
        line["grooves"] = std::move(grooves);
        // Names follow track order, so an index in "soundNames" is the same number the ops take as
        // "track".
        Json names = Json::array();
        for (const velk::DrumTrack& track : c.model.drums().pattern().tracks)
            names.push_back(swapsOf(c).drumSampleName(track));
        line["soundNames"] = std::move(names);
        // Entries follow slot order, so an index in "kit" is the number the kit ops take as
        // "slot".
        Json kit = Json::array();
        for (const velk::KitSlot& slot : c.model.drums().kitSlots()) {
            const auto candidates = kitsOf(c).kitCandidates(slot);
            const velk::SampleRecord* pick = kitsOf(c).kitPick(slot);
            const auto& choice = c.model.drums().kitChoice();
            const auto chosen = choice.find(slot.id);
            // The stored choice can exceed a candidate list that has since become shorter, so it
            // is capped at the last index: a stored 7 with 3 candidates prints min(7, 2) = 2. A
            // slot with no stored choice prints 0. The empty list is handled first, as the cap
            // would otherwise be -1.
            const std::int64_t position =
                candidates.empty() ? 0
                                   : std::min<std::int64_t>(chosen == choice.end() ? 0 : chosen->second,
                                                            static_cast<std::int64_t>(candidates.size()) - 1);
            kit.push_back(Json{{"slot", slot.id},
                               {"title", slot.title},
                               {"pick", pick ? Json(pick->id) : Json(nullptr)},
                               {"position", position},
                               {"count", candidates.size()},
                               {"anySound", c.model.drums().kitChoices().usesAnySound(slot.id)}});
        }
        line["kit"] = std::move(kit);
        // Bound by reference so that the reset below clears the shared value itself. The answer is
        // then printed on one line and does not return on later ones.
        if (auto& asked = loadedSoundsAsked()) {
            line["loadedSounds"] = *asked;
            asked.reset();
        }
    });
    return true;
}();

}  // namespace
