#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "VelkCore/Features/Music/Effects/EffectSlot.hpp"

namespace velk::EffectsJson {

// The records as JSON values, for the documents that hold them (job files,
// catalogue). `path` names where a value sits, for the error's sentence.
nlohmann::json pluginValue(const VST3Plugin& plugin);
nlohmann::json parameterValue(const VST3Parameter& parameter);
nlohmann::json slotValue(const EffectSlot& slot);
// All but the two states, for a writer that places their text itself.
nlohmann::json slotValueWithoutStates(const EffectSlot& slot);
// A state's bytes from its Base64 text; other text is unreadable at `path`.
std::vector<std::uint8_t> stateBytesFrom(std::string_view text, const std::string& path);
VST3Plugin pluginFrom(const nlohmann::json& value, const std::string& path);
VST3Parameter parameterFrom(const nlohmann::json& value, const std::string& path);
EffectSlot slotFrom(const nlohmann::json& value, const std::string& path);

// The shared rules of single values.
nlohmann::json urlValue(const std::filesystem::path& location);
nlohmann::json finiteValue(double value, const std::string& path);
std::filesystem::path urlFrom(const nlohmann::json& value, const std::string& path);
std::string uuidFrom(const nlohmann::json& value, const std::string& path);
// Written in the canonical upper case; anything but a UUID is unwritable.
nlohmann::json uuidValue(const std::string& uuid, const std::string& path);
std::string textFrom(const nlohmann::json& value, const std::string& path);
double doubleFrom(const nlohmann::json& value, const std::string& path);
// Whole values only, within [low, high]: 1.5 and 4294967296 are no UInt32.
std::int64_t integerFrom(const nlohmann::json& value, const std::string& path, std::int64_t low, std::int64_t high);
// The object's value under `key`: required throws when it is missing;
// optional gives nothing when it is missing or null.
const nlohmann::json& required(const nlohmann::json& object, std::string_view key, const std::string& path);
const nlohmann::json* optional(const nlohmann::json& object, std::string_view key);
void requireObject(const nlohmann::json& value, const std::string& path);
void requireList(const nlohmann::json& value, const std::string& path);
// The text parsed as one JSON document; a syntax error is unreadable.
nlohmann::json parsed(std::string_view text);
// The value as compact JSON text; text that is not UTF-8 is unwritable.
std::string dumped(const nlohmann::json& value);
std::string joinedPath(const std::string& path, std::string_view key);

}  // namespace velk::EffectsJson
