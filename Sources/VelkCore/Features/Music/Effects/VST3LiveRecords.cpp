/*
 * Turns the live session's command, hello and status records into JSON text and back. Each encoder
 * fills a JSON object field by field, leaving out optional fields that are unset, and each decoder
 * parses the text, insists on an object and reads the same keys. Long Base64 strings take a detour
 * around the JSON library in both directions, with the plain library path as the fallback whenever
 * the detour cannot be proved exact. Problems found here are thrown as EffectsJsonError, and
 * nothing is kept between calls.
 */
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "VelkCore/Features/Music/Effects/EffectsJson.hpp"
#include "VelkCore/Features/Music/Effects/EffectsJsonValues.hpp"
#include "VelkCore/Features/Music/Effects/VST3LiveCommand.hpp"
#include "VelkCore/Features/Music/Effects/VST3LiveStatus.hpp"
#include "VelkCore/Model/Records/RecordCoding.hpp"
#include "VelkCore/Support/Crypto/PostQuantumSignature.hpp"

namespace velk {

namespace {

using Json = nlohmann::json;
using namespace EffectsJson;

// A name's position is the numeric value of its Operation: toString indexes this list and
// liveOperationFrom casts the index back. The order must therefore match the enumeration, and the
// spellings are what travels on the wire.
constexpr std::string_view liveOperationNames[] = {"play", "stop", "edit", "update", "volume", "snapshot", "closeEditor"};

// Never returns, so a caller may go straight on to use the value it has just checked. For the key
// "loops" the sentence begins: The value at “loops”.
[[noreturn]] void liveUnreadable(const std::string& key, std::string_view problem) {
    throw EffectsJsonError(EffectsJsonError::Case::unreadable,
                           "The value at \u201C" + key + "\u201D " + std::string(problem));
}

// A 32-bit value written as its shortest decimal form, so 0.1 stays "0.1"
// on the wire rather than the double nearest the float.
Json liveFloatValue(float value, const std::string& key) {
    // JSON has no NaN or infinity, so such a value goes to finiteValue with its key and skips the
    // text conversion.
    if (!std::isfinite(value)) return finiteValue(value, key);
    // The shortest form of a float, such as "-1.17549435e-38", is well under 32 characters, which
    // is why the conversion's error code is not looked at.
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text, value);
    // Widening 0.1f directly would give 0.10000000149011612. Reading its short text "0.1" as a
    // double gives the double that prints as 0.1 again.
    double wide = 0;
    std::from_chars(text, written.ptr, wide);
    return wide;
}

// The number is read at double precision and then narrowed, so the 0.1 written by liveFloatValue
// comes back as the float 0.1f.
float liveFloatFrom(const Json& object, const std::string& key) {
    const double wide = doubleFrom(required(object, key, ""), key);
    // Checked before the cast because converting a double beyond the float range is undefined. The
    // limit is about 3.4e38, so 1e39 is refused.
    if (std::abs(wide) > static_cast<double>(std::numeric_limits<float>::max()))
        liveUnreadable(key, "is too large for a 32-bit number.");
    return static_cast<float>(wide);
}

// Accepts only a JSON true or false; 0, 1 and "true" are refused rather than converted.
bool liveFlagFrom(const Json& object, const std::string& key) {
    const Json& value = required(object, key, "");
    if (!value.is_boolean()) liveUnreadable(key, "is not true or false.");
    return value.get<bool>();
}

// The bounds are those of std::int64_t itself, so a whole number that fits is not refused for its
// size, negative ones included.
std::int64_t liveIntegerFrom(const Json& value, const std::string& key) {
    return integerFrom(value, key, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max());
}

// Starting from an array keeps an empty chain as [] rather than null, so a reader can tell an
// empty chain from one that was not sent.
Json liveChainValue(const EffectChain& chain) {
    Json list = Json::array();
    for (std::size_t i = 0; i < chain.size(); ++i) list.push_back(slotValue(chain[i]));
    return list;
}

// Slots keep their order. Each is read under its own path, such as "chain[2]", so that a problem
// can be traced to the slot it came from.
EffectChain liveChainFrom(const Json& value) {
    requireList(value, "chain");
    EffectChain chain;
    chain.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) chain.push_back(slotFrom(value[i], "chain[" + std::to_string(i) + "]"));
    return chain;
}

