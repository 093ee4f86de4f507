// Plug-in editors through the flat interface, without a display: VST3 views
// with the host's frame and run loop, CLAP "x11" guis, sizes within 1...10000,
// keys, focus, the order of teardown and the main loop's hooks.
#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "BridgePlugins.hpp"
#include "pluginterfaces/base/funknown.h"

namespace {

using namespace bridgetest;
using velktest::TestClass;
namespace clap = velktest::clap;

// Any window id serves: the test plug-ins open no window without a display.
constexpr unsigned long someParent = 0x1234;

// The kernel's id of the calling thread, as text, to compare with the thread ids that the CLAP log
// gives. It must be called on the thread the editor was made on.
std::string editorThread() { return std::to_string(::syscall(SYS_gettid)); }

struct EditorCloser {
    void operator()(velk_vst3_editor* editor) const { velk_vst3_editor_destroy(editor); }
};
using EditorHandle = std::unique_ptr<velk_vst3_editor, EditorCloser>;

// What the resize callback was told, and on which thread.
struct Resizes {
    // Guards both vectors, since a plug-in may ask for a new size from a thread of its own.
    std::mutex lock;
    std::vector<std::pair<int, int>> sizes;
    std::vector<std::thread::id> threads;

    // A plain function with a context pointer, as the flat interface takes it; the context is the
    // Resizes passed to attach. Size and thread are added under one lock, so equal indexes in the
    // two vectors belong to one call.
    static void note(void* context, std::int32_t width, std::int32_t height) {
        auto& resizes = *static_cast<Resizes*>(context);
        const std::lock_guard<std::mutex> hold(resizes.lock);
        resizes.sizes.emplace_back(width, height);
        resizes.threads.push_back(std::this_thread::get_id());
    }
};

struct Size {
    std::int32_t width = 0, height = 0;
    bool operator==(const Size&) const = default;
};

// The size is an output: after a successful attach it holds what the view reported, such as 800 by
// 500.
std::int32_t attach(velk_vst3_editor* editor, Resizes& resizes, Size& size) {
    return velk_vst3_editor_attach(editor, someParent, Resizes::note, &resizes, &size.width, &size.height);
}

// The size goes in as the offer and comes back as what was taken, through the same two pointers.
// It is passed by value here, so the caller's own size stays as it was and the pair carries the
// answer.
std::pair<std::int32_t, Size> resized(velk_vst3_editor* editor, Size size) {
    const std::int32_t result = velk_vst3_editor_resize(editor, &size.width, &size.height);
    return {result, size};
}

// A main loop that keeps what it was asked for, run by hand.
struct RecordingLoop {
    // A timer's address is the handle given out by startTimer, so each one is allocated separately
    // and stays in place when the vector grows.
    struct Timer {
        std::uint32_t milliseconds;
        void (*fire)(void*);
        void* cookie;
        bool stopped = false;
    };
    std::vector<std::unique_ptr<Timer>> timers;
    std::mutex postedLock;
    std::vector<std::pair<void (*)(void*), void*>> posted;
    // Holds this object's address as the context for every function, so the loop must stay where
    // it was built.
    velk_vst3_main_loop table{this, watch, unwatch, startTimer, stopTimer, post};

    // The loop is installed for as long as this object lives. Tests declare it before their
    // editors, so it is destroyed after them and their timers can still be stopped through it.
    RecordingLoop() { velk_vst3_main_loop_install(&table); }
    ~RecordingLoop() { velk_vst3_main_loop_install(nullptr); }

