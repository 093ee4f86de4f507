// The CLAP test module: one plug-in per behaviour the bridge must handle,
// each logging what it is asked and what the host's thread checks answer.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "TestPluginLog.hpp"
#include "TestPluginWindow.hpp"
#include "VelkTestClapPlugins.hpp"
#include "clap/clap_abi.h"

namespace {

using velktest::logCall;
namespace ids = velktest::clap;

// The behaviour an instance takes on; the callbacks below branch on it. Gain is the plain case,
// and Unnamed takes no branch of its own: its empty descriptor name is the whole difference.
enum class Kind {
    Gain, Many, MonoInput, Portless, EmptyState, HugeState, HugeWrite, Refusing, Unprocessing, Failing, Latent,
    Ports, View, Unnamed, Uninitialising, Uncreatable,
};

// CLAP feature lists end with a null entry. The array has static storage because the descriptors
// keep a pointer to it.
const char* const effectFeatures[] = {"audio-effect", "stereo", nullptr};

// Stores the pointers without copying the text, so id and name must outlive the descriptor. String
// literals do, and so does longID below.
clap_plugin_descriptor_t describe(const char* id, const char* name) {
    return {{CLAP_VERSION_MAJOR, CLAP_VERSION_MINOR, CLAP_VERSION_REVISION},
            id, name, "Tessmere tests", "", "", "", "1", "", effectFeatures};
}

// Kept at namespace scope because a descriptor holds its c_str(); a temporary string would leave
// that pointer dangling.
const std::string longID(257, 'x');

struct Listed {
    Kind kind;
    clap_plugin_descriptor_t descriptor;
};

// Built on the first call and never changed afterwards, so the descriptor addresses given to the
// host stay valid. The position in the list is the index the factory uses. Gain is listed three
// times: with an empty id, with an overlong one and with its regular one.
const std::vector<Listed>& listedPlugins() {
    static const std::vector<Listed> listed{
            {Kind::Gain, describe("", "No ID")},
            {Kind::Gain, describe(longID.c_str(), "Long ID")},
            {Kind::Gain, describe(ids::gain, "Velk Test Gain")},
            {Kind::Many, describe(ids::many, "Velk Test Many")},
            {Kind::MonoInput, describe(ids::monoInput, "Velk Test Mono Input")},
            {Kind::Portless, describe(ids::portless, "Velk Test Portless")},
            {Kind::EmptyState, describe(ids::emptyState, "Velk Test Empty State")},
            {Kind::HugeState, describe(ids::hugeState, "Velk Test Huge State")},
            {Kind::HugeWrite, describe(ids::hugeWrite, "Velk Test Huge Write")},
            {Kind::Refusing, describe(ids::refusing, "Velk Test Refusing")},
            {Kind::Unprocessing, describe(ids::unprocessing, "Velk Test Unprocessing")},
            {Kind::Failing, describe(ids::failing, "Velk Test Failing")},
            {Kind::Latent, describe(ids::latent, "Velk Test Latent")},
            {Kind::Ports, describe(ids::ports, "Velk Test Ports")},
            {Kind::View, describe(ids::view, "Velk Test View")},
            {Kind::Unnamed, describe(ids::unnamed, "")},
            {Kind::Uninitialising, describe(ids::uninitialising, "Velk Test Uninitialising")},
            {Kind::Uncreatable, describe(ids::uncreatable, "Velk Test Uncreatable")},
    };
    return listed;
}

// One row of the fixed parameter set, which the instances have unless their kind is Many.
struct ParameterShape {
    clap_id id;
    clap_param_info_flags flags;
    const char* name;
    const char* module;
    double minimum, maximum, initial;
};

constexpr double endless = std::numeric_limits<double>::infinity();
// The rows must stand in the order of their ids, starting at 0: indexOf() returns the id itself as
// the index, and pluginProcess() reads values[ids::gainLevel] directly. The rows also cover odd
// ranges, such as Flat with equal ends and Endless with an infinite maximum.
const ParameterShape gainShapes[] = {
        {ids::gainLevel, CLAP_PARAM_IS_AUTOMATABLE, "Gain", "", 0, 1, 1},
        {ids::mode, CLAP_PARAM_IS_STEPPED, "Mode", "", 0, ids::modeMaximum, 0},
        {ids::hidden, CLAP_PARAM_IS_HIDDEN, "Hidden", "", 0, 1, 0.5},
        {ids::meter, CLAP_PARAM_IS_READONLY, "Meter", "", 0, 1, 0},
        {ids::flat, 0, "Flat", "", 0, 0, 0},
        {ids::endless, 0, "Endless", "", 0, endless, 0},
        {ids::attack, 0, "Attack", "Filter/Env", 0, 1, 0.5},
};

std::string numberText(double value) {
    std::ostringstream text;
    text << value;
    return text.str();
}

// One created instance. Its plugin member is the struct the host holds, and plugin_data in it
// points back here, so the object must stay at one address from factoryCreate(), which allocates
// it, to pluginDestroy(), which deletes it.
struct TestPlugin {
    Kind kind;
    std::string name;  // the id after "velk.test."
    clap_plugin_t plugin{};
    const clap_host_t* host = nullptr;
    const clap_host_thread_check_t* threadCheck = nullptr;
    const clap_host_params_t* hostParams = nullptr;
    const clap_host_gui_t* hostGui = nullptr;
    // The current values, at the positions indexOf() gives. The element addresses serve as
    // parameter cookies, so the vector must not grow or be swapped once the host has asked for
    // parameter info.
    std::vector<double> values;
    bool revealed = false;
    // A report the next flush or block sends to the host.
    bool reportWaiting = false;
    // There is room for one report: a second one poked in before the first is sent replaces it.
    clap_id reportID = 0;
    double reportValue = 0;

