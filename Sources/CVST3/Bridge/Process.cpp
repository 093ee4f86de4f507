#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <utility>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "Bridge/CpuLevel.hpp"
#include "Bridge/VST3Bridge.hpp"
#include "pluginterfaces/vst/ivstprocesscontext.h"

namespace VelkHost {

using namespace Steinberg;

namespace {

// Samples go 16 to a 64-byte line. A channel's copy starts at the same place
// in its line as the channel, so both are stored in whole lines: a store
// across two lines costs about two.
constexpr std::size_t lineFloats = 16;

// The channel's samples moved into `copy` and the channel left silent, in
// one pass over it rather than a copy and then a fill.
#if defined(__x86_64__)
__attribute__((target("avx512f"), always_inline)) inline void takeIntoCopyWide(float* channel, float* copy,
                                                                              std::size_t count) {
    const __m512 zero = _mm512_setzero_ps();
    if (count < lineFloats) {
        const auto rest = static_cast<__mmask16>((1u << count) - 1);
        _mm512_mask_storeu_ps(copy, rest, _mm512_maskz_loadu_ps(rest, channel));
        _mm512_mask_storeu_ps(channel, rest, zero);
        return;
    }
    // The partial lines at either end are taken as one unaligned line each,
    // read before the whole lines between are cleared and written after.
    const __m512 first = _mm512_loadu_ps(channel);
    const __m512 last = _mm512_loadu_ps(channel + count - lineFloats);
    const std::size_t head =
            (lineFloats - reinterpret_cast<std::uintptr_t>(channel) / sizeof(float) % lineFloats) % lineFloats;
    for (std::size_t i = head; i + lineFloats <= count; i += lineFloats) {
        _mm512_storeu_ps(copy + i, _mm512_loadu_ps(channel + i));
        _mm512_storeu_ps(channel + i, zero);
    }
    _mm512_storeu_ps(copy, first);
    _mm512_storeu_ps(copy + count - lineFloats, last);
    _mm512_storeu_ps(channel, zero);
    _mm512_storeu_ps(channel + count - lineFloats, zero);
}

// Both channels in one call: the two passes share one entry and exit.
__attribute__((target("avx512f"))) void takeIntoCopiesWide(float* left, float* right, float* leftCopy,
                                                            float* rightCopy, std::size_t count) {
    takeIntoCopyWide(left, leftCopy, count);
    takeIntoCopyWide(right, rightCopy, count);
}

#endif

void takeIntoCopies(float* left, float* right, float* leftCopy, float* rightCopy, std::size_t count) {
#if defined(__x86_64__)
    if (cpuLevel() >= cpuAVX512) return takeIntoCopiesWide(left, right, leftCopy, rightCopy, count);
#endif
    for (auto [channel, copy] : {std::pair{left, leftCopy}, std::pair{right, rightCopy}}) {
        std::memcpy(copy, channel, count * sizeof(float));
        std::memset(channel, 0, count * sizeof(float));
    }
}

// Where in a line-aligned buffer of largestBlock + lineFloats the copy of
// `channel` starts.
float* copyPlaceFor(const float* channel, float* buffer) {
    return buffer + reinterpret_cast<std::uintptr_t>(channel) / sizeof(float) % lineFloats;
}

// Bus 0 carries the two channels; every other bus is silent and empty. Set
// again on every block, as a plug-in may have written the silence flags.
void describeBuses(std::vector<Vst::AudioBusBuffers>& buses, float** channels) {
    for (Vst::AudioBusBuffers& bus : buses) {
        bus.numChannels = 0;
        bus.silenceFlags = ~uint64{0};
        bus.channelBuffers32 = nullptr;
    }
    buses[0].numChannels = 2;
    buses[0].silenceFlags = 0;
    buses[0].channelBuffers32 = channels;
}

}  // namespace

std::int32_t process(Effect& effect, float* left, float* right, std::int32_t frames, const std::uint32_t* ids,
                     const double* values, std::int32_t count) {
    if (count < 0 || !left || !right || frames < 1 || frames > largestBlock || !effect.processing) return 0;
    if (count > 0 && (!ids || !values)) return 0;

    // The plug-in reads the input from a copy and writes straight into the
    // caller's arrays (separate buffers, as VST3 hosts give them), silent
    // where it writes nothing; the copy puts the arrays back when it fails,
    // so they change only once it succeeded. It sees only `frames`.
    alignas(64) float leftBuffer[largestBlock + lineFloats];
    alignas(64) float rightBuffer[largestBlock + lineFloats];
    float* inLeft = copyPlaceFor(left, leftBuffer);
    float* inRight = copyPlaceFor(right, rightBuffer);
    const auto samples = static_cast<std::size_t>(frames);
    takeIntoCopies(left, right, inLeft, inRight, samples);
    float* inputChannels[2] = {inLeft, inRight};
    float* outputChannels[2] = {left, right};
    describeBuses(effect.inputDescriptions, inputChannels);
    describeBuses(effect.outputDescriptions, outputChannels);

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
    data.inputs = effect.inputDescriptions.data();
    data.outputs = effect.outputDescriptions.data();
    data.inputParameterChanges = &changes;
    data.outputParameterChanges = nullptr;
    data.inputEvents = nullptr;
    data.outputEvents = nullptr;
    data.processContext = &context;

    if (effect.processor->process(data) != kResultOk) {
        std::memcpy(left, inLeft, samples * sizeof(float));
        std::memcpy(right, inRight, samples * sizeof(float));
        return 0;
    }
    effect.position += frames;
    return 1;
}

}  // namespace VelkHost
