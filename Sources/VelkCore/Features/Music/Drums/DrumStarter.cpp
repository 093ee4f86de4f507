/*
 * Chooses a first bar by exact category name: drum categories have their steps listed here, and
 * other names take the rhythm text of DrumPreset::accompaniment().
 */
#include "VelkCore/Features/Music/Drums/DrumStarter.hpp"

#include <initializer_list>
#include <string_view>

#include "VelkCore/Features/Music/Drums/DrumPreset.hpp"

namespace velk::DrumStarter {
namespace {

// Steps must lie within 0 to 15, as the index is not checked.
std::vector<bool> starterSteps(std::initializer_list<int> on) {
    std::vector<bool> steps(DrumPreset::stepCount, false);
    for (int step : on) steps[static_cast<std::size_t>(step)] = true;
    return steps;
}

}  // namespace

std::vector<bool> hits(const std::optional<std::string>& category) {
    if (!category) return std::vector<bool>(DrumPreset::stepCount, false);
    const std::string_view name = *category;
    if (name == "Kick") return starterSteps({0, 4, 8, 12});
    if (name == "Snare" || name == "Rimshot" || name == "Clap") return starterSteps({4, 12});
    if (name == "Hi-hat") return starterSteps({0, 2, 4, 6, 8, 10, 12, 14});
    if (name == "Cymbal") return starterSteps({0});
    if (name == "Tom") return starterSteps({10, 14});
    if (name == "Percussion") return starterSteps({3, 7, 11, 15});
    if (name == "Cowbell") return starterSteps({2, 6, 10, 14});
    if (const auto rhythm = DrumPreset::accompaniment(name)) return DrumPreset::parse(*rhythm);
    // Reached only by a drum role without a line above, since accompaniment() gives none just for
    // those; a role added to DrumPreset alone would start silent.
    return std::vector<bool>(DrumPreset::stepCount, false);
}

}  // namespace velk::DrumStarter
