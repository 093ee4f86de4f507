/*
 * Covers the central sample record: status texts, folder and path building, the field recording
 * rule, values a user can override, mood and sound sets, and equality with hashing. Most tests
 * start from makeRecord and change single fields, so later checks in a test build on earlier
 * changes. Manual values take precedence over detected ones, and an absent value is kept apart
 * from one that is present but zero or holds nothing.
 */
#include <gtest/gtest.h>

#include <functional>

#include "VelkCore/Model/Editing/SampleEdit.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/Storage/Store/Areas/Tags/LibraryMoods.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"

using namespace velk;

namespace {

// Optional fields not named here stay empty, and tests below rely on that when they check the
// results for missing values.
SampleRecord makeRecord() {
    return SampleRecord{.id = 1, .rootID = 2, .rootPath = "/home/u/Samples", .relPath = "Drums/Kicks/a.wav",
                        .name = "a", .ext = "wav", .duration = 1.5, .sampleRate = 48000, .channels = 2,
                        .size = 1000, .mtime = 1.7e9, .status = SampleStatus::ok, .useCount = 0, .cueCount = 0};
}

}  // namespace

TEST(SampleStatus, RawTexts) {
    // Each status must survive the trip to text and back, so toString and sampleStatusFrom have to
    // change together.
    for (auto status : {SampleStatus::pending, SampleStatus::ok, SampleStatus::failed, SampleStatus::missing})
        EXPECT_EQ(sampleStatusFrom(toString(status)), status);
    EXPECT_EQ(toString(SampleStatus::missing), "missing");
    // Matching respects case, so "OK" is not the status "ok".
    EXPECT_EQ(sampleStatusFrom("OK"), std::nullopt);
    EXPECT_EQ(sampleStatusFrom(""), std::nullopt);
}

TEST(SampleRecord, FolderFor) {
    // Repeated slashes collapse, so a//b/c.wav gives a/b. With a trailing slash the last name is
    // still taken as the file: a/b/ gives a. A leading "./" stays when a folder follows it. The
    // bytes FF FE are not valid UTF-8, and such a path is not passed on as a folder.
    const std::pair<const char*, const char*> cases[] = {
        {"a.wav", ""},
        {"Drums/Kicks/a.wav", "Drums/Kicks"},
        {"./a.wav", ""},
        {"./b/a.wav", "./b"},
        {"a//b/c.wav", "a/b"},
        {"a/b//c.wav", "a/b"},
        {"a/b/", "a"},
        {"a/", ""},
        {"/a.wav", "/"},
        {"/x/a.wav", "/x"},
        {"", ""},
        {"\xFF\xFE/a.wav", ""},
    };
    for (const auto& [path, folder] : cases) EXPECT_EQ(SampleRecord::folderFor(path), folder) << path;
}

TEST(SampleRecord, PathsAndTexts) {
    SampleRecord record = makeRecord();
    EXPECT_EQ(record.url(), std::filesystem::path("/home/u/Samples/Drums/Kicks/a.wav"));
    EXPECT_EQ(record.folderText(), "Drums/Kicks");
    record.relPath = "a.wav";
    // A file directly in the root has no folder of its own, so the name of the root's last folder
    // is shown.
    EXPECT_EQ(record.folderText(), "Samples");
    // A trailing slash on the root must not lead to an empty last name or a doubled slash in the
    // path.
    record.rootPath = "/home/u/Samples/";
    EXPECT_EQ(record.folderText(), "Samples");
    EXPECT_EQ(record.url(), std::filesystem::path("/home/u/Samples/a.wav"));
    // The slash operator of std::filesystem::path drops the left side when the right side is
    // absolute. The expected result keeps the root in front, so the leading slash has to be dealt
    // with before joining.
    record.relPath = "/etc/passwd";
    EXPECT_EQ(record.url(), std::filesystem::path("/home/u/Samples/etc/passwd"));

    record.ext = "flac";
    EXPECT_EQ(record.formatText(), "FLAC");
    record.tags = {"dark", "kick"};
    EXPECT_EQ(record.tagsText(), "dark, kick");
}

