#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "Bridge/VST3Bridge.hpp"
#include "pluginterfaces/vst/ivstprocesscontext.h"

namespace VelkHost {

using namespace Steinberg;

std::int32_t process(Effect& effect, float* left, float* right, std::int32_t frames, const std::uint32_t* ids,
                     const double* values, std::int32_t count) {
    if (count < 0 || !left || !right || frames < 1 || frames > largestBlock || !effect.processing) return 0;
    if (count > 0 && (!ids || !values)) return 0;

    // The plug-in reads the input from a copy and writes straight into the
    // caller's arrays (separate buffers, as VST3 hosts give them), silent
    // where it writes nothing; the copy puts the arrays back when it fails,
    // so they change only once it succeeded. It sees only `frames`.
    std::array<float, largestBlock> inLeft;
    std::array<float, largestBlock> inRight;
    const std::size_t bytes = static_cast<std::size_t>(frames) * sizeof(float);
    std::memcpy(inLeft.data(), left, bytes);
    std::memcpy(inRight.data(), right, bytes);
    std::memset(left, 0, bytes);
    std::memset(right, 0, bytes);
    float* inputChannels[2] = {inLeft.data(), inRight.data()};
    float* outputChannels[2] = {left, right};

    // Bus descriptions on the stack for the usual few buses; a heap list
    // only for a plug-in that declares more.
    constexpr std::size_t fewBuses = 8;
    std::array<Vst::AudioBusBuffers, fewBuses> fewInputs;
    std::array<Vst::AudioBusBuffers, fewBuses> fewOutputs;
    std::vector<Vst::AudioBusBuffers> manyInputs;
    std::vector<Vst::AudioBusBuffers> manyOutputs;
    auto buses = [](std::int32_t busCount, float** channels, std::array<Vst::AudioBusBuffers, fewBuses>& few,
                    std::vector<Vst::AudioBusBuffers>& many) {
        const auto n = static_cast<std::size_t>(busCount);
        Vst::AudioBusBuffers* described = few.data();
        if (n > fewBuses) {
            many.resize(n);
            described = many.data();
        }
        for (std::size_t i = 0; i < n; ++i) {
            described[i].numChannels = 0;
            described[i].silenceFlags = ~uint64{0};
            described[i].channelBuffers32 = nullptr;
        }
        described[0].numChannels = 2;
        described[0].silenceFlags = 0;
        described[0].channelBuffers32 = channels;
        return described;
    };
    Vst::AudioBusBuffers* inputs = buses(effect.inputBuses, inputChannels, fewInputs, manyInputs);
    Vst::AudioBusBuffers* outputs = buses(effect.outputBuses, outputChannels, fewOutputs, manyOutputs);

    Changes& changes = effect.changes;
    changes.queues.clear();
    for (std::int32_t i = 0; i < count; ++i) changes.queues.emplace_back(ids[i], values[i]);

    Vst::ProcessContext context{};
    context.state = Vst::ProcessContext::kPlaying | Vst::ProcessContext::kTempoValid |
                    Vst::ProcessContext::kTimeSigValid;
    context.sampleRate = effect.sampleRate;
    context.projectTimeSamples = effect.position;
    context.tempo = 120;
    context.timeSigNumerator = 4;
    context.timeSigDenominator = 4;

    Vst::ProcessData data{};
    data.processMode = effect.processMode;
    data.symbolicSampleSize = Vst::kSample32;
    data.numSamples = frames;
    data.numInputs = effect.inputBuses;
    data.numOutputs = effect.outputBuses;
    data.inputs = inputs;
    data.outputs = outputs;
    data.inputParameterChanges = &changes;
    data.outputParameterChanges = nullptr;
    data.inputEvents = nullptr;
    data.outputEvents = nullptr;
    data.processContext = &context;

    if (effect.processor->process(data) != kResultOk) {
        std::memcpy(left, inLeft.data(), bytes);
        std::memcpy(right, inRight.data(), bytes);
        return 0;
    }
    effect.position += frames;
    return 1;
}

}  // namespace VelkHost
