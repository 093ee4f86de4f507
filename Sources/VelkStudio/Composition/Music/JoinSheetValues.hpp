#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "VelkCore/Features/Music/Join/JoinPlanner.hpp"

namespace velk {

struct DeviceProfile;

// What the join sheet shows and keeps, decided without the toolkit: its
// opening settings, the preset picker, saved presets and their JSON form,
// the enabled buttons and the texts.

namespace JoinSheetTexts {
inline constexpr std::string_view subtitle = "Writes new WAV files with your trims and sound edits.";
inline constexpr std::string_view preset = "Preset";
inline constexpr std::string_view custom = "Custom";
inline constexpr std::string_view savePreset = "Save Preset…";
inline constexpr std::string_view presetName = "Preset name";
inline constexpr std::string_view save = "Save";
inline constexpr std::string_view cancel = "Cancel";
inline constexpr std::string_view fileName = "File name";
inline constexpr std::string_view maximumLength = "Maximum length (seconds)";
inline constexpr std::string_view silence = "Silence between sounds (seconds)";
inline constexpr std::string_view cueSets = "Maximum cue sets per file";
inline constexpr std::string_view channels = "Channels";
inline constexpr std::string_view mono = "Mono";
inline constexpr std::string_view stereo = "Stereo";
inline constexpr std::string_view format = "16-bit WAV · 44.1 kHz. Splits into multiple files when a limit is reached.";
inline constexpr std::string_view soundOrder = "Sound order";
inline constexpr std::string_view chooseFolder = "Choose Folder…";
inline constexpr std::string_view presetNotSaved = "Could not save this preset.";
inline constexpr std::string_view settingsNotSaved = "Could not save the join settings.";
}  // namespace JoinSheetTexts

namespace JoinSheetKeys {
inline constexpr std::string_view settings = "join.settings";
inline constexpr std::string_view presets = "join.presets";
}  // namespace JoinSheetKeys

namespace JoinSheetMetrics {
inline constexpr int width = 520;
inline constexpr int padding = 20;
inline constexpr int spacing = 16;
inline constexpr std::size_t listedSounds = 5;
}  // namespace JoinSheetMetrics

// A user's saved join settings. The id is an upper-case UUID, kept when the
// preset is saved again under the same name.
struct SavedJoinPreset {
    std::string id;
    std::string name;
    JoinSettings settings;
    bool operator==(const SavedJoinPreset&) const = default;
};

namespace JoinSheetValues {

inline constexpr std::string_view customTag = "custom";
inline constexpr std::string_view deviceTagPrefix = "device:";

// 11 s, 0.1 s, 64 cue sets, mono.
JoinSettings initialSettings();
// The stored settings as they are, valid or not; bytes that do not decode
// (or none) give the first joinable profile's settings, else the initial ones.
JoinSettings openingSettings(const std::optional<std::vector<std::uint8_t>>& stored,
                             const std::vector<DeviceProfile>& joinable);
JoinSettings profileSettings(const DeviceProfile& profile);

// [{"id", "name", "settings"}, ...]; none when a name is not UTF-8. Decoding
// needs all three keys of each.
std::optional<std::string> encodePresets(const std::vector<SavedJoinPreset>& presets);
std::optional<std::vector<SavedJoinPreset>> decodePresets(std::string_view json);
// Bytes that do not decode give no presets.
std::vector<SavedJoinPreset> storedPresets(const std::optional<std::vector<std::uint8_t>>& stored);

struct PickerEntry {
    std::string title;
    std::string tag;
    bool operator==(const PickerEntry&) const = default;
};
// The joinable profiles, the saved presets, then Custom.
std::vector<PickerEntry> pickerEntries(const std::vector<DeviceProfile>& joinable,
                                       const std::vector<SavedJoinPreset>& presets);
// The first entry whose settings equal these, profiles first; else "custom".
std::string presetSelection(const JoinSettings& settings, const std::vector<DeviceProfile>& joinable,
                            const std::vector<SavedJoinPreset>& presets);
// The settings a chosen tag stands for; none for "custom" or an unknown tag.
std::optional<JoinSettings> selectedSettings(std::string_view tag, const std::vector<DeviceProfile>& joinable,
                                             const std::vector<SavedJoinPreset>& presets);

std::string trimmedName(std::string_view name);
// A name left after trimming, valid settings, and no joinable profile of
// that name in any letter case.
bool canSavePreset(std::string_view name, const JoinSettings& settings, const std::vector<DeviceProfile>& joinable);
// The list after saving: a preset of the same name in any letter case takes
// the new spelling and settings in its place, else one is appended with
// `newID()`. None when the preset cannot be saved.
std::optional<std::vector<SavedJoinPreset>> savingPreset(std::string_view name, const JoinSettings& settings,
                                                         const std::vector<DeviceProfile>& joinable,
                                                         std::vector<SavedJoinPreset> presets,
                                                         const std::function<std::string()>& newID);

// "Join 1 sample", "Join 12 samples".
std::string title(std::size_t sources);
bool canOpenPresetName(const JoinSettings& settings);
bool canChooseFolder(const JoinSettings& settings, std::size_t sources, bool running);
// "Named Joined 01.wav, Joined 02.wav, …"
std::string namesLine(std::string_view typedName);
std::optional<std::string> invalidSentence(const JoinSettings& settings);

struct SoundOrder {
    std::vector<std::string> lines;   // "1. Kick", at most five
    std::optional<std::string> more;  // "and 2 more"
    bool operator==(const SoundOrder&) const = default;
};
SoundOrder soundOrder(const std::vector<std::string>& names);

// The number fields as the user's locale writes and reads them: seconds
// with 0 to 3 fraction digits, cue sets whole. A text that does not read
// gives none (the field keeps its last value).
std::string secondsText(double seconds);
std::optional<double> parseSeconds(std::string_view text);
std::string cueSetsText(std::int64_t count);
std::optional<std::int64_t> parseCueSets(std::string_view text);

}  // namespace JoinSheetValues

}  // namespace velk
