#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <cmath>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "VelkCore/Features/Music/Effects/EffectsJson.hpp"
#include "VelkCore/Features/Music/Effects/EffectsJsonValues.hpp"
#include "VelkCore/Features/Music/Effects/Live/VST3LiveCommand.hpp"
#include "VelkCore/Features/Music/Effects/Live/VST3LiveStatus.hpp"
#include "VelkCore/Features/Music/Effects/Live/VST3LiveWire.hpp"
#include "VelkCore/Model/Records/RecordCoding.hpp"
#include "VelkCore/Support/Crypto/PostQuantumSignature.hpp"

namespace velk {

namespace {

using Json = nlohmann::json;
using namespace EffectsJson;

constexpr std::string_view liveOperationNames[] = {"play", "stop", "edit", "update", "volume", "snapshot", "closeEditor"};

[[noreturn]] void liveUnreadable(const std::string& key, std::string_view problem) {
    throw EffectsJsonError(EffectsJsonError::Case::unreadable,
                           "The value at \u201C" + key + "\u201D " + std::string(problem));
}

// A 32-bit value written as its shortest decimal form, so 0.1 stays "0.1"
// on the wire rather than the double nearest the float.
Json liveFloatValue(float value, const std::string& key) {
    if (!std::isfinite(value)) return finiteValue(value, key);
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text, value);
    double wide = 0;
    std::from_chars(text, written.ptr, wide);
    return wide;
}

float liveFloatFrom(const Json& object, const std::string& key) {
    const double wide = doubleFrom(required(object, key, ""), key);
    if (std::abs(wide) > static_cast<double>(std::numeric_limits<float>::max()))
        liveUnreadable(key, "is too large for a 32-bit number.");
    return static_cast<float>(wide);
}

bool liveFlagFrom(const Json& object, const std::string& key) {
    const Json& value = required(object, key, "");
    if (!value.is_boolean()) liveUnreadable(key, "is not true or false.");
    return value.get<bool>();
}

std::int64_t liveIntegerFrom(const Json& value, const std::string& key) {
    return integerFrom(value, key, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max());
}

// The trim travels as the record's own JSON.
Json liveTrimValue(const SampleTrim& trim) {
    try {
        return Json::parse(trim.toJson());
    } catch (const RecordCodingError& error) {
        throw EffectsJsonError(EffectsJsonError::Case::unwritable, error.what());
    }
}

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
// only of Base64 characters go around it: a short stand-in in their place
// while the library writes or reads the rest; a state's text is written
// straight into the frame, and read from the received text in place. The
// text on the wire is exactly what writing everything through the library
// gives.
constexpr std::size_t liveLongText = 1024;

bool liveIsBase64Text(std::string_view text) { return Base64::isText(text); }

// A stand-in no library-written text holds by chance: a control character
// (written escaped) around the number. Its uses are counted before any is
// trusted, so even a peer's own string of the same form only costs speed.
std::string liveStandIn(std::size_t index) { return "\\u0001velk-long-text-" + std::to_string(index) + "\\u0001"; }
std::string liveStandInValue(std::size_t index) { return "\x01velk-long-text-" + std::to_string(index) + "\x01"; }

std::size_t liveOccurrences(std::string_view text, std::string_view part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

// A long text written around the library: a string moved out of the value,
// or a plug-in state whose Base64 is made as the frame is copied out.
struct LiveLongText {
    std::string text;
    std::span<const std::uint8_t> state;
    bool isState = false;

    void appendTo(VST3LiveWire::Parts& parts) {
        if (isState) {
            parts.appendBase64(state);
        } else {
            parts.appendText(std::move(text));
        }
    }
    // What the library would have held in the stand-in's place.
    std::string taken() { return isState ? Base64::encode(state) : std::move(text); }
};

// The long texts of one value being written, and the strings standing in
// for them (strings only change value, so the places stay valid).
struct LiveWriting {
    std::vector<LiveLongText> aside;
    std::vector<Json*> places;

    void standIn(Json& place, LiveLongText text) {
        aside.push_back(std::move(text));
        places.push_back(&place);
        place = liveStandInValue(aside.size() - 1);
    }
};

void liveSetAsideLongText(Json& value, LiveWriting& writing) {
    if (value.is_string()) {
        std::string& text = value.get_ref<std::string&>();
        if (text.size() < liveLongText || !liveIsBase64Text(text)) return;
        writing.standIn(value, LiveLongText{std::move(text), {}, false});
    } else if (value.is_structured()) {
        for (Json& inner : value) liveSetAsideLongText(inner, writing);
    }
}

// The value's text in parts, behind room for the frame's length when
// `framed`; the states it names are read from where they lie when the parts
// are copied out.
VST3LiveWire::Parts liveWritten(Json& object, LiveWriting& writing, bool framed) {
    VST3LiveWire::Parts parts;
    if (framed) parts.appendText(std::string(VST3LiveWire::lengthBytes, '\0'));
    const auto finished = [&] {
        if (framed) parts.putLength();
        return std::move(parts);
    };
    liveSetAsideLongText(object, writing);
    if (writing.aside.empty()) {
        parts.appendText(dumped(object));
        return finished();
    }
    const std::string text = dumped(object);
    std::vector<std::pair<std::size_t, std::size_t>> found;  // where each stand-in's text begins, and its index
    for (std::size_t i = 0; i < writing.aside.size(); ++i) {
        const std::string standIn = "\"" + liveStandIn(i) + "\"";
        const std::size_t at = text.find(standIn);
        if (at == std::string::npos || liveOccurrences(text, standIn) != 1) {
            // A string of the stand-in's own form elsewhere: the slow road.
            for (std::size_t j = 0; j < writing.aside.size(); ++j) *writing.places[j] = writing.aside[j].taken();
            parts.appendText(dumped(object));
            return finished();
        }
        found.emplace_back(at, i);
    }
    std::sort(found.begin(), found.end());
    std::size_t from = 0;
    for (const auto& [at, index] : found) {
        parts.appendText(std::string_view(text).substr(from, at + 1 - from));
        writing.aside[index].appendTo(parts);
        from = at + 1 + liveStandIn(index).size();
    }
    parts.appendText(std::string_view(text).substr(from));
    return finished();
}

// A long state as received: its text in the message, and its bytes when
// the text is Base64, decoded as the message was first read.
struct LiveStateText {
    const Json* place = nullptr;
    std::string_view text;
    std::vector<std::uint8_t> bytes;
};

// A parsed record whose slots' long states are still stand-ins, each beside
// its text in the received message, for the slot reader to take in place.
struct LiveParsed {
    Json object;
    std::vector<LiveStateText> states;

    LiveStateText* stateText(const Json& slot, std::string_view key) {
        const auto at = slot.find(key);
        if (at == slot.end()) return nullptr;
        for (LiveStateText& state : states)
            if (state.place == &*at) return &state;
        return nullptr;
    }
};

// The bytes decoded already; else the text decoded now, so a state that is
// not Base64 is reported where the slot reader meets it.
std::vector<std::uint8_t> liveStateBytes(LiveStateText& state, const std::string& path) {
    if (!state.bytes.empty()) return std::move(state.bytes);
    return stateBytesFrom(state.text, path);
}

// The places of the chain's states a slot reader may take in place. Its
// component state only with a controller state absent or long too, so a
// bad state is reported in the order the slot reader checks them.
std::vector<const Json*> liveStatePlaces(const Json& object, const std::vector<Json*>& found) {
    std::vector<const Json*> places;
    if (!object.is_object()) return places;
    const auto chain = object.find("chain");
    if (chain == object.end() || !chain->is_array()) return places;
    const auto isLong = [&](const Json* place) { return std::find(found.begin(), found.end(), place) != found.end(); };
    for (const Json& slot : *chain) {
        if (!slot.is_object()) continue;
        const auto component = slot.find("componentState");
        const auto controller = slot.find("controllerState");
        const Json* componentPlace = component == slot.end() ? nullptr : &*component;
        const Json* controllerPlace = controller == slot.end() ? nullptr : &*controller;
        const bool longController = controllerPlace && isLong(controllerPlace);
        if (longController) places.push_back(controllerPlace);
        if (componentPlace && isLong(componentPlace) &&
            (!controllerPlace || controllerPlace->is_null() || longController))
            places.push_back(componentPlace);
    }
    return places;
}

LiveParsed liveObject(std::string_view text) {
    // The long strings are cut out of the text where they are plain string
    // literals of Base64 characters (no escapes) and put back after parsing.
    std::vector<std::string_view> aside;
    std::vector<std::vector<std::uint8_t>> asideBytes;
    std::string shortened;
    bool usable = text.size() >= liveLongText;
    std::size_t copied = 0;
    for (std::size_t at = text.find('"'); usable && at != std::string_view::npos; at = text.find('"', at + 1)) {
        // A long run of Base64 characters up to the closing quote holds no
        // backslash: found and decoded in one pass over megabytes. Where the
        // decoding stops short of a quote ('=' inside, a cut group), the run
        // goes on as far as the alphabet and '=' do, and is decoded later.
        std::vector<std::uint8_t> bytes;
        std::size_t run = Base64::textRun(text.substr(at + 1, liveLongText));
        if (run == liveLongText) {
            run = Base64::decodeFront(text.substr(at + 1), bytes);
            if (at + 1 + run >= text.size() || text[at + 1 + run] != '"') {
                bytes = {};
                run += Base64::textRun(text.substr(at + 1 + run));
            }
        }
        const bool plainLong = run >= liveLongText && at + 1 + run < text.size() && text[at + 1 + run] == '"';
        // The string's end: the next quote not escaped by a backslash.
        std::size_t end = plainLong ? at + 1 + run : text.find('"', at + 1);
        if (end == std::string_view::npos) {
            usable = false;  // not whole: the library says what is wrong
            break;
        }
        const bool escaped = !plainLong && text.substr(at + 1, end - at - 1).find('\\') != std::string_view::npos;
        if (escaped) {
            end = at + 1;
            while (end < text.size() && text[end] != '"') end += text[end] == '\\' ? 2 : 1;
        }
        if (end >= text.size()) {
            usable = false;  // not whole: the library says what is wrong
            break;
        }
        const std::string_view inner = text.substr(at + 1, end - at - 1);
        if (plainLong) {
            if (shortened.empty()) shortened.reserve(text.size() / 8);
            shortened.append(text.substr(copied, at + 1 - copied));
            shortened.append(liveStandIn(aside.size()));
            aside.push_back(inner);
            asideBytes.push_back(std::move(bytes));
            copied = end;
        }
        at = end;
    }
    LiveParsed result;
    bool putBack = false;
    if (usable && !aside.empty()) {
        shortened.append(text.substr(copied));
        try {
            result.object = parsed(shortened);
            std::vector<Json*> found(aside.size(), nullptr);
            bool unique = true;
            const auto find = [&](auto& self, Json& value) -> void {
                if (value.is_string()) {
                    const std::string& inner = value.get_ref<const std::string&>();
                    for (std::size_t i = 0; i < aside.size(); ++i)
                        if (inner == liveStandInValue(i)) unique = unique && !std::exchange(found[i], &value);
                } else if (value.is_structured()) {
                    for (Json& inner : value) self(self, inner);
                }
            };
            find(find, result.object);
            putBack = unique && std::find(found.begin(), found.end(), nullptr) == found.end();
            if (putBack) {
                const std::vector<const Json*> inPlace = liveStatePlaces(result.object, found);
                for (std::size_t i = 0; i < aside.size(); ++i) {
                    if (std::find(inPlace.begin(), inPlace.end(), found[i]) != inPlace.end()) {
                        result.states.push_back(LiveStateText{found[i], aside[i], std::move(asideBytes[i])});
                    } else {
                        *found[i] = std::string(aside[i]);
                    }
                }
            }
        } catch (const EffectsJsonError&) {
            putBack = false;
        }
    }
    if (!putBack) {
        result.object = parsed(text);
        result.states.clear();
    }
    requireObject(result.object, "");
    return result;
}

// Long states stand in for their text, which the writer places.
Json liveChainValue(const EffectChain& chain, LiveWriting& writing) {
    Json list = Json::array();
    for (const EffectSlot& slot : chain) list.push_back(slotValueWithoutStates(slot));
    for (std::size_t i = 0; i < chain.size(); ++i) {
        Json& object = list[i];
        const auto put = [&](const char* key, const PluginState& state) {
            if (!state) return;
            if (Base64::encodedSize(state->size()) < liveLongText) {
                object[key] = Base64::encode(*state);
            } else {
                writing.standIn(object[key], LiveLongText{{}, *state, true});
            }
        };
        put("componentState", chain[i].componentState);
        put("controllerState", chain[i].controllerState);
    }
    return list;
}

EffectChain liveChainFrom(const Json& value, LiveParsed& parsed) {
    requireList(value, "chain");
    EffectChain chain;
    chain.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        const std::string path = "chain[" + std::to_string(i) + "]";
        const Json& slot = value[i];
        LiveStateText* component = slot.is_object() ? parsed.stateText(slot, "componentState") : nullptr;
        LiveStateText* controller = slot.is_object() ? parsed.stateText(slot, "controllerState") : nullptr;
        if (!component && !controller) {
            chain.push_back(slotFrom(slot, path));
            continue;
        }
        // The slot read with empty states in their place (it is small without
        // them), then the states decoded from the message's text.
        Json light = slot;
        if (component) light["componentState"] = "";
        if (controller) light["controllerState"] = "";
        EffectSlot read = slotFrom(light, path);
        if (component) read.componentState = liveStateBytes(*component, joinedPath(path, "componentState"));
        if (controller) read.controllerState = liveStateBytes(*controller, joinedPath(path, "controllerState"));
        chain.push_back(std::move(read));
    }
    return chain;
}

}  // namespace

