/*
 * Keeps a sample's settings as a sparse map in which an absent id stands for the parameter's
 * default; values entering through normalized or set are clamped on the way in.
 */
#include "VelkCore/Model/Records/SampleParameterValues.hpp"

#include "VelkCore/Features/Devices/Settings/SampleParameterTable.hpp"

namespace velk {

SampleParameterValues SampleParameterValues::normalized(const std::map<std::string, std::int64_t>& raw,
                                                        const SampleParameterSpec& spec) {
    SampleParameterValues made;
    // A spec listing an id twice: the later range is applied last.
    for (const SampleParameter& parameter : spec.parameters) {
        const auto found = raw.find(parameter.id);
        // Clamps the raw value, not the one stored by an earlier round: raw 50 under a range of 0
        // to 10 and then 0 to 100 ends as 50.
        if (found != raw.end()) made.values[parameter.id] = parameter.clamp(found->second);
    }
    return made;
}

std::optional<std::int64_t> SampleParameterValues::operator[](std::string_view id) const {
    const auto found = values.find(std::string(id));
    if (found == values.end()) return std::nullopt;
    return found->second;
}

std::int64_t SampleParameterValues::valueOf(const SampleParameter& parameter) const {
    // The explicit view picks the operator that returns an optional; passing the parameter itself
    // would pick the other overload, which calls valueOf again without end.
    return (*this)[std::string_view(parameter.id)].value_or(parameter.defaultValue);
}

void SampleParameterValues::set(const SampleParameter& parameter, std::int64_t value) {
    values[parameter.id] = parameter.clamp(value);
}

void SampleParameterValues::reset(std::string_view id) { values.erase(std::string(id)); }

SampleParameterValues SampleParameterValues::withoutDefaults(const SampleParameterSpec& spec) const {
    std::map<std::string, std::int64_t> kept;
    for (const auto& [id, value] : values) {
        const auto parameter = spec.parameter(id);
        // Dropping a value equal to the default does not change what valueOf answers for it.
        if (parameter && value != parameter->defaultValue) kept.emplace(id, value);
    }
    return normalized(kept, spec);
}

}  // namespace velk
