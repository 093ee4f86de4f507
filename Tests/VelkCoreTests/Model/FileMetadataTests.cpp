/*
 * Checks how metadata is read from structured file names, how keyword text is split, and how
 * records from two sources are merged. Parsing gives nothing at all for a name that breaks the
 * form, while splitting drops the unwanted keywords and keeps the rest.
 */
#include <gtest/gtest.h>

#include "VelkCore/Model/Records/FileMetadata.hpp"

using namespace velk;

TEST(UCSName, Parse) {
    struct Case {
        const char* name;
        std::optional<FileMetadata> expected;
    };
    auto meta = [](const char* title, const char* ucsID, const char* creator, const char* source) {
        FileMetadata m;
        m.title = title;
        m.ucsID = ucsID;
        m.creator = creator;
        m.source = source;
        return std::optional<FileMetadata>(m);
    };
    // The name is cut at underscores into ID, title, creator and an optional source; a fifth part
    // is ignored and blanks around a part are trimmed. A suffix after a dash in the ID is dropped.
    // So is a prefix before a dash in the title, unless it holds a space or runs past 24 letters:
    // Vendor-Burst gives Burst, Gun Vendor-Burst stays whole.
    const Case cases[] = {
        {"DOORWood_Creak Slow_JD_Library.wav", meta("Creak Slow", "DOORWood", "JD", "Library")},
        {"AMBForst-Extra_Birds at dawn_ME.wav", meta("Birds at dawn", "AMBForst", "ME", "")},
        {"GUNAuto_Vendor-Burst_X_Y.wav", meta("Burst", "GUNAuto", "X", "Y")},
        {"GUNAuto_Gun Vendor-Burst_X_Y.wav", meta("Gun Vendor-Burst", "GUNAuto", "X", "Y")},
        {"GUNAuto_ABCDEFGHIJKLMNOPQRSTUVWXY-Burst_X.wav", meta("ABCDEFGHIJKLMNOPQRSTUVWXY-Burst", "GUNAuto", "X", "")},
        {"GUNAuto_ABCDEFGHIJKLMNOPQRSTUVWX-Burst_X.wav", meta("Burst", "GUNAuto", "X", "")},
        {"DOORWood_ Creak\t_ JD _Lib_extra.wav", meta("Creak", "DOORWood", "JD", "Lib")},
        {"ABCd_x_", std::nullopt},   // 7 bytes
        {"Ab_c_d.wav", std::nullopt},
        {"ABCD_x_y.wav", std::nullopt},
        {"AMBForst_Birds.wav", std::nullopt},
        {"AMBForst_   _ME.wav", std::nullopt},
        {"AMBForst-_Birds_ME.wav", std::nullopt},  // a dash needs a suffix
        {"AMBFor.st_Birds_ME.wav", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(UCSName::parse(c.name), c.expected) << c.name;
    // The shortest valid form still parses.
    EXPECT_EQ(UCSName::parse("ABCd_x_y"), meta("x", "ABCd", "y", ""));
}

TEST(FileMetadata, SplitKeywords) {
    // Repeats are found without regard to case and the first spelling stays, so kick falls to
    // Kick.
    EXPECT_EQ(FileMetadata::splitKeywords("Kick; kick ,Snare|HAT"), (std::vector<std::string>{"Kick", "Snare", "HAT"}));
    EXPECT_EQ(FileMetadata::splitKeywords("one\r\ntwo\n\nthree"), (std::vector<std::string>{"one", "two", "three"}));
    // Built by appending: g++ 12 at -O3 warns wrongly about "+" chains of
    // temporary strings (array-bounds).
    std::string tooLong(61, 'x');
    tooLong.append(",ok,").append(60, 'y');
    // A keyword of 61 characters is dropped whole, not cut to 60.
    EXPECT_EQ(FileMetadata::splitKeywords(tooLong), (std::vector<std::string>{"ok", std::string(60, 'y')}));
    // Characters, not bytes: 60 accented letters are kept.
    std::string accented;
    // The letter takes two bytes in UTF-8, so a limit on bytes would see 120 and drop the keyword.
    for (int i = 0; i < 60; ++i) accented += "\u00E9";
    EXPECT_EQ(FileMetadata::splitKeywords(accented).size(), 1u);
    EXPECT_EQ(FileMetadata::splitKeywords("\u00C9T\u00C9,\u00E9t\u00E9"), (std::vector<std::string>{"\u00C9T\u00C9"}));

    std::string many;
    for (int i = 0; i < 100; ++i) {
        many += 'k';
        many += std::to_string(i);
        many += ',';
    }
    const auto kept = FileMetadata::splitKeywords(many);
    ASSERT_EQ(kept.size(), 60u);
    EXPECT_EQ(kept.back(), "k59");
}

TEST(FileMetadata, FillKeepsTheFirstSource) {
    FileMetadata first;
    first.title = "Mine";
    FileMetadata second;
    second.title = "Theirs";
    second.keywords = {"a"};
    second.date = "2020";
    // Takes over what is still empty in first, so the order of calls sets which source wins: the
    // title stays, the keywords and date come across.
    first.fill(second);
    EXPECT_EQ(first.title, "Mine");
    EXPECT_EQ(first.keywords, std::vector<std::string>{"a"});
    EXPECT_EQ(first.date, "2020");
    EXPECT_FALSE(first.isEmpty());
    EXPECT_TRUE(FileMetadata{}.isEmpty());
}
