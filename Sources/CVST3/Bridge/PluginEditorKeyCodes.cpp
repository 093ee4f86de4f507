// Qt's key codes for the keys a plug-in editor is told of by their VST3
// virtual key, kept here as numbers: the bridge links no Qt.
#include <cstdint>

#include "velk_vst3.h"

namespace {

struct KeyPair {
    std::int32_t qtKey;
    std::int16_t virtualKey;
};

// VST3's VirtualKeyCodes: KEY_BACK 1, KEY_TAB 2, KEY_RETURN 4, KEY_ESCAPE 6,
// KEY_SPACE 7, KEY_END 9, KEY_HOME 10, KEY_LEFT 11, KEY_UP 12, KEY_RIGHT 13,
// KEY_DOWN 14, KEY_PAGEUP 15, KEY_PAGEDOWN 16, KEY_DELETE 22.
constexpr KeyPair editorKeyPairs[] = {
        {0x01000004, 4},   // Key_Return
        {0x01000005, 4},   // Key_Enter
        {0x01000001, 2},   // Key_Tab
        {0x20, 7},         // Key_Space
        {0x01000003, 1},   // Key_Backspace
        {0x01000000, 6},   // Key_Escape
        {0x01000010, 10},  // Key_Home
        {0x01000011, 9},   // Key_End
        {0x01000016, 15},  // Key_PageUp
        {0x01000017, 16},  // Key_PageDown
        {0x01000007, 22},  // Key_Delete
        {0x01000012, 11},  // Key_Left
        {0x01000013, 12},  // Key_Up
        {0x01000014, 13},  // Key_Right
        {0x01000015, 14},  // Key_Down
};

}  // namespace

extern "C" int16_t velk_vst3_editor_virtual_key(int32_t qtKey) {
    for (const KeyPair& pair : editorKeyPairs)
        if (pair.qtKey == qtKey) return pair.virtualKey;
    return 0;
}
