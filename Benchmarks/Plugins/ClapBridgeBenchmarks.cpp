// velk_vst3_process of the CLAP test module's gain plug-in against the
// plug-in's own process called straight, on process data built once.

#include <dlfcn.h>
#include <stdlib.h>

#include <array>
#include <stdexcept>
#include <string>
#include <vector>

#include "BridgeBlockTurns.hpp"
#include "VelkTestClapPlugins.hpp"
#include "clap/clap_abi.h"
#include "velk_vst3.h"

namespace {

// The buffers, the largest block promised to activate and the frames_count of each call all take
// this value, so a process call stays within what the plug-in was activated for.
constexpr std::uint32_t clapBenchFrames = 512;

std::string clapGainFile() { return std::string(VELK_TEST_PLUGINS_DIR) + "/VelkTestEffects.clap"; }

const void* directClapNoExtension(const clap_host_t*, const char*) { return nullptr; }
void directClapNoRequest(const clap_host_t*) {}

// The list's ctx carries the address of the event vector, and the count is read at each call, so
// events added after the list was set up are still seen.
std::uint32_t directClapEventCount(const clap_input_events_t* list) {
    return static_cast<std::uint32_t>(static_cast<const std::vector<clap_event_param_value_t>*>(list->ctx)->size());
}
// The header is the first member of the event, so the plug-in can cast this pointer back to the
// full event once it has read the type. The pointer reaches into the vector and holds only while
// nothing is added. An index past the end gives null.
const clap_event_header_t* directClapEvent(const clap_input_events_t* list, std::uint32_t index) {
    const auto& events = *static_cast<const std::vector<clap_event_param_value_t>*>(list->ctx);
    return index < events.size() ? &events[index].header : nullptr;
}
// Reports each output event as accepted and drops it, since the benchmark has no use for them.
bool directClapPush(const clap_output_events_t*, const clap_event_header_t*) { return true; }

// The gain plug-in made, activated and started by hand, with its block's
// buffers and events set up once: the least a host could do per block.
struct DirectClapGain {
    clap_host_t host{{CLAP_VERSION_MAJOR, CLAP_VERSION_MINOR, CLAP_VERSION_REVISION},
                     nullptr, "bench", "bench", "", "1", directClapNoExtension,
                     directClapNoRequest, directClapNoRequest, directClapNoRequest};
    const clap_plugin_t* plugin = nullptr;
    std::array<float, clapBenchFrames> inLeft{}, inRight{}, outLeft{}, outRight{};
    // These pointers, like those in the two buffers and the event list, lead back into this same
    // object. A copied or moved object would still point at the old one, so it has to stay where
    // it was built.
    float* inputs[2] = {inLeft.data(), inRight.data()};
    float* outputs[2] = {outLeft.data(), outRight.data()};
    clap_audio_buffer_t inputBuffer{inputs, nullptr, 2, 0, 0};
    clap_audio_buffer_t outputBuffer{outputs, nullptr, 2, 0, 0};
    std::vector<clap_event_param_value_t> events;
    clap_input_events_t in{&events, directClapEventCount, directClapEvent};
    clap_output_events_t out{nullptr, directClapPush};
    clap_process_t data{};

