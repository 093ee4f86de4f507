#pragma once

#include <cstddef>
#include <cstdint>

// The plug-in bridge's flat interface: every plug-in is opened, created,
// prepared, processed, read and shown through these functions. Handles are
// opaque; text crosses as zero-terminated UTF-8.
extern "C" {
typedef struct velk_vst3_module velk_vst3_module;
typedef struct velk_vst3_effect velk_vst3_effect;
typedef struct velk_vst3_editor velk_vst3_editor;
typedef struct velk_vst3_main_loop velk_vst3_main_loop;
typedef void (*velk_vst3_editor_resized)(void* context, std::int32_t width, std::int32_t height);
}

namespace velk {

// The sizes of the buffers the bridge fills.
namespace PluginBridgeSizes {
inline constexpr std::size_t classIdentifier = 257;
inline constexpr std::size_t className = 64;
inline constexpr std::size_t classCategory = 32;
inline constexpr std::size_t subCategories = 1024;
inline constexpr std::size_t parameterTitle = 128;  // UTF-16 code units
}  // namespace PluginBridgeSizes

// The bridge as a table of the C functions. The host process installs the
// real one at start and tests install a fake; the application installs
// none, so no plug-in code can load in it: every open then gives no handle.
struct PluginBridge {
    velk_vst3_module* (*moduleOpen)(const char* bundlePath);
    void (*moduleClose)(velk_vst3_module* module);
    std::int32_t (*classCount)(velk_vst3_module* module);
    // Buffers of classIdentifier, className, classCategory and
    // subCategories bytes; 1 when the class is accepted.
    std::int32_t (*classInfo)(velk_vst3_module* module, std::int32_t index, char* identifier, char* name,
                              char* category, char* subCategories);
    velk_vst3_effect* (*effectCreate)(velk_vst3_module* module, const char* classID);
    void (*effectDestroy)(velk_vst3_effect* effect);
    std::int32_t (*parameterCount)(velk_vst3_effect* effect);
    // `title` holds parameterTitle code units; 0 for read-only and hidden
    // parameters and on failure.
    std::int32_t (*parameterInfo)(velk_vst3_effect* effect, std::int32_t index, std::uint32_t* id,
                                  std::uint16_t* title, double* value, std::int32_t* stepCount);
    std::int32_t (*parameterSet)(velk_vst3_effect* effect, std::uint32_t id, double value);
    // which: 0 component, 1 controller. 1 with a copy for bytesFree (null
    // when empty), 0 without state, -1 over 16 MiB or out of memory.
    std::int32_t (*stateGet)(velk_vst3_effect* effect, std::int32_t which, std::uint8_t** bytes,
                             std::size_t* count);
    std::int32_t (*stateSet)(velk_vst3_effect* effect, std::int32_t which, const std::uint8_t* bytes,
                             std::size_t count);
    void (*bytesFree)(std::uint8_t* bytes);
    std::int32_t (*prepare)(velk_vst3_effect* effect, double sampleRate);
    std::int32_t (*prepareLive)(velk_vst3_effect* effect, double sampleRate);
    std::uint32_t (*latency)(velk_vst3_effect* effect);
    std::uint32_t (*tail)(velk_vst3_effect* effect);
    std::int32_t (*process)(velk_vst3_effect* effect, float* left, float* right, std::int32_t frames,
                            const std::uint32_t* parameterIDs, const double* values, std::int32_t changes);
    velk_vst3_editor* (*editorCreate)(velk_vst3_effect* effect);
    void (*editorDestroy)(velk_vst3_editor* editor);
    // The editor inside an X window (`parent`); sizes lie in 1...10000.
    std::int32_t (*editorAttach)(velk_vst3_editor* editor, unsigned long parent, velk_vst3_editor_resized resized,
                                 void* context, std::int32_t* width, std::int32_t* height);
    std::int32_t (*editorCanResize)(velk_vst3_editor* editor);
    std::int32_t (*editorResize)(velk_vst3_editor* editor, std::int32_t* width, std::int32_t* height);
    // A Qt key code's VST3 virtual key, 0 for none.
    std::int16_t (*editorVirtualKey)(std::int32_t qtKey);
    std::int32_t (*editorKey)(velk_vst3_editor* editor, std::uint16_t character, std::int16_t virtualKey,
                              std::int16_t modifiers, std::int32_t down);
    void (*editorFocus)(velk_vst3_editor* editor, std::int32_t focused);
    // The window host's main loop for plug-in editors' descriptors and timers.
    void (*mainLoopInstall)(const velk_vst3_main_loop* loop);

    // The table in use: the installed one, else one whose every open fails.
    static const PluginBridge& current();
    // Installs a table that outlives its use (null: none). Done once at
    // start, before any plug-in is opened.
    static void install(const PluginBridge* table);
};

}  // namespace velk
