#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "VelkCore/Features/Devices/Settings/SampleParameter.hpp"
#include "VelkCore/Model/Records/SampleParameterValues.hpp"
#include "VelkStudio/Composition/Library/MultiEditValues.hpp"

namespace velk {

struct SampleParameterSpec;

// What the inspector's per-sample device settings show and commit, worked
// out from the stored values alone so that tables can check it without a
// display. Values are in stored units: the integers a device file holds.
namespace DeviceSettings {

// Sample id, then device id, then that device's values of the sample.
using StoredValues = std::unordered_map<std::int64_t, std::unordered_map<std::string, SampleParameterValues>>;

// One set per id, in order; an empty set where either level has no entry.
std::vector<SampleParameterValues> allValues(const StoredValues& values, const std::vector<std::int64_t>& ids,
                                             const std::string& deviceID);
// Some sample has some value stored.
bool anyChanged(const std::vector<SampleParameterValues>& all);

// One parameter over the edited samples: the value they all show (stored,
// else the default; none when they differ or there are none), and whether
// any stores one.
struct RowState {
    std::optional<std::int64_t> shared;
    bool isChanged = false;
    bool operator==(const RowState&) const = default;
};
RowState rowState(const SampleParameter& parameter, const std::vector<SampleParameterValues>& all);

// The parameters of each group that has any, in the order quality,
// envelope, loop, each in table order.
std::vector<std::pair<SampleParameter::Group, std::vector<SampleParameter>>> groups(const SampleParameterSpec& spec);

// ---- Texts ------------------------------------------------------------------------
std::string sectionTitle(const std::string& shortName);      // "Squid Settings"
std::string cardSectionTitle(const std::string& shortName);  // "Squid Settings on the Card"
std::string noSettingsLine(const std::string& shortName);    // "No Squid settings in this file."
inline constexpr const char* note = "Applied when sent to a bank (not Pool or joined).";
inline constexpr const char* resetAllTitle = "Reset All";
inline constexpr const char* mixedText = "Mixed";
inline constexpr const char* resetButtonLabel = "Reset to default";
std::string resetHelp(const SampleParameter& parameter);  // "Put Pitch back to the default"
// The parameter's help, then its channel note as a sentence of its own.
std::string rowHelp(const SampleParameter& parameter);

// Undo names; with two or more samples "… for 3 samples".
std::string changeName(const SampleParameter& parameter, std::size_t count);
std::string resetName(const SampleParameter& parameter, std::size_t count);
std::string resetAllName(const std::string& shortName, std::size_t count);

// ---- The number control ------------------------------------------------------------
// Nearest whole number, halves away from zero.
std::int64_t rounded(double value);
// A value in display units: an integer with divisor 1, else "%.2f"; never
// the locale's decimal mark.
std::string shownText(const SampleParameter& parameter, double displayValue);
// Where the slider sits: the drag, else the shared value, else the default.
double currentValue(const SampleParameter& parameter, std::optional<std::int64_t> shared,
                    std::optional<double> dragged);
// Dimmed while the samples differ and no drag runs.
bool sliderDimmed(std::optional<std::int64_t> shared, std::optional<double> dragged);
// What the field reads: the typed text, else "Mixed", else the value.
std::string fieldText(const SampleParameter& parameter, std::optional<std::int64_t> shared,
                      std::optional<double> dragged, const std::optional<std::string>& typed);
// The stored value a typed text commits: "," read as ".", the whole text a
// number (no locale), times the divisor, clamped, rounded. None for text
// that is no number, or whose value is not finite before or after scaling.
std::optional<std::int64_t> submitted(const SampleParameter& parameter, const std::string& typed);

// ---- Choices and toggles ------------------------------------------------------------
struct ChoiceItem {
    std::string title;
    std::int64_t tag = 0;  // -1: the "Mixed" entry, which commits nothing
    bool operator==(const ChoiceItem&) const = default;
};
std::vector<ChoiceItem> choiceItems(const SampleParameter& parameter, std::optional<std::int64_t> shared);
MixedState toggleState(std::optional<std::int64_t> shared);
// A click turns off only a toggle whose shared value is exactly 1.
std::int64_t toggleCommit(std::optional<std::int64_t> shared);

// ---- The card's own settings ---------------------------------------------------------
struct CardRow {
    std::string id;
    std::string title;
    std::string text;
    bool isDefault = false;  // shown in the secondary colour
    std::string help;
    bool operator==(const CardRow&) const = default;
};
struct CardGroup {
    std::string title;
    std::vector<CardRow> rows;
    bool operator==(const CardGroup&) const = default;
};
// The groups of the parameters the file stores a value of; groups without
// any are left out.
std::vector<CardGroup> cardGroups(const SampleParameterSpec& spec, const SampleParameterValues& values);

}  // namespace DeviceSettings

}  // namespace velk
