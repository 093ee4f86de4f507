/*
 * Filters parameter values down to those that moved since they were last handed over. Both forms
 * of taking go through one list sorted by identifier and record a value in the step that reports
 * it, so 0.5 taken twice under one identifier gives true, then false.
 */
#include "VelkCore/Features/Music/Effects/ParameterChanges.hpp"

#include <algorithm>

namespace velk {

namespace {

auto sentPosition(auto& sent, std::uint32_t id) {
    return std::lower_bound(sent.begin(), sent.end(), id,
                            [](const std::pair<std::uint32_t, double>& entry, std::uint32_t key) { return entry.first < key; });
}

}  // namespace

bool ParameterChanges::take(std::uint32_t id, double value) {
    const auto at = sentPosition(sent_, id);
    if (at != sent_.end() && at->first == id) {
        // Exactly the value sent: a NaN never is, so it is sent again.
        if (at->second == value) return false;
        at->second = value;
        return true;
    }
    // The search stopped at the first larger identifier, so inserting there keeps the order the
    // next binary search depends on.
    sent_.insert(at, {id, value});
    return true;
}

std::pair<std::vector<std::uint32_t>, std::vector<double>> ParameterChanges::take(
        const std::vector<VST3Parameter>& parameters) {
    std::pair<std::vector<std::uint32_t>, std::vector<double>> changed;
    for (const VST3Parameter& parameter : parameters) {
        if (!take(parameter.id, parameter.value)) continue;
        changed.first.push_back(parameter.id);
        changed.second.push_back(parameter.value);
    }
    return changed;
}

const double* ParameterChanges::sent(std::uint32_t id) const {
    const auto at = sentPosition(sent_, id);
    // The pointer leads into the list itself, so taking a new identifier may leave it dangling.
    return at != sent_.end() && at->first == id ? &at->second : nullptr;
}

}  // namespace velk
