// The test plug-in module: one class per behaviour the bridge must handle,
// each logging the calls it receives. Built several times, each module with
// at most one load fault (VELK_TEST_FAULT_*) or one crash (VELK_TEST_CRASH_*:
// a SIGSEGV in create, in process, in a static initialiser or in ModuleExit,
// a SIGSEGV in process only while playing live (real-time processing), an
// exit with status 0 in process as some frameworks' plug-ins do, or an
// endless loop in process) for the host process's isolation tests, or a
// gain that reads as not a number (VELK_TEST_NAN_PARAMETER).

#include <algorithm>
#include <array>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "TestPluginLog.hpp"
#include "VelkTestPlugins.hpp"
#include "pluginterfaces/base/ibstream.h"
#include "TestPluginWindow.hpp"
#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivstattributes.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivsthostapplication.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"

// C linkage keeps the plain name a host looks up, and default visibility exports it even when the
// module is built with hidden symbols.
#define VELK_TEST_EXPORT extern "C" __attribute__((visibility("default")))

using namespace Steinberg;
using namespace Steinberg::Vst;
using velktest::logCall;
using velktest::TestClass;

namespace {

#if defined(VELK_TEST_CRASH_CREATE) || defined(VELK_TEST_CRASH_PROCESS) || defined(VELK_TEST_CRASH_STATIC) || \
        defined(VELK_TEST_CRASH_EXIT) || defined(VELK_TEST_CRASH_LIVE)
// raise returns if a handler for SIGSEGV returns, so abort follows to keep the [[noreturn]]
// promise.
[[noreturn]] void crashHere() {
    std::raise(SIGSEGV);
    std::abort();
}
#endif

#ifdef VELK_TEST_CRASH_STATIC
// The comma expression calls crashHere while the module's static initialisers run, that is during
// loading, before a host can call ModuleEntry.
[[maybe_unused]] const bool crashedOnLoad = (crashHere(), true);
#endif

// --- the classes ---------------------------------------------------------

enum class ControllerKind { Separate, Connected, Inside };

// One row describes both parts of a class. The factory and each TestPart keep pointers or
// references to the rows, so they must live as long as the module.
struct Behaviour {
    TestClass which;
    const char* name;
    const char* subCategories;
    ControllerKind controller = ControllerKind::Separate;
};

// The order here sets the factory's class indices: a component is followed by its controller
// unless that is Inside. Gain takes 0 and 1, Connected 2 and 3, Single only 4, Instrument 5 and 6;
// the 21 rows make 35 classes.
constexpr Behaviour behaviours[] = {
        {TestClass::Gain, "Gain", "Fx"},
        {TestClass::Connected, "Connected", "Fx", ControllerKind::Connected},
        {TestClass::Single, "Single", "Fx|Delay", ControllerKind::Inside},
        {TestClass::Instrument, "Instrument", "Instrument|Synth"},
        {TestClass::MonoInput, "MonoInput", "Fx"},
        {TestClass::EmptyState, "EmptyState", "Fx"},
        {TestClass::HugeState, "HugeState", "Fx"},
        {TestClass::Refusing, "Refusing", "Fx"},
        {TestClass::Unnotified, "Unnotified", "Fx"},
        {TestClass::Unprocessing, "Unprocessing", "Fx"},
        {TestClass::Failing, "Failing", "Fx"},
        {TestClass::Latent, "Latent", "Fx|Reverb"},
        {TestClass::Uncreatable, "Uncreatable", "Fx"},
        {TestClass::NoProcessor, "NoProcessor", "Fx"},
        {TestClass::Uncontrolled, "Uncontrolled", "Fx"},
        {TestClass::View, "View", "Fx", ControllerKind::Inside},
        {TestClass::FixedView, "FixedView", "Fx", ControllerKind::Inside},
        {TestClass::OpenView, "OpenView", "Fx", ControllerKind::Inside},
        {TestClass::EmptyView, "EmptyView", "Fx", ControllerKind::Inside},
        {TestClass::WideView, "WideView", "Fx", ControllerKind::Inside},
        {TestClass::ForeignView, "ForeignView", "Fx", ControllerKind::Inside},
};

// This is a range test on the enumeration, so the view classes must stay together there, with View
// first and ForeignView last.
bool hasView(TestClass which) { return which >= TestClass::View && which <= TestClass::ForeignView; }

// The enumerator's value is the third word of the ID and the controller mark the fourth.
// Reordering TestClass therefore changes the IDs, and a component and its controller differ in the
// last word alone.
FUID classFUID(TestClass which, bool controller) {
    return FUID(velktest::classIDFirst, velktest::classIDSecond, static_cast<uint32>(which),
                controller ? velktest::controllerMark : 0u);
}

// Connected counts as separate too: it has its own controller class and adds the connection point
// between the two.
bool hasSeparateController(const Behaviour& behaviour) { return behaviour.controller != ControllerKind::Inside; }

// A stream's default format gives up to six significant digits without trailing zeros: 0.5 stays
// "0.5", where std::to_string would give "0.500000", and 1234567 becomes "1.23457e+06".
std::string numberText(double value) {
    std::ostringstream text;
    text << value;
    return text.str();
}

// Each UTF-16 unit is narrowed to one char, which keeps the text intact for ASCII alone. A null
// pointer gives an empty string.
std::string asciiOf(const TChar* text) {
    std::string ascii;
    for (; text && *text; ++text) ascii += static_cast<char>(*text);
    return ascii;
}

// The saved state is this array's raw bytes, with no header or version and in the machine's own
// byte order. Component and controller share the layout, so the bytes one writes can be read by
// the other.
struct Values {
    std::array<double, velktest::parameterCount> of{1.0, 0.0, 0.5, 0.0};

