// The editor window in this process: its size, place, title and menus, the
// plug-in's X window inside its container with its descriptor and timer
// served, resizing by the user and by the plug-in, keys, focus and closing.
#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include "HostUI/NativeEditor.hpp"
#include "VelkCore/Features/Music/Effects/VST3EditorSession.hpp"
#include "VelkCore/Features/Music/Effects/VST3Error.hpp"
#include "VelkCore/Support/Files/PosixError.hpp"
// Xlib's macros after every Qt header.
#include "EditorWindowFixture.hpp"

namespace {

using editortest::PluginLog;
using editortest::vst3Slot;
using editortest::waitFor;
using velk::VST3HostRequest;
using velkhost::NativeEditor;
using velktest::TestClass;

// Opens editor windows in the test process and checks them from three sides: the Qt window, the X
// windows inside its container, and the calls the test plug-in logs. Most tests make a
// ShownEditor, which returns once the window is active, then clear the log, act and count calls.
// Since window and plug-in events come through the event loop, tests wait for their effects and do
// not read them at once. Editors that fail to open are run directly, to check the error and the
// plug-in's release.
std::string mainThread() { return std::to_string(::syscall(SYS_gettid)); }

VST3HostRequest editorRequest(velk::EffectSlot slot) {
    VST3HostRequest request;
    request.operation = VST3HostRequest::Operation::editor;
    request.slot = std::move(slot);
    return request;
}

// Titles come in the order of the menu bar, so comparing the lists checks the order as well as the
// presence of each menu.
std::vector<std::string> menuTitles(const NativeEditor& editor) {
    std::vector<std::string> titles;
    for (const QAction* action : editor.menus()->actions()) titles.push_back(action->text().toStdString());
    return titles;
}

// A shown editor of one test class, and the log from its making on.
struct ShownEditor {
    PluginLog log;
    std::unique_ptr<NativeEditor> editor;
    explicit ShownEditor(velk::EffectSlot slot, bool clap = false) {
        // The kind of log is set before clearing, because clearing reads the log first and this
        // flag picks which one. Clearing comes before the editor is made, so calls from its
        // creation are kept.
        log.clap = clap;
        log.clear();
        editor = std::make_unique<NativeEditor>(editorRequest(std::move(slot)));
        editor->showEditor();
        // Keys reach the focus of the active window, as a user's would.
        EXPECT_TRUE(waitFor([&] { return editor->isVisible() && editor->isActiveWindow(); }));
    }
    // Closes the editor before the members are destroyed, unless the test has already done so, as
    // with Ctrl+W.
    ~ShownEditor() {
        if (editor && !editor->closing()) editor->close();
    }
    QSize content() const { return editor->contentSize(); }
};

int viewAsk(int width, int height) {
    // RTLD_NOLOAD gives a handle only to a library already in the process, so the call reaches the
    // same copy the open editor uses. An editor of the test plug-in must therefore be open. The
    // dlclose below drops just the reference taken here.
    void* handle = ::dlopen(bridgetest::libraryPath("VelkTestEffects").c_str(), RTLD_NOW | RTLD_NOLOAD);
    auto ask = reinterpret_cast<int (*)(int, int)>(::dlsym(handle, "velkTestViewAsk"));
    const int answer = ask(width, height);
    ::dlclose(handle);
    return answer;
}

TEST(NativeEditorWindow, AViewOpensAtItsSizeCentredTitledWithItsWindowInsideTheContainer) {
    ShownEditor shown(vst3Slot(TestClass::View, "Gain View"));
    NativeEditor& editor = *shown.editor;
    EXPECT_EQ(shown.content(), QSize(800, 500));
    EXPECT_EQ(editor.windowTitle().toStdString(), "Gain View — Tessmere");
    const QPoint centre = editor.screen()->availableGeometry().center();
    // Halving odd sizes rounds, so the two centres may lie up to 2 pixels apart, horizontal and
    // vertical distance added together.
    EXPECT_LE((editor.frameGeometry().center() - centre).manhattanLength(), 2);
    // An editor job has no Sample menu: it has no preview to play.
    EXPECT_EQ(menuTitles(editor), (std::vector<std::string>{"Tessmere", "Edit", "Window"}));
    // Differing limits mean the user can resize the window; the fixed view below has equal ones.
    EXPECT_NE(editor.minimumSize(), editor.maximumSize());

    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    // The container should hold exactly one X window, the plug-in's. It is looked up through a
    // separate connection, so the wait gives the server time to show it.
    EXPECT_TRUE(waitFor([&] {
        return editortest::childrenOf(display, static_cast<Window>(editor.container()->winId())).size() == 1;
    }));
    EXPECT_EQ(shown.log.count("View.component.view.runLoop(descriptor=1,timer=1)"), 1);
    EXPECT_TRUE(shown.log.waitFor("View.component.view.onTimer"));
    // What the X server sends the plug-in's window wakes its descriptor.
    editortest::sendSetGain(display, editortest::childrenOf(display, static_cast<Window>(editor.container()->winId())), 500);
    EXPECT_TRUE(shown.log.waitFor("View.component.view.onFDIsSet"));
    EXPECT_TRUE(shown.log.waitFor("View.component.view.set(gain=0.5)"));
    XCloseDisplay(display);
}

TEST(NativeEditorWindow, AViewThatCannotResizeGetsAWindowOfOneSize) {
    ShownEditor shown(vst3Slot(TestClass::FixedView, "Fixed"));
    // Equal minimum and maximum sizes are how a Qt window is held at one size.
    EXPECT_EQ(shown.editor->minimumSize(), shown.editor->maximumSize());
    EXPECT_EQ(shown.content(), QSize(800, 500));
}

TEST(NativeEditorWindow, TheUsersSizesAreLimitedAndOfferedToThePlugIn) {
    struct Case {
        TestClass which;
        double width, height;
        const char* offered;  // the call the view logs, empty for none
        QSize content;
    };
    constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
    // Sizes are brought into 1 to 10000 before the view is asked: 0, -5 and not-a-number become 1,
    // and 20000 becomes 10000. The view's answer then decides: View cuts a width of 10000 to 9000,
    // while OpenView takes it whole.
    const Case cases[] = {
            {TestClass::View, 0, 0, "checkSizeConstraint(1x1)", {1, 1}},
            {TestClass::View, notANumber, -5, "checkSizeConstraint(1x1)", {1, 1}},
            {TestClass::View, 20000, 300, "checkSizeConstraint(10000x300)", {9000, 300}},
            {TestClass::OpenView, 20000, 300, "checkSizeConstraint(10000x300)", {10000, 300}},
            {TestClass::OpenView, 640, 480, "checkSizeConstraint(640x480)", {640, 480}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offered);
        ShownEditor shown(vst3Slot(c.which, "Sizes"));
        // Opening the window may already have asked the view about sizes, so the log is emptied to
        // count only the question from this offer.
        shown.log.clear();
        EXPECT_EQ(shown.editor->offerContentSize(c.width, c.height), c.content);
        const std::string prefix = c.which == TestClass::View ? "View.component.view." : "OpenView.component.view.";
        EXPECT_EQ(shown.log.count(prefix + c.offered), 1);
    }
}

TEST(NativeEditorWindow, AResizeOfTheWindowIsOfferedAndARefusedOneGoesBack) {
    ShownEditor shown(vst3Slot(TestClass::View, "Resized"));
    // The window's height includes the menu bar, but the content's does not. Adding the bar's
    // height to 450 leaves the plug-in exactly 450.
    const int menuHeight = shown.editor->menus()->height();
    shown.log.clear();
    shown.editor->resize(700, 450 + menuHeight);
    EXPECT_TRUE(waitFor([&] { return shown.content() == QSize(700, 450); }));
    // At least one, not exactly one, since a window resize can reach the editor as more than one
    // event.
    EXPECT_GE(shown.log.count("View.component.view.checkSizeConstraint(700x450)"), 1);
    // 20000 wide is limited to 10000, which the view takes as 9000.
    shown.editor->resize(20000, 300 + menuHeight);
    EXPECT_TRUE(waitFor([&] { return shown.content() == QSize(9000, 300); }));
}

TEST(NativeEditorWindow, ThePlugInsOwnRequestsReachTheWindow) {
    ShownEditor shown(vst3Slot(TestClass::OpenView, "Own"));
    // The plug-in's own requests meet the same limit of 10000: a request exactly at it is
    // accepted, and 10001 is refused with an error. The valid request after the refusal shows that
    // the view can still resize its window.
    EXPECT_EQ(viewAsk(10000, 10000), Steinberg::kResultOk);
    EXPECT_TRUE(waitFor([&] { return shown.content() == QSize(10000, 10000); }));
    EXPECT_EQ(viewAsk(10001, 10), Steinberg::kInvalidArgument);
    EXPECT_EQ(viewAsk(600, 300), Steinberg::kResultOk);
    EXPECT_TRUE(waitFor([&] { return shown.content() == QSize(600, 300); }));
}

TEST(NativeEditorWindow, ViewsThatCannotOpenMakeNoWindowAndAreReleased) {
    struct Case {
        TestClass which;
        const char* sentence;
        const char* released;
    };
    // The last class has no view, so there is no release to look for and its entry is null. The
    // other three make a view first, and it must be destroyed exactly once although no editor
    // opens.
    const Case cases[] = {
            {TestClass::EmptyView, "The plug-in could not open its Linux editor.", "EmptyView.component.view.~"},
            {TestClass::WideView, "The plug-in could not open its Linux editor.", "WideView.component.view.~"},
            {TestClass::ForeignView, "This plug-in has no native Linux editor. Use its parameter controls.",
             "ForeignView.component.view.~"},
            {TestClass::Gain, "This plug-in has no native Linux editor. Use its parameter controls.", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sentence);
        PluginLog log;
        log.clear();
        int windows = 0;
        std::string failure;
        try {
            NativeEditor::run(editorRequest(vst3Slot(c.which, "Unopened")), nullptr, {}, {},
                              [&](NativeEditor&) { ++windows; });
        } catch (const velk::VST3Error& error) {
            failure = error.what();
        }
        EXPECT_EQ(failure, c.sentence);
        if (c.released) {
            EXPECT_EQ(log.count(c.released), 1);
        }
        // Qt may still list a top-level window that was made and never shown, so only a visible
        // one counts as a failure.
        EXPECT_TRUE(QGuiApplication::topLevelWindows().isEmpty() ||
                    std::none_of(QGuiApplication::topLevelWindows().begin(), QGuiApplication::topLevelWindows().end(),
                                 [](const QWindow* window) { return window->isVisible(); }));
    }
    PluginLog log;
    log.clear();
    try {
        // A default request has no slot, and the constructor itself must refuse it, before
        // anything is shown.
        NativeEditor editor(VST3HostRequest{});
        ADD_FAILURE() << "an editor without a slot";
    } catch (const velk::VST3Error& error) {
        EXPECT_STREQ(error.what(), "Missing effect settings.");
    }
}

TEST(NativeEditorWindow, KeysGoToTheViewFirstAndTheRestToTheWindowsShortcuts) {
    ShownEditor shown(vst3Slot(TestClass::View, "Keys"));
    QWidget* container = shown.editor->container();
    shown.log.clear();
    QTest::keyClick(container, Qt::Key_K);
    QTest::keyClick(container, Qt::Key_Return);
    // The view gets the character as its lower-case code, so K arrives as 107 on press and on
    // release. Return has no character: it arrives as 0 with a key code in the second place.
    EXPECT_EQ(shown.log.count("View.component.view.onKeyDown(107,0,0)"), 1);
    EXPECT_EQ(shown.log.count("View.component.view.onKeyUp(107,0,0)"), 1);
    EXPECT_EQ(shown.log.count("View.component.view.onKeyDown(0,4,0)"), 1);
    EXPECT_FALSE(shown.editor->closing());
    // Edit's items hand their key to the plug-in once.
    QTest::keyClick(container, Qt::Key_C, Qt::ControlModifier);
    // Ctrl+C could reach the view twice, as a key press and through the Edit menu's item. The
    // count of exactly one rules that out; 99 is the code of c, and the last number carries the
    // Control key.
    EXPECT_EQ(shown.log.count("View.component.view.onKeyDown(99,0,4)"), 1);
    // The view refuses Ctrl+W: the window's Close takes it.
    QTest::keyClick(container, Qt::Key_W, Qt::ControlModifier);
    // The log shows that the view was asked before the window closed, so a plug-in that uses this
    // key can keep it.
    EXPECT_EQ(shown.log.count("View.component.view.onKeyDown(119,0,4)"), 1);
    EXPECT_TRUE(shown.editor->closing());
}

TEST(NativeEditorWindow, ALiveEditorsSampleMenuPlaysAndStopsThePreview) {
    PluginLog log;
    log.clear();
    int previews = 0, stops = 0;
    // Made directly because ShownEditor passes no callbacks. The two given here play and stop the
    // preview, and this editor has the Sample menu that an editor job lacks.
    NativeEditor editor(editorRequest(vst3Slot(TestClass::View, "Live")), nullptr, [&] { ++previews; },
                        [&] { ++stops; });
    editor.showEditor();
    ASSERT_TRUE(waitFor([&] { return editor.isActiveWindow(); }));
    EXPECT_EQ(menuTitles(editor), (std::vector<std::string>{"Tessmere", "Sample", "Edit", "Window"}));
    // The view refuses both keys, so the menu's shortcuts take them.
    QTest::keyClick(editor.container(), Qt::Key_Space);
    QTest::keyClick(editor.container(), Qt::Key_Period, Qt::ControlModifier);
    // The clicks are handled before keyClick returns, so the counts can be read without a wait.
    EXPECT_EQ(previews, 1);
    EXPECT_EQ(stops, 1);
    editor.close();
}

TEST(NativeEditorWindow, AFirstHeartbeatThatCannotBeWrittenFailsTheShowAndClosesThePlugIn) {
    PluginLog log;
    log.clear();
    VST3HostRequest request = editorRequest(vst3Slot(TestClass::View, "Beating"));
    // The folder does not exist, so the first write of the heartbeat fails.
    request.heartbeat = "/nonexistent/folder/heartbeat";
    EXPECT_THROW(NativeEditor::run(request, nullptr, {}, {}, {}), velk::PosixError);
    // The view was already attached when the write failed, so it has to be both removed and
    // destroyed, each once, before the error reaches the caller.
    EXPECT_EQ(log.count("View.component.view.removed"), 1);
    EXPECT_EQ(log.count("View.component.view.~"), 1);
}

TEST(NativeEditorWindow, FocusInAndOutReachTheView) {
    ShownEditor shown(vst3Slot(TestClass::View, "Focus"));
    EXPECT_TRUE(shown.log.waitFor("View.component.view.onFocus(1)"));
    // A second window of the same application takes the activation away, which is what makes the
    // editor lose its focus.
    QWidget other;
    other.resize(100, 100);
    other.show();
    other.activateWindow();
    EXPECT_TRUE(shown.log.waitFor("View.component.view.onFocus(0)"));
    shown.editor->activateWindow();
    // The first gain of focus is still in the log, so coming back has to bring the count to
    // exactly two.
    EXPECT_TRUE(waitFor([&] { return shown.log.count("View.component.view.onFocus(1)") == 2; }));
}

TEST(NativeEditorWindow, ClosingTwiceReadsTheSettingsOnceAndHandsThemBack) {
    ShownEditor shown(vst3Slot(TestClass::View, "Closing"));
    std::optional<velk::VST3HostReply> reply;
    int completions = 0;
    // The reply is moved out and the calls are counted, so a second completion would show even if
    // it carried the same settings.
    shown.editor->setCompletion([&](std::optional<velk::VST3HostReply> given, std::exception_ptr) {
        reply = std::move(given);
        ++completions;
    });
    shown.log.clear();
    // The shortcut closes the editor, and the direct call after it must then do nothing more: one
    // completion, one removal and no further reading of the state.
    QTest::keyClick(shown.editor->container(), Qt::Key_W, Qt::ControlModifier);
    shown.editor->close();
    EXPECT_EQ(completions, 1);
    // Two getState calls are the total for both closes, so a second close that read the settings
    // again would raise the number.
    EXPECT_EQ(shown.log.count("View.component.getState"), 2);
    EXPECT_EQ(shown.log.count("View.component.view.removed"), 1);
    ASSERT_TRUE(reply && reply->slot);
    // The name given in the request comes back with the settings, so the reply describes the same
    // plug-in.
    EXPECT_EQ(reply->slot->plugin.name, "Closing");
    EXPECT_FALSE(reply->error);
}

TEST(NativeEditorWindow, AClapGuiAttachesWithItsLoopAndTakesResizesFromItsThreadOnTheMainThread) {
    // The second argument makes the log read the CLAP calls; without it the counts below would
    // look in the other plug-in format's log.
    ShownEditor shown(editortest::clapSlot(velktest::clap::view, "Clap View"), true);
    EXPECT_EQ(shown.content(), QSize(800, 500));
    EXPECT_EQ(shown.log.count("view.gui.loop(descriptor=1,timer=1)"), 1);
    EXPECT_TRUE(shown.log.waitFor("view.gui.on_timer"));
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    // The list is taken before the message is sent and checked to hold one window, so the gain can
    // only come from the plug-in's own window.
    const auto inside = editortest::childrenOf(display, static_cast<Window>(shown.editor->container()->winId()));
    EXPECT_EQ(inside.size(), 1u);
    editortest::sendSetGain(display, inside, 500);
    XCloseDisplay(display);
    EXPECT_TRUE(shown.log.waitFor("view.gui.on_fd"));
    EXPECT_TRUE(shown.log.waitFor("view.set(gain=0.5)"));
    shown.log.clear();
    // The poke makes the plug-in ask for 640x480 from a thread of its own. The window's size is
    // then awaited by turning the event loop on the main thread.
    ASSERT_EQ(bridgetest::clapPoke("view", "resize-thread 640 480"), 1);
    EXPECT_TRUE(waitFor([&] { return shown.content() == QSize(640, 480); }));
    // Counting also reads the newest lines into the log. Asserting one match keeps the loop below
    // from passing merely because it found nothing to check.
    ASSERT_EQ(shown.log.count("view.gui.set_size(640x480)"), 1);
    for (std::size_t i = 0; i < shown.log.calls.size(); ++i) {
        if (shown.log.calls[i].find("set_size") != std::string::npos) {
            // Calls and threads are filled side by side, so the same index gives the thread a call
            // ran on. It must be the main one, although the request came from another.
            EXPECT_EQ(shown.log.threads[i], mainThread());
        }
    }
    // Keys reach a CLAP gui from the X server, not through the window.
    QTest::keyClick(shown.editor->container(), Qt::Key_K);
    EXPECT_FALSE(shown.editor->closing());
}

}  // namespace
