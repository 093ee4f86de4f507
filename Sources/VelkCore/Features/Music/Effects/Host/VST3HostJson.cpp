/*
 * Turns host requests and replies into JSON text and back for the files that pass between the
 * program and the host process. An absent field is left out when writing and stays empty when
 * reading, so presence itself survives the round trip. Keys are spelled separately in the writing
 * and the reading function, and the two must be changed together. Decoding checks the form of the
 * values, not whether a job has the fields it needs; the worker does that when it runs the job.
 */
#include <array>
#include <limits>

#include <nlohmann/json.hpp>

#include "VelkCore/Features/Music/Effects/EffectsJson.hpp"
#include "VelkCore/Features/Music/Effects/EffectsJsonValues.hpp"
#include "VelkCore/Features/Music/Effects/Host/VST3HostRequest.hpp"

namespace velk {

namespace EffectsJson {
namespace {

// The list hostOperationFrom searches. An operation added to the enumeration but not here could
// still be written, yet its text would be refused on reading.
constexpr std::array<VST3HostRequest::Operation, 5> hostOperations{
        VST3HostRequest::Operation::inspect, VST3HostRequest::Operation::parameters, VST3HostRequest::Operation::render,
        VST3HostRequest::Operation::editor, VST3HostRequest::Operation::live};

// The key doubles as the path given to urlFrom, which is right only for keys at the top level of
// the object.
std::optional<std::filesystem::path> optionalURL(const nlohmann::json& object, std::string_view key) {
    const nlohmann::json* value = optional(object, key);
    return value ? std::optional(urlFrom(*value, std::string(key))) : std::nullopt;
}

// Record can't be deduced from the arguments, so callers name it. Each element is read under its
// own path: with path "chain", the second element is read as "chain[1]". An empty list gives an
// empty vector, which the callers store as a present field.
template <class Record, class Read>
std::vector<Record> listFrom(const nlohmann::json& value, const std::string& path, Read read) {
    requireList(value, path);
    std::vector<Record> records;
    records.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i)
        records.push_back(read(value[i], path + "[" + std::to_string(i) + "]"));
    return records;
}

template <class Record, class Write>
nlohmann::json listValue(const std::vector<Record>& records, Write write) {
    // Starts as an array because a default-constructed JSON value is null, and an empty list would
    // then be written as null instead of [].
    nlohmann::json list = nlohmann::json::array();
    for (const Record& record : records) list.push_back(write(record));
    return list;
}

// Tests presence, not content: a chain with no slots is still written, as [], and so stays
// distinct from a request without a chain.
std::string encodedRequest(const VST3HostRequest& request) {
    nlohmann::json object{{"operation", std::string(toString(request.operation))}};
    if (request.bundle) object["bundle"] = urlValue(*request.bundle);
    if (request.plugin) object["plugin"] = pluginValue(*request.plugin);
    if (request.slot) object["slot"] = slotValue(*request.slot);
    if (request.chain) object["chain"] = listValue(*request.chain, slotValue);
    if (request.source) object["source"] = urlValue(*request.source);
    if (request.destination) object["destination"] = urlValue(*request.destination);
    // JSON has no form for infinity or NaN, hence the finite check with the key's name.
    if (request.tailSeconds) object["tailSeconds"] = finiteValue(*request.tailSeconds, "tailSeconds");
    if (request.sessionDirectory) object["sessionDirectory"] = urlValue(*request.sessionDirectory);
    if (request.socketPort) object["socketPort"] = *request.socketPort;
    if (request.socketToken) object["socketToken"] = uuidValue(*request.socketToken, "socketToken");
    if (request.heartbeat) object["heartbeat"] = urlValue(*request.heartbeat);
    return dumped(object);
}

// Asks for no key but "operation" at this level; the rest are taken when present. A render request
// without a chain therefore decodes here and is refused later by VST3HostWorker::run.
VST3HostRequest decodedRequest(std::string_view text) {
    const nlohmann::json object = parsed(text);
    requireObject(object, "");
    VST3HostRequest request;
    const std::string operationText = textFrom(required(object, "operation", ""), "operation");
    const auto operation = hostOperationFrom(operationText);
    // An unknown job is an error rather than a fallback to the default operation, inspect, which
    // would run a different job from the one asked for.
    if (!operation)
        throw EffectsJsonError(
                EffectsJsonError::Case::unreadable,
                "The value at \u201Coperation\u201D is not a job the host knows: \u201C" + operationText + "\u201D.");
    request.operation = *operation;
    request.bundle = optionalURL(object, "bundle");
    if (const auto* value = optional(object, "plugin")) request.plugin = pluginFrom(*value, "plugin");
    if (const auto* value = optional(object, "slot")) request.slot = slotFrom(*value, "slot");
    if (const auto* value = optional(object, "chain")) request.chain = listFrom<EffectSlot>(*value, "chain", slotFrom);
    request.source = optionalURL(object, "source");
    request.destination = optionalURL(object, "destination");
    if (const auto* value = optional(object, "tailSeconds")) request.tailSeconds = doubleFrom(*value, "tailSeconds");
    request.sessionDirectory = optionalURL(object, "sessionDirectory");
    // The bounds 0 to 65535 go to integerFrom ahead of the narrowing cast, which alone would turn
    // 65536 into 0.
    if (const auto* value = optional(object, "socketPort"))
        request.socketPort = static_cast<std::uint16_t>(
                integerFrom(*value, "socketPort", 0, std::numeric_limits<std::uint16_t>::max()));
    if (const auto* value = optional(object, "socketToken")) request.socketToken = uuidFrom(*value, "socketToken");
    request.heartbeat = optionalURL(object, "heartbeat");
    return request;
}

std::string encodedReply(const VST3HostReply& reply) {
    // Starts as an object so that a reply with no fields, such as a successful render's, is
    // written as {} and not null; decodedReply requires an object.
    nlohmann::json object = nlohmann::json::object();
    if (reply.plugins) object["plugins"] = listValue(*reply.plugins, pluginValue);
    if (reply.parameters) object["parameters"] = listValue(*reply.parameters, parameterValue);
    if (reply.slot) object["slot"] = slotValue(*reply.slot);
    if (reply.error) object["error"] = *reply.error;
    return dumped(object);
}

VST3HostReply decodedReply(std::string_view text) {
    const nlohmann::json object = parsed(text);
    requireObject(object, "");
    VST3HostReply reply;
    if (const auto* value = optional(object, "plugins"))
        reply.plugins = listFrom<VST3Plugin>(*value, "plugins", pluginFrom);
    if (const auto* value = optional(object, "parameters"))
        reply.parameters = listFrom<VST3Parameter>(*value, "parameters", parameterFrom);
    if (const auto* value = optional(object, "slot")) reply.slot = slotFrom(*value, "slot");
    // An error is read like any other field and does not throw here; VST3HostRequest::send turns
    // it into an exception.
    if (const auto* value = optional(object, "error")) reply.error = textFrom(*value, "error");
    return reply;
}

}  // namespace
}  // namespace EffectsJson

