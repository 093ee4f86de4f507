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