    // A short write counts as a failure even when the stream answers kResultOk. The const_cast is
    // needed because IBStream::write takes a non-const pointer.
    tresult write(IBStream* stream) const {
        if (!stream) return kInvalidArgument;
        int32 written = 0;
        return stream->write(const_cast<double*>(of.data()), static_cast<int32>(sizeof of), &written) == kResultOk &&
                               written == static_cast<int32>(sizeof of)
                       ? kResultOk
                       : kResultFalse;
    }
    tresult read(IBStream* stream) {
        if (!stream) return kInvalidArgument;
        // Reading goes into a local array first, so a failed or short read leaves the current
        // values as they were.
        std::array<double, velktest::parameterCount> read{};
        int32 count = 0;
        if (stream->read(read.data(), static_cast<int32>(sizeof read), &count) != kResultOk ||
            count != static_cast<int32>(sizeof read))
            return kResultFalse;
        of = read;
        return kResultOk;
    }
};

// One object plays either part of a class, the component or the controller,
// and answers only the interfaces its part and behaviour give it.
class TestPart final : public IComponent,
                       public IAudioProcessor,
                       public IEditController,
                       public IConnectionPoint,
                       public velktest::IVelkTestControl {
public:
    // The prefix must be set before the first log call, which builds on it: a Gain controller logs
    // "Gain.controller.made".
    TestPart(const Behaviour& behaviour, bool controller) : behaviour_(behaviour), controllerPart_(controller) {
        prefix_ = std::string(behaviour.name) + (controller ? ".controller." : ".component.");
        log("made");
    }

    // FUnknown
    tresult PLUGIN_API queryInterface(const TUID iid, void** object) override {
        if (!object) return kInvalidArgument;
        *object = nullptr;
        // A controller part answers no component interfaces, while the component of an Inside
        // class answers the editing ones as well. Such a class is thus one object with one set of
        // values.
        const bool component = !controllerPart_;
        const bool editing = controllerPart_ || behaviour_.controller == ControllerKind::Inside;
        auto is = [&](const FUID& id) { return FUnknownPrivate::iidEqual(iid, id); };
        // FUnknown and IPluginBase are reachable through several bases, so the cast names one
        // path. Taking the same path each time gives the object a single FUnknown pointer, which
        // COM-style identity comparisons need.
        if (is(FUnknown::iid) || is(IPluginBase::iid))
            *object = static_cast<IPluginBase*>(static_cast<IComponent*>(this));
        else if (component && is(IComponent::iid))
            *object = static_cast<IComponent*>(this);
        else if (component && is(IAudioProcessor::iid) && behaviour_.which != TestClass::NoProcessor)
            *object = static_cast<IAudioProcessor*>(this);
        else if (editing && is(IEditController::iid))
            *object = static_cast<IEditController*>(this);
        else if (editing && is(velktest::IVelkTestControl::iid))
            *object = static_cast<velktest::IVelkTestControl*>(this);
        else if (behaviour_.controller == ControllerKind::Connected && is(IConnectionPoint::iid))
            *object = static_cast<IConnectionPoint*>(this);
        // A reference is added only when an interface is handed out; a refusal leaves the count
        // alone and the pointer null.
        if (!*object) return kNoInterface;
        addRef();
        return kResultOk;
    }
    uint32 PLUGIN_API addRef() override { return ++references_; }
    // The count left is kept in a local because the object may be gone by the return. The "~" is
    // logged before the delete, while the prefix still exists.
    uint32 PLUGIN_API release() override {
        const uint32 left = --references_;
        if (left == 0) {
            log("~");
            delete this;
        }
        return left;
    }

    // IPluginBase
    tresult PLUGIN_API initialize(FUnknown* context) override {
        log("initialize");
        // The Uncontrolled class can be created in both parts; its controller fails only here,
        // before it takes hold of the host.
        if (controllerPart_ && behaviour_.which == TestClass::Uncontrolled) return kResultFalse;
        if (context) {
            void* host = nullptr;
            // queryInterface hands over a reference, which host_ owns until terminate. A context
            // without IHostApplication is no error: host_ stays null and no greeting is sent
            // later.
            if (context->queryInterface(IHostApplication::iid, &host) == kResultOk)
                host_ = static_cast<IHostApplication*>(host);
        }
        return kResultOk;
    }
    tresult PLUGIN_API terminate() override {
        log("terminate");
        // Clearing the pointer after the release keeps the destructor, or a second terminate, from
        // releasing the host again.
        if (host_) host_->release();
        host_ = nullptr;
        return kResultOk;
    }

    // IComponent
    tresult PLUGIN_API getControllerClassId(TUID classId) override {
        // For an Inside class there is no second class to name; the component itself answers
        // IEditController.
        if (!hasSeparateController(behaviour_)) return kResultFalse;
        classFUID(behaviour_.which, true).toTUID(classId);
        return kResultOk;
    }
    tresult PLUGIN_API setIoMode(IoMode) override { return kNotImplemented; }
    // Each class has one audio output and one audio input, the instrument included, as process
    // reads an input whatever the class. Gain adds a second input, and the instrument has the one
    // event input.
    int32 PLUGIN_API getBusCount(MediaType type, BusDirection direction) override {
        if (type == kAudio) return direction == kInput && behaviour_.which == TestClass::Gain ? 2 : 1;
        return type == kEvent && direction == kInput && behaviour_.which == TestClass::Instrument ? 1 : 0;
    }
    tresult PLUGIN_API getBusInfo(MediaType type, BusDirection direction, int32 index, BusInfo& bus) override {
        // The count decides which indices are valid: audio input 1 exists for Gain alone and is
        // reported as kAux, while index 1 of an output is refused.
        if (index < 0 || index >= getBusCount(type, direction)) return kInvalidArgument;
        // Clearing the structure leaves the name empty and the flags 0, so no bus claims to be
        // active by default.
        bus = BusInfo{};
        bus.mediaType = type;
        bus.direction = direction;
        bus.channelCount = type == kAudio ? 2 : 16;
        bus.busType = index == 0 ? kMain : kAux;
        return kResultOk;
    }
    tresult PLUGIN_API getRoutingInfo(RoutingInfo&, RoutingInfo&) override { return kNotImplemented; }
    tresult PLUGIN_API activateBus(MediaType type, BusDirection direction, int32 index, TBool state) override {
        // TBool is a small integer, and std::to_string promotes it, so the log shows "0" or "1"
        // and not a raw character.
        log(std::string("activateBus(") + (type == kAudio ? "audio," : "event,") +
            (direction == kInput ? "in," : "out,") + std::to_string(index) + "," + std::to_string(state) + ")");
        return kResultOk;
    }
    tresult PLUGIN_API setActive(TBool state) override {
        log("setActive(" + std::to_string(state) + ")");
        return kResultOk;
    }
    // IComponent and IEditController both declare setState and getState with the same signature,
    // so one override serves both interfaces. The part, not the interface used, decides the
    // behaviour: Refusing turns a state down as a component but accepts it as a controller.
    tresult PLUGIN_API setState(IBStream* state) override {
        if (controllerPart_) {
            log("setState");
            return values_.read(state);
        }
        log("setState");
        if (behaviour_.which == TestClass::Refusing) return kResultFalse;
        return values_.read(state);
    }
    tresult PLUGIN_API getState(IBStream* state) override {
        log("getState");
        // Success with nothing written: the caller is left with a state of zero bytes.
        if (!controllerPart_ && behaviour_.which == TestClass::EmptyState) return kResultOk;
        if (!controllerPart_ && behaviour_.which == TestClass::HugeState) {
            // Sixteen writes of 1 MiB and one of a single byte make 16,777,217 bytes, one more
            // than 16 MiB. The answer returned is that of the last write.
            std::vector<char> chunk(1 << 20, 7);
            for (int i = 0; i < 16; ++i) state->write(chunk.data(), static_cast<int32>(chunk.size()), nullptr);
            return state->write(chunk.data(), 1, nullptr);
        }
        return values_.write(state);
    }

    // IAudioProcessor
    tresult PLUGIN_API setBusArrangements(SpeakerArrangement* inputs, int32 inputCount, SpeakerArrangement* outputs,
                                          int32 outputCount) override {
        // Arrangements are logged as their speaker bit masks, inputs before the slash and outputs
        // after it. Stereo is 3 (left 1 plus right 2), so two stereo inputs and one output read
        // "setBusArrangements(3,3/3)".
        std::string call = "setBusArrangements(";
        for (int32 i = 0; i < inputCount; ++i) call += std::to_string(inputs[i]) + (i + 1 < inputCount ? "," : "");
        call += "/";
        for (int32 i = 0; i < outputCount; ++i)
            call += std::to_string(outputs[i]) + (i + 1 < outputCount ? "," : "");
        log(call + ")");
        // MonoInput refuses whatever is proposed. The others need at least one bus each way and
        // check the first of each; the arrangement of a further bus does not affect the answer.
        if (behaviour_.which == TestClass::MonoInput) return kResultFalse;
        if (inputCount < 1 || outputCount < 1) return kResultFalse;
        return inputs[0] == SpeakerArr::kStereo && outputs[0] == SpeakerArr::kStereo ? kResultOk : kResultFalse;
    }
    tresult PLUGIN_API getBusArrangement(BusDirection, int32, SpeakerArrangement& arrangement) override {
        // The answer ignores direction and index, so MonoInput reports mono for its output too. A
        // host refused by setBusArrangements can learn from here what the class keeps.
        arrangement = behaviour_.which == TestClass::MonoInput ? SpeakerArr::kMono : SpeakerArr::kStereo;
        return kResultOk;
    }
    tresult PLUGIN_API canProcessSampleSize(int32 size) override {
        // Only 32-bit samples are accepted, which is what lets process use channelBuffers32
        // without looking at the sample size.
        return size == kSample32 ? kResultTrue : kResultFalse;
    }
    // At 48 kHz, 4800 samples are 100 ms. The same class reports an infinite tail in
    // getTailSamples.
    uint32 PLUGIN_API getLatencySamples() override { return behaviour_.which == TestClass::Latent ? 4800 : 0; }
    tresult PLUGIN_API setupProcessing(ProcessSetup& setup) override {
        log("setupProcessing(" + std::to_string(setup.processMode) + "," + std::to_string(setup.symbolicSampleSize) +
            "," + std::to_string(setup.maxSamplesPerBlock) + "," + numberText(setup.sampleRate) + ")");
        return kResultOk;
    }
    tresult PLUGIN_API setProcessing(TBool state) override {
        log("setProcessing(" + std::to_string(state) + ")");
        // Two different answers short of success: Unnotified says it does not implement the call,
        // Unprocessing says no to it. Both are logged first, so the log shows that the call
        // arrived.
        if (behaviour_.which == TestClass::Unnotified) return kNotImplemented;
        if (behaviour_.which == TestClass::Unprocessing) return kResultFalse;
        return kResultOk;
    }
    tresult PLUGIN_API process(ProcessData& data) override {
#ifdef VELK_TEST_CRASH_PROCESS
        crashHere();
#endif
#ifdef VELK_TEST_CRASH_LIVE
        // Offline and prefetch blocks pass this point, so the module works until it is played in
        // real time.
        if (data.processMode == kRealtime) crashHere();
#endif
#ifdef VELK_TEST_EXIT_PROCESS
        // _Exit runs no atexit handlers or static destructors and ends the process with status 0,
        // so the status alone looks like a normal end.
        std::_Exit(0);
#endif
#ifdef VELK_TEST_HANG_PROCESS
        // The flag is volatile so that the compiler must read it each time round and cannot drop
        // the loop or assume that it ends.
        for (volatile bool forever = true; forever;) {
        }
#endif
        // Changes are taken in before the block is logged and rendered, so they apply to this very
        // block. They must also come before logProcess, which calls addPoint on the first queue.
        if (IParameterChanges* changes = data.inputParameterChanges) {
            for (int32 i = 0; i < changes->getParameterCount(); ++i) {
                IParamValueQueue* queue = changes->getParameterData(i);
                int32 offset = 0;
                ParamValue value = 0;
                // Just the first point of a queue counts, and for the whole block: a value of 0.5
                // at offset 64 already holds from sample 0. Unknown parameter IDs are skipped, as
                // they would index past the array.
                if (queue && queue->getPoint(0, offset, value) == kResultOk &&
                    queue->getParameterId() < velktest::parameterCount)
                    values_.of[queue->getParameterId()] = value;
            }
        }
        if (!velktest::processCallsQuiet()) logProcess(data);
        const int32 frames = data.numSamples;
        // The outputs are filled before the failure is reported. 9.0 is far outside the usual
        // range of ±1, so it is easy to recognise if a host passes the buffers on regardless.
        if (behaviour_.which == TestClass::Failing) {
            for (int32 c = 0; c < 2; ++c) std::fill_n(data.outputs[0].channelBuffers32[c], frames, 9.0f);
            return kResultFalse;
        }
        const float gain = static_cast<float>(values_.of[velktest::gain]);
        // Two channels of the first input and output bus are assumed, in line with the stereo
        // check in setBusArrangements. Each sample depends only on the input sample at its own
        // index, so input and output may be the same buffer.
        for (int32 c = 0; c < 2; ++c) {
            const float* in = data.inputs[0].channelBuffers32[c];
            float* out = data.outputs[0].channelBuffers32[c];
            for (int32 i = 0; i < frames; ++i) out[i] = gain * in[i];
        }
        return kResultOk;
    }
    uint32 PLUGIN_API getTailSamples() override { return behaviour_.which == TestClass::Latent ? kInfiniteTail : 0; }

    // IEditController
    tresult PLUGIN_API setComponentState(IBStream* state) override {
        // The stream is expected to hold what the component's getState wrote; a controller reads
        // it with the same layout. An empty or shorter state gives kResultFalse and leaves the
        // values unchanged.
        log("setComponentState");
        return values_.read(state);
    }
    int32 PLUGIN_API getParameterCount() override { return velktest::parameterCount; }
    tresult PLUGIN_API getParameterInfo(int32 index, ParameterInfo& info) override {
        if (index < 0 || index >= velktest::parameterCount) return kInvalidArgument;
        // The titles stand in index order and the index doubles as the parameter ID, so a new
        // parameter needs a title here and a start value in Values.
        static constexpr const char16_t* titles[] = {u"Gain", u"Mode", u"Hidden", u"Meter"};
        info = ParameterInfo{};
        info.id = static_cast<ParamID>(index);
        // The copy leaves out the terminating zero; the cleared structure supplies it.
        std::u16string title(titles[index]);
        std::copy(title.begin(), title.end(), info.title);
        // A step count of 0 marks a continuous parameter; a count of n means n + 1 distinct
        // values.
        info.stepCount = index == velktest::mode ? velktest::modeSteps : 0;
        // Each parameter gets exactly one flag, so the hidden one and the meter are not offered
        // for automation.
        info.flags = index == velktest::hidden  ? ParameterInfo::kIsHidden
                     : index == velktest::meter ? ParameterInfo::kIsReadOnly
                                                : ParameterInfo::kCanAutomate;
        return kResultOk;
    }
    tresult PLUGIN_API getParamStringByValue(ParamID, ParamValue, String128) override { return kNotImplemented; }
    tresult PLUGIN_API getParamValueByString(ParamID, TChar*, ParamValue&) override { return kNotImplemented; }
    // Plain and normalised values are the same here, for the stepped mode parameter too: 0.5 maps
    // to 0.5 both ways.
    ParamValue PLUGIN_API normalizedParamToPlain(ParamID, ParamValue value) override { return value; }
    ParamValue PLUGIN_API plainParamToNormalized(ParamID, ParamValue value) override { return value; }
    ParamValue PLUGIN_API getParamNormalized(ParamID id) override {
#ifdef VELK_TEST_NAN_PARAMETER
        // Only the reading is replaced; the stored gain stays a number and process goes on using
        // it.
        if (id == velktest::gain) return std::numeric_limits<ParamValue>::quiet_NaN();
#endif
        return id < velktest::parameterCount ? values_.of[id] : 0.0;
    }
    tresult PLUGIN_API setParamNormalized(ParamID id, ParamValue value) override {
        log("setParamNormalized(" + std::to_string(id) + "," + numberText(value) + ")");
        if (id >= velktest::parameterCount) return kResultFalse;
        // The value goes into this object's own set. With a separate controller the component
        // hears of it only through the parameter changes of a block; in an Inside class process
        // uses it directly.
        values_.of[id] = value;
        return kResultOk;
    }
    tresult PLUGIN_API setComponentHandler(IComponentHandler* handler) override {
        log(std::string("setComponentHandler(") + (handler ? "handler" : "null") + ")");
        // The new handler is referenced before the old one is released, so passing the same
        // handler again cannot drop its last reference in between.
        if (handler) handler->addRef();
        if (handler_) handler_->release();
        handler_ = handler;
        return kResultOk;
    }
    IPlugView* PLUGIN_API createView(FIDString name) override;

    // IConnectionPoint
    tresult PLUGIN_API connect(IConnectionPoint* other) override {
        log("connect");
        if (!other) return kInvalidArgument;
        other->addRef();
        if (peer_) peer_->release();
        peer_ = other;
        // Only the component speaks, and it does so inside this call. The component must have been
        // initialised by then, since the message is made by the host it was given there.
        if (!controllerPart_) sendGreeting();
        return kResultOk;
    }
    tresult PLUGIN_API disconnect(IConnectionPoint* other) override {
        log("disconnect");
        // Only the current peer can be disconnected. Clearing peer_ after the release keeps the
        // destructor from releasing it twice.
        if (!other || other != peer_) return kResultFalse;
        peer_->release();
        peer_ = nullptr;
        return kResultOk;
    }
    tresult PLUGIN_API notify(IMessage* message) override {
        if (!message) return kInvalidArgument;
        std::string call = std::string("notify(") + message->getMessageID();
        // Each attribute is logged only if it is present with the expected type. The greeting
        // arrives as "notify(greeting,answer=42,ratio=0.5,word=velk,blob=3)", the blob being given
        // by its size.
        if (IAttributeList* attributes = message->getAttributes()) {
            int64 number = 0;
            double ratio = 0;
            TChar word[16]{};
            const void* data = nullptr;
            uint32 size = 0;
            if (attributes->getInt("answer", number) == kResultOk) call += ",answer=" + std::to_string(number);
            if (attributes->getFloat("ratio", ratio) == kResultOk) call += ",ratio=" + numberText(ratio);
            // getString takes the size of the buffer in bytes, not characters: 32 for these 16
            // units.
            if (attributes->getString("word", word, sizeof word) == kResultOk) call += ",word=" + asciiOf(word);
            if (attributes->getBinary("blob", data, size) == kResultOk) call += ",blob=" + std::to_string(size);
        }
        log(call + ")");
        return kResultOk;
    }

    // IVelkTestControl
    tresult PLUGIN_API reportEdit(ParamID id, ParamValue value) override {
        log("reportEdit(" + std::to_string(id) + "," + numberText(value) + ")");
        // The three calls form one complete edit gesture, and performEdit's answer is the one
        // returned. The part's own value is not changed here.
        if (!handler_) return kResultFalse;
        handler_->beginEdit(id);
        const tresult answer = handler_->performEdit(id, value);
        handler_->endEdit(id);
        return answer;
    }

private:
    // Being private, the destructor can be reached only through release. It lets go of whatever is
    // still held when the host left out terminate, disconnect or the null handler.
    ~TestPart() {
        if (handler_) handler_->release();
        if (peer_) peer_->release();
        if (host_) host_->release();
    }

    void log(const std::string& call) const { logCall(prefix_ + call); }

public:
    TestClass which() const { return behaviour_.which; }
    const std::string& prefix() const { return prefix_; }
    // The view writes the value straight into the part. The view classes are Inside ones, so this
    // is the same value that process multiplies by.
    void setGainFromView(double value) { values_.of[velktest::gain] = value; }

private:
    // The component's first words to its controller, through a message the
    // host makes.
    void sendGreeting() {
        // Without a host application or a peer the greeting is silently left out, and connect
        // still succeeds.
        if (!host_ || !peer_) return;
        TUID messageID;
        IMessage::iid.toTUID(messageID);
        void* made = nullptr;
        // IMessage's ID serves as both the class to make and the interface wanted. The message
        // comes with a reference that belongs to this method and is released after notify.
        if (host_->createInstance(messageID, messageID, &made) != kResultOk || !made) return;
        auto* message = static_cast<IMessage*>(made);
        message->setMessageID("greeting");
        IAttributeList* attributes = message->getAttributes();
        // One attribute of each type the interface offers: integer, float, string and binary.
        attributes->setInt("answer", 42);
        attributes->setFloat("ratio", 0.5);
        attributes->setString("word", u"velk");
        const char blob[3] = {1, 2, 3};
        attributes->setBinary("blob", blob, sizeof blob);
        peer_->notify(message);
        message->release();
    }

    void logProcess(ProcessData& data) const {
        std::string call = "process(frames=" + std::to_string(data.numSamples) +
                           ",mode=" + std::to_string(data.processMode) +
                           ",inputs=" + std::to_string(data.numInputs) + ",outputs=" + std::to_string(data.numOutputs);
        // The main input is left out; extra buses are logged from index 1. "/silent" needs all 64
        // flag bits set: a stereo bus with just its two channel bits set (0x3) is logged as
        // "/sound".
        for (int32 bus = 1; bus < data.numInputs; ++bus)
            call += ",in" + std::to_string(bus) + "=" + std::to_string(data.inputs[bus].numChannels) +
                    (data.inputs[bus].silenceFlags == ~uint64{0} ? "/silent" : "/sound");
        // The context is optional; without one the line has no transport part at all.
        if (const ProcessContext* context = data.processContext) {
            // Eight hexadecimal digits, the "0x" and the terminator need 11 characters at most.
            char flags[16];
            std::snprintf(flags, sizeof flags, "0x%X", static_cast<unsigned>(context->state));
            call += ",position=" + std::to_string(context->projectTimeSamples) + ",flags=" + flags +
                    ",tempo=" + numberText(context->tempo) + ",signature=" +
                    std::to_string(context->timeSigNumerator) + "/" + std::to_string(context->timeSigDenominator) +
                    ",rate=" + numberText(context->sampleRate);
        }
        if (IParameterChanges* changes = data.inputParameterChanges) {
            // The label is written even for an empty list, so "queues=" with nothing after it
            // differs from a null list, which adds nothing. An entry such as "0:0.5@0x1" reads:
            // parameter 0, value 0.5, offset 0, one point.
            call += ",queues=";
            for (int32 i = 0; i < changes->getParameterCount(); ++i) {
                IParamValueQueue* queue = changes->getParameterData(i);
                int32 offset = -1;
                ParamValue value = 0;
                queue->getPoint(0, offset, value);
                call += (i ? ";" : "") + std::to_string(queue->getParameterId()) + ":" + numberText(value) + "@" +
                        std::to_string(offset) + "x" + std::to_string(queue->getPointCount());
            }
            // These calls probe the host's own list: asking for a second point and trying to add
            // one, with both answers logged as numbers. The second may alter the queue, so this
            // stays last.
            if (changes->getParameterCount() > 0) {
                IParamValueQueue* first = changes->getParameterData(0);
                int32 offset = 0;
                int32 index = 0;
                ParamValue value = 0;
                call += ",point1=" + std::to_string(first->getPoint(1, offset, value)) +
                        ",addPoint=" + std::to_string(first->addPoint(0, 0.5, index));
            }
        }
        log(call + ")");
    }

    const Behaviour& behaviour_;
    const bool controllerPart_;
    std::string prefix_;
    // A new part starts with one reference, its maker's, which createInstance gives up once it has
    // asked for the interface.
    std::atomic<uint32> references_{1};
    // Each of the three pointers below owns a reference while it is not null; whoever clears or
    // replaces one must release it.
    IHostApplication* host_ = nullptr;
    IComponentHandler* handler_ = nullptr;
    IConnectionPoint* peer_ = nullptr;
    Values values_;
};

// --- the editor view -----------------------------------------------------

class TestView;

// The views alive now, newest last, for velkTestViewAsk.
std::vector<TestView*>& liveViews() {
    // The list is made on first use. Its pointers own nothing: createView adds a view and the
    // view's destructor takes it out.
    static std::vector<TestView*> views;
    return views;
}

// The view draws its life from two sides: its reference count, and a host that calls setFrame,
// then attached, and removed before the last release. Between attached and removed, the frame's
// run loop calls back through the two handler interfaces.
class TestView final : public IPlugView, public Linux::IEventHandler, public Linux::ITimerHandler {
public:
    explicit TestView(TestPart& part) : part_(part) {
        // The view holds its part for as long as it lives, as it uses the part's prefix and class
        // in most calls and writes its gain.
        part_.addRef();
        log("made");
    }

