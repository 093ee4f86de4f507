// Editor jobs run by the real host process, as the application runs them:
// the window another X client closes, the settings the plug-in's view was
// given in the meantime, the heartbeat, and focus handed back to the
// application that started the host.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "TestSupport/TempDir.hpp"
#include "VelkCore/Features/Music/Effects/Host/VST3HostRequest.hpp"
#include "VelkCore/Support/Files/FileBytes.hpp"
// Qt's headers, then Xlib's.
#include "EditorWindowFixture.hpp"

#include <X11/Xatom.h>

// Starts the host as a child process on a job folder, then acts on it from outside, as a separate
// X client and through files. One test finds the editor window by title, changes the gain, asks
// the window to close and checks the reply and the focus request. The other runs jobs that end
// without a window and checks the error in the reply. The X helpers share the test's own
// connection, and the spawned process is reaped before its reply is decoded.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using editortest::vst3Slot;
using velk::VST3HostRequest;
using velktest::TestClass;

// The host, started by this test as the application starts it, with the
// environment given.
pid_t spawnEditorHost(const fs::path& request, const fs::path& reply, char** environment) {
    // The argument array needs writable characters, so the texts are held in local strings that
    // outlive the spawn call. The path goes to the system as it is, with no search along PATH.
    std::string host = VELK_VST_HOST, requestText = request.string(), replyText = reply.string();
    char* argv[] = {host.data(), requestText.data(), replyText.data(), nullptr};
    pid_t child = -1;
    return ::posix_spawn(&child, argv[0], nullptr, nullptr, argv, environment) == 0 ? child : -1;
}

// The status the child ends with; it is killed after a limit no job nears.
int endOf(pid_t child) {
    // With WNOHANG, waitpid returns 0 while the child runs and its id once it is reaped, so the
    // event loop keeps turning during the wait. A killed child is reaped too, and its status then
    // fails the callers' WIFEXITED check.
    int status = -1;
    const bool ended = editortest::waitFor(
            [&] { return ::waitpid(child, &status, WNOHANG) == child; }, std::chrono::seconds(30));
    if (!ended) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
    }
    return status;
}

// An absent property, or one of another type, gives an empty string. The length limit counts
// 32-bit units, so 1024 reads up to 4096 bytes of the title.
std::string windowName(Display* display, Window window) {
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    const Atom name = XInternAtom(display, "_NET_WM_NAME", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string text;
    if (XGetWindowProperty(display, window, name, 0, 1024, False, utf8, &type, &format, &count, &after, &data) ==
                Success &&
        data)
        text.assign(reinterpret_cast<char*>(data), count);
    // Xlib allocates the buffer even for an empty value, so it is freed whether or not text was
    // taken from it.
    if (data) XFree(data);
    return text;
}

// Looks at the root's direct children only, so it finds a top-level window that no window manager
// has put inside a frame. None means not there yet, which lets a wait call it repeatedly.
Window editorWindow(Display* display, const std::string& title) {
    for (const Window window : editortest::childrenOf(display, DefaultRootWindow(display)))
        if (windowName(display, window) == title) return window;
    return None;
}

// Appends depth first, each child before its own children. The starting window is not added, and
// earlier entries in the list are kept.
void descendants(Display* display, Window window, std::vector<Window>& found) {
    for (const Window child : editortest::childrenOf(display, window)) {
        found.push_back(child);
        descendants(display, child, found);
    }
}

// This test's own top-level window, listed as the window manager lists
// clients, with its process id.
Window listOwnWindow(Display* display) {
    const Window root = DefaultRootWindow(display);
    const Window own = XCreateSimpleWindow(display, root, 0, 0, 10, 10, 0, 0, 0);
    // Xlib takes format 32 properties as an array of long, even where long has 64 bits, so the
    // process id is widened before its address is passed.
    const long pid = ::getpid();
    XChangeProperty(display, own, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    XChangeProperty(display, root, XInternAtom(display, "_NET_CLIENT_LIST", False), XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&own), 1);
    // Window manager requests are sent as events to the root window. Without this mask on the
    // root, this connection would not receive the activation message that activationsOf counts.
    XSelectInput(display, root, SubstructureNotifyMask);
    XFlush(display);
    return own;
}

// With no event mask, the server delivers the event to the client that created the window,
// whatever that client has selected. The flush matters because callers may wait on files next, and
// not on this connection.
void sendClientMessage(Display* display, Window window, Atom type, long first, long second = 0) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = type;
    event.xclient.format = 32;
    event.xclient.data.l[0] = first;
    event.xclient.data.l[1] = second;
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
}

// Drains the whole queue and drops the events that do not match, so a second call counts only what
// came after the first.
int activationsOf(Display* display, Window window) {
    const Atom active = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    int count = 0;
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == ClientMessage && event.xclient.message_type == active && event.xclient.window == window)
            ++count;
    }
    return count;
}