// These words are the form stored in the request file. Reading compares against this same
// function, so changing a word changes both directions at once.
std::string_view toString(VST3HostRequest::Operation operation) {
    switch (operation) {
        case VST3HostRequest::Operation::inspect: return "inspect";
        case VST3HostRequest::Operation::parameters: return "parameters";
        case VST3HostRequest::Operation::render: return "render";
        case VST3HostRequest::Operation::editor: return "editor";
        case VST3HostRequest::Operation::live: return "live";
    }
    // Reached only by a value outside the enumerators. With no default label, compilers can warn
    // when a new operation lacks a case.
    return "inspect";
}

// The match is exact, including case: "render" is found, "Render" gives nothing.
std::optional<VST3HostRequest::Operation> hostOperationFrom(std::string_view text) {
    for (const auto operation : EffectsJson::hostOperations) {
        if (toString(operation) == text) return operation;
    }
    return std::nullopt;
}

std::string VST3HostRequest::encoded() const { return EffectsJson::encodedRequest(*this); }
VST3HostRequest VST3HostRequest::decoded(std::string_view text) { return EffectsJson::decodedRequest(text); }
std::string VST3HostReply::encoded() const { return EffectsJson::encodedReply(*this); }
VST3HostReply VST3HostReply::decoded(std::string_view text) { return EffectsJson::decodedReply(text); }

}  // namespace velk