    tresult PLUGIN_API queryInterface(const TUID iid, void** object) override {
        if (!object) return kInvalidArgument;
        auto is = [&](const FUID& id) { return FUnknownPrivate::iidEqual(iid, id); };
        *object = nullptr;
        if (is(FUnknown::iid) || is(IPlugView::iid))
            *object = static_cast<IPlugView*>(this);
        else if (is(Linux::IEventHandler::iid))
            *object = static_cast<Linux::IEventHandler*>(this);
        else if (is(Linux::ITimerHandler::iid))
            *object = static_cast<Linux::ITimerHandler*>(this);
        if (!*object) return kNoInterface;
        addRef();
        return kResultOk;
    }
    uint32 PLUGIN_API addRef() override { return ++references_; }
    uint32 PLUGIN_API release() override {
        const uint32 left = --references_;
        if (left == 0) {
            // The order matters: the log line needs the part's prefix, and releasing the part may
            // delete it. The destructor that runs afterwards must not touch part_.
            log("~");
            part_.release();
            delete this;
        }
        return left;
    }

    tresult PLUGIN_API isPlatformTypeSupported(FIDString type) override {
        log(std::string("isPlatformTypeSupported(") + type + ")");
        // ForeignView refuses every platform type; the other views accept X11 embedding alone.
        if (which() == TestClass::ForeignView) return kResultFalse;
        return std::strcmp(type, kPlatformTypeX11EmbedWindowID) == 0 ? kResultTrue : kResultFalse;
    }
    tresult PLUGIN_API attached(void* parent, FIDString type) override {
        log(std::string("attached(") + type + ")");
        // On X11 the parent is a window ID carried in a pointer, hence the cast. The window is
        // opened first because joinRunLoop needs its descriptor.
        window_.open(reinterpret_cast<unsigned long>(parent), rect_.getWidth(), rect_.getHeight());
        joinRunLoop();
        return kResultOk;
    }
    tresult PLUGIN_API removed() override {
        log("removed");
        // The handlers are unregistered while the window is still open, so the run loop is not
        // left watching a descriptor that has been closed. The block is skipped if no run loop was
        // found.
        if (runLoop_) {
            runLoop_->unregisterEventHandler(this);
            runLoop_->unregisterTimer(this);
            runLoop_->release();
            runLoop_ = nullptr;
        }
        window_.close();
        return kResultOk;
    }
    tresult PLUGIN_API onWheel(float) override { return kResultFalse; }
    tresult PLUGIN_API onKeyDown(char16 key, int16 keyCode, int16 modifiers) override {
        return onKey("onKeyDown", key, keyCode, modifiers);
    }
    tresult PLUGIN_API onKeyUp(char16 key, int16 keyCode, int16 modifiers) override {
        return onKey("onKeyUp", key, keyCode, modifiers);
    }
    tresult PLUGIN_API getSize(ViewRect* size) override {
        if (!size) return kInvalidArgument;
        *size = rect_;
        return kResultOk;
    }
    tresult PLUGIN_API onSize(ViewRect* size) override {
        if (!size) return kInvalidArgument;
        log("onSize(" + sizeText(*size) + ")");
        // The host's size is taken as it comes, without the constraint check, and is kept even if
        // no window is open, so that attached uses it later.
        rect_ = *size;
        window_.resize(rect_.getWidth(), rect_.getHeight());
        return kResultOk;
    }
    tresult PLUGIN_API onFocus(TBool state) override {
        log("onFocus(" + std::to_string(state) + ")");
        return kResultOk;
    }
    tresult PLUGIN_API setFrame(IPlugFrame* frame) override {
        // The frame is borrowed without a reference. It must be set before attached, or
        // joinRunLoop finds no run loop, and replaced by null before it goes away.
        frame_ = frame;
        return kResultOk;
    }
    tresult PLUGIN_API canResize() override {
        return which() == TestClass::FixedView ? kResultFalse : kResultTrue;
    }
    tresult PLUGIN_API checkSizeConstraint(ViewRect* rect) override {
        if (!rect) return kInvalidArgument;
        // The size is logged as asked, before it is narrowed.
        log("checkSizeConstraint(" + sizeText(*rect) + ")");
        // The left edge and the height stay; only the right edge moves in, and the call still
        // succeeds. FixedView leaves the rectangle alone and answers kResultFalse.
        if (which() == TestClass::View && rect->getWidth() > velktest::viewWidestConstraint)
            rect->right = rect->left + velktest::viewWidestConstraint;
        return which() == TestClass::FixedView ? kResultFalse : kResultOk;
    }

