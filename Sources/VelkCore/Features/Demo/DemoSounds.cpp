/*
 * Expands a compact list of sound families into the flat table of demo sounds and answers lookups
 * in it. The table is built on the first call of sounds() and then kept unchanged, so pointers
 * from find() stay valid while the program runs. Role names are read by enum position, and
 * roleFrom() searches the same names in reverse. The archive's size and digest come from macros
 * that the build may define.
 */
#include "VelkCore/Features/Demo/DemoSounds.hpp"

#include <array>
#include <initializer_list>

#ifndef VELK_DEMO_ARCHIVE_SHA256
#define VELK_DEMO_ARCHIVE_SHA256 ""
#endif
#ifndef VELK_DEMO_ARCHIVE_SIZE
#define VELK_DEMO_ARCHIVE_SIZE 10859060
#endif

namespace velk::DemoSounds {
namespace {

// One line of the table source, giving one sound per suffix. The initializer lists do not own
// their items, so a Family copied out of buildTable() would refer to arrays that are gone.
struct Family {
    std::string_view folder;
    std::string_view stem;  // the file name before its variation
    std::initializer_list<std::string_view> suffixes;
    Role role;
    int style;
    // Runs in step with `suffixes` and needs at least as many items.
    std::initializer_list<int> variations;
    std::string_view category = {};
};

// Sounds of one family follow each other; the first ten families make the
// first twenty rows.
std::vector<Sound> buildTable() {
    // Rows come out in this order. A stem that is followed by a number or note name ends in a
    // space, and a family with a single file still lists one suffix, because rows are made per
    // suffix.
    const Family families[] = {
        {"Drums", "Studio Kick ", {"01", "02", "03"}, Role::kick, 0, {0, 3, 4}},
        {"Drums", "Dusty Snare ", {"01", "02"}, Role::snare, 0, {1, 4}},
        {"Drums", "Silver Hat ", {"01", "02"}, Role::hiHat, 0, {0, 3}},
        {"Drums", "Wood Percussion ", {"01"}, Role::percussion, 0, {2}},
        {"Bass", "Analog Bass ", {"C", "F", "G"}, Role::bass, 0, {0, 5, 7}},
        {"Keys", "Velvet Keys ", {"C", "E", "A"}, Role::keys, 0, {0, 4, 9}},
        {"Pads", "Cloud Pad ", {"C", "A"}, Role::pad, 0, {0, 9}},
        {"Synths", "Glass Synth ", {"D", "G"}, Role::synth, 0, {2, 7}},
        {"Textures", "Air Texture", {""}, Role::texture, 0, {0}},
        {"Loops", "Drum Loop 120 BPM", {""}, Role::loop, 0, {0}},
        {"Drums", "Deep Kick ", {"01", "02", "03"}, Role::kick, 1, {0, 1, 2}},
        {"Drums", "Punch Kick ", {"01", "02", "03"}, Role::kick, 2, {0, 1, 2}},
        {"Drums", "Click Kick ", {"01", "02", "03"}, Role::kick, 3, {0, 1, 2}},
        {"Drums", "Tight Snare ", {"01", "02", "03"}, Role::snare, 1, {0, 1, 2}},
        {"Drums", "Fat Snare ", {"01", "02", "03"}, Role::snare, 2, {0, 1, 2}},
        {"Drums", "Rim Click ", {"01", "02"}, Role::snare, 3, {0, 1}},
        {"Drums", "Closed Hat ", {"01", "02", "03"}, Role::hiHat, 1, {0, 1, 2}},
        {"Drums", "Open Hat ", {"01", "02", "03"}, Role::hiHat, 2, {0, 1, 2}},
        {"Drums", "Pedal Hat ", {"01", "02"}, Role::hiHat, 3, {0, 1}},
        {"Drums", "Shaker ", {"01", "02", "03"}, Role::percussion, 1, {0, 1, 2}},
        {"Drums", "Tom ", {"01", "02", "03"}, Role::percussion, 2, {0, 1, 2}},
        {"Drums", "Clave ", {"01", "02"}, Role::percussion, 3, {0, 1}},
        {"Drums", "Conga ", {"01", "02"}, Role::percussion, 4, {0, 1}, "Percussion"},
        {"Bass", "Sub Bass ", {"C", "D", "F", "G", "A"}, Role::bass, 1, {0, 2, 5, 7, 9}},
        {"Bass", "Saw Bass ", {"C", "D", "E", "G", "A"}, Role::bass, 2, {0, 2, 4, 7, 9}},
        {"Keys", "Bell Keys ", {"C", "D", "E", "G", "A"}, Role::keys, 1, {0, 2, 4, 7, 9}},
        {"Keys", "Warm Organ ", {"C", "E", "F", "G", "B"}, Role::keys, 2, {0, 4, 5, 7, 11}},
        {"Pads", "Dark Pad ", {"C", "D", "F", "G"}, Role::pad, 1, {0, 2, 5, 7}},
        {"Pads", "Airy Pad ", {"E", "G", "A", "B"}, Role::pad, 2, {4, 7, 9, 11}},
        {"Synths", "Pluck Synth ", {"C", "D", "E", "F", "G", "A"}, Role::synth, 1, {0, 2, 4, 5, 7, 9}},
        {"Synths", "Lead Synth ", {"D", "E", "G", "A", "B"}, Role::synth, 2, {2, 4, 7, 9, 11}},
        {"Textures", "Dark Drone", {""}, Role::texture, 1, {0}},
        {"Textures", "Wind Texture", {""}, Role::texture, 2, {0}},
        {"Textures", "Hiss Texture", {""}, Role::texture, 3, {0}},
        {"Textures", "Rumble Texture", {""}, Role::texture, 4, {0}},
        {"Loops", "Drum Loop 90 BPM", {""}, Role::loop, 1, {0}},
        {"Loops", "Drum Loop 140 BPM", {""}, Role::loop, 2, {0}},
    };
    std::vector<Sound> table;
    for (const auto& family : families) {
        auto variation = family.variations.begin();
        for (const auto suffix : family.suffixes) {
            Sound sound;
            // "Drums", "Studio Kick " and "01" give "Drums/Studio Kick 01.wav", the exact text
            // find() and the starter project look up.
            sound.path = std::string(family.folder) + "/" + std::string(family.stem) + std::string(suffix) + ".wav";
            sound.role = family.role;
            sound.style = family.style;
            // Moves on once per suffix: the three Studio Kicks get 0, 3 and 4.
            sound.variation = *variation++;
            if (!family.category.empty()) sound.category = std::string(family.category);
            table.push_back(std::move(sound));
        }
    }
    return table;
}

// Indexed by the enum's value, so the order must be that of Role; a role added in the middle there
// needs its name at the same place here.
constexpr std::array<std::string_view, 10> roleNames = {"kick", "snare", "hiHat", "percussion",
                                                        "bass", "keys", "pad", "synth", "texture", "loop"};

}  // namespace

std::int64_t archiveSize() { return VELK_DEMO_ARCHIVE_SIZE; }
std::string archiveSHA256() { return VELK_DEMO_ARCHIVE_SHA256; }

// roleFrom() tries only the roles listed here, so a new role must be added to this list to be
// found by name.
const std::vector<Role>& allRoles() {
    static const std::vector<Role> roles = {Role::kick, Role::snare, Role::hiHat,   Role::percussion, Role::bass,
                                            Role::keys, Role::pad,   Role::synth,   Role::texture,    Role::loop};
    return roles;
}

std::string_view name(Role role) { return roleNames[static_cast<std::size_t>(role)]; }

std::optional<Role> roleFrom(std::string_view text) {
    for (const Role role : allRoles())
        if (name(role) == text) return role;
    return std::nullopt;
}

std::optional<int> Sound::midiNote() const {
    // The remainder of a negative number is negative in C++, hence the second step: -1 gives -1,
    // then 11, and 14 gives 2.
    const int pitchClass = ((variation % 12) + 12) % 12;
    // Bass and pads therefore stay within 36 to 47, keys and synths within 48 to 59. Analog Bass
    // G, variation 7, is 43; Velvet Keys A, variation 9, is 57.
    switch (role) {
        case Role::bass:
        case Role::pad: return 36 + pitchClass;
        case Role::keys:
        case Role::synth: return 48 + pitchClass;
        default: return std::nullopt;
    }
}

const std::vector<Sound>& sounds() {
    // A local static is initialised once even when several threads make the first call together.
    static const std::vector<Sound> table = buildTable();
    return table;
}

// Compares the whole path byte for byte, case included, and gives null when no row matches. The
// pointer belongs to the table and must not be deleted.
const Sound* find(std::string_view path) {
    for (const auto& sound : sounds())
        if (sound.path == path) return &sound;
    return nullptr;
}

}  // namespace velk::DemoSounds
