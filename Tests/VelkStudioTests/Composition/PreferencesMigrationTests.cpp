/*
 * Runs the settings migration against real files in a temporary directory that stands in for
 * XDG_CONFIG_HOME. Each test writes a preferences.json for one earlier app identity, runs the
 * migration into an in-memory store, then checks the identity returned, the store and, in some
 * tests, the source file.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "TestSupport/TempDir.hpp"
#include "VelkCore/Support/Files/FileBytes.hpp"
#include "VelkStudio/Composition/PreferencesMigration.hpp"

namespace velk {
namespace {

// Settings in memory that count every read.
class CountingPreferences : public InMemoryPreferences {
public:
    // Counts and then delegates, so results are unchanged. The counter is mutable because this
    // override is const.
    std::optional<PreferenceValue> value(std::string_view key) const override {
        ++reads;
        return InMemoryPreferences::value(key);
    }
    mutable int reads = 0;
};

class PreferencesMigrationTest : public testing::Test {
protected:
    void writeSettings(const std::string& folder, const std::string& text) {
        std::filesystem::create_directories(dir / folder);
        FileBytes::writeAtomically(dir / folder / "preferences.json", text);
    }

    test::TempDir dir{"migration"};
    // Must stay declared after dir: members are built in declaration order and this one reads
    // dir's path.
    test::ScopedEnv xdg{"XDG_CONFIG_HOME", dir.path().c_str()};
    const std::vector<AppIdentity> earlier{{"Oldmere", "org.example.oldmere"}, {"Velk", "org.example.velk"}};
    CountingPreferences into;
};

TEST_F(PreferencesMigrationTest, NoEarlierIdentityReadsNothing) {
    writeSettings("Oldmere", R"({"volume": 0.5})");
    EXPECT_EQ(PreferencesMigration::run(into, {}), std::nullopt);
    EXPECT_EQ(into.reads, 0);
}

TEST_F(PreferencesMigrationTest, TheDoneKeyCountsByItsPresence) {
    writeSettings("Oldmere", R"({"volume": 0.5})");
    // The stored value is false on purpose: the key being there is enough to stop the migration,
    // whatever it holds.
    into.set(PreferencesMigration::migratedKey, false);
    EXPECT_EQ(PreferencesMigration::run(into, earlier), std::nullopt);
    EXPECT_FALSE(into.contains("volume"));
}

TEST_F(PreferencesMigrationTest, TheFirstEarlierFileWithValuesFillsWhatIsNotSet) {
    writeSettings("Velk", R"({"volume": 0.5, "sidebar.order": ["tags"]})");
    into.set("volume", 0.9);
    // Oldmere has no file in this test, so the search moves on to the second identity and returns
    // that one's identifier.
    EXPECT_EQ(PreferencesMigration::run(into, earlier), "org.example.velk");
    EXPECT_EQ(into.number("volume"), 0.9);
    EXPECT_EQ(into.strings("sidebar.order"), std::vector<std::string>{"tags"});
    EXPECT_EQ(into.boolValue(PreferencesMigration::migratedKey), true);
    EXPECT_EQ(FileBytes::read(dir / "Velk" / "preferences.json"), R"({"volume": 0.5, "sidebar.order": ["tags"]})");
}

TEST_F(PreferencesMigrationTest, AnUndecodableEarlierFileIsNoneAndStaysAsItWas) {
    // All three texts share one store, which works because a run that finds nothing leaves the
    // done key unset. An empty object counts as no values, just like broken JSON or an array.
    for (const char* text : {"{not json", "[1, 2]", "{}"}) {
        writeSettings("Oldmere", text);
        EXPECT_EQ(PreferencesMigration::run(into, earlier), std::nullopt) << text;
        EXPECT_FALSE(into.contains(PreferencesMigration::migratedKey));
        EXPECT_EQ(FileBytes::read(dir / "Oldmere" / "preferences.json"), text);
        EXPECT_FALSE(std::filesystem::exists(dir / "Oldmere" / "preferences.json.bak"));
        // Exactly one entry means that neither a backup nor a temporary file was left beside the
        // settings.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "Oldmere"), {}), 1);
    }
}

}  // namespace
}  // namespace velk
