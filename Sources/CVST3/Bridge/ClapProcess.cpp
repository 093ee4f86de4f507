// One CLAP block: the caller's changes and the pending values as parameter
// events, the caller's stereo pair as the main ports, silence elsewhere.
#include <array>
#include <cstring>
#include <vector>

#include "Bridge/ClapBridge.hpp"
#include "Bridge/ClapRecords.hpp"

namespace clapbridge {

// Returns 1 when the block was processed and 0 when it was refused or the plug-in failed; on 0 the
// caller's samples are unchanged.
std::int32_t process(velk_vst3_effect* handle, float* left, float* right, std::int32_t frames,
                     const std::uint32_t* ids, const double* values, std::int32_t count) {
    Effect& effect = *reinterpret_cast<Effect*>(handle);
    // The scratch arrays below have a fixed size, so 512 frames pass and 513 are refused.
    if (count < 0 || !left || !right || frames < 1 || frames > static_cast<std::int32_t>(largestBlock) ||
        !effect.processing)
        return 0;
    if (count > 0 && (!ids || !values)) return 0;
    const AudioThreadScope audio;

    std::vector<clap_event_param_value_t>& events = effect.events;
    events.clear();
    for (std::int32_t i = 0; i < count; ++i) {
        const Parameter* parameter = listedParameter(effect, ids[i]);
        if (!parameter) continue;
        const double plain = plainValue(*parameter, values[i]);
        // The caller's value replaces one still pending for the same id; otherwise the loop below
        // would send the older value after it.
        if (!effect.pending.empty()) effect.pending.erase(parameter->id);
        // An id without a known value is stored and sent. With 0.5 known, another 0.5 sends
        // nothing, while 0.7 is stored and sent.
        const auto [known, added] = effect.known.try_emplace(parameter->id, plain);
        if (!added) {
            if (known->second == plain) continue;
            known->second = plain;
        }
        events.push_back(parameterEvent(*parameter, plain));
    }
    // Pending values are sent without comparing them with the known ones, and ids no longer listed
    // are dropped by the clear below.
    for (const auto& [id, plain] : effect.pending) {
        const Parameter* parameter = listedParameter(effect, id);
        if (!parameter) continue;
        events.push_back(parameterEvent(*parameter, plain));
        effect.known[id] = plain;
    }
    effect.pending.clear();

    // The plug-in writes into scratch; the caller's arrays change only when it
    // succeeded. It sees `frames` samples, so only those are cleared.
    const std::size_t bytes = static_cast<std::size_t>(frames) * sizeof(float);
    std::array<float, largestBlock> outLeft;
    std::array<float, largestBlock> outRight;
    std::array<float, largestBlock> silence;
    std::memset(outLeft.data(), 0, bytes);
    std::memset(outRight.data(), 0, bytes);
    float* mainInput[2] = {left, right};
    float* mainOutput[2] = {outLeft.data(), outRight.data()};

    const std::size_t inputCount = effect.inputChannels.size();
    const std::size_t outputCount = effect.outputChannels.size();
    // Left uninitialised: only entries below the port counts are filled and read, so neither
    // channel list may hold more than mostPorts entries. Entry 0 is filled even when a count is 0,
    // but the plug-in is then told of no ports.
    std::array<clap_audio_buffer_t, mostPorts> inputs;
    std::array<clap_audio_buffer_t, mostPorts> outputs;
    inputs[0] = clap_audio_buffer_t{mainInput, nullptr, 2, 0, 0};
    outputs[0] = clap_audio_buffer_t{mainOutput, nullptr, 2, 0, 0};
    // Every extra input port reads one shared silent buffer, marked constant.
    std::array<float*, mostChannels> silentChannels;
    if (inputCount > 1) {
        std::memset(silence.data(), 0, sizeof silence);
        // Sharing one buffer works because inputs are only read. A port may have up to
        // mostChannels channels, the number of pointers here.
        silentChannels.fill(silence.data());
    }
    for (std::size_t port = 1; port < inputCount; ++port)
        inputs[port] = clap_audio_buffer_t{silentChannels.data(), nullptr, effect.inputChannels[port], 0,
                                           ~std::uint64_t{0}};
    // Extra output ports write somewhere of their own, never into each other.
    std::vector<float> extraSamples;
    std::vector<float*> extraChannels;
    if (outputCount > 1) {
        std::size_t channels = 0;
        for (std::size_t port = 1; port < outputCount; ++port) channels += effect.outputChannels[port];
        // Sized in full before any pointer into it is taken, as later growth would move the
        // samples. Extra ports of 2 and 1 channels make 3 channels and 1536 floats; the first port
        // gets channels 0 and 1, the second channel 2.
        extraSamples.assign(channels * largestBlock, 0.0f);
        extraChannels.resize(channels);
        for (std::size_t channel = 0; channel < channels; ++channel)
            extraChannels[channel] = extraSamples.data() + channel * largestBlock;
        std::size_t next = 0;
        for (std::size_t port = 1; port < outputCount; ++port) {
            outputs[port] = clap_audio_buffer_t{extraChannels.data() + next, nullptr, effect.outputChannels[port], 0, 0};
            next += effect.outputChannels[port];
        }
    }

    // Refers to effect.events without copying, so the vector must not change until the plug-in
    // returns. Values it reports go to effect.known instead.
    const InputList in(events.data(), static_cast<std::uint32_t>(events.size()));
    const OutputList out(effect);
    clap_process_t data{};
    data.steady_time = effect.position;
    data.frames_count = static_cast<std::uint32_t>(frames);
    // In CLAP a null transport means a free-running host: no tempo or song position is given.
    data.transport = nullptr;
    data.audio_inputs = inputs.data();
    data.audio_outputs = outputs.data();
    data.audio_inputs_count = static_cast<std::uint32_t>(inputCount);
    data.audio_outputs_count = static_cast<std::uint32_t>(outputCount);
    data.in_events = &in.list;
    data.out_events = &out.list;
    // Any other status counts as success. An error returns before the copy and before position
    // advances, so steady_time counts only samples of successful blocks.
    if (effect.plugin->process(effect.plugin, &data) == CLAP_PROCESS_ERROR) return 0;

    std::memcpy(left, outLeft.data(), bytes);
    std::memcpy(right, outRight.data(), bytes);
    effect.position += frames;
    return 1;
}

}  // namespace clapbridge
