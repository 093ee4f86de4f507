// CLAP plug-in guis embedded through the "x11" window api. The registry is
// what tells a CLAP editor handle from a VST3 one.
#include <mutex>
#include <set>
#include <thread>

#include "Bridge/ClapBridge.hpp"
#include "Bridge/ClapRecords.hpp"

namespace clapbridge {

// Editor and effect point at each other until one of them goes. When the effect goes first, its
// pointer here becomes null and the record lives on, answering 0 to calls, until editorDestroy
// frees it.
struct Editor {
    Effect* effect = nullptr;
    // Set once the plug-in's create has succeeded, which means a destroy is owed.
    bool created = false;
    bool shown = false;
    velk_vst3_editor_resized resized = nullptr;
    void* context = nullptr;
    // Where the gui was attached: its main thread. set_size may only come
    // from there, whatever thread the plug-in asks to resize from.
    std::thread::id mainThread;
};

namespace {

// The limit also lets every accepted side convert to int32_t without loss.
constexpr std::uint32_t largestSide = 10000;

bool sideFits(std::uint32_t side) { return side >= 1 && side <= largestSide; }

struct EditorRegistry {
    std::mutex lock;
    // Addresses to compare, never to follow, so isEditor can be asked about a handle of the other
    // kind.
    std::set<const void*> editors;
};

EditorRegistry& editorRegistry() {
    static EditorRegistry registry;
    return registry;
}

Editor& editorOf(velk_vst3_editor* handle) { return *reinterpret_cast<Editor*>(handle); }

// Needs the effect pointer still set. Clearing both flags makes a second call do nothing.
void teardown(Editor& editor) {
    if (!editor.created || !editor.effect) return;
    const clap_plugin_gui_t* gui = editor.effect->gui;
    const clap_plugin_t* plugin = editor.effect->plugin;
    if (editor.shown && gui->hide) gui->hide(plugin);
    if (gui->destroy) gui->destroy(plugin);
    editor.created = false;
    editor.shown = false;
}

}  // namespace

bool isEditor(const velk_vst3_editor* handle) {
    EditorRegistry& registry = editorRegistry();
    const std::lock_guard<std::mutex> hold(registry.lock);
    return registry.editors.contains(handle);
}

velk_vst3_editor* editorCreate(velk_vst3_effect* handle) {
    Effect& effect = *reinterpret_cast<Effect*>(handle);
    const clap_plugin_gui_t* gui = effect.gui;
    // One editor per effect at a time. The functions checked here are called later without another
    // null test; show, hide, destroy, can_resize, adjust_size and set_size are optional and tested
    // where used.
    if (effect.editor || !gui || !gui->create || !gui->set_parent || !gui->get_size || !gui->is_api_supported)
        return nullptr;
    if (!gui->is_api_supported(effect.plugin, CLAP_WINDOW_API_X11, false)) return nullptr;
    auto* editor = new Editor;
    editor->effect = &effect;
    effect.editor = editor;
    EditorRegistry& registry = editorRegistry();
    const std::lock_guard<std::mutex> hold(registry.lock);
    registry.editors.insert(editor);
    return reinterpret_cast<velk_vst3_editor*>(editor);
}

std::int32_t editorAttach(velk_vst3_editor* handle, unsigned long parent, velk_vst3_editor_resized resized,
                          void* context, std::int32_t* width, std::int32_t* height) {
    Editor& editor = editorOf(handle);
    if (!width || !height || !parent || !editor.effect) return 0;
    const clap_plugin_gui_t* gui = editor.effect->gui;
    const clap_plugin_t* plugin = editor.effect->plugin;
    editor.resized = resized;
    editor.context = context;
    // Thread and callback are stored before set_parent, because a plug-in may ask for a resize
    // from inside that call.
    editor.mainThread = std::this_thread::get_id();
    // A later attach reuses the gui already created and only gives it a new parent.
    if (!editor.created) {
        if (!gui->create(plugin, CLAP_WINDOW_API_X11, false)) return 0;
        editor.created = true;
    }
    clap_window_t window{};
    window.api = CLAP_WINDOW_API_X11;
    window.x11 = parent;
    if (!gui->set_parent(plugin, &window)) return 0;
    std::uint32_t w = 0, h = 0;
    if (!gui->get_size(plugin, &w, &h) || !sideFits(w) || !sideFits(h)) return 0;
    // A failed show does not fail the attach; it only means that teardown skips hide.
    if (gui->show && gui->show(plugin)) editor.shown = true;
    *width = static_cast<std::int32_t>(w);
    *height = static_cast<std::int32_t>(h);
    return 1;
}

std::int32_t editorCanResize(velk_vst3_editor* handle) {
    Editor& editor = editorOf(handle);
    if (!editor.effect || !editor.effect->gui->can_resize) return 0;
    return editor.effect->gui->can_resize(editor.effect->plugin) ? 1 : 0;
}

std::int32_t editorResize(velk_vst3_editor* handle, std::int32_t* width, std::int32_t* height) {
    Editor& editor = editorOf(handle);
    if (!editor.effect || !width || !height || !editor.created || *width <= 0 || *height <= 0) return 0;
    const clap_plugin_gui_t* gui = editor.effect->gui;
    const clap_plugin_t* plugin = editor.effect->plugin;
    auto w = static_cast<std::uint32_t>(*width), h = static_cast<std::uint32_t>(*height);
    // The plug-in may change the offered size to one it supports, so the limits are tested on the
    // result. The caller's width and height change only on success.
    if (gui->adjust_size) gui->adjust_size(plugin, &w, &h);
    if (!sideFits(w) || !sideFits(h) || !gui->set_size || !gui->set_size(plugin, w, h)) return 0;
    *width = static_cast<std::int32_t>(w);
    *height = static_cast<std::int32_t>(h);
    return 1;
}

bool editorRequestResize(Effect& effect, std::uint32_t width, std::uint32_t height) {
    Editor* editor = effect.editor;
    if (!editor || !editor->created || !editor->resized || !sideFits(width) || !sideFits(height)) return false;
    // From a thread of the plug-in's own, the window's main-thread step
    // offers the size back through editorResize, which calls set_size there.
    if (std::this_thread::get_id() == editor->mainThread) {
        // The gui takes its new size first; if it refuses, the window is never told.
        if (!effect.gui->set_size || !effect.gui->set_size(effect.plugin, width, height)) return false;
    }
    editor->resized(editor->context, static_cast<std::int32_t>(width), static_cast<std::int32_t>(height));
    return true;
}

void editorEffectGone(Effect& effect) {
    Editor* editor = effect.editor;
    if (!editor) return;
    // Must run before the pointer is cleared, while the plug-in can still be called.
    teardown(*editor);
    editor->effect = nullptr;
    effect.editor = nullptr;
}

void editorDestroy(velk_vst3_editor* handle) {
    Editor* editor = &editorOf(handle);
    {
        // The handle is unregistered first, and the lock is released before teardown runs plug-in
        // code.
        EditorRegistry& registry = editorRegistry();
        const std::lock_guard<std::mutex> hold(registry.lock);
        registry.editors.erase(editor);
    }
    teardown(*editor);
    // Already null when the effect went first; otherwise this lets the effect open another editor.
    if (editor->effect) editor->effect->editor = nullptr;
    delete editor;
}

}  // namespace clapbridge
