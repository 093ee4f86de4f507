#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "VelkCore/Features/Search/Sentences/SentenceWriter.hpp"

namespace velk {

// The words around a suggested name for a new collection: a short brief of
// its sounds, the request made of the language model from it, and the name
// picked out of the answer.
struct CollectionWords {
    static constexpr int fewestSounds = 4;
    static constexpr int soundsShown = 24;
    static constexpr std::size_t namesShown = 8;
    static constexpr std::size_t categoriesShown = 3;
    static constexpr std::size_t moodsShown = 3;
    static constexpr std::size_t fewestWords = 2;
    static constexpr std::size_t mostWords = 4;
    static constexpr std::size_t longest = 40;  // characters

    static const std::string instructions;

    struct Sound {
        std::string name;
        std::optional<std::string> category;  // category key
        std::vector<std::string> moods;        // mood keys
        bool operator==(const Sound&) const = default;
    };

    struct Brief {
        int count = 0;
        std::vector<std::string> names;
        std::vector<std::string> categories;  // display names
        std::vector<std::string> moods;       // display names
        bool operator==(const Brief&) const = default;
    };

    // None for fewer than fewestSounds, or when the sounds give neither names
    // nor categories. `count` is the collection's size, `sounds` its first ones.
    static std::optional<Brief> brief(int count, const std::vector<Sound>& sounds);
    static SentenceRequest request(const Brief& brief, std::string_view language);
    // The first line of the answer that reads as a name of 2-4 words.
    static std::optional<std::string> name(std::string_view answer);

private:
    static std::string described(const Brief& brief);
};

}  // namespace velk
