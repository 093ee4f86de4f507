#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velk {

// The identity of the demo archive and the table of its 100 sounds. The
// archive check, the download, the copy, the starter project and the filing
// of demo categories all read this one table.
namespace DemoSounds {

inline constexpr std::string_view archiveName = "DemoSounds-v1.zip";
inline constexpr int archiveVersion = 1;
inline constexpr std::string_view readMe = "README.txt";

// The published archive's byte count and SHA-256 (64 lower-case hex
// characters; empty when the build names none, and then nothing is fetched).
std::int64_t archiveSize();
std::string archiveSHA256();

enum class Role { kick, snare, hiHat, percussion, bass, keys, pad, synth, texture, loop };

// In table order.
const std::vector<Role>& allRoles();
std::string_view name(Role role);
// The exact name only; any other text (another case included) gives none.
std::optional<Role> roleFrom(std::string_view text);

struct Sound {
    std::string path;  // inside the archive and the demo folder, "/"-separated
    Role role = Role::kick;
    int style = 0;
    int variation = 0;  // the pitch class for melodic roles
    std::optional<std::string> category;

    // Bass and pads from 36, keys and synths from 48; other roles have none.
    std::optional<int> midiNote() const;
    bool operator==(const Sound&) const = default;
};

// The 100 rows, built once.
const std::vector<Sound>& sounds();
const Sound* find(std::string_view path);

}  // namespace DemoSounds

}  // namespace velk
