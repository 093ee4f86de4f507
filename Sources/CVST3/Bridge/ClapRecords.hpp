#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Bridge/HandleTags.hpp"
#include "clap/clap_abi.h"

// What CLAP module and effect handles point at. Like the VST3 records, each
// starts with its tag, so the dispatch can tell the two standards apart.
namespace clapbridge {

inline constexpr std::size_t largestState = 16u << 20;
inline constexpr std::uint32_t largestBlock = 512;
inline constexpr std::uint32_t mostParameters = 4096;
inline constexpr std::uint32_t mostPorts = 64;
inline constexpr std::uint32_t mostChannels = 64;

// One loaded .clap file, shared by every open of the same real path. On Linux
// a .clap is a plain shared library: there is no bundle.
struct Module {
    std::uint32_t tag = VelkHost::clapTag;
    std::string key;
    std::int32_t references = 1;
    const clap_plugin_entry_t* entry = nullptr;
    const clap_plugin_factory_t* factory = nullptr;
    void* library = nullptr;
    bool initialised = false;
};

struct Parameter {
    clap_id id = 0;
    double minimum = 0;
    double maximum = 0;
    bool stepped = false;
    void* cookie = nullptr;
    std::string name;
};

struct Editor;  // the plug-in's window, when it has one open
struct Effect;

// A descriptor or timer the plug-in registered with the host's main loop:
// `key` is the descriptor or the timer's id, `handle` the loop's own.
struct LoopRegistration {
    Effect* effect = nullptr;
    std::uint32_t key = 0;
    void* handle = nullptr;
};

// One plug-in instance. Used by one thread at a time; only the two atomic
// flags are written by the plug-in from threads of its own.
struct Effect {
    std::uint32_t tag = VelkHost::clapTag;
    Module* module = nullptr;
    clap_host_t host{};
    const clap_plugin_t* plugin = nullptr;
    const clap_plugin_params_t* params = nullptr;
    const clap_plugin_state_t* state = nullptr;
    const clap_plugin_audio_ports_t* audioPorts = nullptr;
    const clap_plugin_latency_t* latency = nullptr;
    const clap_plugin_tail_t* tail = nullptr;
    const clap_plugin_gui_t* gui = nullptr;
    bool initialised = false;
    bool active = false;
    bool processing = false;
    std::vector<Parameter> parameters;
    bool listed = false;
    std::unordered_map<clap_id, double> known;
    std::unordered_map<clap_id, double> pending;
    std::vector<std::uint32_t> inputChannels;
    std::vector<std::uint32_t> outputChannels;
    std::atomic<bool> callbackRequested{false};
    std::atomic<bool> rescanNeeded{false};
    std::int64_t position = 0;
    double sampleRate = 44100;
    Editor* editor = nullptr;
    std::vector<std::unique_ptr<LoopRegistration>> descriptors;
    std::vector<std::unique_ptr<LoopRegistration>> timers;
    clap_id nextTimer = 1;
    // Where each listed id is in the list, and the events vector every block
    // reuses, so that processing allocates nothing for its events.
    std::unordered_map<clap_id, std::size_t> parameterIndex;
    std::vector<clap_event_param_value_t> events;
};

// Marks the calling thread as the audio thread for one scope (the bridge's
// start_processing, process and stop_processing calls) and restores what it
// was: the plug-in's thread checks answer by it.
class AudioThreadScope {
public:
    AudioThreadScope();
    ~AudioThreadScope();
    AudioThreadScope(const AudioThreadScope&) = delete;
    AudioThreadScope& operator=(const AudioThreadScope&) = delete;

private:
    bool was_;
};

// The host record for an effect, and the host extensions it answers.
void fillHost(Effect& effect);
const void* hostExtension(const clap_host_t* host, const char* id);

// The one event shape the bridge sends: a parameter value at time 0.
clap_event_param_value_t parameterEvent(const Parameter& parameter, double plain);

// An input list over events the caller keeps, and an output list that takes
// whatever the plug-in reports as the effect's known values.
struct InputList {
    clap_input_events_t list;
    InputList(const clap_event_param_value_t* events, std::uint32_t count);
    InputList(const InputList&) = delete;
    InputList& operator=(const InputList&) = delete;
    std::uint32_t count() const { return count_; }
    const clap_event_param_value_t& at(std::uint32_t index) const { return events_[index]; }

private:
    const clap_event_param_value_t* events_;
    std::uint32_t count_;
};

struct OutputList {
    clap_output_events_t list;
    explicit OutputList(Effect& effect);
};

// The listed parameter of an id, or null.
const Parameter* listedParameter(const Effect& effect, clap_id id);

// Plain value of a normalised one: limited to 0...1 (not finite: 0), stepped
// values rounded halves away from zero.
double plainValue(const Parameter& parameter, double normalised);

// The main-thread work a plug-in asked for from another thread.
void runRequestedCallback(Effect& effect);

// The plug-in's gui request_resize (any thread) and the effect's going
// away before its editor (the editor then stays inert until destroyed).
bool editorRequestResize(Effect& effect, std::uint32_t width, std::uint32_t height);
void editorEffectGone(Effect& effect);

// The host's posix-fd and timer support, answered only while a main loop is
// installed; request_callback posts the main-thread work through it too.
const void* mainLoopExtension(std::string_view id);
void requestMainThreadCallback(Effect& effect);
// Tracks live effects so posted work never reaches a destroyed one, and ends
// whatever the plug-in left registered.
void mainLoopEffectMade(Effect& effect);
void mainLoopEffectGone(Effect& effect);

}  // namespace clapbridge