// The trim travels as the record's own JSON.
Json liveTrimValue(const SampleTrim& trim) {
    // The record's text is parsed again so that the trim nests as an object instead of a quoted
    // string. Its own error type is translated, leaving callers one type to catch.
    try {
        return Json::parse(trim.toJson());
    } catch (const RecordCodingError& error) {
        throw EffectsJsonError(EffectsJsonError::Case::unwritable, error.what());
    }
}

// The reverse of liveTrimValue: the nested object is written out as text for the record's own
// reader, after checking that it is an object at all.
SampleTrim liveTrimFrom(const Json& value) {
    requireObject(value, "trim");
    try {
        return SampleTrim::fromJson(value.dump());
    } catch (const RecordCodingError& error) {
        throw EffectsJsonError(EffectsJsonError::Case::unreadable, error.what());
    }
}

// Plug-in state travels as Base64 text of up to megabytes, which the JSON
// library writes and reads a character at a time. Strings this long made
// only of Base64 characters go around it: set aside before writing or
// reading, a short stand-in in their place, and put back after. The text on
// the wire is exactly what writing everything through the library gives.
constexpr std::size_t liveLongText = 1024;

bool liveIsBase64Text(std::string_view text) { return Base64::isText(text); }

// A stand-in no library-written text holds by chance: a control character
// (written escaped) around the number. Its uses are counted before any is
// trusted, so even a peer's own string of the same form only costs speed.
std::string liveStandIn(std::size_t index) { return "\\u0001velk-long-text-" + std::to_string(index) + "\\u0001"; }
std::string liveStandInValue(std::size_t index) { return "\x01velk-long-text-" + std::to_string(index) + "\x01"; }

