#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/Model/Vocabulary/CategoryResolver.hpp"

using namespace velk;

namespace {
struct ResolverCase {
    const char* folder;
    const char* name;
    std::optional<std::string> automatic;
    std::optional<std::string> expected;
};
const std::nullopt_t none = std::nullopt;
}  // namespace

TEST(CategoryResolver, FileNameWords) {
    const ResolverCase cases[] = {
        {"", "BD_808_01", none, "Kick"},
        {"", "SnareRoll", none, "Snare"},
        {"", "HHOpen", none, "Hi-hat"},
        {"", "BDKick", none, "Kick"},
        {"", "bass", none, "Bass"},
        {"", "basses", none, "Bass"},
        {"", "bass drum", none, "Kick"},
        {"", "BassDrum", none, "Kick"},
        {"", "bass1", none, "Bass"},  // the digit settles a pending bass
        // Kick and Drum Loop both named: the automatic category decides.
        {"", "bass_drum_loop", none, none},
        {"", "bass_drum_loop", "Drum Loop", "Drum Loop"},
        {"", "bass_drum_loop", "Kick", "Kick"},
        {"", "bass_drum_loop", "Snare", none},
        {"", "drum and bass 01", none, none},
        {"", "drum n bass", none, none},
        {"", "drum & bass", none, none},
        {"", "Drum Bass", none, none},
        {"", "drum loop", none, "Drum Loop"},
        {"", "top loops", none, "Drum Loop"},
        {"", "perc loop", none, "Drum Loop"},
        {"", "percussion loop", none, "Drum Loop"},
        {"", "perc", none, none},
        {"", "percussion", none, "Percussion"},
        {"", "percussion 1", none, "Percussion"},
        {"", "drum1loop", none, none},
        {"", "steel drum", none, "Mallet"},
        {"", "steel", none, none},
        {"", "amen break 170", none, "Break"},
        {"", "rimshot snare", none, "Rimshot"},
        {"", "insects animals", none, "Insects"},
        {"", "rain kick", none, "Rain"},
        {"", "rain wind", none, none},
        {"", "rain wind", "Wind", "Wind"},
        {"", "rain wind", "Kick", none},
        {"", "ambience rain", none, "Rain"},
        {"", "kick snare", "Snare", "Snare"},
        {"", "kick snare", "Tom", none},
        {"", "kick snare", none, none},
        {"", "kick_kick_KICK", none, "Kick"},
        {"", "ABc", none, none},
        {"", "x", none, none},  // one-letter words name nothing
        // A word with a non-ASCII letter or of 17+ letters names nothing and
        // settles a pending bass like a digit.
        {"", "caf\xC3\xA9 kick", none, "Kick"},
        {"", "kick\xC3\xA9", none, none},
        {"", "bass d\xC3\xA9mo", none, "Bass"},
        {"", "bass abcdefghijklmnopq", none, "Bass"},
        {"", "kickabcdefghijklmnopq", none, none},
        {"", "", none, none},
        // Names as sound sites write them: an id, double underscores, the
        // uploader, hyphens. A place word names an environment, and an
        // environment wins over an instrument word; "tomh" names nothing,
        // so the automatic category stands.
        {"", "25671__walter-odington__garage-city-snare-snappy", "Snare", "Traffic"},
        {"", "101450__menegass__tomh", "Hi-hat", none},
        {"", "HiHatFoot", "Hi-hat", "Footsteps"},
        {"", "HiHatClosed", none, "Hi-hat"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CategoryResolver::nameCategory(c.name, c.automatic), c.expected)
            << "\"" << c.name << "\" automatic " << c.automatic.value_or("-");
    }
}

TEST(CategoryResolver, FoldersWinOverFileNames) {
    const ResolverCase cases[] = {
        {"Drums/Kicks/Hard", "a", none, "Kick"},
        {"Drums/Kicks/Hard/", "a", none, "Kick"},
        {"Bass Drums", "a", none, "Kick"},
        {"  Hats\t", "a", none, "Hi-hat"},
        {"Hats\n", "a", none, none},  // line breaks are not trimmed
        {"Hi Hats", "a", none, "Hi-hat"},
        {"808 Kicks", "a", none, none},
        {"perc", "a", none, "Percussion"},
        {"Snares", "kick", none, "Snare"},
        {"Drum Loops", "a", none, "Drum Loop"},
        {"FXs", "a", none, "FX"},
        {"Brass & Winds", "a", none, "Brass & Winds"},
        {"Birds", "a", none, "Birds"},
        {"Birdss", "a", none, none},  // no plural for names ending in s
        {"glockenspiel", "a", none, "Mallet"},
        {"Loops//Breakbeats", "a", none, "Break"},
        {"Drums", "kick 01", none, "Kick"},  // no folder hit: the file name decides
        {"Drums", "a", "Kick", none},        // nothing named: the automatic category is not a guess
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CategoryResolver::resolvedCategory(c.folder, c.name, c.automatic), c.expected)
            << "\"" << c.folder << "\" + \"" << c.name << "\"";
    }
    EXPECT_EQ(CategoryResolver::folderCategory("Drums/Kicks/Hard"), "Kick");
    EXPECT_EQ(CategoryResolver::folderCategory(""), std::nullopt);
    EXPECT_EQ(CategoryResolver::resolvedCategoryForFolderCategory(std::string("Tom"), "kick", none), "Tom");
    EXPECT_EQ(CategoryResolver::resolvedCategoryForFolderCategory(none, "kick", none), "Kick");
}

TEST(CategoryResolver, RecordUsesItsFolderNameAndAutomaticCategory) {
    SampleRecord record;
    record.relPath = "Drums/Kicks/Hard/x.wav";
    record.name = "snare";
    EXPECT_EQ(CategoryResolver::resolvedCategory(record), "Kick");
    record.relPath = "Pack/kick snare.wav";
    record.name = "kick snare";
    EXPECT_EQ(CategoryResolver::resolvedCategory(record), std::nullopt);
    record.category = "Snare";
    EXPECT_EQ(CategoryResolver::resolvedCategory(record), "Snare");
}