    DirectClapGain() {
        // RTLD_NOLOAD finds the module only if it is already in the process, so the bridge must
        // open it first. The dlclose below gives back just the reference taken here; the bridge's
        // own keeps the code mapped while the plug-in is in use.
        void* library = ::dlopen(clapGainFile().c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (!library) throw std::runtime_error("The CLAP test module is not loaded.");
        const auto* entry = static_cast<const clap_plugin_entry_t*>(::dlsym(library, "clap_entry"));
        ::dlclose(library);
        const auto* factory = static_cast<const clap_plugin_factory_t*>(entry->get_factory(CLAP_PLUGIN_FACTORY_ID));
        plugin = factory->create_plugin(factory, &host, velktest::clap::gain);
        // CLAP fixes this order: init before anything else, activate with the rate and block
        // range, then start_processing. The destructor undoes the steps in reverse.
        plugin->init(plugin);
        plugin->activate(plugin, 48000, 1, clapBenchFrames);
        plugin->start_processing(plugin);
        data.frames_count = clapBenchFrames;
        data.audio_inputs = &inputBuffer;
        data.audio_outputs = &outputBuffer;
        data.audio_inputs_count = 1;
        data.audio_outputs_count = 1;
        data.in_events = &in;
        data.out_events = &out;
    }
    ~DirectClapGain() {
        plugin->stop_processing(plugin);
        plugin->deactivate(plugin);
        plugin->destroy(plugin);
    }
    // The events the bridge sends for these changes: their plain values, each with its cookie.
    void addEvent(clap_id id, double plain) {
        // Extensions may be asked for only after init, which the constructor has done.
        const auto* params = static_cast<const clap_plugin_params_t*>(plugin->get_extension(plugin, CLAP_EXT_PARAMS));
        clap_param_info_t info{};
        // get_info takes an index rather than an id, so this serves parameters whose two numbers
        // agree, here 0 and 1.
        params->get_info(plugin, id, &info);
        clap_event_param_value_t event{};
        event.header = {sizeof event, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
        event.param_id = id;
        event.cookie = info.cookie;
        event.note_id = -1;
        // In CLAP, -1 for the note, port, channel and key means the value applies to the whole
        // parameter and not to a single voice.
        event.port_index = event.channel = event.key = -1;
        event.value = plain;
        events.push_back(event);
    }
};

// Changes of 0 or 4 parameters, every block; each of the 4 differs from the
// value before it, so the bridge sends every one.
void BM_ClapBridgeProcessGain(benchmark::State& state) {
    ::setenv("VELK_TEST_PLUGIN_QUIET", "1", 1);
    velk_vst3_module* module = velk_vst3_module_open(clapGainFile().c_str());
    velk_vst3_effect* effect = velk_vst3_effect_create(module, velktest::clap::gain);
    velk_vst3_prepare(effect, 48000);
    const int changes = static_cast<int>(state.range(0));
    // These three lists run in parallel: entry i names a parameter, its normalised value for the
    // bridge and the plain value for the direct call. Parameter 1, for example, gets 0.25 and then
    // 0.75 through the bridge, 3 and then 8 directly. The argument picks how many are used, so it
    // can't exceed 4.
    const std::vector<std::uint32_t> ids{0, 1, 0, 1};
    // The gain ends at 1 each block, so the signal processed in place keeps its level.
    const std::vector<double> values{0.5, 0.25, 1.0, 0.75};
    const std::vector<double> plains{0.5, 3, 1.0, 8};
    {
        // The inner scope destroys the direct instance before the module is closed, since its
        // destructor calls code in that module.
        DirectClapGain direct;
        for (int i = 0; i < changes; ++i) direct.addEvent(ids[i], plains[i]);
        std::array<float, clapBenchFrames> left{}, right{};
        left.fill(0.5f);
        right.fill(0.25f);
        // Assigning the arrays copies samples into the existing storage, so the input pointers set
        // up earlier stay valid.
        direct.inLeft = left;
        direct.inRight = right;

        velk::bench::recordBridgeBlockTurns(
                state, 2000,
                [&] {
                    benchmark::DoNotOptimize(velk_vst3_process(effect, left.data(), right.data(), clapBenchFrames, ids.data(),
                                                               values.data(), changes));
                },
                [&] {
                    // The steady time moves on by 512 frames per block, as it would in a running
                    // stream; the rest of the process data stays as it was.
                    direct.data.steady_time += clapBenchFrames;
                    benchmark::DoNotOptimize(direct.plugin->process(direct.plugin, &direct.data));
                });
    }
    velk_vst3_effect_destroy(effect);
    velk_vst3_module_close(module);
    ::unsetenv("VELK_TEST_PLUGIN_QUIET");
}
BENCHMARK(BM_ClapBridgeProcessGain)->Arg(0)->Arg(4)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