// Counts uses that do not overlap, searching on from the end of each match. The part must not be
// empty, since the search would then stay at the same place for ever.
std::size_t liveOccurrences(std::string_view text, std::string_view part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

// Strings only change value here, so the places stay valid.
void liveSetAsideLongText(Json& value, std::vector<std::string>& aside, std::vector<Json*>& places) {
    // Walks the whole tree and replaces each long Base64 string in place. Object keys are not
    // visited, only values.
    if (value.is_string()) {
        std::string& text = value.get_ref<std::string&>();
        // The length is compared first because it costs nothing, while the character test has to
        // read the string.
        if (text.size() < liveLongText || !liveIsBase64Text(text)) return;
        aside.push_back(std::move(text));
        places.push_back(&value);
        value = liveStandInValue(aside.size() - 1);
    } else if (value.is_structured()) {
        for (Json& inner : value) liveSetAsideLongText(inner, aside, places);
    }
}

std::string liveDumped(Json object) {
    std::vector<std::string> aside;
    std::vector<Json*> places;
    liveSetAsideLongText(object, aside, places);
    if (aside.empty()) return dumped(object);
    const std::string text = dumped(object);
    std::vector<std::pair<std::size_t, std::size_t>> found;  // where each stand-in's text begins, and its index
    std::size_t total = text.size();
    for (std::size_t i = 0; i < aside.size(); ++i) {
        // The quotes are part of the search, so only a complete string literal matches, not the
        // same characters inside a longer string.
        const std::string standIn = "\"" + liveStandIn(i) + "\"";
        const std::size_t at = text.find(standIn);
        if (at == std::string::npos || liveOccurrences(text, standIn) != 1) {
            // A string of the stand-in's own form elsewhere: the slow road.
            for (std::size_t j = 0; j < aside.size(); ++j) *places[j] = std::move(aside[j]);
            return dumped(object);
        }
        found.emplace_back(at, i);
        total += aside[i].size();
    }
    std::sort(found.begin(), found.end());
    std::string joined;
    joined.reserve(total);
    std::size_t from = 0;
    for (const auto& [at, index] : found) {
        joined.append(text, from, at + 1 - from);
        joined.append(aside[index]);
        from = at + 1 + liveStandIn(index).size();
    }
    joined.append(text, from, std::string::npos);
    return joined;
}

// Parses a message and insists that it is an object. The detour is only a faster way to the same
// result: unless every string finds exactly one place again, the original text is parsed as it
// came.
Json liveObject(std::string_view text) {
    // The long strings are cut out of the text where they are plain string
    // literals of Base64 characters (no escapes) and put back after parsing.
    std::vector<std::string> aside;
    std::string shortened;
    // A text shorter than the limit cannot contain a string that long, so it goes straight to the
    // parser.
    bool usable = text.size() >= liveLongText;
    std::size_t copied = 0;
    // Goes from one string literal to the next: at stands on an opening quote and is moved to the
    // closing one at the end of each pass. Keys are passed over in the same way as values.
    for (std::size_t at = text.find('"'); usable && at != std::string_view::npos; at = text.find('"', at + 1)) {
        // The string's end: the next quote not escaped by a backslash.
        std::size_t end = text.find('"', at + 1);
        if (end == std::string_view::npos) {
            usable = false;  // not whole: the library says what is wrong
            break;
        }
        // A backslash before the next quote means that quote may itself be escaped, so the end is
        // searched again character by character.
        const bool escaped = text.substr(at + 1, end - at - 1).find('\\') != std::string_view::npos;
        if (escaped) {
            // A backslash takes the character after it along. In "a\"b" the scan goes from 1 to 2,
            // jumps to 4 and stops at the real end, 5.
            end = at + 1;
            while (end < text.size() && text[end] != '"') end += text[end] == '\\' ? 2 : 1;
        }
        // The jump of two can pass the end of the text, hence the comparison with >=.
        if (end >= text.size()) {
            usable = false;  // not whole: the library says what is wrong
            break;
        }
        const std::string_view inner = text.substr(at + 1, end - at - 1);
        // A string with escapes stays where it is, because its raw characters are not its value.
        if (!escaped && inner.size() >= liveLongText && liveIsBase64Text(inner)) {
            if (shortened.empty()) shortened.reserve(text.size() / 8);
            shortened.append(text.substr(copied, at + 1 - copied));
            shortened.append(liveStandIn(aside.size()));
            aside.emplace_back(inner);
            // Set to the closing quote, which thus begins the next piece copied.
            copied = end;
        }
        at = end;
    }
    Json object;
    bool putBack = false;
    if (usable && !aside.empty()) {
        shortened.append(text.substr(copied));
        try {
            object = parsed(shortened);
            std::vector<Json*> found(aside.size(), nullptr);
            bool unique = true;
            // The lambda is handed itself as self because it has no name to call itself by.
            const auto find = [&](auto& self, Json& value) -> void {
                if (value.is_string()) {
                    const std::string& inner = value.get_ref<const std::string&>();
                    for (std::size_t i = 0; i < aside.size(); ++i)
                        if (inner == liveStandInValue(i)) unique = unique && !std::exchange(found[i], &value);
                } else if (value.is_structured()) {
                    for (Json& inner : value) self(self, inner);
                }
            };
            find(find, object);
            // A place can stay null when the long string was an object key or when a repeated key
            // replaced its value. Both cases fall back to the full parse.
            putBack = unique && std::find(found.begin(), found.end(), nullptr) == found.end();
            if (putBack)
                for (std::size_t i = 0; i < aside.size(); ++i) *found[i] = std::move(aside[i]);
        } catch (const EffectsJsonError&) {
            // The error is dropped on purpose: parsing the original text below reports the problem
            // in terms of what was sent, not of the shortened copy.
            putBack = false;
        }
    }
    if (!putBack) object = parsed(text);
    requireObject(object, "");
    return object;
}

}  // namespace

std::string_view toString(VST3LiveCommand::Operation operation) {
    return liveOperationNames[static_cast<std::size_t>(operation)];
}

// The match is exact, including case. An unknown name gives no value, which decoded() turns into
// an error.
std::optional<VST3LiveCommand::Operation> liveOperationFrom(std::string_view text) {
    for (std::size_t i = 0; i < std::size(liveOperationNames); ++i)
        if (liveOperationNames[i] == text) return static_cast<VST3LiveCommand::Operation>(i);
    return std::nullopt;
}

// NaN, infinity, zero and negative rates become 1, normal speed. The rest are limited to 1/32 to
// 32, so 100 gives 32 and 0.01 gives 0.03125. The finite test comes first because clamping NaN
// would return NaN.
float VST3LiveCommand::usableRate(float rate) {
    if (!std::isfinite(rate) || rate <= 0) return 1;
    return std::clamp(rate, 1.0f / 32, 32.0f);
}

double VST3LiveCommand::startOffsetSeconds() const {
    if (!startAt || !std::isfinite(*startAt)) return 0;
    const double regionStart = trim && trim->start >= 0 ? trim->start : 0;
    return std::max(0.0, *startAt - regionStart);
}

