#pragma once

#include <string>
#include <vector>

namespace velk {

// One name of a fixed vocabulary with the English prompts the listening model
// embeds for it; the prompts are part of the vocabulary's version.
struct VocabularyEntry {
    std::string name;
    std::vector<std::string> prompts;

    bool operator==(const VocabularyEntry&) const = default;
};

}  // namespace velk
