/*
 * Checks how plug-in bundles are found on disk, kept in a catalogue and read in batches. Discovery
 * yields bundle paths, a catalogue holds one entry per path, and a scan fills the unread entries
 * through a reader function that each test supplies. Throughout, an entry without a plug-in list
 * is unread, while an empty list means it was read and held nothing; visibility, storage and
 * scanning all depend on that difference. Folder bundles are written with a trailing slash, which
 * is part of their identity.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "TestSupport/TempDir.hpp"
#include "VelkCore/Features/Music/Effects/Catalog/PluginCatalog.hpp"
#include "VelkCore/Features/Music/Effects/Catalog/PluginCatalogScan.hpp"
#include "VelkCore/Features/Music/Effects/Catalog/VST3Discovery.hpp"
#include "VelkCore/Features/Music/Effects/VST3Error.hpp"
#include "VelkCore/Storage/Documents/DocumentStore.hpp"
#include "VelkCore/Support/Concurrency/CancelToken.hpp"

namespace velk {
namespace {

using namespace velk::test;
namespace fs = std::filesystem;

// Cuts the root and one separator from each path, so every bundle must lie below root and be
// spelled with the same prefix. The trailing slash of folder bundles is kept, which lets the tests
// tell them from single files.
std::vector<std::string> bundleNamesOf(const std::vector<fs::path>& bundles, const fs::path& root) {
    std::vector<std::string> names;
    for (const fs::path& bundle : bundles) names.push_back(bundle.native().substr(root.native().size() + 1));
    return names;
}

TEST(PluginDiscoveryTest, FindsBundlesInTheFileBrowsersOrder) {
    TempDir root;
    // Plain byte order would put "Delay 10" before "delay 9". The expected order ignores case and
    // compares the digits as numbers, 9 before 10.
    for (const char* name : {"Delay 10.vst3", "delay 9.vst3", "Chorus.vst3"}) fs::create_directories(root / name);
    EXPECT_EQ(bundleNamesOf(VST3Discovery::bundles({root.path()}), root.path()),
              (std::vector<std::string>{"Chorus.vst3/", "delay 9.vst3/", "Delay 10.vst3/"}));
}

TEST(PluginDiscoveryTest, TakesOnlyRealBundlesAndSearchesAroundThem) {
    // A .vst3 must be a folder, while a .clap may be a file or a folder. The extension's case does
    // not matter, hidden names are skipped, and the search does not enter a bundle, so Inner.vst3
    // is not reported. The missing location adds nothing. Results are ordered by bundle name
    // rather than whole path, which is why Deep.VST3 leads.
    TempDir root, other;
    writeFile(root / "x.vst3", "not a bundle");
    writeFile(root / "Synth.clap", "one shared object");
    fs::create_directories(root / "Vendor/Suite/Deep.VST3");
    fs::create_directories(root / "Outer.vst3/Contents/Inner.vst3");
    fs::create_directories(root / ".Hidden.vst3");
    fs::create_directories(root / "Folder.clap");
    fs::create_directories(other / "Linked.vst3");
    // Neither a link straight to a bundle nor a link to a folder containing one may add a result.
    fs::create_directory_symlink(other / "Linked.vst3", root / "Link.vst3");
    fs::create_directory_symlink(other.path(), root / "LinkedFolder");
    EXPECT_EQ(bundleNamesOf(VST3Discovery::bundles({root.path(), root / "missing"}), root.path()),
              (std::vector<std::string>{"Vendor/Suite/Deep.VST3/", "Folder.clap/", "Outer.vst3/", "Synth.clap"}));
}

TEST(PluginDiscoveryTest, SameNamesInTwoFoldersOrderByPathAndComeOnce) {
    TempDir root;
    fs::create_directories(root / "b/Echo.vst3");
    fs::create_directories(root / "a/Echo.vst3");
    // The third location is another spelling of the second, and its bundle must still come once.
    // The names tie, so the path decides, and a comes before b although b was searched first.
    EXPECT_EQ(bundleNamesOf(VST3Discovery::bundles({root / "b", root / "a", root / "a/../a"}), root.path()),
              (std::vector<std::string>{"a/Echo.vst3/", "b/Echo.vst3/"}));
}

TEST(PluginDiscoveryTest, DefaultLocationsAreTheLinuxPluginFolders) {
    const auto folders = VST3Discovery::defaultLocations();
    ASSERT_EQ(folders.size(), 5u);
    // The home folder differs between machines, so only the last part of the paths below it is
    // compared.
    EXPECT_EQ(folders[0].filename(), ".vst3");
    EXPECT_EQ(folders[1], "/usr/lib/vst3");
    EXPECT_EQ(folders[2], "/usr/local/lib/vst3");
    EXPECT_EQ(folders[3].filename(), ".clap");
    EXPECT_EQ(folders[4], "/usr/lib/clap");
}

TEST(PluginDiscoveryTest, HomeComesFromTheEnvironmentAndClapPathAddsItsFolders) {
    struct Case {
        std::optional<std::string> home, clapPath;
        std::vector<fs::path> folders;
    };
    // CLAP_PATH folders come after the VST3 folders and before the default CLAP ones. In the last
    // case the text splits into three empty entries, one relative path and /ok, and only /ok is
    // taken.
    const Case cases[] = {
        {"/home/elsewhere", std::nullopt,
         {"/home/elsewhere/.vst3", "/usr/lib/vst3", "/usr/local/lib/vst3", "/home/elsewhere/.clap", "/usr/lib/clap"}},
        {"/h", "/opt/clap:/srv/plugins/clap",
         {"/h/.vst3", "/usr/lib/vst3", "/usr/local/lib/vst3", "/opt/clap", "/srv/plugins/clap", "/h/.clap",
          "/usr/lib/clap"}},
        // Empty and relative entries name no folder anyone chose.
        {"/h", "::relative/clap:/ok:", {"/h/.vst3", "/usr/lib/vst3", "/usr/local/lib/vst3", "/ok", "/h/.clap", "/usr/lib/clap"}},
    };
    for (const Case& c : cases) EXPECT_EQ(VST3Discovery::locationsFor(c.home, c.clapPath), c.folders) << *c.home;
    // No usable HOME: the user database's home, never the current folder.
    for (const std::optional<std::string>& home : {std::optional<std::string>(), std::optional<std::string>(""),
                                                   std::optional<std::string>("relative")}) {
        const auto folders = VST3Discovery::locationsFor(home, std::nullopt);
        EXPECT_TRUE(folders[0].is_absolute()) << folders[0];
    }
    // Both objects must stay alive through the calls below. The CLAP_PATH folder takes index 3,
    // ahead of the home's .clap folder.
    const test::ScopedEnv home("HOME", "/home/from-env");
    const test::ScopedEnv clap("CLAP_PATH", "/opt/clap");
    EXPECT_EQ(VST3Discovery::defaultLocations()[0], "/home/from-env/.vst3");
    EXPECT_EQ(VST3Discovery::defaultLocations()[3], "/opt/clap");
}

// The ID and name are fixed, since the tests that use this depend only on the bundle and the kind.
VST3Plugin catalogClassOf(const fs::path& bundle, PluginKind kind) { return {bundle, "ID", "Name", kind}; }

TEST(PluginCatalogTest, VisibilityFollowsWhatWasRead) {
    PluginCatalog catalog;
    catalog.markUnread("/p/Unread.vst3/");
    catalog.record({}, "/p/Empty.vst3/");
    catalog.record({catalogClassOf("/p/Piano.vst3/", PluginKind::instrument)}, "/p/Piano.vst3/");
    catalog.record({catalogClassOf("/p/Odd.clap", PluginKind::unknown)}, "/p/Odd.clap");
    catalog.record({catalogClassOf("/p/Echo.vst3/", PluginKind::effect)}, "/p/Echo.vst3/");
    struct Case {
        const char* bundle;
        bool visible, visibleShowingAll;
    };
    // Unread bundles, and ones the catalogue has no entry for, are shown because nothing yet rules
    // them out. A bundle that was read is hidden if it is empty or holds only an instrument, while
    // an unknown kind still counts as visible. Showing all overrides this.
    const Case cases[] = {
        {"/p/Unread.vst3/", true, true}, {"/p/Empty.vst3/", false, true}, {"/p/Piano.vst3/", false, true},
        {"/p/Odd.clap", true, true},     {"/p/Echo.vst3/", true, true},   {"/p/Unknown.vst3/", true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(catalog.isVisible(c.bundle, false), c.visible) << c.bundle;
        EXPECT_EQ(catalog.isVisible(c.bundle, true), c.visibleShowingAll) << c.bundle;
    }
    // The second argument filters by format: nullopt takes both, true takes .clap and false takes
    // .vst3. The results keep the order in which entries were added.
    EXPECT_EQ(catalog.bundles(false, std::nullopt),
              (std::vector<fs::path>{"/p/Unread.vst3/", "/p/Odd.clap", "/p/Echo.vst3/"}));
    EXPECT_EQ(catalog.bundles(true, true), (std::vector<fs::path>{"/p/Odd.clap"}));
    EXPECT_EQ(catalog.bundles(false, false), (std::vector<fs::path>{"/p/Unread.vst3/", "/p/Echo.vst3/"}));
}

TEST(PluginCatalogTest, FirstEntryOfABundleWinsAndPathsMatchWhole) {
    // Two entries share a path on purpose, the first unread and the second read but empty.
    // record() and markUnread() must act on the first and leave the second as it is.
    PluginCatalog catalog(1, {{"/p/A.vst3/", std::nullopt}, {"/p/A.vst3/", std::vector<VST3Plugin>{}}});
    catalog.record({catalogClassOf("/p/A.vst3/", PluginKind::effect)}, "/p/A.vst3/");
    EXPECT_EQ(catalog.entries[0].plugins->size(), 1u);
    EXPECT_TRUE(catalog.entries[1].plugins->empty());
    EXPECT_EQ(catalog.classes("/p/A.vst3"), nullptr);  // without the "/" another bundle
    catalog.markUnread("/p/A.vst3/");
    EXPECT_TRUE(catalog.entries[0].isUnread());
    // Comparing addresses shows that entry() returns the stored element itself, not a copy.
    EXPECT_EQ(catalog.entry("/p/A.vst3/"), &catalog.entries[0]);
}

TEST(PluginCatalogTest, AKeptCatalogueKeepsWhatIsFoundAgain) {
    PluginCatalog kept;
    kept.record({catalogClassOf("/p/A.vst3/", PluginKind::effect)}, "/p/A.vst3/");
    kept.record({}, "/p/Gone.vst3/");
    kept.markUnread("/p/B.vst3/");
    // The list of found bundles decides both order and membership. A.vst3 keeps its classes,
    // Gone.vst3 is dropped because it was not found again, and New.vst3 starts unread.
    const PluginCatalog rebuilt({"/p/B.vst3/", "/p/A.vst3/", "/p/New.vst3/"}, &kept);
    EXPECT_EQ(rebuilt, PluginCatalog(1, {{"/p/B.vst3/", std::nullopt},
                                         {"/p/A.vst3/", std::vector{catalogClassOf("/p/A.vst3/", PluginKind::effect)}},
                                         {"/p/New.vst3/", std::nullopt}}));
}

TEST(PluginCatalogTest, StoredCataloguesRoundTripAndOtherVersionsAreIgnored) {
    TempDir folder;
    const PluginCatalogStore<PluginCatalog> store{folder / "plugins.json"};
    PluginCatalog catalog;
    // The space in the path makes the percent encoding of the stored file URL visible.
    catalog.record({catalogClassOf("/p/A b.vst3/", PluginKind::noteEffect)}, "/p/A b.vst3/");
    catalog.record({}, "/p/Empty.clap");
    catalog.markUnread("/p/Unread.vst3/");
    store.save(catalog);
    EXPECT_EQ(store.load(), catalog);
    const auto written = nlohmann::json::parse(readFile(folder / "plugins.json"));
    EXPECT_EQ(written["entries"][0]["bundle"], "file:///p/A%20b.vst3/");
    EXPECT_EQ(written["entries"][1]["plugins"], nlohmann::json::array());
    // Leaving the key out is what keeps an unread entry apart from an empty one, which is written
    // as an empty array.
    EXPECT_FALSE(written["entries"][2].contains("plugins"));

    // The entry itself is well formed, so the version number alone makes load() return an empty
    // catalogue.
    writeFile(folder / "plugins.json", R"({"version": 2, "entries": [{"bundle": "file:///p/A.vst3/"}]})");
    EXPECT_EQ(store.load(), PluginCatalog{});
    EXPECT_EQ(PluginCatalog::decodedJSON(R"({"entries": [], "version": 1, "more": 0})"), PluginCatalog{});
    // Here the version fits but the bundle is a number. load() gives an empty catalogue instead of
    // throwing.
    writeFile(folder / "plugins.json", R"({"version": 1, "entries": [{"bundle": 3}]})");
    EXPECT_EQ(store.load(), PluginCatalog{});
}

// A scan's calls, in the order they came.
struct CatalogScanLog {
    // Guards events while add() is called. The tests read events without the lock, so they do it
    // only after run() has returned.
    std::mutex lock;
    std::vector<std::string> events;
    void add(std::string event) {
        const std::lock_guard held(lock);
        events.push_back(std::move(event));
    }
};

std::vector<fs::path> catalogBundlesNamed(int count) {
    std::vector<fs::path> bundles;
    for (int i = 0; i < count; ++i) bundles.push_back("/p/B" + std::to_string(i) + ".vst3/");
    return bundles;
}

TEST(PluginCatalogScanTest, BatchesReportAndSaveInTurn) {
    CatalogScanLog log;
    std::atomic<int> reading{0}, widest{0};
    const PluginCatalogScan scan(4, [&](const fs::path& bundle) {
        // Counts the reads under way, and widest keeps the highest count noted, to be compared
        // with the limit of 4.
        widest = std::max(widest.load(), ++reading);
        std::vector<VST3Plugin> found{catalogClassOf(bundle, PluginKind::effect)};
        // Lowered before the throw, so a failed read does not stay in the count.
        --reading;
        if (bundle == "/p/B5.vst3/") throw VST3Error::message("Could not load B5.vst3.");
        return found;
    });
    const auto bundles = catalogBundlesNamed(10);
    const PluginCatalog result = scan.run(
            bundles, PluginCatalog{},
            [&](std::int64_t done, std::int64_t total) { log.add(std::to_string(done) + "/" + std::to_string(total)); },
            [&](const PluginCatalog& saved) {
                // Counts the entries that have been read, not all entries, so a failed read shows
                // up as a gap between progress and save.
                log.add("save " + std::to_string(std::count_if(saved.entries.begin(), saved.entries.end(),
                                                               [](const auto& e) { return !e.isUnread(); })));
            });
    // Ten bundles at width 4 make batches of 4, 4 and 2. B5 fails in the second, so progress
    // reaches 8 while only 7 are read, and the end has 10 done but 9 read. Each batch reports
    // before it saves.
    EXPECT_EQ(log.events, (std::vector<std::string>{"4/10", "save 4", "8/10", "save 7", "10/10", "save 9"}));
    EXPECT_LE(widest.load(), 4);
    // A failed read neither ends the scan nor marks the bundle as empty. It stays unread and
    // therefore visible.
    EXPECT_TRUE(result.entry("/p/B5.vst3/")->isUnread());
    EXPECT_TRUE(result.isVisible("/p/B5.vst3/", false));
    EXPECT_EQ(result.classes("/p/B9.vst3/")->size(), 1u);
}

TEST(PluginCatalogScanTest, NothingUnreadReportsOnceAndSavesNothing) {
    CatalogScanLog log;
    int reads = 0;
    const PluginCatalogScan scan(4, [&](const fs::path&) {
        ++reads;
        return std::vector<VST3Plugin>{};
    });
    PluginCatalog kept;
    kept.record({}, "/p/A.vst3/");
    kept.record({}, "/p/Gone.vst3/");
    const PluginCatalog result = scan.run(
            {"/p/A.vst3/"}, kept, [&](std::int64_t done, std::int64_t total) {
                log.add(std::to_string(done) + "/" + std::to_string(total));
            },
            [&](const PluginCatalog&) { log.add("save"); });
    // The total counts unread bundles only, so one bundle already read gives 0/0 rather than 1/1.
    EXPECT_EQ(log.events, std::vector<std::string>{"0/0"});
    EXPECT_EQ(reads, 0);
    EXPECT_EQ(result, PluginCatalog(1, {{"/p/A.vst3/", std::vector<VST3Plugin>{}}}));
}

TEST(PluginCatalogScanTest, NoWidthReadsOneAtATime) {
    std::atomic<int> reading{0}, widest{0};
    // A width of 0 is raised to 1. Used as it is, it would give batches that hold nothing.
    const PluginCatalogScan scan(0, [&](const fs::path&) {
        widest = std::max(widest.load(), ++reading);
        --reading;
        return std::vector<VST3Plugin>{};
    });
    EXPECT_EQ(scan.maximumConcurrentReads, 1);
    std::vector<std::int64_t> done;
    scan.run(catalogBundlesNamed(3), {}, [&](std::int64_t count, std::int64_t) { done.push_back(count); });
    // With batches of one, progress is reported after each bundle.
    EXPECT_EQ(done, (std::vector<std::int64_t>{1, 2, 3}));
    EXPECT_EQ(widest.load(), 1);
}

TEST(PluginCatalogScanTest, CancellingInTheSecondBatchKeepsTheFirst) {
    const auto cancel = CancelToken::make();
    std::atomic<int> reads{0};
    int saves = 0;
    // The second batch's reads see the cancellation, as host jobs do, and fail.
    const PluginCatalogScan scan(4, [&](const fs::path& bundle) {
        // The first batch takes reads 1 to 4, so each read of the second cancels and then throws.
        if (++reads > 4) {
            cancel->cancel();
            cancel->throwIfCancelled();
        }
        return std::vector<VST3Plugin>{catalogClassOf(bundle, PluginKind::effect)};
    });
    const PluginCatalog result =
            scan.run(catalogBundlesNamed(10), {}, {}, [&](const PluginCatalog&) { ++saves; }, cancel.get());
    // All four reads of the second batch still run, giving 8, and the third batch never starts.
    EXPECT_EQ(reads.load(), 8);
    EXPECT_EQ(saves, 2);  // the batch under way still reports
    // B0 to B3 were read, B4 to B7 failed, and B8 and B9 were not begun. The last six all stay
    // unread.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(result.entries[static_cast<std::size_t>(i)].isUnread(), i >= 4) << i;
}

}  // namespace
}  // namespace velk
