// velk_vst3_process of the test plug-ins' gain class against the class's own
// process called straight through its interfaces, set up once.

#include <dlfcn.h>
#include <stdlib.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "BridgeBlockTurns.hpp"
#include "Bridge/HostObjects.hpp"
#include "VelkTestPlugins.hpp"
#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"
#include "velk_vst3.h"

namespace {

using namespace Steinberg;

// Sizes all the sample arrays, the largest block announced in setupProcessing, numSamples and the
// frame count given to velk_vst3_process, so these stay in step. One channel is 512 * 4 = 2,048
// bytes.
constexpr int bridgeBenchFrames = 512;

std::string gainBundle() { return std::string(VELK_TEST_PLUGINS_DIR) + "/VelkTestEffects.vst3"; }

// The gain class made and prepared through the factory alone, with one
// block's process data built once: the least a host could do per block.
struct DirectGain {
    // Each pointer owns one reference, given back in the destructor.
    Vst::IComponent* component = nullptr;
    Vst::IAudioProcessor* processor = nullptr;
    // The component is given this host's address in initialize. As a member it is destroyed only
    // after the destructor body has run, so it is still alive during terminate().
    VelkHost::Host host;
    std::array<float, bridgeBenchFrames> inLeft{}, inRight{}, outLeft{}, outRight{};
    // These point into the struct's own arrays, as data later points at inputBuses, outputBus,
    // changes and context. A copied object would still refer to the first one's storage, so use it
    // where it was made.
    float* inputs[2] = {inLeft.data(), inRight.data()};
    float* outputs[2] = {outLeft.data(), outRight.data()};
    std::array<Vst::AudioBusBuffers, 2> inputBuses{};
    Vst::AudioBusBuffers outputBus{};
    VelkHost::Changes changes;
    Vst::ProcessContext context{};
    Vst::ProcessData data{};