    // Linux::IEventHandler: the X connection has something to read.
    void PLUGIN_API onFDIsSet(Linux::FileDescriptor) override {
        // Just the first call is logged: the callbacks come again and again, and would bury the
        // rest of the log.
        if (!descriptorSeen_) log("onFDIsSet");
        descriptorSeen_ = true;
        takeWindowEvents();
    }
    // Linux::ITimerHandler. Xlib reads what has arrived whenever it flushes,
    // so events can wait in its queue with nothing left on the descriptor.
    void PLUGIN_API onTimer() override {
        if (!timerSeen_) log("onTimer");
        timerSeen_ = true;
        takeWindowEvents();
    }

    // The plug-in's own wish for a size, as its resize handle would ask.
    tresult askToResize(int32 width, int32 height) {
        // The view's own size is not touched here; it changes when the host calls onSize.
        if (!frame_) return kResultFalse;
        ViewRect rect(0, 0, width, height);
        return frame_->resizeView(this, &rect);
    }

private:
    ~TestView() {
        window_.close();
        // The list must not outlive the view's entry, or velkTestViewAsk would call a deleted
        // object.
        std::erase(liveViews(), this);
    }

    void takeWindowEvents() {
        // A gain picked in the window goes directly to the part, without beginEdit or performEdit,
        // so the component handler is not told of it.
        if (const auto gain = window_.takeEvents()) {
            log("set(gain=" + numberText(*gain) + ")");
            part_.setGainFromView(*gain);
        }
    }
    TestClass which() const { return part_.which(); }
    void log(const std::string& call) const { logCall(part_.prefix() + "view." + call); }
    static std::string sizeText(const ViewRect& rect) {
        return std::to_string(rect.getWidth()) + "x" + std::to_string(rect.getHeight());
    }
    tresult onKey(const char* name, char16 key, int16 keyCode, int16 modifiers) {
        log(std::string(name) + "(" + std::to_string(key) + "," + std::to_string(keyCode) + "," +
            std::to_string(modifiers) + ")");
        // Only the letter k counts as handled, on the way down and up alike; any other key is left
        // to the host.
        return key == u'k' ? kResultTrue : kResultFalse;
    }
    void joinRunLoop() {
        void* loop = nullptr;
        // A missing frame or run loop is logged and not treated as an error: attached still
        // succeeds, and the view gets no callbacks.
        if (!frame_ || frame_->queryInterface(Linux::IRunLoop::iid, &loop) != kResultOk || !loop) {
            log("runLoop(none)");
            return;
        }
        // The reference obtained from queryInterface is kept here until removed gives it back.
        runLoop_ = static_cast<Linux::IRunLoop*>(loop);
        // Without a display there is no window, and no descriptor to watch.
        const tresult descriptor =
                window_.isOpen() ? runLoop_->registerEventHandler(this, window_.descriptor()) : kResultFalse;
        // The interval is in milliseconds, so waiting events are picked up about twenty times a
        // second even if the descriptor stays quiet.
        const tresult timer = runLoop_->registerTimer(this, 50);
        log("runLoop(descriptor=" + std::to_string(descriptor == kResultTrue) +
            ",timer=" + std::to_string(timer == kResultTrue) + ")");
    }