TEST(SampleRecord, FieldRecordingRule) {
    struct Case {
        std::optional<std::string> manual;
        double duration;
        bool regular;
        bool expected;
    };
    // Without other marks, 300 seconds is the shortest field recording; 299.999 is not one. The
    // regular flag switches this length rule off, so 400 seconds of "Drums" no longer count. The
    // manual category "Field recording" beats both the length and the flag.
    const Case cases[] = {
        {"Drums", 400, false, true}, {"Drums", 400, true, false}, {"Field recording", 2, false, true},
        {std::nullopt, 300, false, true}, {std::nullopt, 299.999, false, false}, {"Field recording", 2, true, true},
    };
    for (const Case& c : cases) {
        SampleRecord record = makeRecord();
        record.categoryManual = c.manual;
        record.duration = c.duration;
        record.isRegularSample = c.regular;
        EXPECT_EQ(record.isFieldRecording(), c.expected) << c.duration;
    }
}

TEST(SampleRecord, EffectiveValuesAndSortKeys) {
    SampleRecord record = makeRecord();
    // Missing values still need a place when sorting, and these numbers lie below ordinary
    // measurements: -200 for level, -1 for tempo and brightness, 0 for the last play.
    EXPECT_EQ(record.levelSort(), -200);
    EXPECT_EQ(record.bpmSort(), -1);
    EXPECT_EQ(record.brightnessSort(), -1);
    EXPECT_EQ(record.lastPlayedSort(), 0);
    EXPECT_EQ(record.keySort(), "");
    EXPECT_EQ(record.categorySort(), "");
    record.bpm = 120.0;
    record.bpmManual = 90.0;
    // The manual tempo of 90 wins over the detected 120.
    EXPECT_EQ(record.bpmSort(), 90);

    // The three category fields are set from weakest to strongest: detected, then resolved, then
    // manual. Each check shows that the newer one hides those before it.
    record.category = "Snare";
    EXPECT_EQ(record.effectiveCategory(), "Snare");
    record.resolvedCategory = "Kick";
    EXPECT_EQ(record.effectiveCategory(), "Kick");
    record.categoryManual = "Something else";
    EXPECT_EQ(record.effectiveCategory(), "Something else");
    // The prefix controls the order of categories: AA puts field recordings ahead of a name that
    // is not a known category, which gets BU.
    EXPECT_EQ(record.categorySort(), "BU Something else");
    record.categoryManual = "Field recording";
    EXPECT_EQ(record.categorySort(), "AA Field recording");
}

TEST(SampleRecord, Moods) {
    SampleRecord record = makeRecord();
    record.setMoodsAuto({"Dark", "Aggressive"});
    // The moods come back in the set's own order, not in the order they were given.
    EXPECT_EQ(record.moods(), (std::vector<std::string>{"Aggressive", "Dark"}));
    EXPECT_EQ(record.moodText(), "Aggressive, Dark");
    EXPECT_EQ(record.moodsManual(), std::nullopt);

    // An empty manual list is a choice in its own right: it hides the detected moods. That is why
    // hasManualMoods exists, since the set alone could not tell "none chosen" from "nothing set".
    record.setMoodsManual(std::vector<std::string>{});
    EXPECT_TRUE(record.hasManualMoods);
    EXPECT_TRUE(record.moods().empty());
    EXPECT_EQ(record.moodText(), "");
    EXPECT_EQ(record.moodsManual(), std::vector<std::string>{});

    // The setter writes into the set in effect and leaves the flag alone.
    record.setMoods({"Happy", "Unknown mood"});
    EXPECT_TRUE(record.hasManualMoods);
    // A mood name that is not known is kept, not dropped.
    EXPECT_EQ(record.moodsManual(), (std::vector<std::string>{"Happy", "Unknown mood"}));
    EXPECT_EQ(record.moodsAuto(), (std::vector<std::string>{"Aggressive", "Dark"}));

    // Passing nullopt clears both the flag and the manual set. From then on setMoods writes to the
    // automatic set again, as the next lines check.
    record.setMoodsManual(std::nullopt);
    EXPECT_FALSE(record.hasManualMoods);
    EXPECT_TRUE(record.manualMoods.isEmpty());
    record.setMoods({"Epic"});
    EXPECT_EQ(record.moodsAuto(), std::vector<std::string>{"Epic"});

    // Four names go in and three remain, because the second "Water" is merged. "Field recording"
    // comes first although it was given last.
    record.setSounds({"Water", "Birds", "Water", "Field recording"});
    EXPECT_EQ(record.sounds().front(), "Field recording");
    EXPECT_EQ(record.sounds().size(), 3u);
}

