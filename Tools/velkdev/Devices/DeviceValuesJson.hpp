#pragma once

// The JSON form of a sample's device settings, {"level": 40}, shared by the
// commands that take or print them.

#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "VelkCore/Model/Records/SampleParameterValues.hpp"
#include "VelkCore/Support/Text/JsonWhole.hpp"

namespace velkdev::json {

// An object of whole numbers, taken as given (no clamping, unknown ids kept).
inline velk::SampleParameterValues deviceValues(const std::string& text) {
    const auto parsed = nlohmann::json::parse(text, nullptr, false);
    if (!parsed.is_object()) throw std::runtime_error("The values are not a JSON object: " + text);
    velk::SampleParameterValues values;
    for (const auto& [id, value] : parsed.items()) {
        const auto whole = velk::strictJsonWhole(value);
        if (!whole) throw std::runtime_error("The value of " + id + " is not a whole number.");
        values.values[id] = *whole;
    }
    return values;
}

inline nlohmann::ordered_json deviceValuesObject(const velk::SampleParameterValues& values) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    for (const auto& [id, value] : values.values) out[id] = value;
    return out;
}

}  // namespace velkdev::json