std::string_view toString(VST3LiveCommand::Operation operation) {
    return liveOperationNames[static_cast<std::size_t>(operation)];
}

std::optional<VST3LiveCommand::Operation> liveOperationFrom(std::string_view text) {
    for (std::size_t i = 0; i < std::size(liveOperationNames); ++i)
        if (liveOperationNames[i] == text) return static_cast<VST3LiveCommand::Operation>(i);
    return std::nullopt;
}

float VST3LiveCommand::usableRate(float rate) {
    if (!std::isfinite(rate) || rate <= 0) return 1;
    return std::clamp(rate, 1.0f / 32, 32.0f);
}

double VST3LiveCommand::startOffsetSeconds() const {
    if (!startAt || !std::isfinite(*startAt)) return 0;
    const double regionStart = trim && trim->start >= 0 ? trim->start : 0;
    return std::max(0.0, *startAt - regionStart);
}

namespace {

VST3LiveWire::Parts liveCommandText(const VST3LiveCommand& command, bool framed) {
    LiveWriting writing;
    Json object{{"operation", std::string(toString(command.operation))}};
    if (command.requestID) object["requestID"] = uuidValue(*command.requestID, "requestID");
    if (command.source) object["source"] = urlValue(*command.source);
    if (command.trim) object["trim"] = liveTrimValue(*command.trim);
    if (command.sampleID) object["sampleID"] = *command.sampleID;
    if (command.effectID) object["effectID"] = uuidValue(*command.effectID, "effectID");
    if (command.chain) object["chain"] = liveChainValue(*command.chain, writing);
    object["rate"] = liveFloatValue(command.rate, "rate");
    object["pitchCents"] = liveFloatValue(command.pitchCents, "pitchCents");
    object["gainDB"] = liveFloatValue(command.gainDB, "gainDB");
    object["volume"] = liveFloatValue(command.volume, "volume");
    object["tailSeconds"] = finiteValue(command.tailSeconds, "tailSeconds");
    object["loops"] = command.loops;
    if (command.startAt) object["startAt"] = finiteValue(*command.startAt, "startAt");
    return liveWritten(object, writing, framed);
}

VST3LiveWire::Parts liveStatusText(const VST3LiveStatus& status, bool framed) {
    LiveWriting writing;
    Json object = Json::object();
    if (status.requestID) object["requestID"] = uuidValue(*status.requestID, "requestID");
    if (status.playbackToken) object["playbackToken"] = uuidValue(*status.playbackToken, "playbackToken");
    if (status.sampleID) object["sampleID"] = *status.sampleID;
    object["duration"] = finiteValue(status.duration, "duration");
    if (status.chain) object["chain"] = liveChainValue(*status.chain, writing);
    if (status.error) object["error"] = *status.error;
    return liveWritten(object, writing, framed);
}

}  // namespace

