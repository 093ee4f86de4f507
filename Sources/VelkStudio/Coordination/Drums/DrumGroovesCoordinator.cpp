/*
 * Keeps the user's grooves in step between the drum state and the preferences, and links the
 * pattern to a chosen groove by its id. Loading and storing convert the whole list to and from one
 * JSON array. Choosing copies a groove into the pattern and its tempo into the project within one
 * sequencer gesture, while saving goes the other way and makes a groove from the pattern. Saving
 * and deleting hand over a changed copy of the list first and adjust the document's groove id
 * afterwards.
 */
#include "VelkStudio/Coordination/Drums/DrumGroovesCoordinator.hpp"

#include <unicode/unistr.h>

#include <algorithm>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

#include "VelkCore/Features/Music/Drums/DrumPattern.hpp"
#include "VelkCore/Features/Music/Drums/DrumPreset.hpp"
#include "VelkCore/Features/Music/Project/ProjectSettings.hpp"
#include "VelkCore/Model/Records/RecordCoding.hpp"
#include "VelkCore/State/Music/DrumState.hpp"
#include "VelkCore/Support/State/Preferences.hpp"
#include "VelkCore/Support/Text/RandomUUID.hpp"
#include "VelkStudio/Coordination/Drums/DrumGroovesHost.hpp"
#include "VelkStudio/Coordination/Drums/DrumsCoordinator.hpp"

