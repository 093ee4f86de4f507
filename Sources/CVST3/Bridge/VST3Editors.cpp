// VST3 plug-in views: the host's frame for each view, and the run loop a view
// asks its frame for on Linux to watch its X connection and run its timers.
#include "Bridge/VST3Editors.hpp"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "Bridge/MainLoop.hpp"
#include "pluginterfaces/gui/iplugview.h"

namespace VelkHost {

namespace {

using namespace Steinberg;

bool sameIID(const TUID iid, const FUID& id) { return FUnknownPrivate::iidEqual(iid, id); }

// What the plug-in registered with the run loop: a handler and the main
// loop's handle for its descriptor or timer.
struct LoopEntry {
    // Holds one reference from registration until drop. Kept as FUnknown so both lists share a
    // type; the callbacks cast it back to the interface it was registered as.
    FUnknown* handler = nullptr;
    // Stays -1 for a timer.
    Linux::FileDescriptor descriptor = -1;
    void* handle = nullptr;
};

// Owned by its editor, as the frame is: reference counting does nothing.
class EditorRunLoop final : public Linux::IRunLoop {
public:
    // Finds empty lists when destroyEditor has already cleared them.
    ~EditorRunLoop() { clear(); }

    tresult PLUGIN_API queryInterface(const TUID iid, void** object) override {
        if (!object) return kInvalidArgument;
        if (sameIID(iid, FUnknown::iid) || sameIID(iid, Linux::IRunLoop::iid)) {
            *object = this;
            return kResultOk;
        }
        *object = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    tresult PLUGIN_API registerEventHandler(Linux::IEventHandler* handler, Linux::FileDescriptor fd) override {
        const velk_vst3_main_loop* loop = mainLoop();
        if (!handler || fd < 0) return kInvalidArgument;
        if (!loop) return kResultFalse;
        // On the heap because the main loop keeps its address as the cookie, which must not move
        // when the vector grows.
        auto entry = std::make_unique<LoopEntry>(LoopEntry{handler, fd, nullptr});
        entry->handle = loop->watch(loop->context, fd, VELK_VST3_FD_READ, descriptorReady, entry.get());
        if (!entry->handle) return kResultFalse;
        // Taken only once the loop accepted the watch, so a refusal leaves no reference to give
        // back.
        handler->addRef();
        descriptors_.push_back(std::move(entry));
        return kResultTrue;
    }
    tresult PLUGIN_API unregisterEventHandler(Linux::IEventHandler* handler) override {
        // Ends every registration of this handler at once; one that was never registered is an
        // invalid argument.
        return drop(descriptors_, handler, false) ? kResultTrue : kInvalidArgument;
    }
    tresult PLUGIN_API registerTimer(Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds) override {
        const velk_vst3_main_loop* loop = mainLoop();
        if (!handler || milliseconds == 0) return kInvalidArgument;
        if (!loop) return kResultFalse;
        auto entry = std::make_unique<LoopEntry>(LoopEntry{handler, -1, nullptr});
        // The cookie is the entry itself, from which timerFired finds the handler.
        entry->handle = loop->start_timer(loop->context, static_cast<std::uint32_t>(milliseconds), timerFired,
                                          entry.get());
        if (!entry->handle) return kResultFalse;
        handler->addRef();
        timers_.push_back(std::move(entry));
        return kResultTrue;
    }
    tresult PLUGIN_API unregisterTimer(Linux::ITimerHandler* handler) override {
        return drop(timers_, handler, true) ? kResultTrue : kInvalidArgument;
    }

    // Whatever the view left registered once it is removed.
    void clear() {
        drop(descriptors_, nullptr, false);
        drop(timers_, nullptr, true);
    }

private:
    using Entries = std::vector<std::unique_ptr<LoopEntry>>;

    static void descriptorReady(void* cookie, int fd, std::int32_t) {
        static_cast<Linux::IEventHandler*>(static_cast<LoopEntry*>(cookie)->handler)->onFDIsSet(fd);
    }
    static void timerFired(void* cookie) {
        static_cast<Linux::ITimerHandler*>(static_cast<LoopEntry*>(cookie)->handler)->onTimer();
    }

    // Ends the entries of `handler` (every entry for null); true when any was.
    static bool drop(Entries& entries, FUnknown* handler, bool timers) {
        const velk_vst3_main_loop* loop = mainLoop();
        // Entries leave the list before any call goes out, because releasing a handler may run
        // plug-in code that registers or unregisters again while the list would still be walked.
        Entries ended;
        for (auto it = entries.begin(); it != entries.end();) {
            if (handler && (*it)->handler != handler) {
                ++it;
                continue;
            }
            ended.push_back(std::move(*it));
            it = entries.erase(it);
        }
        // The loop stops watching before the handler is released, so no callback is left
        // registered for a handler that may be gone. The entries themselves, the loop's cookies,
        // are freed only on return. Without a loop the references are still given back.
        for (const auto& entry : ended) {
            if (loop && timers) loop->stop_timer(loop->context, entry->handle);
            if (loop && !timers) loop->unwatch(loop->context, entry->handle);
            entry->handler->release();
        }
        return !ended.empty();
    }

    Entries descriptors_;
    Entries timers_;
};

// Both sides must lie in 1 to 10000, so an empty or inverted rectangle fails too.
bool sizeFits(const ViewRect& rect) { return editorSideFits(rect.getWidth()) && editorSideFits(rect.getHeight()); }

}  // namespace

// The host's frame around one plug-in view; lives until destroyEditor.
struct Editor final : public IPlugFrame {
    // Owns the reference that createView returned; destroyEditor releases it.
    IPlugView* view = nullptr;
    // Tells destroyEditor whether the view is owed a removed() call.
    bool attached = false;
    velk_vst3_editor_resized resized = nullptr;
    void* context = nullptr;
    // Part of the editor, so a pointer the view got from queryInterface is good only until
    // destroyEditor.
    EditorRunLoop runLoop;