// Optional fields appear only when set, while rate, pitch, gain, volume, tail and loops are always
// written because decoded() reads them as required.
std::string VST3LiveCommand::encoded() const {
    Json object{{"operation", std::string(toString(operation))}};
    if (requestID) object["requestID"] = uuidValue(*requestID, "requestID");
    if (source) object["source"] = urlValue(*source);
    if (trim) object["trim"] = liveTrimValue(*trim);
    if (sampleID) object["sampleID"] = *sampleID;
    if (effectID) object["effectID"] = uuidValue(*effectID, "effectID");
    if (chain) object["chain"] = liveChainValue(*chain);
    object["rate"] = liveFloatValue(rate, "rate");
    object["pitchCents"] = liveFloatValue(pitchCents, "pitchCents");
    object["gainDB"] = liveFloatValue(gainDB, "gainDB");
    object["volume"] = liveFloatValue(volume, "volume");
    object["tailSeconds"] = finiteValue(tailSeconds, "tailSeconds");
    object["loops"] = loops;
    if (startAt) object["startAt"] = finiteValue(*startAt, "startAt");
    return liveDumped(std::move(object));
}

// The operation is read first because the command is constructed from it. Keys not asked for below
// are ignored, and an absent optional key leaves its field unset.
VST3LiveCommand VST3LiveCommand::decoded(std::string_view text) {
    const Json object = liveObject(text);
    const auto operation = liveOperationFrom(textFrom(required(object, "operation", ""), "operation"));
    if (!operation) liveUnreadable("operation", "is not a live operation.");
    VST3LiveCommand command(*operation);
    if (const Json* value = optional(object, "requestID")) command.requestID = uuidFrom(*value, "requestID");
    if (const Json* value = optional(object, "source")) command.source = urlFrom(*value, "source");
    if (const Json* value = optional(object, "trim")) command.trim = liveTrimFrom(*value);
    if (const Json* value = optional(object, "sampleID")) command.sampleID = liveIntegerFrom(*value, "sampleID");
    if (const Json* value = optional(object, "effectID")) command.effectID = uuidFrom(*value, "effectID");
    if (const Json* value = optional(object, "chain")) command.chain = liveChainFrom(*value);
    command.rate = liveFloatFrom(object, "rate");
    command.pitchCents = liveFloatFrom(object, "pitchCents");
    command.gainDB = liveFloatFrom(object, "gainDB");
    command.volume = liveFloatFrom(object, "volume");
    command.tailSeconds = doubleFrom(required(object, "tailSeconds", ""), "tailSeconds");
    command.loops = liveFlagFrom(object, "loops");
    if (const Json* value = optional(object, "startAt")) command.startAt = doubleFrom(*value, "startAt");
    return command;
}

// A hello holds one short identifier, so it is written directly without looking for long strings.
std::string VST3LiveHello::encoded() const { return dumped(Json{{"token", uuidValue(token, "token")}}); }

VST3LiveHello VST3LiveHello::decoded(std::string_view text) {
    const Json object = liveObject(text);
    return VST3LiveHello{uuidFrom(required(object, "token", ""), "token")};
}

// The duration is always written and the rest only when set. The chain can carry long plug-in
// state, which is why the text goes through liveDumped.
std::string VST3LiveStatus::encoded() const {
    Json object = Json::object();
    if (requestID) object["requestID"] = uuidValue(*requestID, "requestID");
    if (playbackToken) object["playbackToken"] = uuidValue(*playbackToken, "playbackToken");
    if (sampleID) object["sampleID"] = *sampleID;
    object["duration"] = finiteValue(duration, "duration");
    if (chain) object["chain"] = liveChainValue(*chain);
    if (error) object["error"] = *error;
    return liveDumped(std::move(object));
}

// Mirrors encoded(): only the duration is required, so a status without an error or a chain is
// complete.
VST3LiveStatus VST3LiveStatus::decoded(std::string_view text) {
    const Json object = liveObject(text);
    VST3LiveStatus status;
    if (const Json* value = optional(object, "requestID")) status.requestID = uuidFrom(*value, "requestID");
    if (const Json* value = optional(object, "playbackToken")) status.playbackToken = uuidFrom(*value, "playbackToken");
    if (const Json* value = optional(object, "sampleID")) status.sampleID = liveIntegerFrom(*value, "sampleID");
    status.duration = doubleFrom(required(object, "duration", ""), "duration");
    if (const Json* value = optional(object, "chain")) status.chain = liveChainFrom(*value);
    if (const Json* value = optional(object, "error")) status.error = textFrom(*value, "error");
    return status;
}

}  // namespace velk