    DirectGain() {
        // RTLD_NOLOAD returns a handle only for a library already in the process, so the bridge
        // has to open the module before a DirectGain is made.
        void* library = ::dlopen((gainBundle() + "/Contents/x86_64-linux/VelkTestEffects.so").c_str(),
                                 RTLD_NOW | RTLD_NOLOAD);
        if (!library) throw std::runtime_error("The test plug-in module is not loaded.");
        auto factoryOf = reinterpret_cast<IPluginFactory* (*)()>(::dlsym(library, "GetPluginFactory"));
        // Closing the handle drops just the reference taken by the dlopen above; the bridge's own
        // load keeps the code mapped for every later call.
        IPluginFactory* factory = factoryOf();
        ::dlclose(library);
        const FUID gain(velktest::classIDFirst, velktest::classIDSecond,
                        static_cast<uint32>(velktest::TestClass::Gain), 0);
        void* made = nullptr;
        // The instance holds its own reference, so the factory can be released straight
        // afterwards.
        factory->createInstance(reinterpret_cast<FIDString>(gain.toTUID()), Vst::IComponent::iid, &made);
        factory->release();
        component = static_cast<Vst::IComponent*>(made);
        component->initialize(&host);
        // queryInterface adds a reference even when the same object answers, which is why
        // processor and component are released separately.
        component->queryInterface(Vst::IAudioProcessor::iid, &made);
        processor = static_cast<Vst::IAudioProcessor*>(made);
        // Two input buses are described, a stereo one and an empty one, to match numInputs = 2
        // below. Only input bus 0 is activated.
        Vst::SpeakerArrangement in[2] = {Vst::SpeakerArr::kStereo, Vst::SpeakerArr::kEmpty};
        Vst::SpeakerArrangement out[1] = {Vst::SpeakerArr::kStereo};
        processor->setBusArrangements(in, 2, out, 1);
        component->activateBus(Vst::kAudio, Vst::kInput, 0, true);
        component->activateBus(Vst::kAudio, Vst::kOutput, 0, true);
        // VST 3 expects this order: arrangements and setup while the component is inactive, then
        // setActive, then setProcessing.
        Vst::ProcessSetup setup{Vst::kOffline, Vst::kSample32, bridgeBenchFrames, 48000};
        processor->setupProcessing(setup);
        component->setActive(true);
        processor->setProcessing(true);

        inputBuses[0].numChannels = 2;
        inputBuses[0].channelBuffers32 = inputs;
        // Marks every channel of the second bus silent. The bus keeps 0 channels and a null buffer
        // pointer from its value initialisation.
        inputBuses[1].silenceFlags = ~uint64{0};
        outputBus.numChannels = 2;
        outputBus.channelBuffers32 = outputs;
        context.state = 0x2402;
        context.sampleRate = 48000;
        context.tempo = 120;
        context.timeSigNumerator = context.timeSigDenominator = 4;
        data.processMode = Vst::kOffline;
        data.symbolicSampleSize = Vst::kSample32;
        data.numSamples = bridgeBenchFrames;
        data.numInputs = 2;
        data.numOutputs = 1;
        data.inputs = inputBuses.data();
        data.outputs = &outputBus;
        // Only the address is stored, so queues added after construction are seen by the next
        // process call.
        data.inputParameterChanges = &changes;
        data.processContext = &context;
    }
    // Undoes the set-up in reverse: processing stops before deactivation, and terminate comes
    // before the component's last release here.
    ~DirectGain() {
        processor->setProcessing(false);
        component->setActive(false);
        processor->release();
        component->terminate();
        component->release();
    }
};

// Changes of 0 or 4 parameters, every block.
void BM_BridgeProcessGain(benchmark::State& state) {
    ::setenv("VELK_TEST_PLUGIN_QUIET", "1", 1);
    velk_vst3_module* module = velk_vst3_module_open(gainBundle().c_str());
    velk_vst3_effect* effect = velk_vst3_effect_create(module, velktest::classID(velktest::TestClass::Gain).c_str());
    velk_vst3_prepare(effect, 48000);
    const int changes = static_cast<int>(state.range(0));
    // With 4 changes, parameters 0 and 1 each get two values: 0 goes to 0.5 and then 1.0, while 1
    // gets 0.25 twice. With 0 changes the arrays are passed but the count is 0.
    const std::vector<std::uint32_t> ids{0, 1, 0, 1};
    // The gain ends at 1 each block, so the signal processed in place keeps its level.
    const std::vector<double> values{0.5, 0.25, 1.0, 0.25};
    {
        // The inner scope destroys direct before the effect and module are closed, because its
        // destructor still calls into the module's code.
        DirectGain direct;
        // Filled once, one queue per change, and used again for each block.
        for (int i = 0; i < changes; ++i) direct.changes.queues.emplace_back(ids[i], values[i]);
        std::array<float, bridgeBenchFrames> left{}, right{};
        left.fill(0.5f);
        right.fill(0.25f);
        // Both sides start from the same signal. The bridge overwrites left and right in place,
        // while the direct call reads inLeft and inRight and writes to separate outputs.
        direct.inLeft = left;
        direct.inRight = right;

        velk::bench::recordBridgeBlockTurns(
                state, 2000,
                [&] {
                    benchmark::DoNotOptimize(velk_vst3_process(effect, left.data(), right.data(), bridgeBenchFrames, ids.data(),
                                                               values.data(), changes));
                },
                [&] {
                    // Moves the song position on by one block, 0, 512, 1024 and so on, so
                    // consecutive blocks are also consecutive in time.
                    direct.context.projectTimeSamples += bridgeBenchFrames;
                    benchmark::DoNotOptimize(direct.processor->process(direct.data));
                });

        // What explains the ratio: the least any bridge that gives the plug-in
        // silent output arrays over the caller's own must add, the input
        // copied aside and both arrays cleared (8 KB stored a block).
        std::array<float, bridgeBenchFrames> asideLeft{}, asideRight{};
        const double copyAndClear = velk::bench::bestSeconds(
                [&] {
                    for (int i = 0; i < 2000; ++i) {
                        // After the first round left holds zeros, but the copy still moves the
                        // same 2,048 bytes. ClobberMemory keeps the compiler from dropping stores
                        // that nothing reads.
                        std::memcpy(asideLeft.data(), left.data(), sizeof left);
                        std::memset(left.data(), 0, sizeof left);
                        std::memcpy(asideRight.data(), right.data(), sizeof right);
                        std::memset(right.data(), 0, sizeof right);
                        benchmark::ClobberMemory();
                    }
                },
                20);
        // Seconds for 2,000 rounds become nanoseconds per block: 0.0002 s gives 100 ns.
        const double copyAndClearNs = copyAndClear / 2000 * 1e9;
        // Reads the counter that the turns above leave in state, so it has to come after them; a
        // missing key would be created with the value 0 and used as the divisor.
        const double directNs = state.counters["direct_ns_per_block"].value;
        state.counters["copy_and_clear_ns_per_block"] = copyAndClearNs;
        // With 400 ns direct and 100 ns of copying and clearing this is 1.25, the floor to hold
        // the measured ratio against.
        state.counters["least_ratio"] = (directNs + copyAndClearNs) / directNs;
    }
    velk_vst3_effect_destroy(effect);
    velk_vst3_module_close(module);
    ::unsetenv("VELK_TEST_PLUGIN_QUIET");
}
BENCHMARK(BM_BridgeProcessGain)->Arg(0)->Arg(4)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