std::string VST3LiveCommand::encoded() const { return liveCommandText(*this, false).joined(); }
std::string VST3LiveCommand::encodedFrame() const { return liveCommandText(*this, true).joined(); }
VST3LiveWire::Parts VST3LiveCommand::encodedParts() const { return liveCommandText(*this, true); }

VST3LiveCommand VST3LiveCommand::decoded(std::string_view text) {
    LiveParsed read = liveObject(text);
    const Json& object = read.object;
    const auto operation = liveOperationFrom(textFrom(required(object, "operation", ""), "operation"));
    if (!operation) liveUnreadable("operation", "is not a live operation.");
    VST3LiveCommand command(*operation);
    if (const Json* value = optional(object, "requestID")) command.requestID = uuidFrom(*value, "requestID");
    if (const Json* value = optional(object, "source")) command.source = urlFrom(*value, "source");
    if (const Json* value = optional(object, "trim")) command.trim = liveTrimFrom(*value);
    if (const Json* value = optional(object, "sampleID")) command.sampleID = liveIntegerFrom(*value, "sampleID");
    if (const Json* value = optional(object, "effectID")) command.effectID = uuidFrom(*value, "effectID");
    if (const Json* value = optional(object, "chain")) command.chain = liveChainFrom(*value, read);
    command.rate = liveFloatFrom(object, "rate");
    command.pitchCents = liveFloatFrom(object, "pitchCents");
    command.gainDB = liveFloatFrom(object, "gainDB");
    command.volume = liveFloatFrom(object, "volume");
    command.tailSeconds = doubleFrom(required(object, "tailSeconds", ""), "tailSeconds");
    command.loops = liveFlagFrom(object, "loops");
    if (const Json* value = optional(object, "startAt")) command.startAt = doubleFrom(*value, "startAt");
    return command;
}