TEST(SampleRecord, EqualityAndHashCoverAllStoredFields) {
    const SampleRecord base = makeRecord();
    // One change for each stored field. Optional numbers are set to 0.0 where the base has none,
    // so equality and hash must take presence into account and not only the value. A new stored
    // field needs its own entry here and a higher count below.
    const std::vector<std::function<void(SampleRecord&)>> changes = {
        [](SampleRecord& r) { r.id = 9; },
        [](SampleRecord& r) { r.rootID = 9; },
        [](SampleRecord& r) { r.rootPath = "/x"; },
        [](SampleRecord& r) { r.relPath = "x.wav"; },
        [](SampleRecord& r) { r.name = "x"; },
        [](SampleRecord& r) { r.ext = "aif"; },
        [](SampleRecord& r) { r.duration = 2; },
        [](SampleRecord& r) { r.sampleRate = 44100; },
        [](SampleRecord& r) { r.channels = 1; },
        [](SampleRecord& r) { r.size = 1; },
        [](SampleRecord& r) { r.mtime = 1; },
        [](SampleRecord& r) { r.status = SampleStatus::missing; },
        [](SampleRecord& r) { r.useCount = 1; },
        [](SampleRecord& r) { r.lastUsed = 0.0; },
        [](SampleRecord& r) { r.cueCount = 1; },
        [](SampleRecord& r) { r.playCount = 1; },
        [](SampleRecord& r) { r.lastPlayed = 0.0; },
        [](SampleRecord& r) { r.loudnessDB = 0.0; },
        [](SampleRecord& r) { r.peakDB = 0.0; },
        [](SampleRecord& r) { r.crestDB = 0.0; },
        [](SampleRecord& r) { r.centroidHz = 0.0; },
        [](SampleRecord& r) { r.isLoop = false; },
        [](SampleRecord& r) { r.bpm = 0.0; },
        [](SampleRecord& r) { r.bpmManual = 0.0; },
        [](SampleRecord& r) { r.pitchHz = 0.0; },
        [](SampleRecord& r) { r.keyName = ""; },
        [](SampleRecord& r) { r.category = ""; },
        [](SampleRecord& r) { r.categoryManual = ""; },
        [](SampleRecord& r) { r.resolvedCategory = ""; },
        [](SampleRecord& r) { r.isRegularSample = true; },
        [](SampleRecord& r) { r.isJoined = true; },
        [](SampleRecord& r) { r.favorite = true; },
        [](SampleRecord& r) { r.hidden = true; },
        [](SampleRecord& r) { r.tags = {""}; },
        [](SampleRecord& r) { r.autoMoods.insert("Dark"); },
        [](SampleRecord& r) { r.manualMoods.insert("Outside"); },
        [](SampleRecord& r) { r.hasManualMoods = true; },
        [](SampleRecord& r) { r.soundSet.insert("Birds"); },
    };
    ASSERT_EQ(changes.size(), 38u);
    std::unordered_set<SampleRecord> seen{base};
    for (std::size_t i = 0; i < changes.size(); ++i) {
        // Starting from a fresh copy each time means that exactly one field differs from the base.
        SampleRecord changed = base;
        changes[i](changed);
        EXPECT_NE(changed, base) << "field " << i + 1;
        // Hashes of different values may collide in general. This check is stricter and demands
        // that none of these changes leaves the hash as it was.
        EXPECT_NE(changed.hashValue(), base.hashValue()) << "field " << i + 1;
        // The set keeps the earlier variants, so this also shows that each change differs from
        // those before it.
        EXPECT_TRUE(seen.insert(changed).second) << "field " << i + 1;
    }
    SampleRecord copy = base;
    EXPECT_EQ(copy, base);
    EXPECT_EQ(copy.hashValue(), base.hashValue());
}

TEST(SampleSource, EqualityIncludesTheTrim) {
    const SampleSource plain{"/a.wav", std::nullopt};
    SampleSource trimmed{"/a.wav", SampleTrim(0, 1, 0)};
    EXPECT_NE(plain, trimmed);
    EXPECT_EQ(trimmed, (SampleSource{"/a.wav", SampleTrim(0, 1, 0)}));
    // A change inside the trim's edit, two levels down, must still make the sources unequal.
    trimmed.trim->edit.reverse = true;
    EXPECT_NE(trimmed, (SampleSource{"/a.wav", SampleTrim(0, 1, 0)}));
}
