// velkdev sequencer's drum sound swaps, kits, grooves and loaded sounds,
// with the kit and the user's grooves on every line and the loaded sounds
// after their op.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "JsonValues.hpp"
#include "SequencerOps.hpp"
#include "VelkCore/Features/Music/Drums/DrumPreset.hpp"
#include "VelkCore/Features/Music/Kits/KitSlot.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/State/Music/DrumState.hpp"
#include "VelkCore/State/Music/MelodyState.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/Drops/DropsCoordinator.hpp"
#include "VelkStudio/Coordination/Drums/DrumGroovesCoordinator.hpp"
#include "VelkStudio/Coordination/Drums/DrumKitsCoordinator.hpp"
#include "VelkStudio/Coordination/Drums/DrumSwapsCoordinator.hpp"

namespace {

using velkdev::Json;
using velkdev::sequencer::Context;

// A drum track named by its position; empty for none.
std::string swapTrackAt(Context& c, const Json& op) {
    const auto& tracks = velk::area<velk::DrumState>(c.model).pattern().tracks;
    // Positions are resolved when the op runs, against the pattern of that moment. After an
    // earlier op removes track 0, "track": 0 names what used to be track 1.
    const std::int64_t at = op.value("track", std::int64_t{-1});
    if (at < 0 || at >= static_cast<std::int64_t>(tracks.size())) return "";
    return tracks[static_cast<std::size_t>(at)].id;
}

velk::DrumSwapsCoordinator& swapsOf(Context& c) { return velk::area<velk::DrumSwapsCoordinator>(c.model); }
velk::DrumKitsCoordinator& kitsOf(Context& c) { return velk::area<velk::DrumKitsCoordinator>(c.model); }

// A kit slot named by its position; none outside the kit.
const velk::KitSlot* kitSlotAt(Context& c, const Json& op) {
    const auto& slots = velk::area<velk::DrumState>(c.model).kitSlots();
    const std::int64_t at = op.value("slot", std::int64_t{-1});
    if (at < 0 || at >= static_cast<std::int64_t>(slots.size())) return nullptr;
    // Points into the kit held by the drum state, so it is good only until the kit changes.
    // onKitSlot copies the slot before it calls anything that might do that.
    return &slots[static_cast<std::size_t>(at)];
}

template <class Body>
void onKitSlot(Context& c, const Json& op, Body&& body) {
    // A position outside the kit makes the whole op do nothing, without an error. The kit ops rely
    // on this and do no range check of their own.
    if (const velk::KitSlot* slot = kitSlotAt(c, op)) {
        const velk::KitSlot copy = *slot;  // the kit may change under the call
        body(kitsOf(c), copy);
    }
}

velk::DrumGroovesCoordinator& groovesOf(Context& c) { return velk::area<velk::DrumGroovesCoordinator>(c.model); }

std::optional<velk::LoadedSounds::Scope> loadedScopeOf(const Json& op) {
    // A missing scope means all sounds, but an unknown word gives none. The callers treat that
    // differently: "loadedSounds" prints an empty list, while "newCollection" does nothing.
    const std::string scope = op.value("scope", std::string("all"));
    if (scope == "drums") return velk::LoadedSounds::Scope::drums;
    if (scope == "melody") return velk::LoadedSounds::Scope::melody;
    if (scope == "all") return velk::LoadedSounds::Scope::all;
    return std::nullopt;
}

// A drop zone as scripts write it: {"drums": true}, {"melody": true},
// {"drumTrack": row}, {"melodyTrack": row}, {"collection": id} or
// {"drumInsert": row}; none for anything else.
std::optional<velk::DropZone> dropZoneFrom(Context& c, const Json& zone) {
    // Covers a missing zone too, which the callers pass in as null. Json's value() throws on
    // anything but an object, so this test has to come before rowOf is used.
    if (!zone.is_object()) return std::nullopt;
    // Also reads the collection's id, which is a number but not a row.
    const auto rowOf = [&](const char* key) { return zone.value(key, std::int64_t{-1}); };
    // Only the presence of a key counts here, not its value, and the first match in this order
    // wins: a zone with both "drums" and "drumTrack" means the whole drum area.
    if (zone.contains("drums")) return velk::DropZone{velk::DropZone::Drums{}};
    if (zone.contains("melody")) return velk::DropZone{velk::DropZone::Melody{}};
    if (zone.contains("collection")) return velk::DropZone{velk::DropZone::Collection{rowOf("collection")}};
    // The position is passed on without a check against the pattern, unlike the track rows below,
    // which have to be turned into track ids.
    if (zone.contains("drumInsert")) return velk::DropZone{velk::DropZone::DrumInsert{static_cast<int>(rowOf("drumInsert"))}};
    if (zone.contains("drumTrack")) {
        const auto& tracks = velk::area<velk::DrumState>(c.model).pattern().tracks;
        const std::int64_t row = rowOf("drumTrack");
        // A row past the pattern names a track that is not there.
        const std::string id = row >= 0 && row < static_cast<std::int64_t>(tracks.size())
                                   ? tracks[static_cast<std::size_t>(row)].id
                                   : "row " + std::to_string(row);
        // With four tracks, row 2 gives the third track's id and row 9 gives the id "row 9". The
        // zone is still made in that case, so a script can try a drop on a track that does not
        // exist.
        return velk::DropZone{velk::DropZone::DrumTrack{id}};
    }
    if (zone.contains("melodyTrack")) {
        const auto& tracks = velk::area<velk::MelodyState>(c.model).pattern().tracks;
        const std::int64_t row = rowOf("melodyTrack");
        const std::string id = row >= 0 && row < static_cast<std::int64_t>(tracks.size())
                                   ? tracks[static_cast<std::size_t>(row)].id
                                   : "row " + std::to_string(row);
        return velk::DropZone{velk::DropZone::MelodyTrack{id}};
    }
    return std::nullopt;
}

// The reverse of dropZoneFrom: track ids turn back into rows, so scripts never have to know the
// ids the program gave its tracks.
Json dropZoneJson(Context& c, const std::optional<velk::DropZone>& zone) {
    if (!zone) return nullptr;
    const auto rowOf = [](const auto& tracks, const std::string& id) -> Json {
        for (std::size_t row = 0; row < tracks.size(); ++row)
            if (tracks[row].id == id) return row;
        // An id the pattern does not hold is printed as text. A zone written as row 9 of a four
        // track pattern therefore comes back as "row 9", a string where a real track gives a
        // number.
        return id;
    };
    if (std::holds_alternative<velk::DropZone::Drums>(zone->value)) return Json{{"drums", true}};
    if (std::holds_alternative<velk::DropZone::Melody>(zone->value)) return Json{{"melody", true}};
    if (const auto* z = std::get_if<velk::DropZone::Collection>(&zone->value)) return Json{{"collection", z->id}};
    if (const auto* z = std::get_if<velk::DropZone::DrumInsert>(&zone->value)) return Json{{"drumInsert", z->position}};
    if (const auto* z = std::get_if<velk::DropZone::DrumTrack>(&zone->value))
        return Json{{"drumTrack", rowOf(velk::area<velk::DrumState>(c.model).pattern().tracks, z->id)}};
    // The last kind is taken without a test. A new kind of zone needs its own branch above, or
    // std::get throws std::bad_variant_access here.
    const auto& z = std::get<velk::DropZone::MelodyTrack>(zone->value);
    return Json{{"melodyTrack", rowOf(velk::area<velk::MelodyState>(c.model).pattern().tracks, z.id)}};
}

// The zone the last "dropZone" op found, printed on its line.
std::optional<Json>& dropZoneFound() {
    // Two kinds of nothing are kept apart. An empty optional means no "dropZone" op has run since
    // the last line, and the field is left out; a Json null inside it means the op ran and hit no
    // zone, and prints as null.
    static std::optional<Json> found;
    return found;
}

// The loaded sounds the last "loadedSounds" op asked for, printed on its line.
std::optional<std::vector<std::int64_t>>& loadedSoundsAsked() {
    // Here too an empty optional differs from an empty list: the first leaves the field out, the
    // second prints as [].
    static std::optional<std::vector<std::int64_t>> asked;
    return asked;
}

const bool swapOpsRegistered = [] {
    using velkdev::sequencer::addOp;
    addOp("swap", [](Context& c, const Json& op) {
        // Seeded before the swap, so the seed applies to this op's choice and not just to later
        // ones. Without "seed" the coordinator carries on from where it was.
        if (op.contains("seed")) swapsOf(c).seed(op["seed"].get<std::uint64_t>());
        swapsOf(c).swapDrumSound(swapTrackAt(c, op), op.value("audition", true));
    });
    addOp("shuffle", [](Context& c, const Json& op) {
        if (op.contains("seed")) swapsOf(c).seed(op["seed"].get<std::uint64_t>());
        swapsOf(c).shuffleDrumKit();
    });
    addOp("undoSwap", [](Context& c, const Json& op) { swapsOf(c).undoDrumSwap(swapTrackAt(c, op)); });
    addOp("cycle", [](Context& c, const Json& op) {
        // One step when "by" is missing; a negative number is passed on as it is.
        swapsOf(c).cycleDrumSample(swapTrackAt(c, op), op.value("by", std::int64_t{1}));
    });
    addOp("replace", [](Context& c, const Json& op) {
        swapsOf(c).replaceDrumSample(swapTrackAt(c, op), op.value("id", std::int64_t{0}));
    });
    addOp("lock", [](Context& c, const Json& op) { swapsOf(c).toggleDrumLock(swapTrackAt(c, op)); });
    addOp("loadedSounds", [](Context& c, const Json& op) {
        const auto scope = loadedScopeOf(op);
        // An unknown scope still stores an empty list, so the op's line has the field in every
        // case.
        loadedSoundsAsked() = scope ? swapsOf(c).loadedSoundIDs(*scope) : std::vector<std::int64_t>{};
    });
    addOp("newCollection", [](Context& c, const Json& op) {
        const auto scope = loadedScopeOf(op);
        if (!scope) return;
        std::optional<std::int64_t> parent;
        // A null or a parent that is not an integer is treated like a missing one, and the
        // collection is made with no parent given.
        if (op.contains("parent") && op["parent"].is_number_integer()) parent = op["parent"].get<std::int64_t>();
        swapsOf(c).newCollectionWithLoadedSounds(*scope, parent);
    });
    addOp("buildKit", [](Context& c, const Json& op) { kitsOf(c).buildKit(op.value("id", std::int64_t{0})); });
    addOp("cycleKit", [](Context& c, const Json& op) {
        // The slot arrives as onKitSlot's copy, and the lambda may hold op by reference because it
        // is called before the op returns.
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
    addOp("dropZone", [](Context& c, const Json& op) {
        velk::DropZoneFrames frames;
        for (const Json& entry : op.value("zones", Json::array())) {
            const auto zone = dropZoneFrom(c, entry.value("zone", Json()));
            const Json frame = entry.value("frame", Json::array());
            // Entries with an unreadable zone or a frame without exactly four values are passed
            // over, and the rest still count.
            if (!zone || !frame.is_array() || frame.size() != 4) continue;
            // Frames are keyed by zone, so when two entries name the same zone the later frame
            // replaces the earlier one.
            frames[*zone] = velk::ScreenRect{frame[0].get<double>(), frame[1].get<double>(), frame[2].get<double>(),
                                             frame[3].get<double>()};
        }
        auto& drops = velk::area<velk::DropsCoordinator>(c.model);
        // The frames must be set before the point is looked up below, since the lookup should
        // answer for this op's layout. An op without "zones" hands over an empty set.
        drops.setDropZones(std::move(frames));
        // A missing point means 0, 0. One with fewer than two values makes at() throw instead of
        // being filled up.
        const Json point = op.value("point", Json::array({0, 0}));
        // Turned into Json at once, while the pattern is the one the zones were built from, and
        // kept until the line fields print it.
        dropZoneFound() = dropZoneJson(c, drops.dropZone(point.at(0).get<double>(), point.at(1).get<double>()));
    });
    addOp("drop", [](Context& c, const Json& op) {
        // A missing or unreadable zone is passed on as none, so the coordinator still receives the
        // files and decides what to do with them.
        velk::area<velk::DropsCoordinator>(c.model).handleDrop(op.value("files", std::vector<std::string>{}),
                                                                dropZoneFrom(c, op.value("zone", Json())));
        // Runs what the drop posted to the queue, so the line printed for this op can show its
        // effect.
        c.queue.runPending();
    });
    addOp("selectGroove", [](Context& c, const Json& op) {
        std::optional<std::string> id;
        // A missing, null or non-text id selects no groove, which is how a script clears the
        // choice.
        if (op.contains("id") && op["id"].is_string()) id = op["id"].get<std::string>();
        groovesOf(c).selectDrumPreset(id);
    });
    addOp("saveGroove", [](Context& c, const Json& op) { groovesOf(c).saveDrumPreset(op.value("name", std::string())); });
    addOp("deleteGroove", [](Context& c, const Json& op) { groovesOf(c).deleteDrumPreset(op.value("id", std::string())); });
    velkdev::sequencer::addFields([](Context& c, Json& line) {
        Json grooves = Json::array();
        for (const velk::DrumPreset& groove : velk::area<velk::DrumState>(c.model).userPresets())
            grooves.push_back(Json{{"id", groove.id}, {"name", groove.name}});
        line["grooves"] = std::move(grooves);
        Json names = Json::array();
        // One name per track in pattern order, so an index in "soundNames" is the "track" number
        // the ops take.
        for (const velk::DrumTrack& track : velk::area<velk::DrumState>(c.model).pattern().tracks)
            names.push_back(swapsOf(c).drumSampleName(track));
        line["soundNames"] = std::move(names);
        Json kit = Json::array();
        for (const velk::KitSlot& slot : velk::area<velk::DrumState>(c.model).kitSlots()) {
            const auto candidates = kitsOf(c).kitCandidates(slot);
            const velk::SampleRecord* pick = kitsOf(c).kitPick(slot);
            const auto& choice = velk::area<velk::DrumState>(c.model).kitChoice();
            // The choice map holds an entry only for some slots; a slot without one counts as
            // position 0 below.
            const auto chosen = choice.find(slot.id);
            // A stored choice can point past a list that has since become shorter. With 3
            // candidates a stored 7 prints as 2, and no stored choice prints as 0. The empty list
            // is handled apart, because its size minus one would give -1.
            const std::int64_t position =
                candidates.empty() ? 0
                                   : std::min<std::int64_t>(chosen == choice.end() ? 0 : chosen->second,
                                                            static_cast<std::int64_t>(candidates.size()) - 1);
            // "pick" is null when the slot has no sound, while "position" and "count" are still
            // printed.
            kit.push_back(Json{{"slot", slot.id},
                               {"title", slot.title},
                               {"pick", pick ? Json(pick->id) : Json(nullptr)},
                               {"position", position},
                               {"count", candidates.size()},
                               {"anySound", velk::area<velk::DrumState>(c.model).kitChoices().usesAnySound(slot.id)}});
        }
        line["kit"] = std::move(kit);
        // Taken by reference, so the reset clears the stored value itself. Otherwise every later
        // line would repeat the zone of an op that ran long before.
        if (auto& found = dropZoneFound()) {
            line["zone"] = *found;
            found.reset();
        }
        if (auto& asked = loadedSoundsAsked()) {
            line["loadedSounds"] = *asked;
            asked.reset();
        }
    });
    return true;
}();

}  // namespace