std::string VST3LiveHello::encoded() const { return dumped(Json{{"token", uuidValue(token, "token")}}); }

VST3LiveHello VST3LiveHello::decoded(std::string_view text) {
    const Json object = liveObject(text).object;
    return VST3LiveHello{uuidFrom(required(object, "token", ""), "token")};
}

std::string VST3LiveStatus::encoded() const { return liveStatusText(*this, false).joined(); }
std::string VST3LiveStatus::encodedFrame() const { return liveStatusText(*this, true).joined(); }
VST3LiveWire::Parts VST3LiveStatus::encodedParts() const { return liveStatusText(*this, true); }

VST3LiveStatus VST3LiveStatus::decoded(std::string_view text) {
    LiveParsed read = liveObject(text);
    const Json& object = read.object;
    VST3LiveStatus status;
    if (const Json* value = optional(object, "requestID")) status.requestID = uuidFrom(*value, "requestID");
    if (const Json* value = optional(object, "playbackToken")) status.playbackToken = uuidFrom(*value, "playbackToken");
    if (const Json* value = optional(object, "sampleID")) status.sampleID = liveIntegerFrom(*value, "sampleID");
    status.duration = doubleFrom(required(object, "duration", ""), "duration");
    if (const Json* value = optional(object, "chain")) status.chain = liveChainFrom(*value, read);
    if (const Json* value = optional(object, "error")) status.error = textFrom(*value, "error");
    return status;
}

}  // namespace velk
