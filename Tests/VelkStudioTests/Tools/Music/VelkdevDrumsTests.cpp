// The drum commands end to end: a groove over labelled tracks, and swaps and
// kits over a library indexed by `velkdev index`.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "TestSupport/SoundFiles.hpp"
#include "TestSupport/TempDir.hpp"
#include "../VelkdevRun.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Store/Areas/Samples/LibrarySampleQuery.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"

namespace velk {
namespace {

using nlohmann::json;
using test::runVelkdev;
using test::VelkdevRun;

// Builds a small library of synthetic drum sounds once for the whole suite, then runs the swap,
// kit and groove commands on it and checks their JSON. Setup writes the sounds, indexes their
// folder with the index command, sets the categories directly in the database and reads back the
// record ids. The tests share that library and the map from names to ids, and none of them changes
// either. Library commands go through the fixture's own runner, which adds the library path;
// groove needs no library and is started directly.
constexpr int drumRate = 48000;

std::vector<float> drumShape(double seconds, double hz, double noisiness, std::uint32_t seed) {
    std::vector<float> out(static_cast<std::size_t>(seconds * drumRate));
    for (std::size_t n = 0; n < out.size(); ++n) {
        // Unsigned arithmetic wraps at 32 bits, so the same seed gives the same noise on each run
        // and platform.
        seed = seed * 1664525u + 1013904223u;
        // The shift leaves 24 bits, which a float holds exactly. Dividing by 2^23 gives 0 to just
        // under 2, and subtracting 1 centres it: 0 becomes -1 and 8,388,608 becomes 0.
        const double noise = static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
        const double t = double(n) / drumRate;
        out[n] = static_cast<float>(0.5 * std::exp(-t / 0.1) *
                                    (std::sin(2 * M_PI * hz * t) * (1 - noisiness) + noise * noisiness));
    }
    return out;
}

// Three kicks, a snare, a clap and a hat, each with its category set by hand.
class VelkdevDrums : public ::testing::Test {
protected:
    // GoogleTest calls this once before the first test of the suite, so the indexing is paid for
    // once. The order matters: the sounds must exist before indexing, the rows before their
    // update, and the ids are read last.
    static void SetUpTestSuite() {
        dir_ = std::make_unique<test::TempDir>();
        const auto folder = *dir_ / "Drums";
        std::filesystem::create_directories(folder);
        const struct {
            const char* file;
            const char* category;
            double hz, noisiness;
        } sounds[] = {{"kick a.wav", "Kick", 55, 0.02},   {"kick b.wav", "Kick", 60, 0.05},
                      {"kick c.wav", "Kick", 70, 0.1},    {"snare.wav", "Snare", 180, 0.6},
                      {"clap.wav", "Clap", 900, 0.9},     {"hat.wav", "Hi-hat", 9000, 0.95}};
        // The seed goes up by one with each file, so no two sounds share their noise.
        std::uint32_t seed = 11;
        for (const auto& s : sounds)
            ASSERT_TRUE(test::writeSoundFile(folder / s.file, test::SoundFormat::wav16, drumRate, 1,
                                             drumShape(0.4, s.hz, s.noisiness, seed++)));
        data_ = *dir_ / "Library";
        // Points the models folder at a path that this setup does not create, so the indexing does
        // not depend on models installed on the machine.
        test::ScopedEnv noModels("TESSMERE_MODELS_DIR", (*dir_ / "Models").c_str());
        const VelkdevRun indexed = runVelkdev({"index", folder.string(), "--library", data_.string()});
        ASSERT_EQ(indexed.status, 0);
        {
            // The inner block closes this connection before the store opens the same database. The
            // sounds lie directly in the indexed folder, so a row's relative path is just its file
            // name.
            SQLiteDB db(data_ / "library.sqlite");
            for (const auto& s : sounds)
                db.exec(std::string("UPDATE samples SET is_loop = 0, category_manual = '") + s.category +
                        "' WHERE rel_path = '" + s.file + "'");
        }
        LibraryStore store(data_ / "library.sqlite");
        // Names are stored without the extension, so "kick a.wav" is looked up as "kick a". Equal
        // names would overwrite each other, which the count of six below would reveal.
        for (const auto& record : store.sampleQuery().loadSamples()) idOf_[record.name] = record.id;
        ASSERT_EQ(idOf_.size(), 6u);
    }
    // Releases the folder when the suite ends instead of leaving it to the destruction of statics
    // at program exit.
    static void TearDownTestSuite() { dir_.reset(); }

    // Inserts the library option right after the command name, so arguments must hold at least
    // that name. The vector is taken by value, and the caller's copy stays as it was.
    static VelkdevRun run(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin() + 1, {"--library", data_.string()});
        return runVelkdev(arguments);
    }
    // at() throws for an unknown name, so a typing error in a test cannot turn into id 0.
    static std::string id(const std::string& name) { return std::to_string(idOf_.at(name)); }
    static std::set<std::int64_t> ids(const std::vector<std::string>& names) {
        std::set<std::int64_t> out;
        for (const auto& name : names) out.insert(idOf_.at(name));
        return out;
    }

