/*
 * Holds the join sheet's rules: which settings it opens with, how its picker maps to settings, how
 * presets are stored and saved, and what its texts and fields say. Picker tags tie the parts
 * together: presetSelection turns settings into a tag and selectedSettings turns a tag back into
 * settings, both trying devices before saved presets. The functions keep no state; preset lists go
 * in and new ones come out, and storing them is left to the caller.
 */
#include "VelkStudio/Composition/Music/JoinSheetValues.hpp"

#include <cmath>

#include <nlohmann/json.hpp>

#include "VelkCore/Features/Devices/Profiles/DeviceProfile.hpp"
#include "VelkCore/Model/Records/RecordCoding.hpp"
#include "VelkCore/Support/Files/FileName.hpp"
#include "VelkCore/Support/Text/LocaleNumber.hpp"
#include "VelkCore/Support/Text/Plural.hpp"
#include "VelkCore/Support/Text/UnicodeText.hpp"

namespace velk {

namespace {

// The prefix marks a tag as a device's; a saved preset's tag is its bare id.
std::string deviceTag(const DeviceProfile& profile) {
    return std::string(JoinSheetValues::deviceTagPrefix) + profile.id;
}

// Only a RecordCodingError counts as unreadable settings; other exceptions pass through.
std::optional<JoinSettings> decodedJoinSettings(std::string_view json) {
    try {
        return JoinSettings::fromJson(json);
    } catch (const RecordCodingError&) {
        return std::nullopt;
    }
}

// A view without a copy, good only while the vector lives unchanged.
std::string_view bytesText(const std::vector<std::uint8_t>& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

JoinSettings JoinSheetValues::initialSettings() { return JoinSettings{11.0, 0.1, 64, true}; }

// Profiles without join settings of their own share the initial ones, so they compare equal in
// presetSelection and the first of them is picked.
JoinSettings JoinSheetValues::profileSettings(const DeviceProfile& profile) {
    return profile.joinSettings().value_or(initialSettings());
}

// Stored settings win, then the first joinable device, then the initial settings. Stored bytes
// that don't decode fall through like absent ones.
JoinSettings JoinSheetValues::openingSettings(const std::optional<std::vector<std::uint8_t>>& stored,
                                              const std::vector<DeviceProfile>& joinable) {
    if (stored && !stored->empty())
        if (const auto decoded = decodedJoinSettings(bytesText(*stored))) return *decoded;
    if (!joinable.empty()) return profileSettings(joinable.front());
    return initialSettings();
}

// The settings' own JSON is parsed before it is added so that it nests as an object, not as a
// quoted string. The ordered type keeps the keys as written here.
std::optional<std::string> JoinSheetValues::encodePresets(const std::vector<SavedJoinPreset>& presets) {
    auto list = nlohmann::ordered_json::array();
    for (const auto& preset : presets)
        list.push_back(nlohmann::ordered_json{{"id", preset.id},
                                              {"name", preset.name},
                                              {"settings", nlohmann::ordered_json::parse(preset.settings.toJson())}});
    try {
        return list.dump();
    } catch (const nlohmann::json::type_error&) {
        // Only text that is not UTF-8 fails to encode.
        return std::nullopt;
    }
}

std::optional<std::vector<SavedJoinPreset>> JoinSheetValues::decodePresets(std::string_view json) {
    // With exceptions off, malformed text yields a discarded value, which fails the array test
    // below.
    const auto list = nlohmann::json::parse(json, nullptr, false);
    if (!list.is_array()) return std::nullopt;
    std::vector<SavedJoinPreset> presets;
    for (const auto& item : list) {
        // One bad entry rejects the whole list, so a caller gets every preset or none.
        if (!item.is_object()) return std::nullopt;
        const auto id = item.find("id");
        const auto name = item.find("name");
        const auto settings = item.find("settings");
        // The end tests must come before the type tests, which dereference the iterators.
        if (id == item.end() || name == item.end() || settings == item.end() || !id->is_string() ||
            !name->is_string())
            return std::nullopt;
        const auto decoded = decodedJoinSettings(settings->dump());
        if (!decoded) return std::nullopt;
        presets.push_back({id->get<std::string>(), name->get<std::string>(), *decoded});
    }
    return presets;
}

// Absent, empty and undecodable bytes all come out as an empty list.
std::vector<SavedJoinPreset> JoinSheetValues::storedPresets(const std::optional<std::vector<std::uint8_t>>& stored) {
    if (!stored || stored->empty()) return {};
    return decodePresets(bytesText(*stored)).value_or(std::vector<SavedJoinPreset>{});
}

// Devices come first, then presets, with the custom entry last.
std::vector<JoinSheetValues::PickerEntry> JoinSheetValues::pickerEntries(
        const std::vector<DeviceProfile>& joinable, const std::vector<SavedJoinPreset>& presets) {
    std::vector<PickerEntry> entries;
    for (const auto& profile : joinable) entries.push_back({profile.name, deviceTag(profile)});
    for (const auto& preset : presets) entries.push_back({preset.name, preset.id});
    entries.push_back({std::string(JoinSheetTexts::custom), std::string(customTag)});
    return entries;
}

// The first match wins and devices go first, so a preset saved with a device's exact settings
// shows as that device. Settings that match nothing show as custom.
std::string JoinSheetValues::presetSelection(const JoinSettings& settings, const std::vector<DeviceProfile>& joinable,
                                             const std::vector<SavedJoinPreset>& presets) {
    for (const auto& profile : joinable)
        if (profileSettings(profile) == settings) return deviceTag(profile);
    for (const auto& preset : presets)
        if (preset.settings == settings) return preset.id;
    return std::string(customTag);
}

// A tag found in neither list, as the custom one is meant to be, gives none: it names no settings
// to apply.
std::optional<JoinSettings> JoinSheetValues::selectedSettings(std::string_view tag,
                                                              const std::vector<DeviceProfile>& joinable,
                                                              const std::vector<SavedJoinPreset>& presets) {
    for (const auto& profile : joinable)
        if (deviceTag(profile) == tag) return profileSettings(profile);
    for (const auto& preset : presets)
        if (preset.id == tag) return preset.settings;
    return std::nullopt;
}

std::string JoinSheetValues::trimmedName(std::string_view name) {
    return std::string(UnicodeText::trimmingWhitespacesAndNewlines(name));
}

// The name must have something left after trimming and must not match a joinable device's,
// ignoring case. A saved preset's name is no obstacle, because savingPreset replaces that preset.
bool JoinSheetValues::canSavePreset(std::string_view name, const JoinSettings& settings,
                                    const std::vector<DeviceProfile>& joinable) {
    const std::string trimmed = trimmedName(name);
    if (trimmed.empty() || !settings.isValid()) return false;
    for (const auto& profile : joinable)
        if (UnicodeText::equalIgnoringCase(profile.name, trimmed)) return false;
    return true;
}

// Works on its own copy of the list and returns it whole. Saving "tape" over "Tape" takes the new
// spelling and settings but keeps the preset's id and place, so its picker tag still finds it;
// newID is called only when a preset is added.
std::optional<std::vector<SavedJoinPreset>> JoinSheetValues::savingPreset(
        std::string_view name, const JoinSettings& settings, const std::vector<DeviceProfile>& joinable,
        std::vector<SavedJoinPreset> presets, const std::function<std::string()>& newID) {
    if (!canSavePreset(name, settings, joinable)) return std::nullopt;
    const std::string trimmed = trimmedName(name);
    for (auto& preset : presets)
        if (UnicodeText::equalIgnoringCase(preset.name, trimmed)) {
            preset.name = trimmed;
            preset.settings = settings;
            return presets;
        }
    presets.push_back({newID(), trimmed, settings});
    return presets;
}

std::string JoinSheetValues::title(std::size_t sources) {
    return "Join " + Plural::count(std::int64_t(sources), "%lld sample", "%lld samples");
}

// Looks at the settings alone, as the name is yet to be typed; canSavePreset judges both.
bool JoinSheetValues::canOpenPresetName(const JoinSettings& settings) { return settings.isValid(); }

// A join needs at least two sources, and a second one can't start while one runs.
bool JoinSheetValues::canChooseFolder(const JoinSettings& settings, std::size_t sources, bool running) {
    return settings.isValid() && sources >= 2 && !running;
}

std::string JoinSheetValues::namesLine(std::string_view typedName) {
    const std::string base = JoinNaming::baseName(typedName);
    return "Named " + FileName::numbered(base, 1) + ", " + FileName::numbered(base, 2) + ", …";
}

// Borrows the error's own wording, copied into a string before the temporary error is gone.
std::optional<std::string> JoinSheetValues::invalidSentence(const JoinSettings& settings) {
    if (settings.isValid()) return std::nullopt;
    return std::string(JoinError::invalidSettings().what());
}

// Lists names up to the limit, numbered from 1, and counts the rest: three names over the limit
// add "and 3 more", while a list exactly at the limit adds nothing.
JoinSheetValues::SoundOrder JoinSheetValues::soundOrder(const std::vector<std::string>& names) {
    SoundOrder order;
    for (std::size_t i = 0; i < names.size() && i < JoinSheetMetrics::listedSounds; ++i)
        order.lines.push_back(std::to_string(i + 1) + ". " + names[i]);
    if (names.size() > JoinSheetMetrics::listedSounds)
        order.more = "and " + std::to_string(names.size() - JoinSheetMetrics::listedSounds) + " more";
    return order;
}

std::string JoinSheetValues::secondsText(double seconds) { return LocaleNumber::decimal(seconds, 3); }

std::optional<double> JoinSheetValues::parseSeconds(std::string_view text) { return LocaleNumber::parseDecimal(text); }

std::string JoinSheetValues::cueSetsText(std::int64_t count) { return Plural::grouped(count); }

// Reads a decimal and accepts only whole values, so 64.5 gives none. The 1e15 bound stays where a
// double holds whole numbers exactly and the cast fits; it also stops infinity, while NaN fails
// the floor comparison. Zero and negative whole numbers pass.
std::optional<std::int64_t> JoinSheetValues::parseCueSets(std::string_view text) {
    const auto value = LocaleNumber::parseDecimal(text);
    if (!value || std::floor(*value) != *value || std::fabs(*value) > 1e15) return std::nullopt;
    return std::int64_t(*value);
}

}  // namespace velk
