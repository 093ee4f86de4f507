// The exported functions: each answers its empty value for a null handle,
// forwards CLAP handles, and keeps whatever a plug-in throws from crossing
// the C interface.
#include "velk_vst3.h"

#include <cstdlib>

#include "Bridge/ClapBridge.hpp"
#include "Bridge/VST3Bridge.hpp"

namespace {

using VelkHost::clapTag;
using VelkHost::tagOf;

// The casts in these two helpers check nothing; call them only after tagOf has ruled out a CLAP
// handle.
VelkHost::Module& vst3Module(velk_vst3_module* module) { return *reinterpret_cast<VelkHost::Module*>(module); }
VelkHost::Effect& vst3Effect(velk_vst3_effect* effect) { return *reinterpret_cast<VelkHost::Effect*>(effect); }

// Result is named at each call instead of deduced, so both the body's value and empty convert to
// the exported type. The catch takes everything, including a failed allocation on the host's side.
template <class Result, class Body>
Result guarded(Result empty, Body&& body) noexcept {
    try {
        return body();
    } catch (...) {
        return empty;
    }
}

// The form for bodies without a result, used when closing and destroying: an exception ends the
// call quietly.
template <class Body>
void guardedCall(Body&& body) noexcept {
    try {
        body();
    } catch (...) {
    }
}

}  // namespace

