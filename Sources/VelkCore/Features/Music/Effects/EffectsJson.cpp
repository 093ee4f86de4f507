/*
 * Converts plug-in, parameter and slot records to JSON and back. Writing builds a JSON value from
 * the inner records outwards and then turns it into text; reading parses the text and walks down
 * the value, passing along a path that grows with each key so that an error can name the exact
 * place. Failures found while reading are reported as unreadable, those found while writing as
 * unwritable. Readers throw at the first problem, so a caller gets a complete record or none.
 */
#include "VelkCore/Features/Music/Effects/EffectsJson.hpp"

#include <cmath>
#include <limits>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "VelkCore/Features/Music/Effects/EffectsJsonValues.hpp"
#include "VelkCore/Support/Crypto/PostQuantumSignature.hpp"
#include "VelkCore/Support/Files/FileURL.hpp"

namespace velk::EffectsJson {

using Json = nlohmann::json;

namespace {

// Never returns, which lets callers use a value right after its check without a further branch. An
// empty path stands for the document itself and is shown as "(top)".
[[noreturn]] void unreadable(const std::string& path, std::string_view problem) {
    throw EffectsJsonError(
            EffectsJsonError::Case::unreadable,
            "The value at \u201C" + (path.empty() ? std::string("(top)") : path) + "\u201D " + std::string(problem));
}

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Numbers are refused: 0 and 1 do not count as flags.
bool flagFrom(const Json& value, const std::string& path) {
    if (!value.is_boolean()) unreadable(path, "is not true or false.");
    return value.get<bool>();
}

// A missing key and a null both give an absent state, because optional() treats them alike. Text
// that is there must decode; a bad state is an error rather than being dropped.
PluginState stateFrom(const Json& object, std::string_view key, const std::string& path) {
    const Json* value = optional(object, key);
    if (!value) return std::nullopt;
    if (!value->is_string()) unreadable(joinedPath(path, key), "is not a text.");
    // States run to megabytes: read in place, not copied out first.
    return stateBytesFrom(value->get_ref<const std::string&>(), joinedPath(path, key));
}

}  // namespace

std::vector<std::uint8_t> stateBytesFrom(std::string_view text, const std::string& path) {
    auto bytes = Base64::decode(text);
    if (!bytes) unreadable(path, "is not Base64 text.");
    // The decoded bytes are moved out, since a return of *bytes would copy the whole state.
    return std::move(*bytes);
}

// Joining "plugin" and "kind" gives "plugin.kind"; at the top, where the path is empty, the key
// stands alone without a dot.
std::string joinedPath(const std::string& path, std::string_view key) {
    return path.empty() ? std::string(key) : path + "." + std::string(key);
}

Json parsed(std::string_view text) {
    try {
        return Json::parse(text);
    } catch (const Json::exception& error) {
        // Syntax errors and numbers past a double's range ("1e400").
        throw EffectsJsonError(EffectsJsonError::Case::unreadable,
                               std::string("The data is not valid JSON (") + error.what() + ").");
    }
}

void requireObject(const Json& value, const std::string& path) {
    if (!value.is_object()) unreadable(path, "is not an object.");
}

void requireList(const Json& value, const std::string& path) {
    if (!value.is_array()) unreadable(path, "is not a list.");
}

// A null counts as present here and is left to the type check of the reader that takes the value.
// The result refers into `object`, so it must not outlive it.
const Json& required(const Json& object, std::string_view key, const std::string& path) {
    const auto found = object.find(key);
    if (found == object.end()) unreadable(joinedPath(path, key), "is missing.");
    return *found;
}

// The pointer leads into `object` and is good only while that value lives and is not changed.
const Json* optional(const Json& object, std::string_view key) {
    const auto found = object.find(key);
    return found == object.end() || found->is_null() ? nullptr : &*found;
}

std::string textFrom(const Json& value, const std::string& path) {
    if (!value.is_string()) unreadable(path, "is not a text.");
    return value.get<std::string>();
}

// Accepts whole numbers as well, so 1 reads as 1.0. No range is applied.
double doubleFrom(const Json& value, const std::string& path) {
    if (!value.is_number()) unreadable(path, "is not a number.");
    return value.get<double>();
}

std::int64_t integerFrom(const Json& value, const std::string& path, std::int64_t low, std::int64_t high) {
    // This test must come before the signed one: is_number_integer() is true for unsigned values
    // too, and a number past the signed range would wrap when read as int64. Callers in this file
    // pass a `low` of 0 or less, so a value that cannot be negative needs comparing with `high`
    // only.
    if (value.is_number_unsigned()) {
        const auto whole = value.get<std::uint64_t>();
        if (whole > static_cast<std::uint64_t>(high)) unreadable(path, "is out of range.");
        return static_cast<std::int64_t>(whole);
    }
    if (value.is_number_integer()) {
        const auto whole = value.get<std::int64_t>();
        if (whole < low || whole > high) unreadable(path, "is out of range.");
        return whole;
    }
    if (value.is_number_float()) {
        // A whole value written with a fraction ("4.0") is still that integer.
        const double number = value.get<double>();
        if (number != std::floor(number)) unreadable(path, "is not a whole number.");
        // The check against 2^63 is needed besides `high`: the largest int64 has no exact double
        // and rounds up to 2^63, so comparing with `high` alone would let 2^63 through to a cast
        // that cannot hold it. The smallest int64, -2^63, is exact and stays allowed.
        if (number < static_cast<double>(low) || number >= std::ldexp(1.0, 63) || number > static_cast<double>(high))
            unreadable(path, "is out of range.");
        return static_cast<std::int64_t>(number);
    }
    unreadable(path, "is not a number.");
}

// Turns the encoder's invalid_argument into the error type of this namespace, so callers have one
// kind to catch.
Json urlValue(const std::filesystem::path& location) {
    try {
        return FileURL::encode(location);
    } catch (const std::invalid_argument&) {
        throw EffectsJsonError(EffectsJsonError::Case::unwritable,
                               "The location \u201C" + location.string() + "\u201D is not absolute.");
    }
}

std::string dumped(const Json& value) {
    try {
        return value.dump();
    } catch (const Json::type_error& error) {
        // Text that is not UTF-8 cannot be written as JSON.
        throw EffectsJsonError(EffectsJsonError::Case::unwritable,
                               std::string("The text cannot be written (") + error.what() + ").");
    }
}

std::filesystem::path urlFrom(const Json& value, const std::string& path) {
    auto location = FileURL::decode(textFrom(value, path));
    if (!location) unreadable(path, "is not a file address.");
    return std::move(*location);
}

// Takes the text by value and raises its letters in place. A length other than 36 skips the loop,
// and the first wrong character ends it. Dashes must stand at 8, 13, 18 and 23, with hex digits
// elsewhere; 'a' (97) becomes 'A' (65). The version and variant digits are not looked at.
std::optional<std::string> canonicalUUID(std::string text) {
    bool canonical = text.size() == 36;
    for (std::size_t i = 0; canonical && i < text.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        canonical = dash ? text[i] == '-' : isHex(text[i]);
        if (text[i] >= 'a' && text[i] <= 'f') text[i] = static_cast<char>(text[i] - 32);
    }
    return canonical ? std::optional(std::move(text)) : std::nullopt;
}

// Returns the upper-case form even when the document has lower case, so ids that differ only in
// case compare equal as text after reading.
std::string uuidFrom(const Json& value, const std::string& path) {
    auto text = canonicalUUID(textFrom(value, path));
    if (!text) unreadable(path, "is not a UUID.");
    return std::move(*text);
}

Json uuidValue(const std::string& uuid, const std::string& path) {
    auto text = canonicalUUID(uuid);
    if (!text)
        throw EffectsJsonError(EffectsJsonError::Case::unwritable,
                               "The value at \u201C" + path + "\u201D is not a UUID.");
    return std::move(*text);
}

Json finiteValue(double value, const std::string& path) {
    // nlohmann writes a value that is not finite as null, which reads back as nothing.
    if (!std::isfinite(value))
        throw EffectsJsonError(EffectsJsonError::Case::unwritable,
                               "The value at \u201C" + path + "\u201D is not a finite number.");
    return value;
}

Json pluginValue(const VST3Plugin& plugin) {
    // nlohmann makes an object, not an array, from a braced list when each entry is a pair that
    // starts with a text. An entry of another shape would turn the whole result into an array.
    return Json{{"bundle", urlValue(plugin.bundle)},
                {"classID", plugin.classID},
                {"name", plugin.name},
                {"kind", std::string(toString(plugin.kind))}};
}

VST3Plugin pluginFrom(const Json& value, const std::string& path) {
    requireObject(value, path);
    VST3Plugin plugin;
    plugin.bundle = urlFrom(required(value, "bundle", path), joinedPath(path, "bundle"));
    plugin.classID = textFrom(required(value, "classID", path), joinedPath(path, "classID"));
    plugin.name = textFrom(required(value, "name", path), joinedPath(path, "name"));
    // A document without a kind, or with null, keeps the default of VST3Plugin; a text that names
    // no known kind is an error and does not fall back.
    if (const Json* kind = optional(value, "kind")) {
        const auto known = pluginKindFrom(textFrom(*kind, joinedPath(path, "kind")));
        if (!known) unreadable(joinedPath(path, "kind"), "is not a kind of plug-in.");
        plugin.kind = *known;
    }
    return plugin;
}

Json parameterValue(const VST3Parameter& parameter) {
    return Json{{"id", parameter.id},
                {"name", parameter.name},
                {"value", finiteValue(parameter.value, "value")},
                {"steps", parameter.steps}};
}

VST3Parameter parameterFrom(const Json& value, const std::string& path) {
    requireObject(value, path);
    VST3Parameter parameter;
    // The cast loses nothing, because integerFrom has already limited the number to
    // 0...4294967295.
    parameter.id = static_cast<std::uint32_t>(integerFrom(required(value, "id", path), joinedPath(path, "id"), 0,
                                                          std::numeric_limits<std::uint32_t>::max()));
    parameter.name = textFrom(required(value, "name", path), joinedPath(path, "name"));
    // Kept as read, even outside 0...1; EffectSlot::sanitized() is what limits it.
    parameter.value = doubleFrom(required(value, "value", path), joinedPath(path, "value"));
    parameter.steps = integerFrom(required(value, "steps", path), joinedPath(path, "steps"),
                                  std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max());
    return parameter;
}

Json slotValue(const EffectSlot& slot) {
    Json object = slotValueWithoutStates(slot);
    // The key is written only for a state that exists, so an absent one is read back as absent.
    if (slot.componentState) object["componentState"] = Base64::encode(*slot.componentState);
    if (slot.controllerState) object["controllerState"] = Base64::encode(*slot.controllerState);
    return object;
}

Json slotValueWithoutStates(const EffectSlot& slot) {
    Json parameters = Json::array();
    for (const VST3Parameter& parameter : slot.parameters) parameters.push_back(parameterValue(parameter));
    Json object{{"id", uuidValue(slot.id, "id")},
                {"plugin", pluginValue(slot.plugin)},
                {"parameters", std::move(parameters)},
                {"bypass", slot.bypass},
                {"hasEditor", slot.hasEditor}};
    return object;
}

EffectSlot slotFrom(const Json& value, const std::string& path) {
    requireObject(value, path);
    EffectSlot slot;
    slot.id = uuidFrom(required(value, "id", path), joinedPath(path, "id"));
    slot.plugin = pluginFrom(required(value, "plugin", path), joinedPath(path, "plugin"));
    const std::string parametersPath = joinedPath(path, "parameters");
    const Json& parameters = required(value, "parameters", path);
    if (!parameters.is_array()) unreadable(parametersPath, "is not a list.");
    // The list's order is kept and repeated ids are not refused. The index goes into the path, so
    // a fault in the third entry is reported at, for example, "parameters[2].steps".
    for (std::size_t i = 0; i < parameters.size(); ++i)
        slot.parameters.push_back(parameterFrom(parameters[i], parametersPath + "[" + std::to_string(i) + "]"));
    slot.bypass = flagFrom(required(value, "bypass", path), joinedPath(path, "bypass"));
    slot.hasEditor = flagFrom(required(value, "hasEditor", path), joinedPath(path, "hasEditor"));
    slot.componentState = stateFrom(value, "componentState", path);
    slot.controllerState = stateFrom(value, "controllerState", path);
    return slot;
}

// All three writers end in dumped(), which turns a failure on text that is not UTF-8 into an
// EffectsJsonError.
std::string encode(const VST3Plugin& plugin) { return dumped(pluginValue(plugin)); }
std::string encode(const VST3Parameter& parameter) { return dumped(parameterValue(parameter)); }
std::string encode(const EffectSlot& slot) { return dumped(slotValue(slot)); }

VST3Plugin decodePlugin(std::string_view text) { return pluginFrom(parsed(text), ""); }
VST3Parameter decodeParameter(std::string_view text) { return parameterFrom(parsed(text), ""); }
EffectSlot decodeSlot(std::string_view text) { return slotFrom(parsed(text), ""); }

}  // namespace velk::EffectsJson
