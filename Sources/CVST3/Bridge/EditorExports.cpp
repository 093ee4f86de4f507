// The exported editor functions: create goes by the effect's tag, the rest
// by whether the handle is a registered CLAP editor. A CLAP editor takes no
// keys or focus this way (its window gets them from the X server).
#include "velk_vst3.h"

#include "Bridge/ClapBridge.hpp"
#include "Bridge/VST3Editors.hpp"

namespace {

// Valid only for a handle that clapbridge::isEditor has turned down, because the cast itself
// checks nothing.
VelkHost::Editor& vst3Editor(velk_vst3_editor* editor) { return *reinterpret_cast<VelkHost::Editor*>(editor); }

// Runs body and turns anything it throws into empty, so no exception unwinds into the C caller.
// Result is spelled out at each call, which makes body's value convert to the exported type.
template <class Result, class Body>
Result editorGuarded(Result empty, Body&& body) noexcept {
    try {
        return body();
    } catch (...) {
        return empty;
    }
}

}  // namespace

extern "C" {

velk_vst3_editor* velk_vst3_editor_create(velk_vst3_effect* effect) {
    if (!effect) return nullptr;
    return editorGuarded<velk_vst3_editor*>(nullptr, [&]() -> velk_vst3_editor* {
        if (VelkHost::tagOf(effect) == VelkHost::clapTag) return clapbridge::editorCreate(effect);
        // The handle is the Editor pointer under another type, so a null from createEditor reaches
        // the caller as null.
        return reinterpret_cast<velk_vst3_editor*>(
                VelkHost::createEditor(*reinterpret_cast<VelkHost::Effect*>(effect)));
    });
}

// A null handle and an exception both answer 0. The callback and its context travel on together,
// untouched, to whichever side owns the editor.
int32_t velk_vst3_editor_attach(velk_vst3_editor* editor, unsigned long parent, velk_vst3_editor_resized resized,
                                void* context, int32_t* width, int32_t* height) {
    if (!editor) return 0;
    return editorGuarded<int32_t>(0, [&] {
        if (clapbridge::isEditor(editor))
            return clapbridge::editorAttach(editor, parent, resized, context, width, height);
        return VelkHost::attachEditor(vst3Editor(editor), parent, resized, context, width, height);
    });
}

int32_t velk_vst3_editor_can_resize(velk_vst3_editor* editor) {
    if (!editor) return 0;
    return editorGuarded<int32_t>(0, [&] {
        if (clapbridge::isEditor(editor)) return clapbridge::editorCanResize(editor);
        return VelkHost::editorCanResize(vst3Editor(editor));
    });
}

int32_t velk_vst3_editor_resize(velk_vst3_editor* editor, int32_t* width, int32_t* height) {
    if (!editor) return 0;
    return editorGuarded<int32_t>(0, [&] {
        if (clapbridge::isEditor(editor)) return clapbridge::editorResize(editor, width, height);
        return VelkHost::resizeEditor(vst3Editor(editor), width, height);
    });
}

int32_t velk_vst3_editor_key(velk_vst3_editor* editor, uint16_t character, int16_t virtualKey, int16_t modifiers,
                             int32_t down) {
    // A CLAP editor has to be turned away before vst3Editor, whose cast would treat it as the
    // wrong kind of record.
    if (!editor || clapbridge::isEditor(editor)) return 0;
    return editorGuarded<int32_t>(0, [&] {
        return VelkHost::editorKey(vst3Editor(editor), character, virtualKey, modifiers, down != 0);
    });
}

void velk_vst3_editor_focus(velk_vst3_editor* editor, int32_t focused) {
    if (!editor || clapbridge::isEditor(editor)) return;
    // The guard needs a value to return, so the body hands back a dummy 0 that is dropped.
    editorGuarded<int>(0, [&] {
        VelkHost::editorFocus(vst3Editor(editor), focused != 0);
        return 0;
    });
}

void velk_vst3_editor_destroy(velk_vst3_editor* editor) {
    if (!editor) return;
    editorGuarded<int>(0, [&] {
        // The kind is settled while the editor still exists; after either branch the handle must
        // not be used again.
        if (clapbridge::isEditor(editor))
            clapbridge::editorDestroy(editor);
        else
            VelkHost::destroyEditor(&vst3Editor(editor));
        return 0;
    });
}

}  // extern "C"
