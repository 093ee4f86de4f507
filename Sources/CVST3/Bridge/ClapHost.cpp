// What the bridge gives a CLAP plug-in: its host record, the host extensions,
// the thread checks and the event lists.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

#include "Bridge/ClapRecords.hpp"

namespace clapbridge {

namespace {

// Each thread has its own copy, false until an AudioThreadScope sets it, so a scope on one thread
// leaves the answers given on other threads alone.
thread_local bool audioThread = false;

// Relies on fillHost having stored the effect's address in host_data, so an effect must not move
// while its plug-in holds the host record.
Effect& effectOfHost(const clap_host_t* host) { return *static_cast<Effect*>(host->host_data); }

bool hostIsMainThread(const clap_host_t*) { return !audioThread; }
bool hostIsAudioThread(const clap_host_t*) { return audioThread; }
constexpr clap_host_thread_check_t hostThreadCheck{hostIsMainThread, hostIsAudioThread};

// Only raises an atomic flag, whatever the rescan flags say, so a plug-in thread may call it while
// the effect is in use elsewhere.
void hostParamsRescan(const clap_host_t* host, clap_param_rescan_flags) { effectOfHost(host).rescanNeeded = true; }
void hostParamsClear(const clap_host_t*, clap_id, clap_param_clear_flags) {}
// Shares its flag with hostRequestCallback, so one runRequestedCallback answers both with a single
// on_main_thread call.
void hostParamsRequestFlush(const clap_host_t* host) { effectOfHost(host).callbackRequested = true; }
constexpr clap_host_params_t hostParams{hostParamsRescan, hostParamsClear, hostParamsRequestFlush};

void hostNothing(const clap_host_t*) {}
constexpr clap_host_state_t hostState{hostNothing};
constexpr clap_host_latency_t hostLatency{hostNothing};
constexpr clap_host_tail_t hostTail{hostNothing};

// The plug-in's messages are dropped: nothing here reports text.
void hostLogDropped(const clap_host_t*, clap_log_severity, const char*) {}
constexpr clap_host_log_t hostLog{hostLogDropped};

bool hostPortsRescanFlagSupported(const clap_host_t*, std::uint32_t) { return false; }
void hostPortsRescan(const clap_host_t*, std::uint32_t) {}
constexpr clap_host_audio_ports_t hostAudioPorts{hostPortsRescanFlagSupported, hostPortsRescan};

bool hostGuiRequestResize(const clap_host_t* host, std::uint32_t width, std::uint32_t height) {
    return editorRequestResize(effectOfHost(host), width, height);
}
bool hostGuiAgree(const clap_host_t*) { return true; }
void hostGuiClosed(const clap_host_t*, bool) {}
// Filled by position: requests to show and to hide are both agreed to without doing anything, and
// only a resize request reaches the editor.
constexpr clap_host_gui_t hostGui{hostNothing, hostGuiRequestResize, hostGuiAgree, hostGuiAgree, hostGuiClosed};

struct HostExtension {
    // A string_view makes the comparison in hostExtension one of text, not of pointers; the
    // plug-in's id string has an address of its own.
    std::string_view id;
    const void* table;
};
constexpr HostExtension hostExtensions[] = {
        {CLAP_EXT_THREAD_CHECK, &hostThreadCheck}, {CLAP_EXT_PARAMS, &hostParams},
        {CLAP_EXT_STATE, &hostState},              {CLAP_EXT_LATENCY, &hostLatency},
        {CLAP_EXT_TAIL, &hostTail},                {CLAP_EXT_LOG, &hostLog},
        {CLAP_EXT_AUDIO_PORTS, &hostAudioPorts},   {CLAP_EXT_GUI, &hostGui},
};

void hostRequestCallback(const clap_host_t* host) { requestMainThreadCallback(effectOfHost(host)); }

std::uint32_t inputSize(const clap_input_events_t* list) { return static_cast<const InputList*>(list->ctx)->count(); }

// The header is the event's first member, so the plug-in can cast the result to the full parameter
// event. The pointer is into the caller's array, which must stay unchanged while the list is in
// use.
const clap_event_header_t* inputGet(const clap_input_events_t* list, std::uint32_t index) {
    const auto* input = static_cast<const InputList*>(list->ctx);
    return index < input->count() ? &input->at(index).header : nullptr;
}

// Every event is taken; a parameter value the plug-in reports is what it now holds.
bool outputPush(const clap_output_events_t* list, const clap_event_header_t* event) {
    // The size test guards the copy below, which would read past the end of a shorter event.
    // Events of other kinds are reported as taken and ignored.
    if (!event || event->space_id != CLAP_CORE_EVENT_SPACE_ID || event->type != CLAP_EVENT_PARAM_VALUE ||
        event->size < sizeof(clap_event_param_value_t))
        return true;
    clap_event_param_value_t value;
    std::memcpy(&value, event, sizeof value);
    // process skips a caller's value that equals the known one, so this decides what is sent
    // later: after the plug-in reports 0.5, a caller's plain 0.5 makes no event.
    static_cast<Effect*>(list->ctx)->known[value.param_id] = value.value;
    return true;
}

}  // namespace

// Keeps the earlier value instead of assuming false, so the end of a nested scope leaves the
// thread marked until the outer one ends.
AudioThreadScope::AudioThreadScope() : was_(audioThread) { audioThread = true; }
AudioThreadScope::~AudioThreadScope() { audioThread = was_; }

void fillHost(Effect& effect) {
    effect.host.clap_version = {CLAP_VERSION_MAJOR, CLAP_VERSION_MINOR, CLAP_VERSION_REVISION};
    effect.host.host_data = &effect;
    effect.host.name = "Tessmere";
    effect.host.vendor = "Tessmere";
    effect.host.url = "";
    effect.host.version = "1";
    effect.host.get_extension = hostExtension;
    effect.host.request_restart = hostNothing;
    effect.host.request_process = hostNothing;
    effect.host.request_callback = hostRequestCallback;
    // Without this entry runPostedCallback would take the effect for a destroyed one and drop its
    // callbacks. mainLoopEffectGone is the counterpart.
    mainLoopEffectMade(effect);
}

// The fixed table is searched first; other ids go to mainLoopExtension, which returns null for
// those it does not know either.
const void* hostExtension(const clap_host_t*, const char* id) {
    if (!id) return nullptr;
    for (const HostExtension& extension : hostExtensions)
        if (extension.id == id) return extension.table;
    return mainLoopExtension(id);
}

// ctx points at this very object, which is why copying is deleted: a copy's ctx would still name
// the first list.
InputList::InputList(const clap_event_param_value_t* events, std::uint32_t count)
    : list{this, inputSize, inputGet}, events_(events), count_(count) {}

OutputList::OutputList(Effect& effect) : list{&effect, outputPush} {}

const Parameter* listedParameter(const Effect& effect, clap_id id) {
    // Plug-ins often number their parameters by index: that needs no lookup.
    if (id < effect.parameters.size() && effect.parameters[id].id == id) return &effect.parameters[id];
    // The index must be rebuilt whenever the list changes, or it gives stale positions. With ids
    // 100 and 101 listed, 100 fails the test above (100 is not below 2) and the map gives position
    // 0.
    const auto found = effect.parameterIndex.find(id);
    return found == effect.parameterIndex.end() ? nullptr : &effect.parameters[found->second];
}

double plainValue(const Parameter& parameter, double normalised) {
    // The finite test comes first because clamp lets a NaN through; an infinity of either sign
    // also becomes 0, and so the minimum.
    const double v = std::isfinite(normalised) ? std::clamp(normalised, 0.0, 1.0) : 0.0;
    const double plain = parameter.minimum + v * (parameter.maximum - parameter.minimum);
    // For a stepped range of 0 to 4, 0.6 gives 2.4 and so 2, while 0.625 gives 2.5 and so 3.
    return parameter.stepped ? std::round(plain) : plain;
}

void runRequestedCallback(Effect& effect) {
    // The flag is cleared before the call, so a request made inside on_main_thread raises it again
    // for the next run instead of being lost. Several requests before one run lead to one call.
    if (effect.callbackRequested.exchange(false) && effect.plugin->on_main_thread)
        effect.plugin->on_main_thread(effect.plugin);
}

clap_event_param_value_t parameterEvent(const Parameter& parameter, double plain) {
    clap_event_param_value_t event{};
    event.header.size = sizeof event;
    event.header.time = 0;
    event.header.space_id = CLAP_CORE_EVENT_SPACE_ID;
    event.header.type = CLAP_EVENT_PARAM_VALUE;
    event.header.flags = 0;
    event.param_id = parameter.id;
    event.cookie = parameter.cookie;
    // In CLAP, -1 in these four fields matches everything, so the value applies to the whole
    // parameter and not to one note, port, channel or key.
    event.note_id = -1;
    event.port_index = -1;
    event.channel = -1;
    event.key = -1;
    event.value = plain;
    return event;
}

}  // namespace clapbridge