    // The gui (the view plug-in only).
    velktest::TestPluginWindow window;
    std::uint32_t width = 800, height = 500;
    const clap_host_posix_fd_support_t* hostFd = nullptr;
    const clap_host_timer_support_t* hostTimers = nullptr;
    // CLAP_INVALID_ID means that no timer is registered, which guiDestroy() checks before it
    // unregisters one.
    clap_id timer = CLAP_INVALID_ID;
    // Let the first descriptor and timer callback be logged and keep the repeats out of the log.
    bool descriptorSeen = false, timerSeen = false;

    void log(const std::string& call) const { logCall(name + "." + call); }
    // Asks the host which thread this is, for example "main=1,audio=0" on the main thread.
    // Question marks stand in when the host offers no thread check or pluginInit() has not fetched
    // it yet.
    std::string threads() const {
        if (!threadCheck) return "main=?,audio=?";
        return std::string("main=") + (threadCheck->is_main_thread(host) ? "1" : "0") +
               ",audio=" + (threadCheck->is_audio_thread(host) ? "1" : "0");
    }
    std::uint32_t parameterCount() const {
        return kind == Kind::Many ? ids::manyCount : static_cast<std::uint32_t>(std::size(gainShapes));
    }
    // Ids double as indexes. With the seven fixed rows, id 6 gives 6 and id 7 gives -1, which
    // callers must test before indexing values.
    int indexOf(clap_id id) const { return id < parameterCount() ? static_cast<int>(id) : -1; }
};

// Works on plug-ins made by factoryCreate(), which sets plugin_data to the instance.
TestPlugin& self(const clap_plugin_t* plugin) { return *static_cast<TestPlugin*>(plugin->plugin_data); }

// The instances made and not yet destroyed, so that velkTestClapPoke() can find them by name. The
// list owns nothing, and its lock guards the list, not the instances in it.
struct LiveInstances {
    std::mutex lock;
    std::vector<TestPlugin*> plugins;
};

LiveInstances& liveInstances() {
    static LiveInstances live;
    return live;
}

// --- events ----------------------------------------------------------------

// Applies the parameter values among the events; described when asked,
// "id:value@time/size" each, "!cookie" when the cookie is not the one
// get_info gave.
std::string takeEvents(TestPlugin& test, const clap_input_events_t* in, bool describe = true) {
    std::string text;
    const std::uint32_t count = in->size(in);
    for (std::uint32_t i = 0; i < count; ++i) {
        const clap_event_header_t* header = in->get(in, i);
        // The quiet path applies the values without building any text, which keeps string work out
        // of process calls when they are not logged.
        if (!describe) {
            if (header->space_id == CLAP_CORE_EVENT_SPACE_ID && header->type == CLAP_EVENT_PARAM_VALUE) {
                clap_event_param_value_t event;
                // The header is the first member of the larger event struct, and the type check
                // above must come first: for another event type this copy could read past its end.
                std::memcpy(&event, header, sizeof event);
                if (const int index = test.indexOf(event.param_id); index >= 0)
                    test.values[static_cast<std::size_t>(index)] = event.value;
            }
            continue;
        }
        if (!text.empty()) text += ";";
        if (header->space_id != CLAP_CORE_EVENT_SPACE_ID || header->type != CLAP_EVENT_PARAM_VALUE) {
            // Holds the event's place in the text, so the log still shows how many events came and
            // in what order.
            text += "other";
            continue;
        }
        clap_event_param_value_t event;
        std::memcpy(&event, header, sizeof event);
        text += std::to_string(event.param_id) + ":" + numberText(event.value) + "@" +
                std::to_string(header->time) + "/" + std::to_string(header->size);
        const int index = test.indexOf(event.param_id);
        // An unknown id stays visible in the text but changes no value.
        if (index < 0) continue;
        // paramsInfo() gave out the address of the value as cookie, so the host must hand back
        // exactly that pointer. The note, port, channel and key fields must be -1, which addresses
        // the parameter as a whole; other numbers are marked "!wild".
        if (event.cookie != &test.values[static_cast<std::size_t>(index)]) text += "!cookie";
        if (event.note_id != -1 || event.port_index != -1 || event.channel != -1 || event.key != -1) text += "!wild";
        test.values[static_cast<std::size_t>(index)] = event.value;
    }
    // Asks for one event past the end, where a null answer is expected. With two events this is
    // get(2), and an event returned there adds ";!end".
    if (describe && in->get(in, count) != nullptr) text += ";!end";
    return text;
}

void sendReport(TestPlugin& test, const clap_output_events_t* out) {
    if (!test.reportWaiting) return;
    // Cleared before the push, so one poke leads to at most one report.
    test.reportWaiting = false;
    clap_event_param_value_t event{};
    // Time 0 places the change at the first frame of the block.
    event.header = {sizeof event, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
    event.param_id = test.reportID;
    event.note_id = -1;
    event.port_index = event.channel = event.key = -1;
    event.value = test.reportValue;
    // The plug-in takes on the value it reports, so that paramsValue() and a later save agree with
    // what the host was told. An id outside the parameter range is still sent, with a null cookie
    // and no value changed.
    if (const int index = test.indexOf(test.reportID); index >= 0) {
        test.values[static_cast<std::size_t>(index)] = test.reportValue;
        event.cookie = &test.values[static_cast<std::size_t>(index)];
    }
    // The event lives on this stack frame, so the host has to copy it before try_push returns.
    out->try_push(out, &event.header);
}

// --- extensions ------------------------------------------------------------

std::uint32_t paramsCount(const clap_plugin_t* plugin) { return self(plugin).parameterCount(); }

bool paramsInfo(const clap_plugin_t* plugin, std::uint32_t index, clap_param_info_t* info) {
    TestPlugin& test = self(plugin);
    if (index >= test.parameterCount()) return false;
    // The address of the value, which takeEvents() compares with the cookie of each event for this
    // parameter.
    info->cookie = &test.values[index];
    if (test.kind == Kind::Many) {
        // The index serves as id, which is what indexOf() relies on.
        info->id = index;
        info->flags = 0;
        // A few names the title conversion must handle: broken UTF-8, too long, umlauts.
        if (index == 1)
            std::snprintf(info->name, sizeof info->name, "%s", "P\xC3\x28");
        else if (index == 2)
            std::memset(info->name, 'a', 200);
        else if (index == 3)
            std::snprintf(info->name, sizeof info->name, "%s", "Gr\xC3\xB6\xC3\x9F" "e");
        else
            std::snprintf(info->name, sizeof info->name, "P%u", index);
        info->min_value = 0;
        info->max_value = 1;
        return true;
    }
    const ParameterShape& shape = gainShapes[index];
    info->id = shape.id;
    // After the "reveal" poke the hidden parameter is described without its flag, while the other
    // rows keep theirs. The host sees the change when it asks for the info again.
    info->flags = shape.id == ids::hidden && test.revealed ? 0u : shape.flags;
    std::snprintf(info->name, sizeof info->name, "%s", shape.name);
    std::snprintf(info->module, sizeof info->module, "%s", shape.module);
    info->min_value = shape.minimum;
    info->max_value = shape.maximum;
    info->default_value = shape.initial;
    return true;
}

bool paramsValue(const clap_plugin_t* plugin, clap_id id, double* value) {
    const TestPlugin& test = self(plugin);
    const int index = test.indexOf(id);
    if (index < 0) return false;
    *value = test.values[static_cast<std::size_t>(index)];
    return true;
}

void paramsFlush(const clap_plugin_t* plugin, const clap_input_events_t* in, const clap_output_events_t* out) {
    TestPlugin& test = self(plugin);
    // Incoming values are applied before sendReport(), so when both name the same parameter, the
    // reported value is the one that stays.
    const std::string events = takeEvents(test, in);
    test.log("flush(events=" + events + "," + test.threads() + ")");
    sendReport(test, out);
}

// The two null members are the conversions between values and text, which these plug-ins do not
// offer.
constexpr clap_plugin_params_t pluginParams{paramsCount, paramsInfo, paramsValue, nullptr, nullptr, paramsFlush};

// A single write has to take the whole block: both an error and a short count make it fail.
bool writeAll(const clap_ostream_t* stream, const void* bytes, std::uint64_t size) {
    return stream->write(stream, bytes, size) == static_cast<std::int64_t>(size);
}

bool stateSave(const clap_plugin_t* plugin, const clap_ostream_t* stream) {
    TestPlugin& test = self(plugin);
    test.log("save(" + test.threads() + ")");
    switch (test.kind) {
    // Succeeds without writing a byte, so the host has to tell an empty state from a failed save.
    case Kind::EmptyState:
        return true;
    case Kind::HugeState: {
        static const std::vector<unsigned char> mebibyte(1u << 20, 0x5A);
        // Sixteen writes of 1 MiB and one more byte make 16,777,217 bytes, one past 16 MiB. No
        // single write is large, so just a host that adds up the sizes notices the total.
        for (int i = 0; i < 16; ++i)
            if (!writeAll(stream, mebibyte.data(), mebibyte.size())) return false;
        return writeAll(stream, mebibyte.data(), 1);
    }
    case Kind::HugeWrite: {
        // The same total as HugeState, handed over in one write. The buffer is static, so it is
        // filled once and then kept.
        static const std::vector<unsigned char> all((16u << 20) + 1, 0x5A);
        return writeAll(stream, all.data(), all.size());
    }
    default:
        // The raw doubles in parameter order with no header: seven parameters make 56 bytes.
        // stateLoad() expects exactly this layout.
        return writeAll(stream, test.values.data(), test.values.size() * sizeof(double));
    }
}

bool stateLoad(const clap_plugin_t* plugin, const clap_istream_t* stream) {
    TestPlugin& test = self(plugin);
    test.log("load(" + test.threads() + ")");
    // Refuses before reading anything, so both the stream and the values stay as they were.
    if (test.kind == Kind::Refusing) return false;
    // Read in small pieces, as plug-ins do, to see each read give what is left.
    std::vector<double> read(test.values.size());
    auto* bytes = reinterpret_cast<unsigned char*>(read.data());
    const std::size_t wanted = read.size() * sizeof(double);
    std::size_t done = 0;
    while (done < wanted) {
        // At most 5 bytes at a time: a 56-byte state takes eleven reads of 5 and one of 1 when the
        // host gives all that is asked. A read may also give less, since the loop goes by what
        // arrived.
        const std::int64_t got = stream->read(stream, bytes + done, std::min<std::size_t>(5, wanted - done));
        // Zero is the end of the stream and a negative number an error. Either one here means the
        // state is too short, and the values stay untouched because the bytes went into a separate
        // vector.
        if (got <= 0) return false;
        done += static_cast<std::size_t>(got);
    }
    unsigned char extra;
    // The stream must now be at its end: a state even one byte too long is refused, also before
    // any value changes.
    if (stream->read(stream, &extra, 1) != 0) return false;
    // Copied rather than swapped in: a swap would give values other storage and leave the cookies
    // pointing at the old elements.
    test.values = read;
    return true;
}

constexpr clap_plugin_state_t pluginState{stateSave, stateLoad};

std::uint32_t portsCount(const clap_plugin_t* plugin, bool input) {
    const TestPlugin& test = self(plugin);
    // Extra ports exist on this kind alone; the others have one port each way. The counts must
    // match the channel tables in portsGet().
    if (test.kind == Kind::Ports) return input ? 3 : 2;
    return 1;
}

bool portsGet(const clap_plugin_t* plugin, std::uint32_t index, bool input, clap_audio_port_info_t* info) {
    const TestPlugin& test = self(plugin);
    // Also keeps the table lookups in range: index 2 exists for inputs but not for outputs.
    if (index >= portsCount(plugin, input)) return false;
    static constexpr std::uint32_t extraInputs[] = {2, 1, 4};
    static constexpr std::uint32_t extraOutputs[] = {2, 3};
    info->id = index;
    std::snprintf(info->name, sizeof info->name, "%s %u", input ? "In" : "Out", index);
    // Ports takes its channel counts from the tables, MonoInput has one input channel, and
    // whatever else is asked gets two. The second output port of Ports therefore has three
    // channels, which is no stereo port.
    info->channel_count = test.kind == Kind::Ports ? (input ? extraInputs : extraOutputs)[index]
                          : test.kind == Kind::MonoInput && input ? 1
                                                                  : 2;
    info->port_type = info->channel_count == 2 ? "stereo" : nullptr;
    info->in_place_pair = CLAP_INVALID_ID;
    return true;
}

constexpr clap_plugin_audio_ports_t pluginPorts{portsCount, portsGet};

// Counted in frames: 4800 is a tenth of a second at 48 kHz, and the tail of 96000 below is two
// seconds. Both answers are fixed, whatever rate was activated.
std::uint32_t latencyGet(const clap_plugin_t*) { return 4800; }
constexpr clap_plugin_latency_t pluginLatency{latencyGet};
std::uint32_t tailGet(const clap_plugin_t*) { return 96000; }
constexpr clap_plugin_tail_t pluginTail{tailGet};

// False says the plug-in has no hard realtime needs, so the host may render it offline.
bool renderHard(const clap_plugin_t*) { return false; }
bool renderSet(const clap_plugin_t* plugin, clap_plugin_render_mode mode) {
    self(plugin).log(std::string("render(") + (mode == CLAP_RENDER_OFFLINE ? "offline" : "realtime") + ")");
    return true;
}
constexpr clap_plugin_render_t pluginRender{renderHard, renderSet};

// --- the gui (the view plug-in) ---------------------------------------------

bool guiApiSupported(const clap_plugin_t*, const char* api, bool floating) {
    // Embedded X11 windows are the one form supported; a floating window or a null api is turned
    // down.
    return api && std::strcmp(api, CLAP_WINDOW_API_X11) == 0 && !floating;
}
bool guiPreferredApi(const clap_plugin_t*, const char** api, bool* floating) {
    *api = CLAP_WINDOW_API_X11;
    *floating = false;
    return true;
}
bool guiCreate(const clap_plugin_t* plugin, const char* api, bool floating) {
    TestPlugin& test = self(plugin);
    test.log(std::string("gui.create(") + (api ? api : "null") + "," + std::to_string(floating) + ")");
    const clap_host_t* host = test.host;
    // The host's extensions are fetched anew for each gui and may be null, so the later uses test
    // them first.
    test.hostFd = static_cast<const clap_host_posix_fd_support_t*>(host->get_extension(host, CLAP_EXT_POSIX_FD_SUPPORT));
    test.hostTimers = static_cast<const clap_host_timer_support_t*>(host->get_extension(host, CLAP_EXT_TIMER_SUPPORT));
    return guiApiSupported(plugin, api, floating);
}
void guiDestroy(const clap_plugin_t* plugin) {
    TestPlugin& test = self(plugin);
    test.log("gui.destroy");
    // Must come before the window closes: descriptor() gives -1 afterwards, and the host could not
    // tell which descriptor to drop.
    if (test.window.isOpen() && test.hostFd) test.hostFd->unregister_fd(test.host, test.window.descriptor());
    if (test.timer != CLAP_INVALID_ID && test.hostTimers) test.hostTimers->unregister_timer(test.host, test.timer);
    // Forgotten so that a second destroy does not unregister the same timer again.
    test.timer = CLAP_INVALID_ID;
    test.window.close();
}
bool guiSetScale(const clap_plugin_t*, double) { return false; }
bool guiGetSize(const clap_plugin_t* plugin, std::uint32_t* width, std::uint32_t* height) {
    *width = self(plugin).width;
    *height = self(plugin).height;
    return true;
}
bool guiCanResize(const clap_plugin_t*) { return true; }
bool guiResizeHints(const clap_plugin_t*, clap_gui_resize_hints_t* hints) {
    *hints = {true, true, false, 1, 1};
    return true;
}
bool guiAdjustSize(const clap_plugin_t* plugin, std::uint32_t* width, std::uint32_t* height) {
    // Logged before the limit applies, so the log shows what the host asked for.
    self(plugin).log("gui.adjust_size(" + std::to_string(*width) + "x" + std::to_string(*height) + ")");
    // Only the width is limited: 10000x500 comes back as 9000x500, which lets a test see whether
    // the host uses the adjusted size.
    if (*width > 9000) *width = 9000;
    return true;
}
bool guiSetSize(const clap_plugin_t* plugin, std::uint32_t width, std::uint32_t height) {
    TestPlugin& test = self(plugin);
    test.log("gui.set_size(" + std::to_string(width) + "x" + std::to_string(height) + ")");
    // Kept even while no window exists, since guiSetParent() opens the window at the stored size.
    // The resize below does nothing until then.
    test.width = width;
    test.height = height;
    test.window.resize(static_cast<int>(width), static_cast<int>(height));
    return true;
}
bool guiSetParent(const clap_plugin_t* plugin, const clap_window_t* window) {
    TestPlugin& test = self(plugin);
    test.log(std::string("gui.set_parent(") + (window && window->api ? window->api : "null") + ")");
    if (!window || !window->api || std::strcmp(window->api, CLAP_WINDOW_API_X11) != 0) return false;
    // Without a display there is no window, and no descriptor to watch.
    const bool open = test.window.open(window->x11, static_cast<int>(test.width), static_cast<int>(test.height));
    // The && order matters: descriptor() is meaningful only once the window is open, and a host
    // without the extension is not called.
    const bool descriptor =
            open && test.hostFd && test.hostFd->register_fd(test.host, test.window.descriptor(), CLAP_POSIX_FD_READ);
    // Asked for whether or not the window opened, so the timer can be tested without a display.
    // The period is 50 milliseconds, and the host writes the id into timer.
    const bool timer = test.hostTimers && test.hostTimers->register_timer(test.host, 50, &test.timer);
    test.log("gui.loop(descriptor=" + std::to_string(descriptor) + ",timer=" + std::to_string(timer) + ")");
    return true;
}
bool guiSetTransient(const clap_plugin_t*, const clap_window_t*) { return false; }
void guiSuggestTitle(const clap_plugin_t*, const char*) {}
bool guiShow(const clap_plugin_t* plugin) {
    self(plugin).log("gui.show");
    return true;
}
bool guiHide(const clap_plugin_t* plugin) {
    self(plugin).log("gui.hide");
    return true;
}
constexpr clap_plugin_gui_t pluginGui{guiApiSupported, guiPreferredApi, guiCreate,       guiDestroy,
                                      guiSetScale,     guiGetSize,      guiCanResize,    guiResizeHints,
                                      guiAdjustSize,   guiSetSize,      guiSetParent,    guiSetTransient,
                                      guiSuggestTitle, guiShow,         guiHide};

// Xlib reads what has arrived whenever it flushes: the timer looks too.
void takeGuiEvents(TestPlugin& test) {
    // Empty when no gain message was waiting, and then nothing is logged or changed.
    if (const auto gain = test.window.takeEvents()) {
        test.log("set(gain=" + numberText(*gain) + ")");
        // The next processed block uses this value, as pluginProcess() reads it afresh each time.
        test.values[ids::gainLevel] = *gain;
    }
}

void guiOnFd(const clap_plugin_t* plugin, int, clap_posix_fd_flags_t) {
    TestPlugin& test = self(plugin);
    if (!test.descriptorSeen) test.log("gui.on_fd");
    test.descriptorSeen = true;
    takeGuiEvents(test);
}
constexpr clap_plugin_posix_fd_support_t pluginPosixFd{guiOnFd};

void guiOnTimer(const clap_plugin_t* plugin, clap_id) {
    TestPlugin& test = self(plugin);
    if (!test.timerSeen) test.log("gui.on_timer");
    test.timerSeen = true;
    // Events that Xlib has already moved into its own queue no longer make the descriptor
    // readable, so guiOnFd() alone could leave them waiting until more data arrived.
    takeGuiEvents(test);
}
constexpr clap_plugin_timer_support_t pluginTimers{guiOnTimer};

// --- the plug-in -----------------------------------------------------------

bool pluginInit(const clap_plugin_t* plugin) {
    TestPlugin& test = self(plugin);
    const clap_host_t* host = test.host;
    std::string found;
    // Collects the ids the host answers, joined by "|" in this order. An unknown id here and the
    // null id below are asked for too, so a host that answers either one shows it in the log.
    for (const char* id : {CLAP_EXT_THREAD_CHECK, CLAP_EXT_PARAMS, CLAP_EXT_STATE, CLAP_EXT_LATENCY, CLAP_EXT_TAIL,
                           CLAP_EXT_LOG, CLAP_EXT_AUDIO_PORTS, CLAP_EXT_GUI, "clap.unknown", CLAP_EXT_RENDER})
        if (host->get_extension(host, id)) found += std::string(found.empty() ? "" : "|") + id;
    if (host->get_extension(host, nullptr)) found += "|null";
    // Kept for later calls: threads() needs the thread check, and poke() uses the params and gui
    // extensions.
    test.threadCheck = static_cast<const clap_host_thread_check_t*>(host->get_extension(host, CLAP_EXT_THREAD_CHECK));
    test.hostParams = static_cast<const clap_host_params_t*>(host->get_extension(host, CLAP_EXT_PARAMS));
    test.hostGui = static_cast<const clap_host_gui_t*>(host->get_extension(host, CLAP_EXT_GUI));
    if (const auto* log = static_cast<const clap_host_log_t*>(host->get_extension(host, CLAP_EXT_LOG)))
        log->log(host, 0, "starting");
    test.log("init(host=" + std::string(host->name) + "/" + host->vendor + "/" + host->url + "/" + host->version +
             "/" + std::to_string(host->clap_version.major) + "." + std::to_string(host->clap_version.minor) + "." +
             std::to_string(host->clap_version.revision) + ",extensions=" + found + ")");
    // Uninitialising fails only after everything is fetched and logged. The instance stays in the
    // live list until the host destroys it.
    return test.kind != Kind::Uninitialising;
}

void pluginDestroy(const clap_plugin_t* plugin) {
    TestPlugin* test = &self(plugin);
    // Logged first, because the name in the line belongs to the instance deleted below.
    test->log("destroy");
    {
        // Taken off the list before the delete, so a later velkTestClapPoke() cannot pick up a
        // dangling pointer. The block ends the lock before the delete.
        LiveInstances& live = liveInstances();
        const std::lock_guard<std::mutex> hold(live.lock);
        std::erase(live.plugins, test);
    }
    delete test;
}

bool pluginActivate(const clap_plugin_t* plugin, double rate, std::uint32_t least, std::uint32_t most) {
    const TestPlugin& test = self(plugin);
    test.log("activate(" + numberText(rate) + "," + std::to_string(least) + "," + std::to_string(most) + ")");
    return true;
}

void pluginDeactivate(const clap_plugin_t* plugin) { self(plugin).log("deactivate"); }

bool pluginStartProcessing(const clap_plugin_t* plugin) {
    const TestPlugin& test = self(plugin);
    test.log("start_processing(" + test.threads() + ")");
    // A refused start is logged like any other, and the host has to cope without processing.
    return test.kind != Kind::Unprocessing;
}

void pluginStopProcessing(const clap_plugin_t* plugin) {
    const TestPlugin& test = self(plugin);
    test.log("stop_processing(" + test.threads() + ")");
}

void pluginReset(const clap_plugin_t* plugin) { self(plugin).log("reset"); }

// "ports(in=2:live/1:silent/4:silent,out=2:own/3:own)": what the block gave each port.
std::string describePorts(const clap_process_t* process) {
    std::string text = "in=";
    for (std::uint32_t port = 0; port < process->audio_inputs_count; ++port) {
        const clap_audio_buffer_t& buffer = process->audio_inputs[port];
        // One sample other than zero in any channel makes the port "live"; a port with no channels
        // or no frames counts as silent.
        bool silent = true;
        for (std::uint32_t c = 0; c < buffer.channel_count; ++c)
            for (std::uint32_t i = 0; i < process->frames_count; ++i) silent = silent && buffer.data32[c][i] == 0;
        // Each channel needs its bit in the mask: for two channels the bits are 3, so a mask of 1
        // is not constant. The test for channels keeps an empty port out, where 0 would equal 0.
        const bool constant = buffer.channel_count > 0 &&
                              (buffer.constant_mask & ((std::uint64_t{1} << buffer.channel_count) - 1)) ==
                                      ((std::uint64_t{1} << buffer.channel_count) - 1);
        text += (port ? "/" : "") + std::to_string(buffer.channel_count) + ":" + (silent ? "silent" : "live") +
                (constant ? "+constant" : "");
    }
    text += ",out=";
    std::vector<const float*> seen;
    for (std::uint32_t port = 0; port < process->audio_outputs_count; ++port) {
        const clap_audio_buffer_t& buffer = process->audio_outputs[port];
        // Compares each output channel with the ones seen before, those of the same port included.
        // Two channels on one buffer make the later port "shared".
        bool own = true;
        for (std::uint32_t c = 0; c < buffer.channel_count; ++c) {
            for (const float* other : seen) own = own && other != buffer.data32[c];
            seen.push_back(buffer.data32[c]);
        }
        text += (port ? "/" : "") + std::to_string(buffer.channel_count) + ":" + (own ? "own" : "shared");
    }
    return text;
}

clap_process_status pluginProcess(const clap_plugin_t* plugin, const clap_process_t* process) {
    TestPlugin& test = self(plugin);
    const bool quiet = velktest::processCallsQuiet();
    // Event times are logged but not acted on: all values are applied before any audio, so a
    // change at frame 64 already counts from frame 0.
    const std::string events = takeEvents(test, process->in_events, !quiet);
    if (!quiet) {
        std::string call = "process(frames=" + std::to_string(process->frames_count) +
                           ",steady=" + std::to_string(process->steady_time) + ",events=" + events + "," +
                           test.threads();
        if (test.kind == Kind::Ports) call += "," + describePorts(process);
        test.log(call + ")");
    }
    // Comes before the gain is read, so a reported gain is already heard in this same block.
    sendReport(test, process->out_events);
    const float gain = static_cast<float>(test.values[ids::gainLevel]);
    const clap_audio_buffer_t& in = process->audio_inputs[0];
    const clap_audio_buffer_t& out = process->audio_outputs[0];
    // Failing fills the output with 1.0 and then returns an error, so a host that went on to use
    // the failed block would show a constant 1.0 instead of its input.
    for (std::uint32_t c = 0; c < 2; ++c)
        for (std::uint32_t i = 0; i < process->frames_count; ++i)
            out.data32[c][i] = test.kind == Kind::Failing ? 1.0f : in.data32[c][i] * gain;
    return test.kind == Kind::Failing ? CLAP_PROCESS_ERROR : CLAP_PROCESS_CONTINUE;
}

const void* pluginExtension(const clap_plugin_t* plugin, const char* id) {
    const TestPlugin& test = self(plugin);
    // A null id becomes empty text, matches nothing below and gets a null answer.
    const std::string extension = id ? id : "";
    if (extension == CLAP_EXT_PARAMS) return &pluginParams;
    if (extension == CLAP_EXT_STATE) return &pluginState;
    // Portless differs from Gain here: the host learns nothing about its ports and has to choose a
    // layout itself.
    if (extension == CLAP_EXT_AUDIO_PORTS) return test.kind == Kind::Portless ? nullptr : &pluginPorts;
    if (extension == CLAP_EXT_RENDER) return &pluginRender;
    if (extension == CLAP_EXT_LATENCY) return test.kind == Kind::Latent ? &pluginLatency : nullptr;
    if (extension == CLAP_EXT_TAIL) return test.kind == Kind::Latent ? &pluginTail : nullptr;
    // The gui, descriptor and timer extensions go together: only View has an editor, and its
    // callbacks serve that editor's window.
    if (test.kind == Kind::View && extension == CLAP_EXT_GUI) return &pluginGui;
    if (test.kind == Kind::View && extension == CLAP_EXT_POSIX_FD_SUPPORT) return &pluginPosixFd;
    if (test.kind == Kind::View && extension == CLAP_EXT_TIMER_SUPPORT) return &pluginTimers;
    return nullptr;
}

void pluginOnMainThread(const clap_plugin_t* plugin) {
    const TestPlugin& test = self(plugin);
    test.log("on_main_thread(" + test.threads() + ")");
}

// --- the factory and the entry ---------------------------------------------

std::uint32_t factoryCount(const clap_plugin_factory_t*) {
    return static_cast<std::uint32_t>(listedPlugins().size());
}

const clap_plugin_descriptor_t* factoryDescriptor(const clap_plugin_factory_t*, std::uint32_t index) {
    // The address points into the static list, so the host may keep it; an index past the end
    // gives null.
    return index < listedPlugins().size() ? &listedPlugins()[index].descriptor : nullptr;
}

const clap_plugin_t* factoryCreate(const clap_plugin_factory_t*, const clap_host_t* host, const char* id) {
    for (const Listed& listed : listedPlugins()) {
        if (!id || std::strcmp(listed.descriptor.id, id) != 0) continue;
        // The plug-in is listed like the others, but making it fails, so the host meets the error
        // only on creation.
        if (listed.kind == Kind::Uncreatable) return nullptr;
        auto* test = new TestPlugin;
        test->kind = listed.kind;
        // The prefix has ten characters, so an id "velk.test.gain" is logged and poked as "gain".
        test->name = std::string(id).substr(std::strlen("velk.test."));
        test->host = host;
        // Sets the length of values for good. It must equal parameterCount(), because indexOf()
        // checks ids against that and not against the vector.
        if (listed.kind == Kind::Many) {
            test->values.assign(ids::manyCount, 0.0);
        } else {
            for (const ParameterShape& shape : gainShapes) test->values.push_back(shape.initial);
        }
        // The second member is plugin_data, through which self() finds the instance in each
        // callback.
        test->plugin = {&listed.descriptor, test,           pluginInit,         pluginDestroy,
                        pluginActivate,     pluginDeactivate, pluginStartProcessing, pluginStopProcessing,
                        pluginReset,        pluginProcess,  pluginExtension,    pluginOnMainThread};
        {
            // Listed only once it is fully set up, so a poke from another thread cannot find a
            // half-made instance.
            LiveInstances& live = liveInstances();
            const std::lock_guard<std::mutex> hold(live.lock);
            live.plugins.push_back(test);
        }
        test->log("made");
        // Points into the instance, which now lives until the host calls destroy.
        return &test->plugin;
    }
    return nullptr;
}

constexpr clap_plugin_factory_t factory{factoryCount, factoryDescriptor, factoryCreate};

bool entryInit(const char* path) {
    // Comes before the first logCall(), as it reads the file name; otherwise the module.init line
    // would miss the log file.
    velktest::startCallLog();
    logCall(std::string("module.init(") + (path ? path : "null") + ")");
    return true;
}

void entryDeinit() { logCall("module.deinit"); }

const void* entryFactory(const char* id) {
    return id && std::strcmp(id, CLAP_PLUGIN_FACTORY_ID) == 0 ? &factory : nullptr;
}

// Runs `body` on a thread of its own and waits for it.
template <class Body>
void fromOtherThread(Body body) {
    // Joining before returning lets a body capture the caller's locals by reference and makes its
    // results readable afterwards.
    std::thread thread(body);
    thread.join();
}

// Acts as the plug-in would on its own account. The first word picks the action and the rest are
// its arguments, as in "resize 640 480"; an unknown verb does nothing. Where a call goes through
// fromOtherThread(), the host receives it away from the thread that poked.
void poke(TestPlugin& test, const std::string& action) {
    const clap_host_t* host = test.host;
    std::istringstream words(action);
    std::string verb;
    words >> verb;
    if (verb == "callback") {
        fromOtherThread([host] { host->request_callback(host); });
    } else if (verb == "flush") {
        const clap_host_params_t* params = test.hostParams;
        fromOtherThread([host, params] { params->request_flush(host); });
    } else if (verb == "reveal") {
        // Set before the rescan, so a host that reads the parameters again at once already finds
        // the flag gone.
        test.revealed = true;
        const clap_host_params_t* params = test.hostParams;
        fromOtherThread([host, params] { params->rescan(host, 1); });
    } else if (verb == "report") {
        // Just stores the report: "report 0 0.25" waits until the next flush or process call sends
        // 0.25 for id 0.
        words >> test.reportID >> test.reportValue;
        test.reportWaiting = true;
    } else if (verb == "resize") {
        std::uint32_t width = 0, height = 0;
        words >> width >> height;
        // Logs the host's answer as 1 or 0, so a test can tell a refusal from a granted request.
        test.log("request_resize=" + std::to_string(test.hostGui->request_resize(host, width, height)));
    } else if (verb == "resize-thread") {
        std::uint32_t width = 0, height = 0;
        words >> width >> height;
        const clap_host_gui_t* gui = test.hostGui;
        bool answer = false;
        // The same request as "resize" from a thread that is not the caller's; answer can be read
        // below because that thread has ended.
        fromOtherThread([&] { answer = gui->request_resize(host, width, height); });
        test.log("request_resize=" + std::to_string(answer));
    }
}

}  // namespace

// The symbol a CLAP host looks up by name. A namespace-scope const would normally be internal to
// this source; extern "C" gives it external linkage, and the attribute keeps it visible in the
// module.
extern "C" __attribute__((visibility("default"))) const clap_plugin_entry_t clap_entry{
        {CLAP_VERSION_MAJOR, CLAP_VERSION_MINOR, CLAP_VERSION_REVISION}, entryInit, entryDeinit, entryFactory};

extern "C" __attribute__((visibility("default"))) int velkTestClapPoke(const char* plugin, const char* action) {
    LiveInstances& live = liveInstances();
    std::vector<TestPlugin*> chosen;
    {
        // The matches are copied under the lock and poked without it. A poke calls into the host,
        // and if that made or destroyed a plug-in on the same thread, it would need this lock
        // again and hang.
        const std::lock_guard<std::mutex> hold(live.lock);
        for (TestPlugin* test : live.plugins)
            if (test->name == plugin) chosen.push_back(test);
    }
    for (TestPlugin* test : chosen) poke(*test, action);
    // Tells whether an instance of that name was found, not whether the action was known. Several
    // instances of one name are all poked.
    return chosen.empty() ? 0 : 1;
}