namespace velk {

namespace {

// Groove names compare as the same name in any case.
icu::UnicodeString grooveNameFolded(const std::string& name) {
    // Case folding goes beyond lower case: "Straße" and "STRASSE" compare equal. Accents are not
    // normalised, so a composed and a decomposed é still differ.
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(name);
    text.foldCase();
    return text;
}

// A groove's name with every run of white space one space, then cleaned.
std::optional<std::string> grooveNameCleaned(std::string_view text) {
    std::string collapsed;
    bool inRun = false;
    for (const char c : text) {
        const bool white = c == ' ' || c == '\t' || c == '\n' || c == '\r';
        // Only the first character of a run is kept, as a space: "a", space, tab, "b" becomes "a
        // b". A run at either end also leaves one space, which is passed on to cleanName.
        if (white && inRun) continue;
        collapsed += white ? ' ' : c;
        inRun = white;
    }
    return DrumPreset::cleanName(collapsed);
}

// The stored bytes as grooves; none when they do not decode.
std::optional<std::vector<DrumPreset>> groovesFromBytes(const std::vector<std::uint8_t>& bytes) {
    try {
        const nlohmann::json list = nlohmann::json::parse(bytes.begin(), bytes.end());
        if (!list.is_array()) return std::nullopt;
        std::vector<DrumPreset> grooves;
        // Each item is written back to text because it is decoded from text. One item that fails
        // to decode throws and discards the whole list, not just itself.
        for (const auto& item : list) grooves.push_back(DrumPreset::fromJson(item.dump()));
        return grooves;
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    } catch (const RecordCodingError&) {
        return std::nullopt;
    }
}

}  // namespace

void DrumGroovesCoordinator::loadDrumGrooves() {
    const auto bytes = host_.preferences().data(userPresetsKey);
    if (!bytes) return;
    const auto stored = groovesFromBytes(*bytes);
    if (!stored) return;
    std::vector<DrumPreset> kept;
    for (const DrumPreset& groove : *stored) {
        const auto name = grooveNameCleaned(groove.name);
        // Entries with an unusable name or an id outside the user prefix are skipped, and the rest
        // still load.
        if (!name || !groove.id.starts_with(userIDPrefix)) continue;
        DrumPreset made = groove;
        made.name = *name;
        made.isUser = true;
        kept.push_back(std::move(made));
    }
    host_.drums().setUserPresets(std::move(kept));
}

void DrumGroovesCoordinator::storeDrumGrooves() {
    const auto& grooves = host_.drums().userPresets();
    Preferences& preferences = host_.preferences();
    if (grooves.empty()) {
        preferences.remove(userPresetsKey);
        return;
    }
    std::string json = "[";
    try {
        for (const DrumPreset& groove : grooves) {
            // The opening bracket alone has length 1, so the first groove gets no comma and each
            // later one does.
            if (json.size() > 1) json += ',';
            json += groove.toJson();
        }
    } catch (const RecordCodingError&) {
        return;  // a groove that does not encode: nothing is written
    }
    json += ']';
    // Reached only with the complete array, so a failed encoding leaves the previously stored
    // value in place.
    preferences.set(userPresetsKey, std::vector<std::uint8_t>(json.begin(), json.end()));
}

void DrumGroovesCoordinator::selectDrumPreset(const std::optional<std::string>& id) {
    DrumsCoordinator& edits = host_.drumEdits();
    DrumState& drums = host_.drums();
    // Must be paired with the finish at the end; both branches run through to it, and a return in
    // between would leave the gesture open.
    edits.beginSequencerEdit("Choose Groove");
    if (const auto groove = DrumPreset::preset(id, drums.userPresets())) {
        drums.updateSession([&](DrumSession& session) {
            session.document.pattern.apply(*groove);
            session.document.presetID = groove->id;
        });
        ProjectSettings project = host_.project();
        project.bpm = groove->bpm;
        host_.setProject(std::move(project));
        // The session already holds the new pattern and the project the new tempo when the machine
        // and the track list are brought up to date.
        edits.pushDrumPattern();
        edits.updateDrumTracks();
        host_.storeDrumPatternSoon();
    } else if (drums.session().document.presetID) {
        // No groove was found for the id: the link is dropped but the steps and the tempo stay. If
        // there was no link either, nothing is changed or written.
        drums.updateSession([](DrumSession& session) { session.document.presetID.reset(); });
        host_.storeDrumPattern();
    }
    edits.finishSequencerEdit();
}

void DrumGroovesCoordinator::saveDrumPreset(std::string_view name) {
    const auto cleaned = grooveNameCleaned(name);
    if (!cleaned) return;
    DrumState& drums = host_.drums();
    const icu::UnicodeString folded = grooveNameFolded(*cleaned);
    std::optional<std::string> sameName;
    for (const DrumPreset& groove : drums.userPresets())
        if (grooveNameFolded(groove.name) == folded) sameName = groove.id;
    // Saving under a name already in use, in any case, takes over that groove's id, so it is
    // overwritten instead of doubled: "Funk" replaces "funk" and keeps its place in the list.
    const std::string id = sameName.value_or(std::string(userIDPrefix) + randomUUIDString());
    const auto made = drums.pattern().makePreset(*cleaned, id, host_.project().bpm.value_or(DrumsCoordinator::defaultTempo));
    if (!made) {
        host_.showFailure(std::string(noStepsMessage));
        return;
    }
    std::vector<DrumPreset> grooves = drums.userPresets();
    // `sameName` is tested first because it may be empty and is dereferenced right after.
    const auto standing = std::find_if(grooves.begin(), grooves.end(),
                                       [&](const DrumPreset& groove) { return sameName && groove.id == *sameName; });
    if (standing != grooves.end()) {
        *standing = *made;
    } else {
        grooves.push_back(*made);
    }
    drums.setUserPresets(std::move(grooves));
    setDrumPresetID(made->id);
}

void DrumGroovesCoordinator::deleteDrumPreset(std::string_view id) {
    DrumState& drums = host_.drums();
    std::vector<DrumPreset> grooves = drums.userPresets();
    std::erase_if(grooves, [&](const DrumPreset& groove) { return groove.id == id; });
    drums.setUserPresets(std::move(grooves));
    // Only the link is cleared; the pattern keeps the steps it took from the groove. Without a
    // chosen groove the comparison is false and nothing is written.
    if (drums.session().document.presetID == id) setDrumPresetID(std::nullopt);
}

void DrumGroovesCoordinator::setDrumPresetID(std::optional<std::string> id) {
    DrumState& drums = host_.drums();
    // Choosing the same id again returns here and so causes no write.
    if (drums.session().document.presetID == id) return;
    drums.updateSession([&](DrumSession& session) { session.document.presetID = std::move(id); });
    host_.storeDrumPattern();
}

}  // namespace velk
