/*
 * Runs a table of key codes through velk_vst3_editor_virtual_key and compares each answer with the
 * virtual key expected for it.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "velk_vst3.h"

namespace {

// Qt's key codes (qnamespace.h) as numbers: the bridge's tests link no Qt.
TEST(EditorKeys, QtKeysMapToTheirVirtualKeysAndEveryOtherKeyToZero) {
    struct Case {
        const char* name;
        std::int32_t qtKey;
        std::int16_t virtualKey;
    };
    // Zero means that a key has no mapping, and neighbours do not imply one: Tab, 0x01000001,
    // gives 2 and Backspace, 0x01000003, gives 1, but Backtab between them gives 0. Negative codes
    // and codes past the known ones must give 0 too.
    const Case cases[] = {
            {"Return", 0x01000004, 4},    {"Enter", 0x01000005, 4},     {"Tab", 0x01000001, 2},
            {"Space", 0x20, 7},           {"Backspace", 0x01000003, 1}, {"Escape", 0x01000000, 6},
            {"Home", 0x01000010, 10},     {"PageUp", 0x01000016, 15},   {"Delete", 0x01000007, 22},
            {"End", 0x01000011, 9},       {"PageDown", 0x01000017, 16}, {"Left", 0x01000012, 11},
            {"Right", 0x01000014, 13},    {"Down", 0x01000015, 14},     {"Up", 0x01000013, 12},
            {"A", 0x41, 0},               {"Backtab", 0x01000002, 0},   {"Insert", 0x01000006, 0},
            {"F1", 0x01000030, 0},        {"unknown", 0x01ffffff, 0},   {"zero", 0, 0},
            {"negative", -1, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(velk_vst3_editor_virtual_key(c.qtKey), c.virtualKey) << c.name;
}

}  // namespace
