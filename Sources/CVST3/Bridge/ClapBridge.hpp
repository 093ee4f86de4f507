#pragma once

#include <cstddef>
#include <cstdint>

#include "velk_vst3.h"

// The CLAP side of the bridge, reached by the dispatch for handles tagged
// CLAP: the same roles as the VST3 side, mapped onto CLAP. These may throw
// (plug-in code may); the exported functions catch.
namespace clapbridge {

// A path whose last component, trailing "/" ignored, ends in ".clap" in any
// case after at least one other character.
bool hasClapExtension(const char* path);

velk_vst3_module* moduleOpen(const char* path);
void moduleClose(velk_vst3_module* module);
// How many modules are loaded now.
std::size_t cachedModuleCount();
std::int32_t classCount(velk_vst3_module* module);
std::int32_t classInfo(velk_vst3_module* module, std::int32_t index, char* classID, char* name, char* category,
                       char* subCategories);
velk_vst3_effect* effectCreate(velk_vst3_module* module, const char* classID);
void effectDestroy(velk_vst3_effect* effect);
std::int32_t parameterCount(velk_vst3_effect* effect);
std::int32_t parameterInfo(velk_vst3_effect* effect, std::int32_t index, std::uint32_t* id, std::uint16_t* title,
                           double* value, std::int32_t* stepCount);
std::int32_t parameterSet(velk_vst3_effect* effect, std::uint32_t id, double value);
std::int32_t stateGet(velk_vst3_effect* effect, std::int32_t which, std::uint8_t** bytes, std::size_t* count);
std::int32_t stateSet(velk_vst3_effect* effect, std::int32_t which, const std::uint8_t* bytes, std::size_t count);
std::int32_t prepare(velk_vst3_effect* effect, double sampleRate, bool live);
std::uint32_t latency(velk_vst3_effect* effect);
std::uint32_t tail(velk_vst3_effect* effect);
std::int32_t process(velk_vst3_effect* effect, float* left, float* right, std::int32_t frames,
                     const std::uint32_t* parameterIDs, const double* values, std::int32_t changes);

// Editors: a handle is a CLAP editor exactly when it is registered here.
bool isEditor(const velk_vst3_editor* handle);
velk_vst3_editor* editorCreate(velk_vst3_effect* effect);
std::int32_t editorAttach(velk_vst3_editor* editor, unsigned long parent, velk_vst3_editor_resized resized,
                          void* context, std::int32_t* width, std::int32_t* height);
std::int32_t editorCanResize(velk_vst3_editor* editor);
std::int32_t editorResize(velk_vst3_editor* editor, std::int32_t* width, std::int32_t* height);
void editorDestroy(velk_vst3_editor* editor);

}  // namespace clapbridge
