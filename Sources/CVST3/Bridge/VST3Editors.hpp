#pragma once

#include <cstdint>

#include "Bridge/Records.hpp"
#include "velk_vst3.h"

// VST3 plug-in views embedded as X11 windows, behind the exported editor
// functions' dispatch. These may throw (plug-in code may); the exports catch.
namespace VelkHost {

inline constexpr std::int32_t smallestEditorSide = 1;
inline constexpr std::int32_t largestEditorSide = 10000;

inline bool editorSideFits(std::int64_t side) { return side >= smallestEditorSide && side <= largestEditorSide; }

struct Editor;

Editor* createEditor(Effect& effect);
std::int32_t attachEditor(Editor& editor, unsigned long parent, velk_vst3_editor_resized resized, void* context,
                          std::int32_t* width, std::int32_t* height);
std::int32_t editorCanResize(Editor& editor);
std::int32_t resizeEditor(Editor& editor, std::int32_t* width, std::int32_t* height);
std::int32_t editorKey(Editor& editor, std::uint16_t character, std::int16_t virtualKey, std::int16_t modifiers,
                       bool down);
void editorFocus(Editor& editor, bool focused);
void destroyEditor(Editor* editor);

}  // namespace VelkHost