extern "C" {

velk_vst3_module* velk_vst3_module_open(const char* bundlePath) {
    if (!bundlePath) return nullptr;
    return guarded<velk_vst3_module*>(nullptr, [&]() -> velk_vst3_module* {
        // There is no record to read a tag from yet, so the path's extension decides here. The
        // later calls go by the tag in the module that was opened.
        if (clapbridge::hasClapExtension(bundlePath)) return clapbridge::moduleOpen(bundlePath);
        return reinterpret_cast<velk_vst3_module*>(VelkHost::openModule(bundlePath));
    });
}

void velk_vst3_module_close(velk_vst3_module* module) {
    if (!module) return;
    guardedCall([&] {
        // The return matters: without it a CLAP module would go on to closeModule as a VST3 one.
        if (tagOf(module) == clapTag) return clapbridge::moduleClose(module);
        VelkHost::closeModule(&vst3Module(module));
    });
}

int32_t velk_vst3_class_count(velk_vst3_module* module) {
    if (!module) return 0;
    return guarded<int32_t>(0, [&] {
        if (tagOf(module) == clapTag) return clapbridge::classCount(module);
        return VelkHost::classCount(vst3Module(module));
    });
}

// The text buffers are passed on as they are, so their sizes are an agreement between the caller
// and the chosen implementation.
int32_t velk_vst3_class_info(velk_vst3_module* module, int32_t index, char* classID, char* name, char* category,
                             char* subCategories) {
    if (!module) return 0;
    return guarded<int32_t>(0, [&] {
        if (tagOf(module) == clapTag)
            return clapbridge::classInfo(module, index, classID, name, category, subCategories);
        return VelkHost::classInfo(vst3Module(module), index, classID, name, category, subCategories);
    });
}

velk_vst3_effect* velk_vst3_effect_create(velk_vst3_module* module, const char* classID) {
    if (!module) return nullptr;
    return guarded<velk_vst3_effect*>(nullptr, [&]() -> velk_vst3_effect* {
        // The effect is created on the same side as its module, since a class ID means something
        // only to the module that listed it.
        if (tagOf(module) == clapTag) return clapbridge::effectCreate(module, classID);
        return reinterpret_cast<velk_vst3_effect*>(VelkHost::createEffect(vst3Module(module), classID));
    });
}

// The effect's handle is dead after this call, even if a plug-in's exception cut the teardown
// short.
void velk_vst3_effect_destroy(velk_vst3_effect* effect) {
    if (!effect) return;
    guardedCall([&] {
        if (tagOf(effect) == clapTag) return clapbridge::effectDestroy(effect);
        VelkHost::destroyEffect(&vst3Effect(effect));
    });
}

// Lends the controller without adding a reference, so the pointer must not outlive the effect. It
// is null for a CLAP effect and for a VST3 effect that has no controller. No guard is needed, as
// this only reads a field.
void* velk_vst3_controller(velk_vst3_effect* effect) {
    if (!effect || tagOf(effect) == clapTag) return nullptr;
    return vst3Effect(effect).controller;
}

int32_t velk_vst3_parameter_count(velk_vst3_effect* effect) {
    if (!effect) return 0;
    return guarded<int32_t>(0, [&] {
        if (tagOf(effect) == clapTag) return clapbridge::parameterCount(effect);
        return VelkHost::parameterCount(vst3Effect(effect));
    });
}

// A 0 can mean a parameter that is not offered, so it should not end a caller's loop over the
// indexes.
int32_t velk_vst3_parameter_info(velk_vst3_effect* effect, int32_t index, uint32_t* id, uint16_t* title,
                                 double* value, int32_t* stepCount) {
    if (!effect) return 0;
    return guarded<int32_t>(0, [&] {
        if (tagOf(effect) == clapTag) return clapbridge::parameterInfo(effect, index, id, title, value, stepCount);
        return VelkHost::parameterInfo(vst3Effect(effect), index, id, title, value, stepCount);
    });
}

// An exception answers 0, just as a refused value does.
int32_t velk_vst3_parameter_set(velk_vst3_effect* effect, uint32_t id, double value) {
    if (!effect) return 0;
    return guarded<int32_t>(0, [&] {
        if (tagOf(effect) == clapTag) return clapbridge::parameterSet(effect, id, value);
        return VelkHost::parameterSet(vst3Effect(effect), id, value);
    });
}

// A throwing plug-in answers 0, the same as having no state. For VST3 the outputs are then already
// null and 0, because stateGet clears them before it calls the plug-in.
int32_t velk_vst3_state_get(velk_vst3_effect* effect, int32_t which, uint8_t** bytes, size_t* count) {
    if (!effect) return 0;
    return guarded<int32_t>(0, [&] {
        if (tagOf(effect) == clapTag) return clapbridge::stateGet(effect, which, bytes, count);
        return VelkHost::stateGet(vst3Effect(effect), which, bytes, count);
    });
}

// The caller keeps its bytes: for VST3 the Stream works on a copy.
int32_t velk_vst3_state_set(velk_vst3_effect* effect, int32_t which, const uint8_t* bytes, size_t count) {
    if (!effect) return 0;
    return guarded<int32_t>(0, [&] {
        if (tagOf(effect) == clapTag) return clapbridge::stateSet(effect, which, bytes, count);
        return VelkHost::stateSet(vst3Effect(effect), which, bytes, count);
    });
}

// Pairs with the malloc in stateGet, so a block must come back here and not go to delete. Null is
// allowed, as std::free ignores it.
void velk_vst3_bytes_free(uint8_t* bytes) { std::free(bytes); }

// Prepares for offline rendering; velk_vst3_prepare_live differs only in the mode. The mode is
// fixed at this point, since a VST3 effect that is already active refuses to be prepared again.
int32_t velk_vst3_prepare(velk_vst3_effect* effect, double sampleRate) {
    if (!effect) return 0;
    return guarded<int32_t>(0, [&] {
        if (tagOf(effect) == clapTag) return clapbridge::prepare(effect, sampleRate, false);
        return VelkHost::prepare(vst3Effect(effect), sampleRate, Steinberg::Vst::kOffline);
    });
}

int32_t velk_vst3_prepare_live(velk_vst3_effect* effect, double sampleRate) {
    if (!effect) return 0;
    return guarded<int32_t>(0, [&] {
        if (tagOf(effect) == clapTag) return clapbridge::prepare(effect, sampleRate, true);
        return VelkHost::prepare(vst3Effect(effect), sampleRate, Steinberg::Vst::kRealtime);
    });
}

// For VST3 this asks the processor at each call and keeps nothing, so the answer can change after
// prepare. A 0 also covers a null handle or an exception.
uint32_t velk_vst3_latency(velk_vst3_effect* effect) {
    if (!effect) return 0;
    return guarded<uint32_t>(0, [&] {
        if (tagOf(effect) == clapTag) return clapbridge::latency(effect);
        return VelkHost::latency(vst3Effect(effect));
    });
}

uint32_t velk_vst3_tail(velk_vst3_effect* effect) {
    if (!effect) return 0;
    return guarded<uint32_t>(0, [&] {
        if (tagOf(effect) == clapTag) return clapbridge::tail(effect);
        return VelkHost::tail(vst3Effect(effect));
    });
}

// The two parameter arrays run side by side, with changes giving their shared length. An exception
// answers 0, and the contents of left and right should then not be relied on.
int32_t velk_vst3_process(velk_vst3_effect* effect, float* left, float* right, int32_t frames,
                          const uint32_t* parameterIDs, const double* values, int32_t changes) {
    if (!effect) return 0;
    return guarded<int32_t>(0, [&] {
        if (tagOf(effect) == clapTag)
            return clapbridge::process(effect, left, right, frames, parameterIDs, values, changes);
        return VelkHost::process(vst3Effect(effect), left, right, frames, parameterIDs, values, changes);
    });
}

}  // extern "C"
