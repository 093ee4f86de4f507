/*
 * Builds, configures and tears down one VST3 effect, and moves its parameters and saved state
 * between the plug-in and plain C++ values. createEffect makes the component, finds its processor
 * and controller, and links them; prepare then sets up stereo 32-bit processing and can succeed
 * only once per effect. Component and controller state pass through a Stream in memory. The Effect
 * record keeps the interface references and the flags for what has been started, and destroyEffect
 * reads those to undo only what was done.
 */
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "Bridge/VST3Bridge.hpp"

namespace VelkHost {

using namespace Steinberg;

namespace {

// Gives 0 to 15 for a digit of either case, so 'b' and 'B' are both 11, and -1 for any other
// character.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// 32 hexadecimal digits as the 16 bytes of a class ID.
bool readClassID(const char* text, TUID out) {
    if (!text || std::strlen(text) != 32) return false;
    // Bytes are taken in text order, two digits each: "A5" becomes 10 * 16 + 5 = 165. On a bad
    // digit the bytes before it are already written, so out counts only when the answer is true.
    for (std::size_t i = 0; i < 16; ++i) {
        const int high = hexDigit(text[2 * i]);
        const int low = hexDigit(text[2 * i + 1]);
        if (high < 0 || low < 0) return false;
        out[i] = static_cast<char>(high * 16 + low);
    }
    return true;
}

// A successful queryInterface adds a reference, which the caller now owns and must release.
template <class Interface>
Interface* interfaceOf(FUnknown* object) {
    void* found = nullptr;
    if (object->queryInterface(Interface::iid, &found) != kResultOk) return nullptr;
    return static_cast<Interface*>(found);
}

// The factory takes the class ID as a pointer to its 16 raw bytes, not as text, hence the cast.
// The new object's reference belongs to the caller.
template <class Interface>
Interface* instanceOf(IPluginFactory& factory, const TUID classID) {
    void* made = nullptr;
    if (factory.createInstance(reinterpret_cast<FIDString>(classID), Interface::iid, &made) != kResultOk) return nullptr;
    return static_cast<Interface*>(made);
}

struct EffectDestroyer {
    void operator()(Effect* effect) const { destroyEffect(effect); }
};

}  // namespace

Effect* createEffect(Module& module, const char* classID) {
    TUID cid{};
    if (!readClassID(classID, cid)) return nullptr;
    // From here each early return runs destroyEffect on the half-built effect, which is why that
    // function tests its pointers and flags before using them.
    std::unique_ptr<Effect, EffectDestroyer> effect(new Effect);
    effect->component = instanceOf<Vst::IComponent>(*module.factory, cid);
    if (!effect->component) return nullptr;
    if (effect->component->initialize(&effect->host) != kResultOk) return nullptr;
    // Set only after initialize succeeds, so that terminate is never called on a component that
    // refused to start.
    effect->componentInitialized = true;
    effect->processor = interfaceOf<Vst::IAudioProcessor>(effect->component);
    if (!effect->processor) return nullptr;

    // A plug-in may implement both halves in one object. Only when the component has no controller
    // interface is a separate one made from the class it names.
    effect->controller = interfaceOf<Vst::IEditController>(effect->component);
    if (!effect->controller) {
        TUID controllerID{};
        if (effect->component->getControllerClassId(controllerID) == kResultOk) {
            if (auto* controller = instanceOf<Vst::IEditController>(*module.factory, controllerID)) {
                if (controller->initialize(&effect->host) == kResultOk) {
                    effect->controller = controller;
                    effect->separateController = true;
                } else {
                    // A controller that will not initialize is dropped and the effect goes on
                    // without one; the parameter functions then answer 0.
                    controller->release();
                }
            }
        }
    }
    if (effect->separateController) {
        effect->componentPoint = interfaceOf<Vst::IConnectionPoint>(effect->component);
        effect->controllerPoint = interfaceOf<Vst::IConnectionPoint>(effect->controller);
        // Both sides must offer a connection point, since each is handed the other's;
        // destroyEffect uses the same test before disconnecting.
        if (effect->componentPoint && effect->controllerPoint) {
            effect->componentPoint->connect(effect->controllerPoint);
            effect->controllerPoint->connect(effect->componentPoint);
        }
    }
    if (effect->controller) {
        effect->controller->setComponentHandler(&effect->handler);
        Stream state;
        if (effect->component->getState(&state) == kResultOk) {
            // The component's writing left the position at the end, so without this the controller
            // would read nothing. Passing the state on lets its parameters start from the
            // component's values.
            state.rewind();
            effect->controller->setComponentState(&state);
        }
    }
    return effect.release();
}

// Undoes the setup in reverse: processing stops before deactivation, the halves are disconnected
// while both are alive, and each terminate comes before its release.
void destroyEffect(Effect* effect) {
    if (effect->processing) effect->processor->setProcessing(false);
    if (effect->active) effect->component->setActive(false);
    if (effect->componentPoint && effect->controllerPoint) {
        effect->componentPoint->disconnect(effect->controllerPoint);
        effect->controllerPoint->disconnect(effect->componentPoint);
    }
    if (effect->componentPoint) effect->componentPoint->release();
    if (effect->controllerPoint) effect->controllerPoint->release();
    if (effect->controller) {
        effect->controller->setComponentHandler(nullptr);
        // A controller that is the component itself is terminated once, through the component
        // below; here only the extra reference is given back.
        if (effect->separateController) effect->controller->terminate();
        effect->controller->release();
    }
    if (effect->processor) effect->processor->release();
    if (effect->component) {
        if (effect->componentInitialized) effect->component->terminate();
        effect->component->release();
    }
    effect->edits.clear();
    delete effect;
}

std::int32_t parameterCount(Effect& effect) {
    return effect.controller ? effect.controller->getParameterCount() : 0;
}

// Answers 1 with all four outputs filled, or 0 with none written. parameterCount still counts
// hidden and read-only parameters, so a caller must skip a 0 and go on to the next index.
std::int32_t parameterInfo(Effect& effect, std::int32_t index, std::uint32_t* id, std::uint16_t* title, double* value,
                           std::int32_t* stepCount) {
    if (!effect.controller || !id || !title || !value || !stepCount) return 0;
    Vst::ParameterInfo info{};
    if (effect.controller->getParameterInfo(index, info) != kResultOk) return 0;
    if (info.flags & (Vst::ParameterInfo::kIsReadOnly | Vst::ParameterInfo::kIsHidden)) return 0;
    *id = info.id;
    // The copy below always writes 128 UTF-16 units, so title must have room for that many.
    static_assert(sizeof info.title == 128 * sizeof(std::uint16_t));
    std::memcpy(title, info.title, sizeof info.title);
    // An edit still waiting in the map wins over the controller's own value.
    const auto pending = effect.edits.find(info.id);
    *value = pending != effect.edits.end() ? pending->second : effect.controller->getParamNormalized(info.id);
    *stepCount = info.stepCount;
    return 1;
}

std::int32_t parameterSet(Effect& effect, std::uint32_t id, double value) {
    if (!effect.controller) return 0;
    // The new value replaces any waiting edit, which parameterInfo would otherwise go on
    // reporting.
    effect.edits.erase(id);
    return effect.controller->setParamNormalized(id, value) == kResultOk ? 1 : 0;
}

// Reads the component's state when which is 0, otherwise the controller's. Answers 1 with a block
// the caller must free, 0 when there is no state, and -1 when it is too large or memory runs out.
std::int32_t stateGet(Effect& effect, std::int32_t which, std::uint8_t** bytes, std::size_t* count) {
    if (!bytes || !count) return 0;
    *bytes = nullptr;
    *count = 0;
    if (which != 0 && !effect.controller) return 0;
    Stream stream;
    const tresult read = which == 0 ? effect.component->getState(&stream) : effect.controller->getState(&stream);
    if (read != kResultOk || stream.bytes().empty()) return 0;
    if (stream.bytes().size() > largestState) return -1;
    auto* block = static_cast<std::uint8_t*>(std::malloc(stream.bytes().size()));
    if (!block) return -1;
    std::memcpy(block, stream.bytes().data(), stream.bytes().size());
    *bytes = block;
    *count = stream.bytes().size();
    return 1;
}

std::int32_t stateSet(Effect& effect, std::int32_t which, const std::uint8_t* bytes, std::size_t count) {
    if (count > largestState) return 0;
    // Tested before bytes, so an empty state may come with a null pointer; the plug-in is not
    // called.
    if (count == 0) return 1;
    if (!bytes) return 0;
    Stream stream(bytes, count);
    if (which != 0) {
        // The controller's answer is not looked at: this half reports 1 even when there is no
        // controller.
        if (effect.controller) effect.controller->setState(&stream);
        return 1;
    }
    // A component that refuses its saved settings was not restored.
    if (effect.component->setState(&stream) != kResultOk) return 0;
    if (effect.controller) {
        // The component has read the stream forward; the controller needs the same bytes from the
        // start.
        stream.rewind();
        effect.controller->setComponentState(&stream);
    }
    return 1;
}

std::int32_t prepare(Effect& effect, double sampleRate, std::int32_t processMode) {
    if (effect.active) return 0;
    Vst::IComponent& component = *effect.component;
    Vst::IAudioProcessor& processor = *effect.processor;
    const int32 inputs = component.getBusCount(Vst::kAudio, Vst::kInput);
    const int32 outputs = component.getBusCount(Vst::kAudio, Vst::kOutput);
    if (inputs < 1 || outputs < 1) return 0;
    effect.inputBuses = inputs;
    effect.outputBuses = outputs;

    // Only the first bus each way carries sound. With two inputs the request is stereo, empty, and
    // the extra buses are switched off below.
    std::vector<Vst::SpeakerArrangement> inputArrangements(static_cast<std::size_t>(inputs), Vst::SpeakerArr::kEmpty);
    std::vector<Vst::SpeakerArrangement> outputArrangements(static_cast<std::size_t>(outputs),
                                                            Vst::SpeakerArr::kEmpty);
    inputArrangements[0] = Vst::SpeakerArr::kStereo;
    outputArrangements[0] = Vst::SpeakerArr::kStereo;
    if (processor.setBusArrangements(inputArrangements.data(), inputs, outputArrangements.data(), outputs) !=
        kResultOk)
        return 0;
    for (int32 bus = 1; bus < inputs; ++bus) component.activateBus(Vst::kAudio, Vst::kInput, bus, false);
    for (int32 bus = 1; bus < outputs; ++bus) component.activateBus(Vst::kAudio, Vst::kOutput, bus, false);
    if (processor.canProcessSampleSize(Vst::kSample32) != kResultOk) return 0;
    if (component.activateBus(Vst::kAudio, Vst::kInput, 0, true) != kResultOk ||
        component.activateBus(Vst::kAudio, Vst::kOutput, 0, true) != kResultOk)
        return 0;
    for (const Vst::BusDirection direction : {Vst::kInput, Vst::kOutput}) {
        const int32 events = component.getBusCount(Vst::kEvent, direction);
        for (int32 bus = 0; bus < events; ++bus) component.activateBus(Vst::kEvent, direction, bus, false);
    }
    // VST3 expects this order: setupProcessing while inactive, then setActive, then setProcessing.
    Vst::ProcessSetup setup{processMode, Vst::kSample32, largestBlock, sampleRate};
    if (processor.setupProcessing(setup) != kResultOk) return 0;
    if (component.setActive(true) != kResultOk) return 0;
    // Recorded before setProcessing, so destroyEffect still deactivates the component if that call
    // is refused.
    effect.active = true;
    // setProcessing is a notification many plug-ins leave unimplemented;
    // only a refusal stops the effect.
    const tresult started = processor.setProcessing(true);
    if (started != kResultOk && started != kNotImplemented) return 0;
    effect.processing = true;
    effect.inputDescriptions.resize(static_cast<std::size_t>(inputs));
    effect.outputDescriptions.resize(static_cast<std::size_t>(outputs));
    effect.sampleRate = sampleRate;
    effect.processMode = processMode;
    return 1;
}

std::uint32_t latency(Effect& effect) { return effect.processor->getLatencySamples(); }

std::uint32_t tail(Effect& effect) { return effect.processor->getTailSamples(); }

}  // namespace VelkHost