    // EmptyView starts at 0 × 0 and WideView 10,001 units wide. The function is static because it
    // runs in a member initialiser, before the view is complete.
    static ViewRect initialRect(TestClass which) {
        if (which == TestClass::EmptyView) return ViewRect(0, 0, 0, 0);
        if (which == TestClass::WideView) return ViewRect(0, 0, 10001, velktest::viewHeight);
        return ViewRect(0, 0, velktest::viewWidth, velktest::viewHeight);
    }

    TestPart& part_;
    std::atomic<uint32> references_{1};
    // This initialiser reads part_, so part_ has to stay declared above it.
    ViewRect rect_ = initialRect(part_.which());
    IPlugFrame* frame_ = nullptr;
    Linux::IRunLoop* runLoop_ = nullptr;
    velktest::TestPluginWindow window_;
    bool descriptorSeen_ = false;
    bool timerSeen_ = false;
};

IPlugView* PLUGIN_API TestPart::createView(FIDString name) {
    // Null is the answer for a class without a view, a missing name or any view type but the
    // editor.
    if (!hasView(behaviour_.which) || !name || std::strcmp(name, ViewType::kEditor) != 0) return nullptr;
    // The new view's first reference passes to the caller; the list entry below does not count as
    // one.
    auto* view = new TestView(*this);
    liveViews().push_back(view);
    return view;
}

// --- the factory ---------------------------------------------------------

struct FactoryEntry {
    const Behaviour* behaviour;
    bool controller;
};

// Entries follow the table, each component directly before its separate controller. A class index
// is a position in this list, so the list must not change once the factory has it.
std::vector<FactoryEntry> factoryEntries() {
    std::vector<FactoryEntry> entries;
    for (const Behaviour& behaviour : behaviours) {
        entries.push_back({&behaviour, false});
        if (hasSeparateController(behaviour)) entries.push_back({&behaviour, true});
    }
    return entries;
}

class TestFactory final : public IPluginFactory3 {
public:
    tresult PLUGIN_API queryInterface(const TUID iid, void** object) override {
        if (!object) return kInvalidArgument;
        auto is = [&](const FUID& id) { return FUnknownPrivate::iidEqual(iid, id); };
        if (is(FUnknown::iid) || is(IPluginFactory::iid) || is(IPluginFactory2::iid) || is(IPluginFactory3::iid)) {
            *object = this;
            addRef();
            return kResultOk;
        }
        *object = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return ++references_; }
    // Nothing is deleted at zero: the factory is a static object of GetPluginFactory and lives
    // until the module's static destructors run.
    uint32 PLUGIN_API release() override { return --references_; }

