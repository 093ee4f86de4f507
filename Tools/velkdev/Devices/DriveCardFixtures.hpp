#pragma once

// Folders standing for sampler cards, plugged into a window state's model
// the way a card is plugged in: listed, read and kept as transient roots.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "WindowStates.hpp"

namespace velkdev {

struct FixtureCard {
    std::string name;  // the volume's name and its folder's
    std::string id;    // its volume id
    std::vector<std::string> files;  // relative paths, each a stand-in sample
    std::string format = "FAT32";    // the file system the volume reports
    // Files written with the text given (a bank's name file), relative paths.
    std::vector<std::pair<std::string, std::string>> texts{};
};

// Writes the cards in a fresh folder, mounts them all and refreshes the
// drives; `then` runs once they are in.
void plugFixtureCards(WindowStage& stage, const std::vector<FixtureCard>& cards, std::function<void()> then = {});

}  // namespace velkdev
