#ifndef VELK_VST3_H
#define VELK_VST3_H

/* The plug-in bridge: plain C functions that open plug-in modules, create
 * their effects, read and restore their parameters and state, prepare them and
 * process stereo blocks. Module and effect handles start with a 32-bit tag
 * that says which plug-in standard stands behind them; callers never look.
 * Every function answers its empty value (null or 0) for a null handle and
 * never lets an exception out. */

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct velk_vst3_module velk_vst3_module;
typedef struct velk_vst3_effect velk_vst3_effect;

#define VELK_VST3_EXPORT __attribute__((visibility("default")))

VELK_VST3_EXPORT velk_vst3_module* velk_vst3_module_open(const char* bundlePath);
VELK_VST3_EXPORT void velk_vst3_module_close(velk_vst3_module* module);
VELK_VST3_EXPORT int32_t velk_vst3_class_count(velk_vst3_module* module);
/* Buffers of 257, 64, 32 (optional) and 1024 (optional) bytes; 1 when the
 * class is a processing class and was filled in. */
VELK_VST3_EXPORT int32_t velk_vst3_class_info(velk_vst3_module* module, int32_t index, char* classID, char* name,
                                              char* category, char* subCategories);

VELK_VST3_EXPORT velk_vst3_effect* velk_vst3_effect_create(velk_vst3_module* module, const char* classID);
VELK_VST3_EXPORT void velk_vst3_effect_destroy(velk_vst3_effect* effect);
/* The VST3 edit controller (Steinberg::Vst::IEditController), or null. */
VELK_VST3_EXPORT void* velk_vst3_controller(velk_vst3_effect* effect);

VELK_VST3_EXPORT int32_t velk_vst3_parameter_count(velk_vst3_effect* effect);
/* title: 128 UTF-16 units. 0 for hidden, read-only or unreadable parameters. */
VELK_VST3_EXPORT int32_t velk_vst3_parameter_info(velk_vst3_effect* effect, int32_t index, uint32_t* id,
                                                  uint16_t* title, double* value, int32_t* stepCount);
VELK_VST3_EXPORT int32_t velk_vst3_parameter_set(velk_vst3_effect* effect, uint32_t id, double value);

/* which: 0 the component, any other value the controller. 1 with a block for
 * velk_vst3_bytes_free, 0 without state, -1 over 16 MiB or out of memory. */
VELK_VST3_EXPORT int32_t velk_vst3_state_get(velk_vst3_effect* effect, int32_t which, uint8_t** bytes,
                                             size_t* count);
VELK_VST3_EXPORT int32_t velk_vst3_state_set(velk_vst3_effect* effect, int32_t which, const uint8_t* bytes,
                                             size_t count);
VELK_VST3_EXPORT void velk_vst3_bytes_free(uint8_t* bytes);

/* Once per effect: 1 when it is processing in stereo at the rate. */
VELK_VST3_EXPORT int32_t velk_vst3_prepare(velk_vst3_effect* effect, double sampleRate);
VELK_VST3_EXPORT int32_t velk_vst3_prepare_live(velk_vst3_effect* effect, double sampleRate);
VELK_VST3_EXPORT uint32_t velk_vst3_latency(velk_vst3_effect* effect);
VELK_VST3_EXPORT uint32_t velk_vst3_tail(velk_vst3_effect* effect);
/* 1 to 512 frames in place; each (id, value) pair reaches the plug-in as one
 * parameter change at the block's start. */
VELK_VST3_EXPORT int32_t velk_vst3_process(velk_vst3_effect* effect, float* left, float* right, int32_t frames,
                                           const uint32_t* parameterIDs, const double* values, int32_t changes);

/* Plug-in editors: the plug-in's own window embedded in an X11 window of the
 * host's. A VST3 view is attached as "X11EmbedWindowID", a CLAP gui through
 * the "x11" window api. Every accepted width and height lies in 1...10000.
 * Editors are driven from the main thread; the resize callback may come on
 * whatever thread the plug-in asks from and should only schedule its work. */