    tresult PLUGIN_API getFactoryInfo(PFactoryInfo* info) override {
        if (!info) return kInvalidArgument;
        *info = PFactoryInfo("Tessmere tests", "", "", PFactoryInfo::kUnicode);
        return kResultOk;
    }
    int32 PLUGIN_API countClasses() override { return static_cast<int32>(entries_.size()); }
    tresult PLUGIN_API getClassInfo(int32 index, PClassInfo* info) override {
        // One check covers a null pointer and an index outside 0 to countClasses() - 1, before the
        // index is used on the vector.
        if (!info || index < 0 || index >= countClasses()) return kInvalidArgument;
        const FactoryEntry& entry = entries_[static_cast<std::size_t>(index)];
        *info = PClassInfo(classFUID(entry.behaviour->which, entry.controller).toTUID(), PClassInfo::kManyInstances,
                           entry.controller ? kVstComponentControllerClass : kVstAudioEffectClass,
                           nameOf(entry).c_str());
        return kResultOk;
    }
    tresult PLUGIN_API getClassInfo2(int32 index, PClassInfo2* info) override {
        if (!info || index < 0 || index >= countClasses()) return kInvalidArgument;
        const FactoryEntry& entry = entries_[static_cast<std::size_t>(index)];
        *info = PClassInfo2(classFUID(entry.behaviour->which, entry.controller).toTUID(), PClassInfo::kManyInstances,
                            entry.controller ? kVstComponentControllerClass : kVstAudioEffectClass,
                            nameOf(entry).c_str(), 0, entry.controller ? "" : entry.behaviour->subCategories,
                            "Tessmere tests", "1.0.0", "VST 3.7.7");
        return kResultOk;
    }
    tresult PLUGIN_API getClassInfoUnicode(int32, PClassInfoW*) override { return kNotImplemented; }
    tresult PLUGIN_API setHostContext(FUnknown* context) override {
        logCall(std::string("factory.setHostContext(") + (context ? "host" : "null") + ")");
        return kResultOk;
    }
    tresult PLUGIN_API createInstance(FIDString cid, FIDString iid, void** object) override {
        if (!object) return kInvalidArgument;
        *object = nullptr;
        for (const FactoryEntry& entry : entries_) {
            // Despite its type, cid is not text but the 16 raw bytes of a class ID, so it is
            // compared as an ID and not with strcmp.
            if (!FUnknownPrivate::iidEqual(cid, classFUID(entry.behaviour->which, entry.controller).toTUID()))
                continue;
            // The class is listed like the others and fails only here, for its component and its
            // controller alike.
            if (entry.behaviour->which == TestClass::Uncreatable) return kResultFalse;
#ifdef VELK_TEST_CRASH_CREATE
            crashHere();
#endif
            // The part starts with one reference and queryInterface adds the caller's. Dropping
            // the first leaves exactly one on success; if the interface is refused, the release
            // deletes the part and the object pointer stays null.
            auto* part = new TestPart(*entry.behaviour, entry.controller);
            const tresult answer = part->queryInterface(iid, object);
            part->release();
            return answer;
        }
        return kResultFalse;
    }

private:
    // For Gain this gives "Velk Test Gain" and "Velk Test Gain Controller".
    static std::string nameOf(const FactoryEntry& entry) {
        return std::string("Velk Test ") + entry.behaviour->name + (entry.controller ? " Controller" : "");
    }