    static RecordingLoop& of(void* context) { return *static_cast<RecordingLoop*>(context); }
    // Answers null, which means that no descriptor is watched; the plug-ins log this as
    // descriptor=0.
    static void* watch(void*, int, std::int32_t, void (*)(void*, int, std::int32_t), void*) { return nullptr; }
    static void unwatch(void*, void*) {}
    static void* startTimer(void* context, std::uint32_t milliseconds, void (*fire)(void*), void* cookie) {
        auto& timers = of(context).timers;
        timers.push_back(std::make_unique<Timer>(Timer{milliseconds, fire, cookie}));
        return timers.back().get();
    }
    // Only marks the timer and keeps the record, so a test can still look at it after the editor
    // is gone.
    static void stopTimer(void*, void* timer) { static_cast<Timer*>(timer)->stopped = true; }
    static void post(void* context, void (*run)(void*), void* cookie) {
        RecordingLoop& loop = of(context);
        const std::lock_guard<std::mutex> hold(loop.postedLock);
        loop.posted.emplace_back(run, cookie);
    }
    // The queue is swapped out under the lock and run without it. Work that posts again would
    // otherwise lock the same mutex twice on one thread; what it posts waits for the next run.
    void runPosted() {
        std::vector<std::pair<void (*)(void*), void*>> work;
        {
            const std::lock_guard<std::mutex> hold(postedLock);
            work.swap(posted);
        }
        for (const auto& [run, cookie] : work) run(cookie);
    }
};

// Asks for a new size as the plug-in itself would, through a function its library exports.
// RTLD_NOLOAD finds the copy that is already loaded, so the request reaches the view the bridge
// opened; a VST3 test module must therefore be open. Closing the handle gives back only the
// reference taken here.
int viewAsk(int width, int height) {
    void* handle = ::dlopen(libraryPath("VelkTestEffects").c_str(), RTLD_NOW | RTLD_NOLOAD);
    auto ask = reinterpret_cast<int (*)(int, int)>(::dlsym(handle, "velkTestViewAsk"));
    const int answer = ask(width, height);
    ::dlclose(handle);
    return answer;
}

// One VST3 test class's editor, its log read up to the editor's creation.
struct VST3Editor {
    // Members are destroyed in reverse order: the editor first, then the effect, then the module
    // whose code both of them run.
    ModuleHandle module = openEffects();
    EffectHandle effect;
    EditorHandle editor;
    explicit VST3Editor(TestClass which) : effect(createEffect(module.get(), which)) {
        EXPECT_NE(effect, nullptr);
        // Drops the calls made while creating the effect, so the log starts with the view.
        pluginCalls();
        editor.reset(velk_vst3_editor_create(effect.get()));
    }
};

TEST(VST3Editors, OnlyViewsThatEmbedInX11AndReportAUsableSizeOpen) {
    struct Case {
        TestClass which;
        bool created;
        std::int32_t attached;
        std::vector<std::string> calls;  // from creation through attaching
    };
    // Each row stops a step later. Gain has no view; ForeignView refuses X11 and is released
    // during creation; EmptyView and WideView give an editor, but attaching ends before the view's
    // attached is called; View goes through all of it.
    const Case cases[] = {
            {TestClass::Gain, false, 0, {}},
            {TestClass::ForeignView,
             false,
             0,
             {"ForeignView.component.view.made", "ForeignView.component.view.isPlatformTypeSupported(X11EmbedWindowID)",
              "ForeignView.component.view.~"}},
            {TestClass::EmptyView,
             true,
             0,
             {"EmptyView.component.view.made", "EmptyView.component.view.isPlatformTypeSupported(X11EmbedWindowID)"}},
            {TestClass::WideView,
             true,
             0,
             {"WideView.component.view.made", "WideView.component.view.isPlatformTypeSupported(X11EmbedWindowID)"}},
            {TestClass::View,
             true,
             1,
             {"View.component.view.made", "View.component.view.isPlatformTypeSupported(X11EmbedWindowID)",
              "View.component.view.attached(X11EmbedWindowID)", "View.component.view.runLoop(none)",
              "View.component.view.onSize(800x500)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(velktest::classID(c.which));
        VST3Editor opened(c.which);
        ASSERT_EQ(opened.editor != nullptr, c.created);
        Resizes resizes;
        Size size;
        if (c.created) {
            EXPECT_EQ(attach(opened.editor.get(), resizes, size), c.attached);
        }
        EXPECT_EQ(pluginCalls(), c.calls);
        if (c.attached) {
            EXPECT_EQ(size, (Size{800, 500}));
        }
        // A view that could not attach is released without being removed.
        opened.editor.reset();
        const auto released = pluginCalls();
        if (c.created) {
            // The expected release is built from the first call by cutting its last four letters,
            // "made", and adding "~": "EmptyView.component.view.made" gives
            // "EmptyView.component.view.~". Only View was attached, so only its log has removed
            // before that.
            const std::string made = c.calls[0];
            EXPECT_EQ(released, (c.attached ? std::vector<std::string>{"View.component.view.removed", "View.component.view.~"}
                                            : std::vector<std::string>{made.substr(0, made.size() - 4) + "~"}));
        }
    }
}

TEST(VST3Editors, ResizesTakeTheViewsConstraintWithinOneToTenThousand) {
    struct Case {
        TestClass which;
        Size offered;
        std::int32_t result;
        Size taken;
    };
    // The limit applies to what the view makes of the offer. View turns 20000 into 9000, which is
    // within it; OpenView leaves 20000, which is refused and handed back unchanged. One by one is
    // the smallest size taken, and FixedView refuses 900 by 600 although it is in range.
    const Case cases[] = {
            {TestClass::View, {20000, 300}, 1, {9000, 300}},  {TestClass::OpenView, {20000, 300}, 0, {20000, 300}},
            {TestClass::OpenView, {1, 1}, 1, {1, 1}},         {TestClass::View, {0, 0}, 0, {0, 0}},
            {TestClass::FixedView, {900, 600}, 0, {900, 600}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(velktest::classID(c.which) + " " + std::to_string(c.offered.width));
        VST3Editor opened(c.which);
        Resizes resizes;
        Size size;
        ASSERT_EQ(attach(opened.editor.get(), resizes, size), 1);
        EXPECT_EQ(velk_vst3_editor_can_resize(opened.editor.get()), c.which == TestClass::FixedView ? 0 : 1);
        EXPECT_EQ(resized(opened.editor.get(), c.offered), std::make_pair(c.result, c.taken));
    }
}

TEST(VST3Editors, ThePlugInsOwnRequestsReachTheCallbackWithinTheLimits) {
    VST3Editor opened(TestClass::OpenView);
    Resizes resizes;
    Size size;
    ASSERT_EQ(attach(opened.editor.get(), resizes, size), 1);
    pluginCalls();
    // The limits include their ends: 10000 is accepted, 10001 and 0 are not. The two refused
    // requests reach neither the callback nor the view's onSize, as the single entry in each list
    // below shows.
    EXPECT_EQ(viewAsk(10000, 10000), Steinberg::kResultOk);
    EXPECT_EQ(viewAsk(10001, 10), Steinberg::kInvalidArgument);
    EXPECT_EQ(viewAsk(10, 0), Steinberg::kInvalidArgument);
    EXPECT_EQ(resizes.sizes, (std::vector<std::pair<int, int>>{{10000, 10000}}));
    EXPECT_EQ(pluginCalls(), std::vector<std::string>{"OpenView.component.view.onSize(10000x10000)"});
}

TEST(VST3Editors, KeysAndFocusReachTheViewWhichTakesOnlyItsOwnKey) {
    VST3Editor opened(TestClass::View);
    pluginCalls();
    struct Case {
        std::uint16_t character;
        std::int16_t virtualKey;
        std::int32_t down;
        std::int32_t taken;
        const char* call;
    };
    // The letter k is 107, and the modifier passed below appears as the final 4 in the log. The
    // last row, with virtual key 4, reaches the view but is not taken, so the answer is the view's
    // own and not just that of a delivered call.
    const Case cases[] = {
            {u'k', 0, 1, 1, "View.component.view.onKeyDown(107,0,4)"},
            {u'k', 0, 0, 1, "View.component.view.onKeyUp(107,0,4)"},
            {0, 4, 1, 0, "View.component.view.onKeyDown(0,4,4)"},
    };
    // The editor was never attached here: keys and focus go to the view as soon as the editor
    // exists.
    for (const Case& c : cases) {
        EXPECT_EQ(velk_vst3_editor_key(opened.editor.get(), c.character, c.virtualKey, VELK_VST3_MODIFIER_CTRL, c.down),
                  c.taken);
        EXPECT_EQ(pluginCalls(), std::vector<std::string>{c.call});
    }
    velk_vst3_editor_focus(opened.editor.get(), 1);
    velk_vst3_editor_focus(opened.editor.get(), 0);
    EXPECT_EQ(pluginCalls(),
              (std::vector<std::string>{"View.component.view.onFocus(1)", "View.component.view.onFocus(0)"}));
    // Without an editor the key is simply not taken.
    EXPECT_EQ(velk_vst3_editor_key(nullptr, u'k', 0, 0, 1), 0);
}

TEST(VST3Editors, TheRunLoopRunsTheViewsTimerUntilTheViewIsDestroyed) {
    RecordingLoop loop;
    VST3Editor opened(TestClass::View);
    Resizes resizes;
    Size size;
    ASSERT_EQ(attach(opened.editor.get(), resizes, size), 1);
    // The view finds a run loop while it attaches. With no loop installed the same view logs
    // runLoop(none), as the first test of these editors expects.
    EXPECT_EQ(countOf(pluginCalls(), "View.component.view.runLoop(descriptor=0,timer=1)"), 1);
    ASSERT_EQ(loop.timers.size(), 1u);
    EXPECT_EQ(loop.timers[0]->milliseconds, 50u);
    // Nothing fires by itself in the recording loop, so the test calls the timer by hand, exactly
    // once.
    loop.timers[0]->fire(loop.timers[0]->cookie);
    EXPECT_EQ(pluginCalls(), std::vector<std::string>{"View.component.view.onTimer"});
    // Destroying the editor must stop the timer as well; a main loop that went on firing it would
    // call a view that no longer exists.
    opened.editor.reset();
    EXPECT_TRUE(loop.timers[0]->stopped);
    EXPECT_EQ(pluginCalls(), (std::vector<std::string>{"View.component.view.removed", "View.component.view.~"}));
}

// The CLAP view plug-in's editor, its log read up to the editor's creation.
struct ClapEditor {
    ModuleHandle module = openClapEffects();
    EffectHandle effect;
    EditorHandle editor;
    Resizes resizes;
    explicit ClapEditor(const char* id = clap::view) : effect(createClapEffect(module.get(), id)) {
        EXPECT_NE(effect, nullptr);
        clapCalls();
        editor.reset(velk_vst3_editor_create(effect.get()));
    }
    // Attaches with the callback that notes into this object and returns the reported size. The
    // check does not end the test: a fatal assertion of GoogleTest needs a function that returns
    // void.
    Size attached() {
        Size size;
        EXPECT_EQ(attach(editor.get(), resizes, size), 1);
        return size;
    }
};

TEST(ClapEditors, AnX11GuiAttachesResizesAndIsItsEffectsOnlyEditor) {
    // The gain plug-in has no gui. The temporary and its module handle are gone at the end of this
    // statement, before the next editor is made.
    EXPECT_EQ(ClapEditor(clap::gain).editor, nullptr);
    ClapEditor view;
    ASSERT_NE(view.editor, nullptr);
    // One effect has one gui, so a second editor is refused while the first lives; the end of this
    // test makes another after the first is destroyed.
    EXPECT_EQ(velk_vst3_editor_create(view.effect.get()), nullptr);
    EXPECT_EQ(view.attached(), (Size{800, 500}));
    // No loop is installed here, so the gui gets neither a descriptor watch nor a timer, and it is
    // still shown.
    EXPECT_EQ(clapCalls(), (std::vector<std::string>{"view.gui.create(x11,0)", "view.gui.set_parent(x11)",
                                                     "view.gui.loop(descriptor=0,timer=0)", "view.gui.show"}));
    EXPECT_EQ(velk_vst3_editor_can_resize(view.editor.get()), 1);
    // The offer goes to adjust_size first, and set_size gets the adjusted 9000 by 300. The offer
    // of width 0 is refused before the plug-in is asked, so the log below has two calls and not
    // more.
    EXPECT_EQ(resized(view.editor.get(), {20000, 300}), std::make_pair(1, Size{9000, 300}));
    EXPECT_EQ(resized(view.editor.get(), {0, 300}).first, 0);
    EXPECT_EQ(clapCalls(), (std::vector<std::string>{"view.gui.adjust_size(20000x300)", "view.gui.set_size(9000x300)"}));
    // Keys and focus reach a CLAP gui from the X server, never this way.
    EXPECT_EQ(velk_vst3_editor_key(view.editor.get(), u'k', 0, 0, 1), 0);
    // Does nothing for a CLAP gui: the log read next holds only the calls of the teardown.
    velk_vst3_editor_focus(view.editor.get(), 1);
    view.editor.reset();
    EXPECT_EQ(clapCalls(), (std::vector<std::string>{"view.gui.hide", "view.gui.destroy"}));
    // The effect may have an editor again once the first is gone.
    EditorHandle again(velk_vst3_editor_create(view.effect.get()));
    EXPECT_NE(again, nullptr);
}

TEST(ClapEditors, ARequestFromAPlugInThreadReachesSetSizeOnTheMainThreadOnly) {
    ClapEditor view;
    view.attached();
    clapCalls();
    struct Case {
        const char* action;
        std::vector<std::string> calls;
        bool called;
    };
    // From its own thread the plug-in is told 1 and the callback gets the size, but set_size is
    // left to a later step. From the main thread set_size comes first, and its line stands before
    // the answer. Sizes outside 1 to 10000 give 0 from either thread and no callback.
    const Case cases[] = {
            {"resize-thread 640 480", {"view.request_resize=1"}, true},
            {"resize 320 200", {"view.gui.set_size(320x200)", "view.request_resize=1"}, true},
            {"resize-thread 10001 10", {"view.request_resize=0"}, false},
            {"resize 0 10", {"view.request_resize=0"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        // Cleared for each row, so the count at the end of the loop body belongs to that row's
        // request alone.
        view.resizes.sizes.clear();
        view.resizes.threads.clear();
        ASSERT_EQ(clapPoke("view", c.action), 1);
        std::vector<std::string> threads;
        const auto calls = clapCalls("VelkTestEffects", &threads);
        EXPECT_EQ(calls, c.calls);
        // The threads are listed in step with the calls, so an equal index gives the thread a call
        // was made on.
        for (std::size_t i = 0; i < calls.size(); ++i) {
            if (calls[i].find("set_size") != std::string::npos) {
                EXPECT_EQ(threads[i], editorThread());
            }
        }
        EXPECT_EQ(view.resizes.sizes.size(), c.called ? 1u : 0u);
    }
    // The window's main-thread step offers the asked size back.
    EXPECT_EQ(resized(view.editor.get(), {640, 480}), std::make_pair(1, Size{640, 480}));
    std::vector<std::string> threads;
    EXPECT_EQ(clapCalls("VelkTestEffects", &threads),
              (std::vector<std::string>{"view.gui.adjust_size(640x480)", "view.gui.set_size(640x480)"}));
    // The last call is set_size, made on the thread that called the resize.
    EXPECT_EQ(threads.back(), editorThread());
}

TEST(ClapEditors, AnEditorOutlivingItsEffectCallsTheGuiNoMore) {
    ClapEditor view;
    view.attached();
    clapCalls();
    // The effect goes while the editor handle is still held. The gui must be hidden and destroyed
    // as part of that, ahead of everything else in the log.
    view.effect.reset();
    const auto calls = clapCalls();
    // The lines below index the log, so the test stops here if it is shorter.
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[0], "view.gui.hide");
    EXPECT_EQ(calls[1], "view.gui.destroy");
    EXPECT_EQ(countOf(calls, "view.destroy"), 1);
    Size size;
    // The editor is still a valid handle, but with no gui behind it every call answers 0.
    EXPECT_EQ(attach(view.editor.get(), view.resizes, size), 0);
    EXPECT_EQ(resized(view.editor.get(), {640, 480}).first, 0);
    EXPECT_EQ(velk_vst3_editor_can_resize(view.editor.get()), 0);
    // Frees only the editor itself; a second hide or destroy would reach a plug-in that has been
    // destroyed.
    view.editor.reset();
    EXPECT_TRUE(clapCalls().empty());
}

TEST(ClapEditors, TimersAndMainThreadCallbacksGoThroughTheInstalledLoop) {
    RecordingLoop loop;
    {
        // The inner scope closes the view's effect and module before the second half opens the
        // gain plug-in.
        ClapEditor view;
        view.attached();
        EXPECT_EQ(countOf(clapCalls(), "view.gui.loop(descriptor=0,timer=1)"), 1);
        ASSERT_EQ(loop.timers.size(), 1u);
        loop.timers[0]->fire(loop.timers[0]->cookie);
        EXPECT_EQ(clapCalls(), std::vector<std::string>{"view.gui.on_timer"});
        view.editor.reset();
        EXPECT_TRUE(loop.timers[0]->stopped);
    }
    ModuleHandle module = openClapEffects();
    EffectHandle gain = createClapEffect(module.get(), clap::gain);
    clapCalls();
    // Two requests, one run: the flag is cleared where it runs.
    ASSERT_EQ(clapPoke("gain", "callback"), 1);
    ASSERT_EQ(clapPoke("gain", "callback"), 1);
    // The two requests only queue work; on_main_thread is called from here, which is why the log
    // shows one call, made on this thread.
    loop.runPosted();
    std::vector<std::string> threads;
    EXPECT_EQ(clapCalls("VelkTestEffects", &threads),
              std::vector<std::string>{"gain.on_main_thread(main=1,audio=0)"});
    EXPECT_EQ(threads, std::vector<std::string>{editorThread()});
    // Work posted for an effect that is gone does nothing.
    ASSERT_EQ(clapPoke("gain", "callback"), 1);
    // The posted work is still queued when the effect goes, and its cookie outlives it. The log is
    // then emptied of the teardown, so a call made by that work would be the only thing left in
    // it.
    gain.reset();
    clapCalls();
    loop.runPosted();
    EXPECT_TRUE(clapCalls().empty());
}

}  // namespace
