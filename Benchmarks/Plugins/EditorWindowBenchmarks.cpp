// An editor job of the VST3 test module's view through the real plug-in host,
// from posix_spawn to its window mapped on the X server (the host started,
// the window module opened, the plug-in loaded, its view attached, the window
// shown), against a child process that only starts a QApplication on xcb.
// Needs a display: run under xvfb-run.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xlib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "VelkCore/Features/Music/Effects/EffectSlot.hpp"
#include "VelkCore/Features/Music/Effects/Host/VST3HostRequest.hpp"
#include "VelkCore/Features/Music/Effects/Host/VST3Process.hpp"
#include "VelkCore/Support/Files/FileBytes.hpp"
#include "VelkTestPlugins.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Compared byte for byte with the window's title, so it must change whenever the title the host
// shows does.
constexpr const char* benchTitle = "Bench View — Tessmere";

// With the environment the supervisor gives the host, for both children.
pid_t spawnChild(std::vector<std::string> words) {
    // argv and envp hold bare pointers into the strings, so words and environment must stay alive
    // and unchanged until posix_spawn returns. Both arrays end with a null pointer, which marks
    // their end for the new process.
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment = velk::VST3Process::hostEnvironment();
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    pid_t child = -1;
    // posix_spawn returns the error number itself, so any value but 0 is a failure. argv[0] is
    // used as a path; PATH isn't searched.
    if (::posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0)
        throw std::runtime_error("The child did not start.");
    return child;
}

bool namedBenchWindow(Display* display, Window window) {
    // _NET_WM_NAME holds UTF-8, which the title's long dash needs.
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    const Atom name = XInternAtom(display, "_NET_WM_NAME", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool found = false;
    // The length of 256 counts 32-bit units, so up to 1024 bytes are read. A window without the
    // property gives no data and simply doesn't match; one with another type gives zero items and
    // an empty string.
    if (XGetWindowProperty(display, window, name, 0, 256, False, utf8, &type, &format, &count, &after, &data) ==
                Success &&
        data)
        found = std::string(reinterpret_cast<char*>(data), count) == benchTitle;
    if (data) XFree(data);
    return found;
}

// Waits for the editor window's MapNotify on the root; the window.
Window mappedEditor(Display* display) {
    for (;;) {
        XEvent event;
        // Blocks until an event arrives. Other windows' maps and other kinds of event are passed
        // over.
        XNextEvent(display, &event);
        if (event.type == MapNotify && namedBenchWindow(display, event.xmap.window)) return event.xmap.window;
    }
}

// Asks the window to close, as a title bar's button would, so the host can end by itself and be
// waited for.
void closeWindow(Display* display, Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    XSendEvent(display, window, False, NoEventMask, &event);
    // XSendEvent only queues the message. The caller goes straight on to waitpid, which doesn't
    // flush Xlib's buffer, so without this the host might never get the request.
    XFlush(display);
}

// A private folder for the job's files, gone with the object.
struct EditorBenchFolder {
    fs::path path;
    EditorBenchFolder() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/velk-editor-bench-XXXXXX";
        // mkdtemp writes the chosen name over the six X's in place, so the string must be
        // writable, and it holds the real path only after this call.
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("No folder for the benchmark.");
        path = pattern;
    }
    ~EditorBenchFolder() {
        // With an error code remove_all reports a failure instead of throwing, which matters in a
        // destructor.
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    fs::path operator/(const char* name) const { return path / name; }
};

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

void BM_EditorJobToMappedWindow(benchmark::State& state) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        state.SkipWithError("No X display: run under xvfb-run.");
        return;
    }
    // The X server sends MapNotify only to clients that have already selected it, so this comes
    // before the first host is started. The root reports its direct children, which is where
    // top-level windows appear when no window manager reparents them.
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    const EditorBenchFolder folder;
    velk::VST3HostRequest request;
    request.operation = velk::VST3HostRequest::Operation::editor;
    request.slot = velk::EffectSlot::make(
            velk::VST3Plugin{std::string(VELK_TEST_PLUGINS_DIR) + "/VelkTestEffects.vst3",
                             velktest::classID(velktest::TestClass::View), "Bench View", velk::PluginKind::effect},
            {});
    velk::FileBytes::writeAtomically(folder / "request.json", request.encoded());
    // Starting values far above any real time, in seconds, so the first iteration replaces both.
    double editorBest = 1e9, qtBest = 1e9;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        const pid_t host = spawnChild({VELK_VST_HOST, (folder / "request.json").string(), (folder / "reply.json").string()});
        const Window window = mappedEditor(display);
        const double seconds = secondsSince(start);
        // Manual timing counts just this span, from before the spawn to the MapNotify. Closing the
        // window, waiting for the host and the reference child stay out of the reported time.
        state.SetIterationTime(seconds);
        editorBest = std::min(editorBest, seconds);
        closeWindow(display, window);
        int status = 0;
        ::waitpid(host, &status, 0);

        // The reference is timed until its process has ended, while the editor is timed until its
        // window is mapped. It runs after the host has exited, so the two children don't compete
        // for the machine.
        const Clock::time_point qtStart = Clock::now();
        const pid_t reference = spawnChild({VELK_QT_START_REFERENCE});
        ::waitpid(reference, &status, 0);
        qtBest = std::min(qtBest, secondsSince(qtStart));
    }
    XCloseDisplay(display);
    state.counters["editor_ms"] = editorBest * 1e3;
    state.counters["qt_start_ms"] = qtBest * 1e3;
    state.counters["ratio"] = editorBest / qtBest;
}
BENCHMARK(BM_EditorJobToMappedWindow)->Unit(benchmark::kMillisecond)->Iterations(10)->UseManualTime();

}  // namespace
