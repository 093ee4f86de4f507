#pragma once

// What the tests know of the test plug-in module VelkTestEffects.vst3: its
// classes, their IDs, parameters and the test-only control interface.

#include <cstdint>
#include <cstdio>
#include <string>

#include "TestPluginLog.hpp"
#include "pluginterfaces/base/funknown.h"
#include "pluginterfaces/vst/vsttypes.h"

namespace velktest {

// One class per behaviour. The factory lists each class and, when it has a
// separate controller, that controller's entry right after it.
enum class TestClass : std::uint32_t {
    Gain = 1,      // a separate controller, no connection points; a sidechain input bus
    Connected,     // a separate controller with connection points and a message
    Single,        // the controller is the component
    Instrument,    // subcategory "Instrument", an event input bus
    MonoInput,     // refuses a stereo input
    EmptyState,    // writes a state of 0 bytes
    HugeState,     // writes a state of 16 MiB + 1 byte
    Refusing,      // setState fails
    Unnotified,    // setProcessing answers kNotImplemented
    Unprocessing,  // setProcessing answers kResultFalse
    Failing,       // process fails after writing its outputs
    Latent,        // latency 4800, an infinite tail
    Uncreatable,   // the factory cannot make it
    NoProcessor,   // no IAudioProcessor
    Uncontrolled,  // its controller refuses to initialise
    // Editor views (the controller is the component, so an edit in the view
    // shows in the parameters and both states): 800 × 500, each opening an
    // X window of its own inside the host's with a descriptor and a 50 ms
    // timer in the host's run loop. A view takes the key 'k' and no other.
    View,         // resizable, widths limited to 9,000
    FixedView,    // not resizable
    OpenView,     // resizable, every size taken as offered
    EmptyView,    // reports 0 × 0
    WideView,     // reports 10001 × 500
    ForeignView,  // refuses X11EmbedWindowID
};
inline constexpr std::uint32_t lastTestClass = static_cast<std::uint32_t>(TestClass::ForeignView);
inline constexpr int viewWidth = 800;
inline constexpr int viewHeight = 500;
inline constexpr int viewWidestConstraint = 9000;

inline constexpr std::uint32_t classIDFirst = 0x56454C4B;  // "VELK"
inline constexpr std::uint32_t classIDSecond = 0x54455354;  // "TEST"
inline constexpr std::uint32_t controllerMark = 0xC0000000;

// The class ID as the bridge prints it.
inline std::string classID(TestClass which) {
    char text[33];
    std::snprintf(text, sizeof text, "%08X%08X%08X%08X", classIDFirst, classIDSecond,
                  static_cast<unsigned>(which), 0u);
    return text;
}

// The parameters every controller lists, in index order.
enum Parameter : Steinberg::Vst::ParamID { gain = 0, mode = 1, hidden = 2, meter = 3 };
inline constexpr int parameterCount = 4;
inline constexpr int modeSteps = 4;

// A test's way to make a controller report an edit, as its editor would.
class IVelkTestControl : public Steinberg::FUnknown {
public:
    virtual Steinberg::tresult PLUGIN_API reportEdit(Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue value) = 0;
    static inline const Steinberg::FUID iid{0x56454C4B, 0x434F4E54, 0x524F4C00, 0x00000001};
};

}  // namespace velktest
