/*
 * Checks what the inspector shows for a selected sample: which state it is in, the header facts,
 * the property rows, the menus, the similar-sounds status and the wrapping of child items. The
 * functions under test take plain records and flags and return texts, rows or positions, so no
 * display is needed. Most tests start from one bare record and set just the fields they are about.
 * The last test covers the keys that combine a record with revision numbers, which must differ as
 * soon as one part does.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "VelkCore/Model/Records/FileMetadata.hpp"
#include "VelkCore/Model/Vocabulary/SoundCategories.hpp"
#include "VelkStudio/Composition/Inspector/InspectorKeys.hpp"
#include "VelkStudio/Composition/Inspector/InspectorValues.hpp"

namespace velk {
namespace {

SampleRecord inspectedSample(std::int64_t id = 1) {
    // Value initialization leaves the fields not set here empty or zero. The tests rely on that
    // when they expect "None", a dash or "Not measured yet."
    SampleRecord record{};
    record.id = id;
    record.name = "Kick " + std::to_string(id);
    record.ext = "wav";
    record.status = SampleStatus::ok;
    return record;
}

std::string valueOf(const std::vector<PropertyRow>& rows, const std::string& label) {
    for (const auto& row : rows)
        if (row.label == label) return row.value;
    // A marker that no row uses as its value, so a missing row can be told from one that shows a
    // dash or nothing.
    return "<absent>";
}

std::vector<std::string> labels(const std::vector<PropertyRow>& rows) {
    std::vector<std::string> result;
    for (const auto& row : rows) result.push_back(row.label);
    return result;
}

TEST(InspectorChoice, SeveralRecordsOfTheDetailElseTheFocusedSampleElseNothing) {
    const SampleRecord a = inspectedSample(1), b = inspectedSample(2);
    // Hands out pointers to the two local records, which therefore have to outlive every choice
    // made from them. Any other id counts as a sample that is gone.
    const auto find = [&](std::int64_t id) -> const SampleRecord* {
        if (id == 1) return &a;
        if (id == 2) return &b;
        return nullptr;
    };
    const SelectionState::Detail two({a, b});
    const SelectionState::Detail one({a});

    const auto several = inspectorChoice(&two, 1, find);
    EXPECT_EQ(several.state, InspectorState::several);
    // Compares addresses: the choice refers to the detail it was given, so that detail must live
    // as long as the choice is used.
    EXPECT_EQ(several.several, &two);

    // A detail that resolves to fewer than two records counts as none.
    EXPECT_EQ(inspectorChoice(&one, 2, find).sample->id, 2);
    // Without a focused sample, even the one record in the detail isn't shown.
    EXPECT_EQ(inspectorChoice(&one, std::nullopt, find).state, InspectorState::none);
    // Outside list mode there is no detail: the focused sample shows.
    EXPECT_EQ(inspectorChoice(nullptr, 1, find).state, InspectorState::one);
    // The focused sample's record is gone.
    EXPECT_EQ(inspectorChoice(nullptr, 9, find).state, InspectorState::none);
}

TEST(InspectorHeader, FactsUsageAndFavoriteFace) {
    SampleRecord bare = inspectedSample();
    bare.duration = 1.5;
    EXPECT_EQ(inspectorFacts(bare), (std::vector<std::string>{"1.50s", "WAV"}));
    // A length of zero counts as unknown and is left out, not shown as "0.00s".
    bare.duration = 0;
    EXPECT_EQ(inspectorFacts(bare), (std::vector<std::string>{"WAV"}));

    SampleRecord full = inspectedSample();
    // From a minute on the length changes its form: 75 seconds read 1:15, while 1.5 read 1.50s.
    full.duration = 75;
    full.sampleRate = 44100;
    full.channels = 2;
    full.ext = "aiff";
    EXPECT_EQ(inspectorFacts(full), (std::vector<std::string>{"1:15", "44.1 kHz", "stereo", "AIFF"}));

    // Zero and negative counts give no text. Above two channels the number itself is shown.
    const std::pair<int, const char*> channels[] = {{-1, ""}, {0, ""}, {1, "mono"}, {2, "stereo"}, {6, "6 ch"}};
    for (const auto& [count, text] : channels) EXPECT_EQ(channelsText(count), text) << count;

    SampleRecord used = inspectedSample();
    EXPECT_EQ(usageText(used), "never used");
    used.useCount = 3;
    used.lastUsed = 1000;
    // The second argument fixes the current time at two days after the last use. rfind with
    // position 0 tests the beginning only, so the wording of the time span stays open.
    EXPECT_EQ(usageText(used, 1000 + 2 * 86400).rfind("last used ", 0), 0U);

    EXPECT_EQ(favoriteFace(true).symbol, "star.fill");
    EXPECT_EQ(favoriteFace(true).help, "Remove from favorites (F)");
    EXPECT_EQ(favoriteFace(false).title, "Add to Favorites");
}

TEST(InspectorTransport, StopOnlyForThisSampleAndTheFitNote) {
    // The sample that plays has to be this one. Another sample, or none, shows no stop.
    EXPECT_TRUE(showsStop(7, 7));
    EXPECT_FALSE(showsStop(8, 7));
    EXPECT_FALSE(showsStop(std::nullopt, 7));

    struct Case {
        double rate, shift;
        std::optional<double> bpm;
        std::optional<std::string> note;
    };
    // The note names only what was changed. At rate 1 the tempo is left out although 120 is known,
    // and with no shift as well there is no note at all.
    const Case cases[] = {
            {1, 0, 120, std::nullopt},
            {1, 2, std::nullopt, "Fitted to project: +2 st"},
            {1, -3, 120, "Fitted to project: -3 st"},
            {1.25, 0, 120, "Fitted to project: 120 BPM (\u00D71.25)"},
            {1.25, -2, 120, "Fitted to project: 120 BPM (\u00D71.25) and -2 st"},
            // A rate without a project tempo says nothing of the tempo.
            {1.25, 0, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(fitNote(c.rate, c.shift, c.bpm), c.note) << c.rate << " " << c.shift;
}

// The first flag says whether a drive is concerned, the second what is known of it. Without a
// value for the second, the per-device settings show just as they do when no drive is concerned.
TEST(InspectorDevices, ADriveShowsItsOwnSettingsOrNothingAndAMissingDriveFallsBack) {
    EXPECT_EQ(deviceSettingsPlace(true, true), DeviceSettingsPlace::stick);
    EXPECT_EQ(deviceSettingsPlace(true, false), DeviceSettingsPlace::nothing);
    EXPECT_EQ(deviceSettingsPlace(true, std::nullopt), DeviceSettingsPlace::perDevice);
    EXPECT_EQ(deviceSettingsPlace(false, std::nullopt), DeviceSettingsPlace::perDevice);
}

TEST(InspectorProperties, NotMeasuredAndTheRowsOfLoopsAndOneShots) {
    SampleRecord fresh = inspectedSample();
    EXPECT_EQ(notMeasuredText(fresh, true), "Measuring\u2026");
    EXPECT_EQ(notMeasuredText(fresh, false), "Not measured yet.");
    // The loudness alone ends the note; peak, crest and brightness are still missing here.
    fresh.loudnessDB = -12;
    EXPECT_EQ(notMeasuredText(fresh, false), std::nullopt);

    SampleRecord loop = fresh;
    loop.isLoop = true;
    loop.bpm = 119.7;
    loop.keyName = "C minor";
    const auto loopRows = propertyRows(loop, 0);
    // "Tempo" and "Key" appear because isLoop is true. The list also fixes the order of the rows.
    EXPECT_EQ(labels(loopRows), (std::vector<std::string>{"Type", "Category", "Mood", "Tempo", "Key", "Level", "Peak",
                                                          "Crest", "Brightness"}));
    EXPECT_EQ(valueOf(loopRows, "Tempo"), "119.7");
    EXPECT_EQ(valueOf(loopRows, "Type"), "Loop");
    EXPECT_EQ(valueOf(loopRows, "Level"), "-12.0 dB");

    // A one-shot and a sample of unknown kind: no tempo, "Note", dashes for what is missing.
    for (const std::optional<bool> isLoop : {std::optional<bool>(false), std::optional<bool>()}) {
        SampleRecord other = fresh;
        other.isLoop = isLoop;
        const auto rows = propertyRows(other, 0);
        EXPECT_EQ(valueOf(rows, "Tempo"), "<absent>");
        EXPECT_EQ(valueOf(rows, "Note"), "\u2013");
        EXPECT_EQ(valueOf(rows, "Peak"), "\u2013");
        EXPECT_EQ(valueOf(rows, "Crest"), "\u2013");
        EXPECT_EQ(valueOf(rows, "Brightness"), "\u2013");
        EXPECT_EQ(valueOf(rows, "Category"), "None");
        EXPECT_EQ(valueOf(rows, "Mood"), "None");
    }
    SampleRecord unknown = fresh;
    EXPECT_EQ(valueOf(propertyRows(unknown, 0), "Type"), "\u2013");

    SampleRecord field = fresh;
    // There is no separate flag: choosing this category by hand is what makes the record a field
    // recording.
    field.categoryManual = std::string(SoundCategories::fieldRecording);
    ASSERT_TRUE(field.isFieldRecording());
    EXPECT_EQ(typeValue(field, 12), "Field recording, 12 parts");
    // One part takes the singular.
    EXPECT_EQ(typeValue(field, 1), "Field recording, 1 part");
}

TEST(InspectorProperties, TempoTextAndWhatATypedTempoStores) {
    SampleRecord record = inspectedSample();
    EXPECT_EQ(tempoText(record), "");
    record.bpm = 97.5;
    EXPECT_EQ(tempoText(record), "97.5");
    // The tempo entered by hand takes precedence over the measured 97.5, which stays in the
    // record.
    record.bpmManual = 120;
    EXPECT_EQ(tempoText(record), "120");
    record.bpmManual = 97.25;
    // One decimal remains, but 97.25 lies exactly between 97.2 and 97.3. Checking the length
    // accepts either rounding.
    EXPECT_EQ(tempoText(record).size(), 4U);

    // One parser serves the one-sample and the several-samples field alike.
    const std::pair<const char*, std::optional<double>> typed[] = {
            {"120,5", 120.5}, {"120.5", 120.5}, {"20", 20},       {"400", 400},     {"98,5", 98.5},
            {" 120", 120},    {"120 ", 120},    {" \t120 ", 120}, {"19.9", {}},      {"400.1", {}},
            {"19", {}},       {"401", {}},      {"", {}},         {" \t", {}},       {"abc", {}},
            {"1,2,0", {}},    {"nan", {}},      {"12 0", {}},
            {"120\n", {}},  // only spaces and tabs are trimmed
    };
    for (const auto& [text, value] : typed) EXPECT_EQ(parsedTempo(text), value) << '"' << text << '"';

    record.bpm = 119.7;
    // Shows the measured tempo although 97.25 is set by hand, so the user can see what the manual
    // value covers.
    EXPECT_EQ(detectedTempoHelp(record), "Detected: 119.7");
    record.bpm.reset();
    EXPECT_EQ(detectedTempoHelp(record), "Detected: none");
}

TEST(InspectorProperties, TheCategoryMenuLeadsWithFieldRecordingAndOffersAutomaticOnlyWhenSetByHand) {
    SampleRecord record = inspectedSample();
    record.category = "Kick";
    const auto automatic = categoryMenu(record);
    // The entries are read by index below, so a shorter menu must end the test here.
    ASSERT_GE(automatic.size(), 3U);
    EXPECT_EQ(automatic[0].title, "Field recording");
    EXPECT_EQ(automatic[1].kind, InspectorMenuEntry::Kind::separator);
    // One entry for each category plus the separator after the first.
    EXPECT_EQ(automatic.size(), SoundCategories::displayOrder().size() + 1);
    EXPECT_EQ(categoryLabel(record), "Kick");

    record.categoryManual = "Snare";
    const auto manual = categoryMenu(record);
    // The two additional entries are a separator and the way back to the detected category.
    EXPECT_EQ(manual.size(), automatic.size() + 2);
    EXPECT_EQ(manual[manual.size() - 2].kind, InspectorMenuEntry::Kind::separator);
    EXPECT_EQ(manual.back().title, "Use automatic (Kick)");
    // No value means that the manual category is to be removed, not that some category is to be
    // set.
    EXPECT_EQ(manual.back().value, std::nullopt);
    EXPECT_EQ(categoryLabel(record), "Snare");
    EXPECT_EQ(detectedCategoryHelp(record), "Detected: Kick");
    record.category.reset();
    // With nothing detected the entry stays, as the manual choice can still be dropped, but there
    // is no name to put in brackets.
    EXPECT_EQ(categoryMenu(record).back().title, "Use automatic");
    EXPECT_EQ(detectedCategoryHelp(record), "Detected: none");
}

TEST(InspectorProperties, MoodTogglesStartFromTheShownMoods) {
    SampleRecord record = inspectedSample();
    record.setMoodsAuto({"Dark", "Happy"});
    // A mood switched on is added at the end, and those already shown are kept, even when they
    // were only detected so far.
    EXPECT_EQ(switchedMoods(record.moods(), "Epic", true), (std::vector<std::string>{"Dark", "Happy", "Epic"}));
    // Switching off removes every occurrence; switching on a mood that is already there doesn't
    // add it twice.
    EXPECT_EQ(switchedMoods({"Dark", "Dark"}, "Dark", false), std::vector<std::string>{});
    EXPECT_EQ(switchedMoods({"Dark"}, "Dark", true), std::vector<std::string>{"Dark"});
    EXPECT_EQ(moodStepName("Epic", true), "Add Mood Epic");
    EXPECT_EQ(moodStepName("Epic", false), "Remove Mood Epic");

    const auto automatic = moodMenu(record);
    // Collects the marked entries only. The value is read just for those, since a separator or the
    // automatic entry needn't have one.
    std::vector<std::string> on;
    for (const auto& entry : automatic)
        if (entry.isOn) on.push_back(*entry.value);
    EXPECT_EQ(on, (std::vector<std::string>{"Dark", "Happy"}));
    // The menu ends with a mood, so no automatic entry is offered while the moods aren't set by
    // hand.
    EXPECT_EQ(automatic.back().kind, InspectorMenuEntry::Kind::toggle);

    // The only mood switched off: an empty manual list reads "None" and
    // still offers the detected moods back.
    record.setMoodsManual(std::vector<std::string>{});
    EXPECT_EQ(moodLabel(record), "None");
    const auto manual = moodMenu(record);
    EXPECT_EQ(manual.back().title, "Use automatic (" + detectedMoods(record) + ")");
    EXPECT_EQ(detectedMoodsHelp(record), "Detected: " + detectedMoods(record));
    // The manual list is still set and empty, so the automatic entry remains but has no moods left
    // to name.
    record.setMoodsAuto({});
    EXPECT_EQ(moodMenu(record).back().title, "Use automatic");
    EXPECT_EQ(detectedMoodsHelp(record), "Detected: none");
}

TEST(InspectorFileInfo, RowsInOrderWithTheCategoryJoined) {
    FileMetadata meta;
    meta.subcategory = "Steps";
    // A subcategory alone stands without the slash that joins it to a category.
    EXPECT_EQ(fileInfoRows(meta), (std::vector<PropertyRow>{{"Category", "Steps"}}));
    meta.category = "Foley";
    meta.title = "<b>x</b>";
    meta.originator = "Recorder";
    meta.date = "2024-05-03";
    // Markup in a title comes through as plain text, unchanged. Fields that are empty give no row.
    EXPECT_EQ(fileInfoRows(meta), (std::vector<PropertyRow>{{"Title", "<b>x</b>"},
                                                            {"Category", "Foley / Steps"},
                                                            {"Made with", "Recorder"},
                                                            {"Date", "2024-05-03"}}));
    FileMetadata keywordsOnly;
    keywordsOnly.keywords = {"rain"};
    // Keywords make no row here, yet the metadata isn't empty. Whether a file carries metadata
    // can't be judged by the number of rows.
    EXPECT_TRUE(fileInfoRows(keywordsOnly).empty());
    EXPECT_FALSE(keywordsOnly.isEmpty());
}

TEST(InspectorSimilar, StatusLinesAndBars) {
    // While the sample isn't analyzed, the first flag decides and the third has no say: it is true
    // here and the line still asks the user to wait.
    EXPECT_EQ(similarStatus(false, true, true), "Available once indexing finishes.");
    EXPECT_EQ(similarStatus(false, false, false), "Not analyzed yet.");
    EXPECT_EQ(similarStatus(true, true, false), "No similar samples found.");
    EXPECT_EQ(similarStatus(true, false, true), std::nullopt);
    // A similarity can be negative, but a bar can't, so it stops at 0.
    EXPECT_EQ(similarBar(-0.3F), 0);
    EXPECT_EQ(similarBar(1), 1);
    EXPECT_DOUBLE_EQ(similarBar(0.5F), 0.5);
}

TEST(FlowArrangement, WrapsWhenTheNextChildPassesTheWidth) {
    EXPECT_EQ(flowArrange(100, 6, {}).size, (FlowSize{0, 0}));

    // The second child starts at 60 + 6 = 66 and ends at 96, within 100. The third would end at 96
    // + 6 + 20 = 122 and moves down to 10 + 6 = 16. The size is the widest line, 96, by 16 + 10 =
    // 26.
    const auto three = flowArrange(100, 6, {{60, 10}, {30, 10}, {20, 10}});
    EXPECT_EQ(three.origins, (std::vector<FlowPoint>{{0, 0}, {66, 0}, {0, 16}}));
    EXPECT_EQ(three.size, (FlowSize{96, 26}));

    // The first child of a line never wraps, even when wider than the line.
    const auto wide = flowArrange(100, 6, {{140, 12}});
    EXPECT_EQ(wide.origins, (std::vector<FlowPoint>{{0, 0}}));
    // The size reports the 140 really taken, not the 100 offered.
    EXPECT_EQ(wide.size, (FlowSize{140, 12}));
    const auto wideSecond = flowArrange(100, 6, {{20, 10}, {140, 12}});
    EXPECT_EQ(wideSecond.origins, (std::vector<FlowPoint>{{0, 0}, {0, 16}}));

    // Children of a line share its top; the next line starts below the tallest.
    const auto mixed = flowArrange(70, 4, {{30, 10}, {30, 20}, {30, 5}});
    EXPECT_EQ(mixed.origins, (std::vector<FlowPoint>{{0, 0}, {34, 0}, {0, 24}}));
    EXPECT_EQ(mixed.size, (FlowSize{64, 29}));

    // A child that ends exactly at the width stays on the line.
    EXPECT_EQ(flowArrange(96, 6, {{60, 10}, {30, 10}}).origins[1], (FlowPoint{66, 0}));
}

TEST(InspectorKeys, EveryFieldTakesPartInEqualityAndHash) {
    const SampleRecord record = inspectedSample();
    const SampleFileInfoKey key{record, 3};
    // Each variant differs from the key in one field, so an equality that skips that field fails
    // here.
    SampleFileInfoKey bumped = key;
    bumped.fileInfoRevision = 4;
    SampleFileInfoKey tagged = key;
    // The whole record is part of the key, so a change inside it, such as a tag, makes a new key.
    tagged.sample.tags = {"rain"};
    EXPECT_NE(key, bumped);
    EXPECT_NE(key, tagged);
    EXPECT_EQ(key, (SampleFileInfoKey{record, 3}));
    // Four keys go in, and the last equals the first. The set keeps three only if equal keys also
    // have equal hashes.
    const std::unordered_set<SampleFileInfoKey> keys{key, bumped, tagged, SampleFileInfoKey{record, 3}};
    EXPECT_EQ(keys.size(), 3U);

    const SampleTagsKey tags{record, 1, 2, false, false};
    SampleTagsKey listening = tags;
    listening.isListeningForSpecies = true;
    // Unequal keys may legally share a hash, so a set wouldn't show a forgotten field. Comparing
    // the hashes directly does.
    EXPECT_NE(std::hash<SampleTagsKey>{}(tags), std::hash<SampleTagsKey>{}(listening));
    const SampleSoundsKey sounds{record, {"Birds"}, 0, 0};
    SampleSoundsKey moreSounds = sounds;
    moreSounds.sounds.push_back("Wind");
    EXPECT_NE(sounds, moreSounds);
}

}  // namespace
}  // namespace velk
