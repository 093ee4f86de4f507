/*
 * Checks how map properties are read from a sample record and how color modes and properties
 * convert to and from text. One table changes a fully measured record in a single respect for each
 * case and compares the value read. The other test covers the texts and the record fields a color
 * mode needs.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "VelkCore/Features/Library/Map/MapColorMode.hpp"
#include "VelkCore/Features/Library/Map/MapProperty.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"

using namespace velk;

namespace {

// The baseline has a usable value for every property tested below, so a nullopt there comes from
// the case's own change.
SampleRecord measured() {
    SampleRecord r{.id = 1, .rootID = 1, .rootPath = "/lib", .relPath = "a.wav", .name = "a", .ext = "wav",
                   .duration = 4, .sampleRate = 48000, .channels = 2, .size = 1, .mtime = 0,
                   .status = SampleStatus::ok, .useCount = 0, .cueCount = 0};
    r.centroidHz = 1024;
    r.loudnessDB = -89.9;
    r.crestDB = 12;
    r.isLoop = true;
    r.bpm = 120;
    r.pitchHz = 440;
    return r;
}

}  // namespace

TEST(MapPropertyTest, ValuesReadFromARecord) {
    struct Case {
        std::string what;
        MapProperty property;
        void (*change)(SampleRecord&);
        std::optional<double> expected;
    };
    // The log scales are base 2: 1024 Hz gives 10 and 4 seconds give 2, while zero has no
    // logarithm and yields nullopt. A loudness of -90 counts as unmeasured, but -89.9 passes
    // through. Tempo needs a known loop, and a manual 90 then wins over the detected 120.
    const std::vector<Case> cases{
        {"centroid on a log scale", MapProperty::brightness, [](SampleRecord&) {}, 10},
        {"zero centroid", MapProperty::brightness, [](SampleRecord& r) { r.centroidHz = 0; }, std::nullopt},
        {"just above the floor", MapProperty::loudness, [](SampleRecord&) {}, -89.9},
        {"at the floor", MapProperty::loudness, [](SampleRecord& r) { r.loudnessDB = -90; }, std::nullopt},
        {"crest as stored", MapProperty::punch, [](SampleRecord&) {}, 12},
        {"length on a log scale", MapProperty::length, [](SampleRecord&) {}, 2},
        {"zero length", MapProperty::length, [](SampleRecord& r) { r.duration = 0; }, std::nullopt},
        {"manual tempo first", MapProperty::tempo, [](SampleRecord& r) { r.bpmManual = 90; }, 90},
        {"a one-shot has none", MapProperty::tempo, [](SampleRecord& r) { r.isLoop = false; }, std::nullopt},
        {"unknown loop flag", MapProperty::tempo, [](SampleRecord& r) { r.isLoop.reset(); }, std::nullopt},
        {"zero pitch", MapProperty::pitch, [](SampleRecord& r) { r.pitchHz = 0; }, std::nullopt},
    };
    for (const Case& c : cases) {
        SampleRecord record = measured();
        c.change(record);
        EXPECT_EQ(value(c.property, record), c.expected) << c.what;
    }
}

TEST(MapColorModeTest, RawTextsAndWhatEachReads) {
    for (MapColorMode mode : allMapColorModes) EXPECT_EQ(mapColorModeFrom(toString(mode)), mode);
    for (MapProperty property : allMapProperties) EXPECT_EQ(mapPropertyFrom(toString(property)), property);
    // The text form is not the enumerator's name, so "cluster" is not recognised. Changing a text
    // would break reading it back wherever it was kept.
    EXPECT_EQ(mapColorModeFrom("Loop or one-shot"), MapColorMode::kind);
    EXPECT_EQ(mapColorModeFrom("cluster"), std::nullopt);
    EXPECT_EQ(property(MapColorMode::loudness), MapProperty::loudness);
    EXPECT_EQ(property(MapColorMode::usage), std::nullopt);
    // Cluster needs no record field, whereas kind needs both the descriptor and the joined fields.
    EXPECT_TRUE(fields(MapColorMode::cluster).isEmpty());
    EXPECT_EQ(fields(MapColorMode::kind), LibraryField::descriptor | LibraryField::joined);
}