    explicit Editor(IPlugView* plugView) : view(plugView) {}
    virtual ~Editor() = default;

    tresult PLUGIN_API queryInterface(const TUID iid, void** object) override {
        if (!object) return kInvalidArgument;
        *object = nullptr;
        // The frame is also where a view asks for the run loop, which is offered only while a main
        // loop is installed.
        if (sameIID(iid, FUnknown::iid) || sameIID(iid, IPlugFrame::iid))
            *object = static_cast<IPlugFrame*>(this);
        else if (sameIID(iid, Linux::IRunLoop::iid) && mainLoop())
            *object = static_cast<Linux::IRunLoop*>(&runLoop);
        return *object ? kResultOk : kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    tresult PLUGIN_API resizeView(IPlugView* asking, ViewRect* newSize) override {
        // Only this editor's own view may ask, and a size out of range is refused before the host
        // hears of it.
        if (!newSize || asking != view || !sizeFits(*newSize)) return kInvalidArgument;
        // The host is told first, then the view gets onSize within the same call, on whatever
        // thread it asked from.
        if (resized) resized(context, newSize->getWidth(), newSize->getHeight());
        return view->onSize(newSize);
    }
};

Editor* createEditor(Effect& effect) {
    if (!effect.controller) return nullptr;
    IPlugView* view = effect.controller->createView(Vst::ViewType::kEditor);
    if (!view) return nullptr;
    // A view that can't embed in an X11 window is given back here, since no Editor will own it.
    if (view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID) != kResultTrue) {
        view->release();
        return nullptr;
    }
    return new Editor(view);
}

std::int32_t attachEditor(Editor& editor, unsigned long parent, velk_vst3_editor_resized resized, void* context,
                          std::int32_t* width, std::int32_t* height) {
    if (!parent || !resized || !context || !width || !height) return 0;
    ViewRect rect;
    // Checked before anything is stored, so a view with an unusable size is left without a frame.
    if (editor.view->getSize(&rect) != kResultOk || !sizeFits(rect)) return 0;
    editor.resized = resized;
    editor.context = context;
    // The frame, callback and context must be in place before attached(), during which the view
    // may already ask for the run loop or a resize.
    editor.view->setFrame(&editor);
    if (editor.view->attached(reinterpret_cast<void*>(static_cast<std::uintptr_t>(parent)),
                              kPlatformTypeX11EmbedWindowID) != kResultOk)
        return 0;
    // Set before the checks below: if they fail, the caller gets 0 but destroyEditor still
    // detaches the view.
    editor.attached = true;
    // Read again because attaching may have changed the size.
    if (editor.view->getSize(&rect) != kResultOk || !sizeFits(rect)) return 0;
    *width = rect.getWidth();
    *height = rect.getHeight();
    return editor.view->onSize(&rect) == kResultOk ? 1 : 0;
}

std::int32_t editorCanResize(Editor& editor) { return editor.view->canResize() == kResultTrue ? 1 : 0; }

std::int32_t resizeEditor(Editor& editor, std::int32_t* width, std::int32_t* height) {
    if (!width || !height) return 0;
    ViewRect rect(0, 0, *width, *height);
    // The view may adjust the rectangle, so its result is range-checked as well. If it leaves 800
    // x 20000 as it is, the height fails, 0 is returned and the caller's numbers stay untouched.
    // When only onSize refuses, they already hold the adjusted size.
    if (editor.view->checkSizeConstraint(&rect) != kResultOk || !sizeFits(rect)) return 0;
    *width = rect.getWidth();
    *height = rect.getHeight();
    return editor.view->onSize(&rect) == kResultOk ? 1 : 0;
}

std::int32_t editorKey(Editor& editor, std::uint16_t character, std::int16_t virtualKey, std::int16_t modifiers,
                       bool down) {
    const char16 key = static_cast<char16>(character);
    const tresult answer = down ? editor.view->onKeyDown(key, virtualKey, modifiers)
                                : editor.view->onKeyUp(key, virtualKey, modifiers);
    return answer == kResultTrue ? 1 : 0;
}

void editorFocus(Editor& editor, bool focused) { editor.view->onFocus(focused ? 1 : 0); }

void destroyEditor(Editor* editor) {
    // The view is detached while its frame and run loop still exist, so it can unregister its own
    // handlers; clear() then ends what it left behind. The view is released before the editor is
    // deleted, because the editor holds the frame and run loop it may point to.
    if (editor->attached) editor->view->removed();
    editor->view->setFrame(nullptr);
    editor->runLoop.clear();
    editor->view->release();
    delete editor;
}

}  // namespace VelkHost