    static inline std::unique_ptr<test::TempDir> dir_;
    static inline std::filesystem::path data_;
    static inline std::map<std::string, std::int64_t> idOf_;
};

TEST_F(VelkdevDrums, SwapOffersTheOtherSoundsOfTheCategoryAndPicksAmongTheNearest) {
    const VelkdevRun swapped = run({"swap", "--sample", id("kick a"), "--variation", "Close", "--seed", "3"});
    ASSERT_EQ(swapped.status, 0);
    const json& answer = swapped.lines.at(0);
    const auto candidates = answer.at("candidates").get<std::vector<std::int64_t>>();
    // Compared as sets because the order of the candidates is not part of this check. The sample
    // itself must not be among them.
    EXPECT_EQ(std::set<std::int64_t>(candidates.begin(), candidates.end()), ids({"kick b", "kick c"}));
    // Either remaining kick is accepted, so the test does not depend on how the seed maps to a
    // choice.
    EXPECT_TRUE(ids({"kick b", "kick c"}).contains(answer.at("pick").get<std::int64_t>()));

    // Every other kick was heard already: they come back rather than nothing.
    const VelkdevRun heard =
        run({"swap", "--sample", id("kick a"), "--history", id("kick b") + "," + id("kick c"), "--seed", "4"});
    ASSERT_EQ(heard.status, 0);
    EXPECT_EQ(heard.lines.at(0).at("candidates").size(), 2u);
    // Only the history is avoided while anything else fits.
    const VelkdevRun avoided = run({"swap", "--sample", id("kick a"), "--history", id("kick b"), "--seed", "5"});
    ASSERT_EQ(avoided.status, 0);
    // With kick b in the history, kick c is the one kick left, so here the pick is certain.
    EXPECT_EQ(avoided.lines.at(0).at("pick"), idOf_.at("kick c"));

    // The snare is alone in its category. That is a normal answer with no candidates and a null
    // pick, not an error.
    const VelkdevRun alone = run({"swap", "--sample", id("snare")});
    ASSERT_EQ(alone.status, 0);
    EXPECT_TRUE(alone.lines.at(0).at("candidates").empty());
    EXPECT_TRUE(alone.lines.at(0).at("pick").is_null());
}

TEST_F(VelkdevDrums, KitPutsTheAnchorInItsSlotAndFillsTheOthers) {
    const VelkdevRun kit = run({"kit", "--anchor", id("snare")});
    ASSERT_EQ(kit.status, 0);
    const json& slots = kit.lines.at(0).at("slots");
    std::vector<std::string> slotIDs;
    for (const auto& slot : slots) slotIDs.push_back(slot.at("id"));
    // The anchor's slot has the id "anchor" in place of its category and keeps the category as its
    // title. The other slots are named after their categories, and the order is fixed.
    EXPECT_EQ(slotIDs, (std::vector<std::string>{"Kick", "anchor", "Clap", "Hi-hat", "Cymbal", "Tom", "Percussion"}));
    EXPECT_EQ(slots[1].at("title"), "Snare");
    EXPECT_EQ(slots[1].at("candidates"), json::array({idOf_.at("snare")}));
    const auto kicks = slots[0].at("candidates").get<std::vector<std::int64_t>>();
    EXPECT_EQ(std::set<std::int64_t>(kicks.begin(), kicks.end()), ids({"kick a", "kick b", "kick c"}));
    // The library has no cymbal, yet the slot is still listed, with nothing in it.
    EXPECT_TRUE(slots[4].at("candidates").empty());
    // Holds the sounds of every category except the anchor itself: six sounds less the snare.
    const auto anySound = kit.lines.at(0).at("anySound").get<std::vector<std::int64_t>>();
    EXPECT_EQ(std::set<std::int64_t>(anySound.begin(), anySound.end()),
              ids({"kick a", "kick b", "kick c", "clap", "hat"}));

    // The limit applies to the free list as well as to the slots: three kicks shrink to one, and
    // five free sounds to one.
    const VelkdevRun small = run({"kit", "--anchor", id("snare"), "--per-slot", "1"});
    ASSERT_EQ(small.status, 0);
    EXPECT_EQ(small.lines.at(0).at("slots")[0].at("candidates").size(), 1u);
    EXPECT_EQ(small.lines.at(0).at("anySound").size(), 1u);
}

TEST_F(VelkdevDrums, GrooveLaysABuiltInGrooveOverTheLabels) {
    const VelkdevRun groove = runVelkdev({"groove", "--preset", "house", "--labels", "Kick,Clap,Bass", "--bars", "2"});
    ASSERT_EQ(groove.status, 0);
    const json& answer = groove.lines.at(0);
    // Two bars of 16 steps give 32 characters a track, and the second half repeats the first.
    // Tracks come back in the order of the labels.
    EXPECT_EQ(answer.at("tracks"), json::parse(R"([{"label":"Kick","hits":"x...x...x...x...x...x...x...x..."},
        {"label":"Clap","hits":"....x.......x.......x.......x..."},
        {"label":"Bass","hits":"x..x..x...x..x..x..x..x...x..x.."}])"));
    EXPECT_DOUBLE_EQ(answer.at("swing").get<double>(), 0.08);
    EXPECT_DOUBLE_EQ(answer.at("bpm").get<double>(), 124);
}

TEST_F(VelkdevDrums, RefusalsAreSentences) {
    // Names are matched with their case: "house" and "Close" work in the tests above, while
    // "House" and "close" are refused here. 999 stands for an id that the six-sound library does
    // not hold.
    const struct {
        std::vector<std::string> arguments;
        bool withLibrary;
    } cases[] = {
        {{"groove", "--preset", "House", "--labels", "Kick"}, false},
        {{"swap", "--sample", id("kick a"), "--variation", "close"}, true},
        {{"swap", "--sample", "999"}, true},
        {{"kit", "--anchor", "999"}, true},
    };
    for (const auto& c : cases) {
        const VelkdevRun refused = c.withLibrary ? run(c.arguments) : runVelkdev(c.arguments);
        EXPECT_NE(refused.status, 0) << c.arguments[0];
        ASSERT_EQ(refused.lines.size(), 1u);
        EXPECT_TRUE(refused.lines[0].at("error").is_string());
    }
}

}  // namespace
}  // namespace velk
