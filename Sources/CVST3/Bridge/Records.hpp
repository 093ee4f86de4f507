#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Bridge/HandleTags.hpp"
#include "Bridge/HostObjects.hpp"
#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstmessage.h"

// What module and effect handles point at. The tag comes first in every
// record, VST3 and CLAP alike, so a handle tells which standard it belongs to.
namespace VelkHost {

// One loaded bundle, shared by every open of the same real path.
struct Module {
    std::uint32_t tag = vst3Tag;
    std::string key;
    std::int32_t references = 1;
    Host host;
    void* library = nullptr;
    Steinberg::IPluginFactory* factory = nullptr;
    Steinberg::IPluginFactory2* factory2 = nullptr;
    bool entered = false;
};

// One plug-in instance. Used by one thread at a time.
struct Effect {
    std::uint32_t tag = vst3Tag;
    Host host;
    Handler handler{edits};
    PendingEdits edits;
    Steinberg::Vst::IComponent* component = nullptr;
    Steinberg::Vst::IAudioProcessor* processor = nullptr;
    Steinberg::Vst::IEditController* controller = nullptr;
    bool componentInitialized = false;
    bool separateController = false;
    bool active = false;
    bool processing = false;
    Steinberg::Vst::IConnectionPoint* componentPoint = nullptr;
    Steinberg::Vst::IConnectionPoint* controllerPoint = nullptr;
    std::int32_t inputBuses = 0;
    std::int32_t outputBuses = 0;
    double sampleRate = 44100;
    std::int64_t position = 0;
    std::int32_t processMode = Steinberg::Vst::kOffline;
    // One block's parameter changes and bus descriptions, kept so they are
    // neither allocated nor made again on every block the audio thread
    // processes; the descriptions are sized when the effect is prepared.
    Changes changes;
    std::vector<Steinberg::Vst::AudioBusBuffers> inputDescriptions;
    std::vector<Steinberg::Vst::AudioBusBuffers> outputDescriptions;

    Effect() { edits.max_load_factor(1.0f); }
};

}  // namespace VelkHost