// The folder is declared first because the three paths are built from it. The request is on disk
// once the constructor returns, so the host can be spawned straight after.
struct EditorJob {
    velk::test::TempDir folder{"editor-job"};
    fs::path request = folder / "request.json";
    fs::path reply = folder / "reply.json";
    fs::path heartbeat = folder / "heartbeat";
    explicit EditorJob(TestClass which, const std::string& name) {
        VST3HostRequest job;
        job.operation = VST3HostRequest::Operation::editor;
        job.slot = vst3Slot(which, name);
        job.heartbeat = heartbeat;
        velk::FileBytes::writeAtomically(request, job.encoded());
    }
    // A reply that was never written is decoded as an empty object, so the test fails on its
    // expectations and not on a missing file.
    velk::VST3HostReply answer() const {
        return velk::VST3HostReply::decoded(velk::FileBytes::read(reply).value_or("{}"));
    }
};

TEST(HostEditorJob, AWindowClosedByAnotherClientRepliesWithTheSettingsAndHandsFocusBack) {
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const Window own = listOwnWindow(display);
    EditorJob job(TestClass::View, "Gain View");
    // The plug-in's log, read from its file: the host is another process.
    std::vector<std::string> environment{"VELK_TEST_PLUGIN_LOG=" + (job.folder / "plugin.log").string()};
    for (char** entry = environ; *entry; ++entry) environment.emplace_back(*entry);
    std::vector<char*> words;
    // Pointers are taken only after the last string is added. Growing the vector moves its
    // strings, and a short string keeps its characters inside itself, so earlier pointers would
    // dangle.
    for (std::string& word : environment) words.push_back(word.data());
    words.push_back(nullptr);
    // Reads the file anew on each call, and counts a file that does not exist yet as empty. The
    // search is for a part of the text, so a call matches with any class name in front.
    auto logged = [&](const std::string& call) {
        return velk::FileBytes::read(job.folder / "plugin.log").value_or("").find(call) != std::string::npos;
    };
    const pid_t host = spawnEditorHost(job.request, job.reply, words.data());
    ASSERT_GT(host, 0);

    Window editor = None;
    // A title alone does not show that the view is running, so the wait also needs the heartbeat
    // file and the view's registered descriptor and timer. The window found is kept for the steps
    // below.
    ASSERT_TRUE(editortest::waitFor([&] {
        editor = editorWindow(display, "Gain View — Tessmere");
        return editor != None && fs::exists(job.heartbeat) && logged("view.runLoop(descriptor=1,timer=1)");
    }));
    // Only the plug-in's window knows the message; Qt's windows note it.
    std::vector<Window> inside;
    descendants(display, editor, inside);
    editortest::sendSetGain(display, inside, 250);
    // The message carries thousandths: 250 arrives as 0.25. Waiting for the log line makes sure
    // the view has the value before the close is requested.
    ASSERT_TRUE(editortest::waitFor([&] { return logged("View.component.view.set(gain=0.25)"); }));
    const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    const Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    // The close request is sent again on each turn until the reply exists, so the host may get
    // several. The focus count below must still be exactly one.
    ASSERT_TRUE(editortest::waitFor([&] {
        sendClientMessage(display, editor, protocols, static_cast<long>(deleteWindow), CurrentTime);
        return fs::exists(job.reply);
    }));
    const int status = endOf(host);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const velk::VST3HostReply reply = job.answer();
    ASSERT_TRUE(reply.slot) << reply.error.value_or("");
    ASSERT_FALSE(reply.slot->parameters.empty());
    EXPECT_DOUBLE_EQ(reply.slot->parameters[0].value, 0.25);
    // The round trip brings in events the server has already queued for this connection, so the
    // count does not depend on timing.
    XSync(display, False);
    EXPECT_EQ(activationsOf(display, own), 1);
    XDestroyWindow(display, own);
    // A property on the root window outlives the client that set it. Left there, it would name a
    // destroyed window to later readers.
    XDeleteProperty(display, DefaultRootWindow(display), XInternAtom(display, "_NET_CLIENT_LIST", False));
    XCloseDisplay(display);
}

TEST(HostEditorJob, JobsThatCannotShowAWindowAnswerWithTheirSentence) {
    // Copies the environment without either display variable, so the host has no display to
    // connect to while everything else stays as it was.
    std::vector<std::string> bare;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        if (!text.starts_with("DISPLAY=") && !text.starts_with("WAYLAND_DISPLAY=")) bare.push_back(text);
    }
    std::vector<char*> noDisplay;
    for (std::string& text : bare) noDisplay.push_back(text.data());
    noDisplay.push_back(nullptr);
    struct Case {
        TestClass which;
        char** environment;
        const char* sentence;
    };
    // The first case uses the class that opens in the test above, so only the lack of a display
    // makes it fail. The other two have a display and fail because of the class itself.
    const Case cases[] = {
            {TestClass::View, noDisplay.data(), "The plug-in could not open its Linux editor."},
            {TestClass::EmptyView, environ, "The plug-in could not open its Linux editor."},
            {TestClass::Gain, environ, "This plug-in has no native Linux editor. Use its parameter controls."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sentence);
        EditorJob job(c.which, "Unshown");
        const int status = endOf(spawnEditorHost(job.request, job.reply, c.environment));
        // A job that cannot show its editor still exits with status 0: the failure travels in the
        // reply's error, not in the exit status.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_EQ(job.answer().error, c.sentence);
    }
}

}  // namespace
