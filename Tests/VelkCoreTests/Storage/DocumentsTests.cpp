/*
 * Covers the small JSON files kept beside the library: typed documents, the plugin catalog and the
 * preferences. Test documents supply their own decoding, encoding and, where needed, clamping,
 * while the stores handle files, damaged content and the move from older preference entries. The
 * common rule is that unreadable content never stops a load: the caller gets nothing or defaults.
 * For documents and preferences the damaged file is first kept under a ".bak" name.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "TestSupport/TempDir.hpp"
#include "VelkCore/Storage/Documents/DocumentStore.hpp"
#include "VelkCore/Support/State/Preferences.hpp"

using namespace velk;
namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

// A small document of the tests' own: a tempo kept between 40 and 300.
struct Pattern {
    static constexpr std::string_view fileName = "drums.json";
    // The first key holds the old document itself. The second is only a companion, which has to
    // disappear together with it.
    static std::vector<std::string> legacyKeys() { return {"drumPattern", "drumPatternTempo"}; }

    double tempo = 120;
    bool operator==(const Pattern&) const = default;

    // Decoding accepts any number and leaves the range to this step, so 900 becomes 300 and 10
    // becomes 40.
    Pattern sanitized() const { return Pattern{std::clamp(tempo, 40.0, 300.0)}; }
    static std::optional<Pattern> decodedJSON(std::string_view bytes) {
        // With exceptions switched off, a parse error yields a discarded value, which the next
        // check turns into nullopt.
        json value = json::parse(bytes, nullptr, false);
        if (value.is_discarded() || !value.is_object() || !value.contains("tempo") || !value["tempo"].is_number()) {
            return std::nullopt;
        }
        return Pattern{value["tempo"].get<double>()};
    }
    std::string encodedJSON() const { return json{{"tempo", tempo}}.dump(); }
};
// Stops the build here, with a clear cause, if the type no longer meets what the store asks of a
// document.
static_assert(SavedDocument<Pattern>);

// A decoder that throws where it should answer nothing, as a careless type's
// nlohmann get<> would.
struct ThrowingDocument {
    static constexpr std::string_view fileName = "melody.json";
    static std::vector<std::string> legacyKeys() { return {}; }
    int steps = 16;
    bool operator==(const ThrowingDocument&) const = default;
    ThrowingDocument sanitized() const { return *this; }
    static std::optional<ThrowingDocument> decodedJSON(std::string_view bytes) {
        // Each step can throw: parse on bad JSON, at on an absent key, and get on a wrong type
        // such as the text "many".
        return ThrowingDocument{json::parse(bytes).at("steps").get<int>()};
    }
    std::string encodedJSON() const { return json{{"steps", steps}}.dump(); }
};
static_assert(SavedDocument<ThrowingDocument>);

struct Catalog {
    int version = 1;
    std::vector<std::string> entries;
    static std::optional<Catalog> decodedJSON(std::string_view bytes) {
        json value = json::parse(bytes, nullptr, false);
        // A version is required, because the store decides by it whether to use the catalog.
        // Absent entries simply leave the list empty.
        if (value.is_discarded() || !value.is_object() || !value.contains("version")) return std::nullopt;
        Catalog catalog;
        catalog.version = value["version"].get<int>();
        if (value.contains("entries")) catalog.entries = value["entries"].get<std::vector<std::string>>();
        return catalog;
    }
    std::string encodedJSON() const { return json{{"version", version}, {"entries", entries}}.dump(); }
};

// A view made from a plain literal ends at the first zero byte, so callers with binary data must
// pass a string of explicit length.
std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

}  // namespace

TEST(DocumentStore, SaveAndLoadSanitizeAndUndecodableFilesAreSetAside) {
    test::TempDir dir;
    const fs::path file = dir / "drums.json";
    DocumentStore<Pattern>::save(Pattern{98}, file);
    // The tempo is a double, so it is written as 98.0 even for a whole number.
    EXPECT_EQ(test::readFile(file), R"({"tempo":98.0})");
    EXPECT_EQ(DocumentStore<Pattern>::load(file), Pattern{98});

    test::writeFile(file, R"({"tempo": 900})");
    // The clamp applies on loading too, so a file edited by hand cannot bring in an out-of-range
    // tempo.
    EXPECT_EQ(DocumentStore<Pattern>::load(file), Pattern{300});
    EXPECT_EQ(DocumentStore<Pattern>::load(dir / "absent.json"), std::nullopt);

    // Undecodable: moved to ".bak" (replacing an older one) before the caller
    // falls back to defaults and saves over the name.
    test::writeFile(dir / "drums.json.bak", "older damage");
    test::writeFile(file, R"({"tempo": "fast", "steps": [1, 0, 1]})");
    EXPECT_EQ(DocumentStore<Pattern>::load(file), std::nullopt);
    // The damaged file is moved, not copied, so nothing remains under the original name.
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(test::readFile(dir / "drums.json.bak"), R"({"tempo": "fast", "steps": [1, 0, 1]})");

    // A decoder that throws is a failed decode too: the file is set aside.
    const fs::path melody = dir / "melody.json";
    test::writeFile(melody, R"({"steps": "many"})");
    EXPECT_EQ(DocumentStore<ThrowingDocument>::load(melody), std::nullopt);
    EXPECT_FALSE(fs::exists(melody));
    EXPECT_EQ(test::readFile(dir / "melody.json.bak"), R"({"steps": "many"})");
}

TEST(DocumentStore, MigrateLegacyMovesTheSettingsCopyOnce) {
    struct Case {
        const char* name;
        std::optional<std::string> fileBefore;
        std::optional<std::string> legacy;
        bool written;        // the file holds the legacy document afterwards
        bool legacyRemoved;
    };
    // An existing file is never overwritten, yet the old copy is still removed, as it is no longer
    // needed. A copy that cannot be decoded stays where it is and no file is written for it.
    const std::vector<Case> cases = {
        {"file wins", R"({"tempo":90})", R"({"tempo":150})", false, true},
        {"undecodable copy stays", std::nullopt, "not json", false, false},
        {"decodable copy moves, sanitized", std::nullopt, R"({"tempo":10})", true, true},
        {"nothing to move", std::nullopt, std::nullopt, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        InMemoryPreferences defaults;
        if (c.legacy) defaults.set("drumPattern", bytes(*c.legacy));
        // Set in each case, also when there is no old document, to show that this key goes only
        // when the migration removes the old entries.
        defaults.set("drumPatternTempo", std::int64_t{150});
        if (c.fileBefore) test::writeFile(dir / "drums.json", *c.fileBefore);

        // True in all four cases, so having nothing to move or an unreadable copy does not count
        // as a failure.
        EXPECT_TRUE(DocumentStore<Pattern>::migrateLegacy(defaults, dir.path()));
        if (c.fileBefore) {
            EXPECT_EQ(test::readFile(dir / "drums.json"), *c.fileBefore);
        } else if (c.written) {
            // The old tempo of 10 is raised to the lower bound of 40.
            EXPECT_EQ(DocumentStore<Pattern>::load(dir / "drums.json"), Pattern{40});
        } else {
            EXPECT_FALSE(fs::exists(dir / "drums.json"));
        }
        EXPECT_EQ(defaults.contains("drumPattern"), c.legacy && !c.legacyRemoved);
        EXPECT_EQ(defaults.contains("drumPatternTempo"), !c.legacyRemoved);
    }
}

TEST(DocumentStore, MigrateLegacyIntoAnUnwritableFolderKeepsTheCopy) {
    test::TempDir dir;
    test::writeFile(dir / "locked", "a file where the folder should be");  // stops root too
    InMemoryPreferences defaults;
    defaults.set("drumPattern", bytes(R"({"tempo":100})"));
    EXPECT_THROW(DocumentStore<Pattern>::save(Pattern{100}, dir / "locked" / "drums.json"), std::exception);
    // Saving directly throws, but the migration reports the same obstacle as false. The old copy
    // is left in place, so the document is not lost.
    EXPECT_FALSE(DocumentStore<Pattern>::migrateLegacy(defaults, dir / "locked"));
    EXPECT_EQ(defaults.data("drumPattern"), bytes(R"({"tempo":100})"));
}

TEST(DocumentStore, DefaultLocationIsTheDataFolder) {
    test::TempDir dir;
    // Redirects the data folder for this scope. Both default locations follow it, and so does the
    // migration below, which is called without a folder.
    test::ScopedEnv data("TESSMERE_DATA_DIR", dir.path().c_str());
    EXPECT_EQ(DocumentStore<Pattern>::defaultURL(), dir / "drums.json");
    EXPECT_EQ(PluginCatalogStore<Catalog>::defaultURL(), dir / "plugins.json");
    InMemoryPreferences defaults;
    defaults.set("drumPattern", std::string(R"({"tempo":128})"));  // a text copy reads too
    EXPECT_TRUE(DocumentStore<Pattern>::migrateLegacy(defaults));
    EXPECT_EQ(DocumentStore<Pattern>::load(dir / "drums.json"), Pattern{128});
}

TEST(PluginCatalogStore, OtherVersionsAndDamageLoadEmpty) {
    test::TempDir dir;
    PluginCatalogStore<Catalog> store{dir / "plugins.json"};
    // No file exists yet, so a default catalog comes back instead of an error.
    EXPECT_EQ(store.load().version, 1);
    Catalog saved;
    saved.entries = {"Reverb"};
    store.save(saved);
    EXPECT_EQ(store.load().entries, std::vector<std::string>{"Reverb"});
    // The version 2 text decodes without trouble but is discarded because its version differs from
    // the type's default of 1. Its entries must not leak into the result.
    for (const char* text : {R"({"version":2,"entries":["Reverb"]})", "{{", ""}) {
        test::writeFile(store.url, text);
        Catalog loaded = store.load();
        EXPECT_EQ(loaded.version, 1);
        EXPECT_TRUE(loaded.entries.empty());
    }
}

TEST(Preferences, JSONFileKeepsTypedValuesAcrossInstances) {
    test::TempDir dir;
    const fs::path file = dir / "Tessmere" / "preferences.json";
    {
        // The inner scope ends this instance before the next one opens the file, so the values
        // checked below come from disk and not from memory.
        JSONFilePreferences prefs(file);
        prefs.set("showWaveforms", true);
        prefs.set("volume", 0.75);
        prefs.set("columnCount", std::int64_t{7});
        prefs.set("lastFolder", std::string("/home/me/Samples"));
        // The length of 3 is given because the data starts with a zero byte. The 0xff byte is not
        // valid UTF-8, so the data cannot be stored as ordinary JSON text.
        prefs.set("legacyDrums", bytes(std::string("\x00\xff{", 3)));
        prefs.set("sidebar.order", std::vector<std::string>{"smart", "folders", "tags"});
        // An empty list must come back as a list with no items, distinct from a key that was never
        // set.
        prefs.set("sidebar.hidden", std::vector<std::string>{});
        prefs.set("gone", true);
        prefs.remove("gone");
    }
    JSONFilePreferences again(file);
    EXPECT_EQ(again.boolValue("showWaveforms"), true);
    EXPECT_EQ(again.number("volume"), 0.75);
    EXPECT_EQ(again.integer("columnCount"), 7);
    // An integer can also be read as a floating-point number.
    EXPECT_EQ(again.number("columnCount"), 7.0);
    EXPECT_EQ(again.string("lastFolder"), "/home/me/Samples");
    EXPECT_EQ(again.data("legacyDrums"), bytes(std::string("\x00\xff{", 3)));
    EXPECT_EQ(again.strings("sidebar.order"), (std::vector<std::string>{"smart", "folders", "tags"}));
    EXPECT_EQ(again.strings("sidebar.hidden"), std::vector<std::string>{});
    // Asking for a list where a single text is stored gives nullopt, not a list of one.
    EXPECT_EQ(again.strings("lastFolder"), std::nullopt);
    EXPECT_FALSE(again.contains("gone"));
    EXPECT_EQ(again.integer("lastFolder"), std::nullopt);  // another type

    // With the configuration folder redirected, the default path must be the very file used above,
    // subfolder included.
    test::ScopedEnv xdg("XDG_CONFIG_HOME", dir.path().c_str());
    EXPECT_EQ(JSONFilePreferences::defaultURL(), file);
}

TEST(Preferences, DamagedFileIsSetAsideNotOverwritten) {
    test::TempDir dir;
    const fs::path file = dir / "preferences.json";
    // The object is cut off after a comma, as an interrupted write might leave it.
    test::writeFile(file, "{\"volume\": 0.5,");
    JSONFilePreferences prefs(file);
    EXPECT_FALSE(prefs.contains("volume"));
    // This write puts a new file under the original name, so the damaged content must have been
    // moved away by then.
    prefs.set("volume", 0.25);
    EXPECT_EQ(test::readFile(dir / "preferences.json.bak"), "{\"volume\": 0.5,");
    // A fresh instance reads the file again, which proves the value was written and not just held
    // in memory.
    EXPECT_EQ(JSONFilePreferences(file).number("volume"), 0.25);
}

TEST(Preferences, AnArrayWithOtherThanTextsIsNotAList) {
    test::TempDir dir;
    const fs::path file = dir / "preferences.json";
    test::writeFile(file, R"({"sidebar.order": ["smart", 3], "sidebar.hidden": ["tags"]})");
    JSONFilePreferences prefs(file);
    // One number among the texts discards the whole entry rather than shortening it to "smart".
    // The valid list beside it in the same file is kept.
    EXPECT_FALSE(prefs.contains("sidebar.order"));
    EXPECT_EQ(prefs.strings("sidebar.hidden"), std::vector<std::string>{"tags"});
}
