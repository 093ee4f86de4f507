/*
 * Computes what the per-sample device settings display and what an edit commits. Stored values are
 * first gathered into one set per sample, then rowState reduces them to a shared value, and the
 * slider, field, choice and toggle functions all take that optional, where empty means there is no
 * common value. Stored integers and display numbers differ by the parameter's divisor, which is
 * applied in fieldText and undone in submitted. The card's own settings take a separate path and
 * list only what is stored.
 */
#include "VelkStudio/Composition/Devices/DeviceSettingsValues.hpp"

#include <algorithm>
#include <cmath>

#include "VelkCore/Features/Devices/Settings/SampleParameterTable.hpp"
#include "VelkCore/Support/Text/NumberText.hpp"
#include "VelkCore/Support/Text/Plural.hpp"

namespace velk::DeviceSettings {

std::vector<SampleParameterValues> allValues(const StoredValues& values, const std::vector<std::int64_t>& ids,
                                             const std::string& deviceID) {
    // A sample with nothing stored must keep its place as an empty set, because it shows the
    // default. With a default of 0, one sample storing 5 and one storing nothing have to come out
    // as different.
    std::vector<SampleParameterValues> all;
    all.reserve(ids.size());
    for (const std::int64_t id : ids) {
        const auto sample = values.find(id);
        if (sample == values.end()) {
            all.emplace_back();
            continue;
        }
        const auto set = sample->second.find(deviceID);
        all.push_back(set == sample->second.end() ? SampleParameterValues{} : set->second);
    }
    return all;
}

bool anyChanged(const std::vector<SampleParameterValues>& all) {
    return std::any_of(all.begin(), all.end(), [](const SampleParameterValues& set) { return !set.isEmpty(); });
}

RowState rowState(const SampleParameter& parameter, const std::vector<SampleParameterValues>& all) {
    RowState state;
    // An empty shared value alone could mean "nothing read yet" or "already different". For the
    // values 3, 5, 3 the second clears it, and this flag keeps the third from setting it again.
    bool differs = false;
    for (const auto& set : all) {
        const std::int64_t shown = set.valueOf(parameter);
        if (!state.shared && !differs)
            state.shared = shown;
        else if (state.shared && *state.shared != shown) {
            state.shared.reset();
            differs = true;
        }
        // Runs for each sample, even after the values were found to differ, so a later stored
        // value still counts.
        state.isChanged = state.isChanged || set.isSet(parameter.id);
    }
    return state;
}

std::vector<std::pair<SampleParameter::Group, std::vector<SampleParameter>>> groups(const SampleParameterSpec& spec) {
    std::vector<std::pair<SampleParameter::Group, std::vector<SampleParameter>>> shown;
    for (const auto group : {SampleParameter::Group::quality, SampleParameter::Group::envelope,
                             SampleParameter::Group::loop}) {
        auto parameters = spec.parametersIn(group);
        if (!parameters.empty()) shown.emplace_back(group, std::move(parameters));
    }
    return shown;
}

std::string sectionTitle(const std::string& shortName) { return shortName + " Settings"; }
std::string cardSectionTitle(const std::string& shortName) { return shortName + " Settings on the Card"; }
std::string noSettingsLine(const std::string& shortName) { return "No " + shortName + " settings in this file."; }
std::string resetHelp(const SampleParameter& parameter) { return "Put " + parameter.title() + " back to the default"; }

std::string rowHelp(const SampleParameter& parameter) {
    std::string help = parameter.help();
    if (const auto note = parameter.channelNote()) help += " " + *note + ".";
    return help;
}

namespace {

std::string forSamples(std::string name, std::size_t count) {
    // A count of 0 or 1 gives the plain name.
    if (count < 2) return name;
    return name + " for " + Plural::count(std::int64_t(count), "%lld sample", "%lld samples");
}

}  // namespace

std::string changeName(const SampleParameter& parameter, std::size_t count) {
    return forSamples("Change " + parameter.title(), count);
}
std::string resetName(const SampleParameter& parameter, std::size_t count) {
    return forSamples("Reset " + parameter.title(), count);
}
std::string resetAllName(const std::string& shortName, std::size_t count) {
    return forSamples("Reset " + shortName + " Settings", count);
}

// The cast is defined only for a result that fits the integer, so a caller with unbounded input
// has to clamp first, as submitted does.
std::int64_t rounded(double value) { return std::int64_t(std::round(value)); }

std::string shownText(const SampleParameter& parameter, double displayValue) {
    if (parameter.displayDivisor == 1) return NumberText::integer(rounded(displayValue));
    return NumberText::fixed(displayValue, 2);
}

double currentValue(const SampleParameter& parameter, std::optional<std::int64_t> shared,
                    std::optional<double> dragged) {
    // The drag is in stored units like the shared value, since fieldText divides the result of
    // this function.
    if (dragged) return *dragged;
    return double(shared.value_or(parameter.defaultValue));
}

bool sliderDimmed(std::optional<std::int64_t> shared, std::optional<double> dragged) { return !shared && !dragged; }

std::string fieldText(const SampleParameter& parameter, std::optional<std::int64_t> shared,
                      std::optional<double> dragged, const std::optional<std::string>& typed) {
    if (typed) return *typed;
    if (!shared && !dragged) return mixedText;
    // With a divisor of 100, a shared value of 250 becomes 2.5 and reads "2.50".
    return shownText(parameter, currentValue(parameter, shared, dragged) / double(parameter.displayDivisor));
}

std::optional<std::int64_t> submitted(const SampleParameter& parameter, const std::string& typed) {
    std::string text = typed;
    // Accepts a decimal comma: with a divisor of 100, "1,5" becomes 1.5 and then 150. An entry
    // such as "1,000.5" turns into "1.000.5", which is no number, and commits nothing.
    std::replace(text.begin(), text.end(), ',', '.');
    const auto parsed = NumberText::parseDouble(text);
    if (!parsed || !std::isfinite(*parsed)) return std::nullopt;
    const double scaled = *parsed * double(parameter.displayDivisor);
    // A finite entry can still overflow here: 1e308 times 100 is infinite.
    if (!std::isfinite(scaled)) return std::nullopt;
    // Clamped while still a double, so a huge entry never overflows the integer.
    const double clamped = std::min(std::max(scaled, double(parameter.minimum)), double(parameter.maximum));
    return parameter.clamp(rounded(clamped));
}

std::vector<ChoiceItem> choiceItems(const SampleParameter& parameter, std::optional<std::int64_t> shared) {
    std::vector<ChoiceItem> items;
    // The mixed entry is there only while no shared value exists. Its tag of -1 stays distinct as
    // long as the parameter's minimum is not negative.
    if (!shared) items.push_back({mixedText, -1});
    // The maximum is included and the tag is the stored value itself: a range of 0 to 2 gives
    // three items.
    for (std::int64_t i = parameter.minimum; i <= parameter.maximum; ++i) items.push_back({parameter.choiceTitle(i), i});
    return items;
}

MixedState toggleState(std::optional<std::int64_t> shared) {
    if (!shared) return MixedState::mixed;
    return *shared != 0 ? MixedState::on : MixedState::off;
}

// An empty optional never equals 1, so a click on a mixed toggle commits 1 for all the samples.
std::int64_t toggleCommit(std::optional<std::int64_t> shared) { return shared == 1 ? 0 : 1; }

std::vector<CardGroup> cardGroups(const SampleParameterSpec& spec, const SampleParameterValues& values) {
    std::vector<CardGroup> shown;
    for (const auto& [group, parameters] : groups(spec)) {
        CardGroup block{title(group), {}};
        for (const auto& parameter : parameters) {
            // Unlike rowState, this does not fall back to the default: a parameter without a
            // stored value gets no row, while one that stores the default is listed and marked as
            // such.
            const auto stored = values[std::string_view(parameter.id)];
            if (!stored) continue;
            block.rows.push_back({parameter.id, parameter.title(), parameter.displayText(*stored),
                                  *stored == parameter.defaultValue, parameter.help()});
        }
        if (!block.rows.empty()) shown.push_back(std::move(block));
    }
    return shown;
}

}  // namespace velk::DeviceSettings