typedef struct velk_vst3_editor velk_vst3_editor;
typedef void (*velk_vst3_editor_resized)(void* context, int32_t width, int32_t height);

/* Null when the plug-in has no editor that embeds in X11. A CLAP effect has
 * at most one editor at a time. */
VELK_VST3_EXPORT velk_vst3_editor* velk_vst3_editor_create(velk_vst3_effect* effect);
/* 1 when the editor is shown inside `parent` (an X window id) and its size
 * was written out. */
VELK_VST3_EXPORT int32_t velk_vst3_editor_attach(velk_vst3_editor* editor, unsigned long parent,
                                                 velk_vst3_editor_resized resized, void* context, int32_t* width,
                                                 int32_t* height);
VELK_VST3_EXPORT int32_t velk_vst3_editor_can_resize(velk_vst3_editor* editor);
/* Offers a size the plug-in may adjust; 1 when it took the size written back. */
VELK_VST3_EXPORT int32_t velk_vst3_editor_resize(velk_vst3_editor* editor, int32_t* width, int32_t* height);
/* character: one UTF-16 unit or 0; 1 when the plug-in took the key. CLAP
 * editors take no keys this way (0). */
VELK_VST3_EXPORT int32_t velk_vst3_editor_key(velk_vst3_editor* editor, uint16_t character, int16_t virtualKey,
                                              int16_t modifiers, int32_t down);
VELK_VST3_EXPORT void velk_vst3_editor_focus(velk_vst3_editor* editor, int32_t focused);
/* A VST3 editor goes before its effect; a CLAP one may outlive it. */
VELK_VST3_EXPORT void velk_vst3_editor_destroy(velk_vst3_editor* editor);

/* The host's main loop, which plug-in editors need on Linux for their own
 * descriptors (their X connection) and timers: VST3's Linux::IRunLoop and
 * CLAP's posix-fd and timer support answer through it. Every call comes on
 * the main thread except post, which may come from any thread and runs `run`
 * on the main thread soon after. Without a loop installed those interfaces
 * answer null (the jobs that show nothing). */
#define VELK_VST3_FD_READ 1
#define VELK_VST3_FD_WRITE 2
#define VELK_VST3_FD_ERROR 4
typedef struct velk_vst3_main_loop {
    void* context;
    void* (*watch)(void* context, int fd, int32_t events, void (*ready)(void* cookie, int fd, int32_t events),
                   void* cookie);
    void (*unwatch)(void* context, void* watch);
    void* (*start_timer)(void* context, uint32_t milliseconds, void (*fire)(void* cookie), void* cookie);
    void (*stop_timer)(void* context, void* timer);
    void (*post)(void* context, void (*run)(void* cookie), void* cookie);
} velk_vst3_main_loop;
/* Installed once before any editor opens, and outlives every use; null: none. */
VELK_VST3_EXPORT void velk_vst3_main_loop_install(const velk_vst3_main_loop* loop);

/* Plug-in editors take keys as VST3 virtual key codes and modifiers. The
 * window passes a Qt key code (the bridge knows Qt's numbers as its own, and
 * no Qt): Return and Enter, Tab, Space, Backspace, Escape, Home, End, Page Up,
 * Page Down, Delete and the four arrows give their virtual key; any other key
 * gives 0, and is sent as its character. */
VELK_VST3_EXPORT int16_t velk_vst3_editor_virtual_key(int32_t qtKey);

/* The modifier bits an editor key carries; the command bit is Ctrl here. */
#define VELK_VST3_MODIFIER_SHIFT 1
#define VELK_VST3_MODIFIER_ALT 2
#define VELK_VST3_MODIFIER_CTRL 4
#define VELK_VST3_MODIFIER_META 8

#ifdef __cplusplus
}
#endif

#endif