    std::vector<FactoryEntry> entries_ = factoryEntries();
    std::atomic<uint32> references_{0};
};

}  // namespace

// --- the module's exports ------------------------------------------------

VELK_TEST_EXPORT bool ModuleEntry(void*) {
    // The log has to be started before the first entry. The call is logged ahead of the answer, so
    // a refused load shows up too.
    velktest::startCallLog();
    logCall("module.entry");
#ifdef VELK_TEST_FAULT_ENTRY_FALSE
    return false;
#else
    return true;
#endif
}

// The newest view asks its frame for a size, as a plug-in's own resize
// handle would; the frame's answer (a tresult), kResultFalse without a view.
VELK_TEST_EXPORT int velkTestViewAsk(int width, int height) {
    // The check for an empty list comes first because back() needs at least one element.
    return liveViews().empty() ? kResultFalse : liveViews().back()->askToResize(width, height);
}

VELK_TEST_EXPORT bool ModuleExit() {
    // Logged before the crash, so the log shows that the exit was reached.
    logCall("module.exit");
#ifdef VELK_TEST_CRASH_EXIT
    crashHere();
#endif
    return true;
}

#ifdef VELK_TEST_FAULT_UNRESOLVED
// Defined nowhere: loading with every symbol bound at once fails.
extern "C" __attribute__((visibility("default"))) void velkTestNowhere();
#endif

#ifndef VELK_TEST_FAULT_NO_FACTORY
VELK_TEST_EXPORT IPluginFactory* GetPluginFactory() {
#ifdef VELK_TEST_FAULT_UNRESOLVED
    // The call makes the module refer to the missing symbol. Under lazy binding the failure would
    // come only when this line runs.
    velkTestNowhere();
#endif
#ifdef VELK_TEST_FAULT_NULL_FACTORY
    return nullptr;
#else
    // The factory is built on the first call, not while the module loads. Each call hands out one
    // more reference to the same object.
    static TestFactory factory;
    factory.addRef();
    return &factory;
#endif
}
#endif
