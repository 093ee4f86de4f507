/*
 * Exercises how drum and melody patterns travel between JSON text, a preferences store and files
 * on disk, then how the sessions that hold them react when sounds disappear. Documents wrap a
 * pattern, and a drum document may also carry a preset ID. Decoding accepts the wrapped form or a
 * bare pattern. Migration moves the preference keys into drums.json and melody.json, after which
 * load reads only the file. The session tests feed reconcile with small lambdas in place of a
 * sound library, so the outcome depends only on the sample IDs chosen here.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "TestSupport/TempDir.hpp"
#include "VelkCore/Features/Music/SavedSounds/SequencerSessions.hpp"
#include "VelkCore/Storage/Documents/DocumentStore.hpp"
#include "VelkCore/Support/State/Preferences.hpp"
#include "VelkCore/Support/Text/RandomUUID.hpp"

namespace velk {
namespace {

// Tracks are pushed straight into the vector, which lets a test use sample ID 0 as freely as any
// other. Each track gets 16 silent steps and a random ID of its own, so calls that look a track up
// by ID, such as setVolume, find exactly one.
DrumPattern drumsWithSamples(const std::vector<std::int64_t>& samples) {
    DrumPattern pattern;
    for (const std::int64_t id : samples) {
        pattern.tracks.push_back(DrumTrack{});
        pattern.tracks.back().id = randomUUIDString();
        pattern.tracks.back().sampleID = id;
        pattern.tracks.back().setHits(DrumTrack::Hits(16, false));
    }
    return pattern;
}

// The preset is pasted between quotes without escaping, so it must contain no quote or backslash.
// The pattern goes in as an object, not as a string.
std::string drumDocumentJson(const DrumPattern& pattern, const std::string& preset) {
    return R"({"pattern":)" + pattern.toJson() + R"(,"presetID":")" + preset + "\"}";
}

TEST(SequencerDocuments, DrumFilesReadAsDocumentsOrBarePatterns) {
    DrumPattern twelve;
    // Twelve calls go past the limit on purpose: the document decoded below comes back with 8
    // tracks.
    for (int i = 0; i < 12; ++i) twelve.addTrack(i + 1, "Kick", "Kick", {}, false);
    const DrumPattern one = drumsWithSamples({4});

    // A pattern without the wrapping object is accepted too. It has nowhere to name a preset, so
    // presetID stays empty.
    const auto bare = DrumDocument::decodedFromLegacyData(one.toJson());
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->presetID, std::nullopt);
    EXPECT_EQ(bare->pattern, one);

    const auto house = DrumDocument::decodedFromLegacyData(drumDocumentJson(twelve, "house"));
    ASSERT_TRUE(house);
    EXPECT_EQ(house->pattern.tracks.size(), 8u);
    EXPECT_EQ(house->presetID, "house");
    // Neither an empty track list nor a root that is an array counts as a document. Both give
    // nullopt rather than an empty pattern or an exception.
    EXPECT_EQ(DrumDocument::decodedFromLegacyData(R"({"pattern":{"tracks":[]}})"), std::nullopt);
    EXPECT_EQ(DrumDocument::decodedFromLegacyData("[1]"), std::nullopt);

    // A preset that is not set is left out of the text altogether instead of being written as
    // null, which is why a plain search for the key is enough.
    const std::string written = DrumDocument{one, std::nullopt}.encodedJSON();
    EXPECT_EQ(written.find("presetID"), std::string::npos);
    EXPECT_EQ(DrumDocument::decodedJSON(written), (DrumDocument{one, std::nullopt}));
    EXPECT_EQ(DrumDocument::decodedJSON(DrumDocument{one, "trap"}.encodedJSON())->presetID, "trap");

    // A volume an edit left out of range is saved within it.
    DrumPattern loud = one;
    // JSON has no way to write NaN as a number, so the saved text must hold something else. The
    // track reads back with a volume of 0.9.
    loud.setVolume(std::numeric_limits<float>::quiet_NaN(), loud.tracks[0].id);
    EXPECT_EQ(DrumDocument::decodedJSON(DrumDocument{loud, std::nullopt}.encodedJSON())->pattern.tracks[0].volume,
              0.9f);
}

// The steps are written as text beside the JSON tree of the other fields:
// the result is the tree's own compact form, whatever the label holds.
TEST(SequencerDocuments, DrumTextIsCompactJsonOfTheWholePattern) {
    DrumPattern pattern = drumsWithSamples({1, 2});
    pattern.setBars(3);
    // The label imitates the key under which steps could be stored, quotes included. It must come
    // out escaped and must not be mistaken for the place where the steps belong.
    pattern.tracks[0].label = R"(a "hits":[] label)";
    // Three bars of 16 steps make 48, and every third one is on, which gives 16 hits spread across
    // all the bars.
    DrumTrack::Hits hits(48, false);
    for (std::size_t i = 0; i < hits.size(); i += 3) hits[i] = true;
    pattern.tracks[1].setHits(hits);
    pattern.tracks.push_back(DrumTrack{});
    pattern.tracks.back().id = randomUUIDString();  // no steps at all
    // Parsing and dumping again gives the same text only if it has no extra whitespace and the
    // same number and escape forms. ordered_json matters here: it keeps the keys in the order
    // read, while the plain json type would sort them and break the comparison.
    EXPECT_EQ(nlohmann::ordered_json::parse(pattern.toJson()).dump(), pattern.toJson());
    for (const DrumDocument& document : {DrumDocument{pattern, "house"}, DrumDocument{DrumPattern(), std::nullopt}}) {
        const std::string text = document.encodedJSON();
        EXPECT_EQ(nlohmann::ordered_json::parse(text).dump(), text);
        EXPECT_EQ(DrumDocument::decodedJSON(text), document.sanitized());
    }
}

TEST(SequencerDocuments, LegacySettingsTakeTheGrooveFromTheirOwnKey) {
    // The data itself names techno, so a result of trap or nothing shows that the preset inside
    // the data is not used on this path.
    const std::string stored = drumDocumentJson(drumsWithSamples({}), "techno");
    struct Case {
        const char* name;
        std::optional<std::string> pattern, preset;
        bool read;
        std::optional<std::string> presetID;
    };
    const std::vector<Case> cases = {
        {"no groove key: none, whatever the data says", stored, std::nullopt, true, std::nullopt},
        {"the groove key wins", stored, "trap", true, "trap"},
        {"no data: none", std::nullopt, "trap", false, std::nullopt},
        {"undecodable data: none", "{", "trap", false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InMemoryPreferences defaults;
        // A case without a value leaves its key unset, so the reader meets a missing key and not
        // an empty string.
        if (c.pattern) defaults.set("drum.pattern", *c.pattern);
        if (c.preset) defaults.set("drum.preset", *c.preset);
        const auto read = DrumDocument::decodedFromPreferences(defaults);
        ASSERT_EQ(read.has_value(), c.read);
        if (read) {
            EXPECT_EQ(read->presetID, c.presetID);
        }
    }
}

TEST(SequencerDocuments, StoreMovesEachDocumentOutOfTheSettingsOnce) {
    test::TempDir dir;
    InMemoryPreferences defaults;
    MelodyPattern melody;
    melody.addTrack(3, "Keys", 60);
    // Techno inside the data and house under its own key disagree deliberately. The migrated file
    // must say house, as the separate key decides.
    defaults.set("drum.pattern", drumDocumentJson(drumsWithSamples({}), "techno"));
    defaults.set("drum.preset", std::string("house"));
    defaults.set("melody.pattern", melody.toJson());

    EXPECT_TRUE(DocumentStore<DrumDocument>::migrateLegacy(defaults, dir.path()));
    EXPECT_TRUE(DocumentStore<MelodyDocument>::migrateLegacy(defaults, dir.path()));
    for (const char* key : {"drum.pattern", "drum.preset", "melody.pattern"}) EXPECT_FALSE(defaults.contains(key));
    EXPECT_EQ(DocumentStore<DrumDocument>::load(dir.path() / "drums.json")->presetID, "house");
    EXPECT_EQ(DocumentStore<MelodyDocument>::load(dir.path() / "melody.json"), MelodyDocument{melody});

    // A later copy in the settings never replaces the file.
    defaults.set("melody.pattern", MelodyPattern().toJson());
    // Migration reports true again and still removes the key, although melody.json already exists
    // and keeps its first content.
    EXPECT_TRUE(DocumentStore<MelodyDocument>::migrateLegacy(defaults, dir.path()));
    EXPECT_FALSE(defaults.contains("melody.pattern"));
    EXPECT_EQ(DocumentStore<MelodyDocument>::load(dir.path() / "melody.json"), MelodyDocument{melody});
}

TEST(SequencerDocuments, AMelodyWithANoteLengthThatIsNoNumberSavesAndReadsBack) {
    test::TempDir dir;
    MelodyPattern melody({}, 2);
    melody.addTrack(3, "Keys", 60);
    // The note starts at step 4 with a length of NaN in a pattern of 2 bars, that is 32 steps.
    const auto note = melody.addNote(melody.tracks[0].id, 60, 4, std::numeric_limits<double>::quiet_NaN(), 1);
    ASSERT_TRUE(note);
    const auto file = dir.path() / "melody.json";
    DocumentStore<MelodyDocument>::save(MelodyDocument{melody}, file);
    const auto read = DocumentStore<MelodyDocument>::load(file);
    ASSERT_TRUE(read);
    ASSERT_EQ(read->pattern.tracks.at(0).notes.size(), 1u);
    // The unusable length becomes the longest one that fits: 32 steps minus the start at 4 leaves
    // 28.
    EXPECT_EQ(read->pattern.tracks[0].notes[0].length, 28);
    // The comparison uses the sanitized pattern because NaN is unequal even to itself, so a
    // pattern still holding one could not match anything.
    EXPECT_EQ(read->pattern, melody.sanitized());

    // A bare pattern file reads too; one that is neither is set aside.
    test::writeFile(file, melody.sanitized().toJson());
    EXPECT_EQ(DocumentStore<MelodyDocument>::load(file), MelodyDocument{melody.sanitized()});
    // This has a pattern object but no tracks. Loading it yields nullopt and also touches the
    // disk, since melody.json.bak exists afterwards.
    test::writeFile(file, R"({"pattern":{"bars":1}})");
    EXPECT_EQ(DocumentStore<MelodyDocument>::load(file), std::nullopt);
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "melody.json.bak"));
}

TEST(SequencerSessions, ReconcilingDropsGoneSoundsAndKeepsOfflineOnes) {
    // Sample 4 is loaded; 9 keeps its row in a folder that is offline; 7 is gone.
    const auto loaded = [](std::int64_t id) { return id == 4; };
    // The second callback receives a set of IDs and answers with those the library still knows. It
    // names 9 only when asked about it, so a reconcile that failed to pass 9 on would lose that
    // track.
    const auto offline9 = [](const SampleIDSet& ids) { return ids.contains(9) ? SampleIDSet{9} : SampleIDSet{}; };

    DrumSession drums;
    // Sample 0 is not loaded and the library does not report it either, yet its track stays and 0
    // appears in neither result set. Only 7 is dropped, which leaves two of the three tracks in
    // their old order.
    drums.update(drumsWithSamples({0, 7, 9}));
    const auto result = drums.reconcile(loaded, offline9);
    EXPECT_EQ(result.removed, (SampleIDSet{7}));
    EXPECT_EQ(result.offline, (SampleIDSet{9}));
    ASSERT_EQ(drums.pattern().tracks.size(), 2u);
    EXPECT_EQ(drums.pattern().tracks[0].sampleID, 0);
    EXPECT_EQ(drums.pattern().tracks[1].sampleID, 9);
    EXPECT_TRUE(drums.reconciled);

    MelodyPattern melody;
    melody.addTrack(4, "Keys", 60);
    melody.addTrack(7, "Bass", 48);
    melody.addNote(melody.tracks[1].id, 40, 0, 1, 1);
    MelodySession session;
    session.update(melody);
    session.reconcile(loaded, [](const SampleIDSet&) { return SampleIDSet{}; });
    // A melody track whose sound is gone is kept without a sample, unlike a drum track, which is
    // removed. Its notes must survive, because they are the user's work and can be played with
    // another sound.
    EXPECT_EQ(session.pattern().tracks[1].sampleID, std::nullopt);
    EXPECT_EQ(session.pattern().tracks[1].notes, melody.tracks[1].notes);
    EXPECT_EQ(session.pattern().tracks[0].sampleID, 4);

    DrumSession failing;
    failing.update(drumsWithSamples({0, 7}));
    // When the library lookup throws, reconcile catches the exception and reports a problem.
    // Nothing is removed, not even sample 7, because a failed lookup does not prove a sound is
    // gone. The session still counts as reconciled.
    const auto failed = failing.reconcile(loaded, [](const SampleIDSet&) -> SampleIDSet {
        throw std::runtime_error("The library could not be read.");
    });
    EXPECT_TRUE(failed.problem);
    EXPECT_TRUE(failed.removed.empty());
    EXPECT_EQ(failing.pattern().tracks.size(), 2u);
    EXPECT_TRUE(failing.reconciled);
}

TEST(SequencerSessions, GroovesAndEquality) {
    DrumSession drums;
    drums.update(drumsWithSamples({1}));
    const auto hiphop = DrumPreset::preset(std::string("hiphop"), DrumPreset::all());
    ASSERT_TRUE(hiphop);
    // Applying a groove returns 90 to the caller, records the groove's ID in the session and sets
    // the pattern's swing to 0.16.
    EXPECT_EQ(drums.apply(*hiphop), 90);
    EXPECT_EQ(drums.presetID(), "hiphop");
    EXPECT_NEAR(drums.pattern().swing, 0.16, 1e-12);

    DrumSession open = drums;
    // Equality of sessions looks beyond the pattern: calling opened() on a copy, or selecting a
    // track in one, is enough to make the two differ.
    open.opened();
    EXPECT_NE(open, drums);
    const MelodySession melody;
    MelodySession selected = melody;
    selected.selectTrack("A");
    EXPECT_NE(selected, melody);
}

}  // namespace
}  // namespace velk
