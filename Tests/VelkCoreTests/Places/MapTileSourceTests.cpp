/*
 * Tests how map tiles are addressed, fetched, checked and cached, using generated pictures served
 * by an HTTP server on this machine. fetch() returns the bytes or throws a MapTileError, while
 * request() reports through a callback and needs the main queue to be run. The server records each
 * tile request under its lock, which lets tests tell a cached answer from a fetched one and count
 * how many run together. Address rules and cache trimming are tested without any server.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "TestSupport/LoopbackServer.hpp"
#include "TestSupport/PictureFiles.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Features/Places/MapAddresses.hpp"
#include "VelkCore/Features/Places/MapTileSource.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"
#include "VelkCore/Support/State/Preferences.hpp"

namespace velk {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Building from iterators keeps zero bytes, which picture data contains and which would end a C
// string early.
std::string tileBytesText(const test::Bytes& bytes) { return {bytes.begin(), bytes.end()}; }

std::string generatedPngTile(int side = TilePicture::side) {
    return tileBytesText(test::pngBytes(test::gradientPicture(side, side), {.alpha = false, .compression = 1}));
}

// Generated tiles by path; every request is recorded, and a closed gate holds
// requests until the test opens it.
struct TileServer {
    std::mutex lock;
    std::condition_variable changed;
    std::map<std::string, std::string> bodies;
    std::vector<std::string> paths;
    std::vector<std::string> agents;
    bool gateOpen = true;
    int inFlight = 0;
    int mostInFlight = 0;
    // The server is the last member: its handlers use everything above, so that state exists
    // before the server starts and is destroyed after it.
    test::LoopbackServer server{[this](httplib::Server& s) {
        s.Get(R"(/tiles/.*)", [this](const httplib::Request& request, httplib::Response& response) {
            std::unique_lock guard(lock);
            paths.push_back(request.path);
            agents.push_back(request.get_header_value("User-Agent"));
            mostInFlight = std::max(mostInFlight, ++inFlight);
            // Wakes a test that waits for inFlight to reach some number.
            changed.notify_all();
            // Waiting releases the lock, so further requests can enter and be counted while this
            // one is held. The lock is held again when the wait ends, which protects the decrement
            // and the lookup below.
            changed.wait(guard, [this] { return gateOpen; });
            --inFlight;
            const auto found = bodies.find(request.path);
            // A path for which the test stored no body is answered as missing.
            if (found == bodies.end()) {
                response.status = 404;
                return;
            }
            response.set_content(found->second, "image/png");
        });
    }};

    // A test that stops early may leave the gate closed; opening it here keeps handlers from
    // waiting on members about to be destroyed.
    ~TileServer() { open(); }
    std::string address() const { return server.url("/tiles/{z}/{x}/{y}.png"); }
    std::size_t requestCount() {
        std::lock_guard guard(lock);
        return paths.size();
    }
    void open() {
        std::lock_guard guard(lock);
        gateOpen = true;
        changed.notify_all();
    }
};

struct TileFixture {
    TileServer tiles;
    test::TempDir cache{"tiles"};
    ManualMainQueue queue;
    // The source comes last because it needs the server's address, the cache path and the queue,
    // and it is destroyed before them. The true admits the server's plain http address, which
    // would otherwise be refused.
    MapTileSource source{{tiles.address(), true, cache.path()}, queue};
};

TEST(MapTileAddress, AcceptsOnlyHttpsTemplatesWithEachPlaceholderOnce) {
    struct Case {
        const char* address;
        bool allowLocal;
        bool accepted;
    };
    // The local flag admits plain http for the loopback host only; tiles.example stays refused
    // with it. A missing, repeated or unknown placeholder, or a stray brace, also rules an address
    // out.
    const std::vector<Case> cases = {
        {"https://tiles.example/{z}/{x}/{y}.png", false, true},
        {"https://tile.openstreetmap.org/{z}/{x}/{y}.png", false, true},
        {"http://tiles.example/{z}/{x}/{y}.png", false, false},
        {"http://tiles.example/{z}/{x}/{y}.png", true, false},
        {"http://127.0.0.1:8080/{z}/{x}/{y}.png", false, false},
        {"http://127.0.0.1:8080/{z}/{x}/{y}.png", true, true},
        {"https://tiles.example/{z}/{y}.png", false, false},
        {"https://tiles.example/{z}/{z}/{x}/{y}.png", false, false},
        {"https://{s}.tiles.example/{z}/{x}/{y}.png", false, false},
        {"https://tiles.example/{z}/{x}/{y}.png}", false, false},
        {"file:///tiles/{z}/{x}/{y}.png", true, false},
        {"", false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MapTileSource::acceptsAddress(c.address, c.allowLocal), c.accepted) << c.address;
    // The key is written in the order z, x, y.
    EXPECT_EQ(MapTileSource::tileAddress("https://tiles.example/{z}/{x}/{y}.png", {3, 5, 2}),
              "https://tiles.example/3/5/2.png");
}

TEST(MapTileAddress, DefaultsToOpenStreetMapAndAnEmptyAddressTurnsAServiceOff) {
    InMemoryPreferences preferences;
    const MapAddresses defaults = MapAddresses::read(preferences);
    EXPECT_EQ(defaults.tileAddress, "https://tile.openstreetmap.org/{z}/{x}/{y}.png");
    EXPECT_EQ(defaults.searchAddress, "https://nominatim.openstreetmap.org/search?q={query}&format=jsonv2&limit=10");
    EXPECT_EQ(defaults.attribution, "\u00A9 OpenStreetMap contributors");

    preferences.set(MapAddresses::tileAddressKey, std::string());
    preferences.set(MapAddresses::searchAddressKey, std::string("https://search.example/?q={query}"));
    // The preferences are read again because the earlier result was made before these values were
    // stored.
    const MapAddresses stored = MapAddresses::read(preferences);
    EXPECT_EQ(stored.tileAddress, std::nullopt);
    EXPECT_EQ(stored.searchAddress, "https://search.example/?q={query}");
}

TEST(MapTileFetch, AsksForTheTileOnceWithTheProgramsNameThenServesItFromTheCache) {
    TileFixture f;
    const std::string tile = generatedPngTile();
    f.tiles.bodies["/tiles/3/5/2.png"] = tile;
    EXPECT_EQ(f.source.fetch({3, 5, 2}), tile);
    EXPECT_EQ(f.source.fetch({3, 5, 2}), tile);
    // Two fetches but one recorded path: the second never reached the server.
    ASSERT_EQ(f.tiles.paths, std::vector<std::string>{"/tiles/3/5/2.png"});
    EXPECT_EQ(f.tiles.agents.front(), std::string("Tessmere/") + TESSMERE_VERSION);
    const fs::path cached = f.source.cache()->file({3, 5, 2});
    // The file lies four names below the cache root, that is three folders and the file itself, so
    // four steps up lead back to it.
    EXPECT_EQ(cached.parent_path().parent_path().parent_path().parent_path(), f.cache.path());
    EXPECT_EQ(test::readFile(cached), tile);
}

TEST(MapTileFetch, DropsWhatCannotBeDrawnAndCachesNone) {
    std::string oversized = generatedPngTile();
    // The zero bytes follow a complete picture, so size alone separates this body from the
    // accepted one below. The picture must be shorter than the limit, or resize() would cut it;
    // 256 x 256 pixels of three bytes are 196,608 bytes before compression.
    oversized.resize(MapTileSource::tileLimit + 1, '\0');
    std::string atLimit = generatedPngTile();
    atLimit.resize(MapTileSource::tileLimit, '\0');
    struct Case {
        const char* name;
        // No body makes the server answer 404; no error, in the next field, means that the fetch
        // must succeed.
        std::optional<std::string> body;
        std::optional<MapTileError::Case> error;
    };
    // What counts is the content: the JPEG passes although its path ends in .png and it is sent as
    // image/png, while a valid PNG of the wrong size does not.
    const std::vector<Case> cases = {
        {"1 MiB + 1", oversized, MapTileError::Case::notLoaded},
        {"1 MiB", atLimit, std::nullopt},
        {"512 x 512", generatedPngTile(512), MapTileError::Case::notPicture},
        {"text", std::string("<html>busy</html>"), MapTileError::Case::notPicture},
        {"missing", std::nullopt, MapTileError::Case::notLoaded},
        {"JPEG", tileBytesText(test::jpegBytes(test::gradientPicture(256, 256))), std::nullopt},
    };
    for (const Case& c : cases) {
        // All cases use the same key, so each needs a new cache; otherwise an accepted tile would
        // answer for the next case.
        TileFixture f;
        if (c.body) f.tiles.bodies["/tiles/1/0/1.png"] = *c.body;
        try {
            f.source.fetch({1, 0, 1});
            EXPECT_FALSE(c.error) << c.name;
        } catch (const MapTileError& error) {
            // For a case that expects success the right side is nullopt, so any error thrown fails
            // here with the case's name.
            EXPECT_EQ(error.which(), c.error) << c.name;
        }
        EXPECT_EQ(fs::exists(f.source.cache()->file({1, 0, 1})), !c.error) << c.name;
    }
}

TEST(MapTileFetch, RefusesRedirectsOffHttpsAndUnannouncedBodiesOverTheCap) {
    const std::string tile = generatedPngTile();
    std::string oversized = tile;
    oversized.resize(MapTileSource::tileLimit + 1, '\0');
    // The handlers refer to tile and oversized, which are declared first so that they outlive the
    // server.
    test::LoopbackServer server([&](httplib::Server& s) {
        s.Get("/moved/1/0/0.png", [&](const httplib::Request&, httplib::Response& response) {
            // The target does serve a valid tile, so the failure can only come from the redirect
            // and not from a missing page.
            response.set_redirect("/tiles/1/0/0.png");
        });
        s.Get("/tiles/1/0/0.png", [&](const httplib::Request&, httplib::Response& response) {
            response.set_content(tile, "image/png");
        });
        // No Content-Length: the cap holds while the body arrives.
        s.Get("/streamed/1/0/0.png", [&](const httplib::Request&, httplib::Response& response) {
            response.set_chunked_content_provider("image/png", [&](std::size_t offset, httplib::DataSink& sink) {
                if (offset >= oversized.size()) {
                    sink.done();
                    return true;
                }
                // Sends pieces of at most 64 KiB. At 1 MiB + 1 that takes 17 calls: 16 full pieces
                // and then a single byte.
                const std::size_t count = std::min<std::size_t>(64 * 1024, oversized.size() - offset);
                // A failed write, as when the client has hung up, is passed on and ends the
                // sending.
                return sink.write(oversized.data() + offset, count);
            });
        });
    });
    test::TempDir cache("tiles");
    ManualMainQueue queue;
    for (const char* folder : {"/moved", "/streamed"}) {
        MapTileSource source({server.url(std::string(folder) + "/{z}/{x}/{y}.png"), true, cache.path()}, queue);
        try {
            source.fetch({1, 0, 0});
            ADD_FAILURE() << folder << " fetched";
        } catch (const MapTileError& error) {
            EXPECT_EQ(error.which(), MapTileError::Case::notLoaded) << folder;
        }
        EXPECT_FALSE(fs::exists(source.cache()->file({1, 0, 0}))) << folder;
    }
}

TEST(MapTileFetch, RunsAtMostTwoRequestsAtOnce) {
    TileFixture f;
    for (int x = 0; x < 3; ++x) f.tiles.bodies["/tiles/2/" + std::to_string(x) + "/0.png"] = generatedPngTile();
    // Closed before the first request, so that those which arrive stay inside the handler and can
    // be counted together.
    f.tiles.gateOpen = false;
    // This vector has no lock, so the callbacks must arrive on this thread, through runPending().
    std::vector<int> delivered;
    for (int x = 0; x < 3; ++x) {
        f.source.request({2, x, 0}, [&](const TileKey& key, std::optional<std::string> bytes) {
            EXPECT_TRUE(bytes);
            delivered.push_back(key.x);
        });
    }
    {
        std::unique_lock guard(f.tiles.lock);
        // With the gate closed nobody leaves, so the count holds at two once reached. The time
        // limit turns a request that never comes into a failure instead of a hang.
        ASSERT_TRUE(f.tiles.changed.wait_for(guard, 20s, [&] { return f.tiles.inFlight == 2; }));
        EXPECT_EQ(f.tiles.paths.size(), 2u);  // the third waits
    }
    // open() takes the same lock, so the block above has to end first; calling it inside would
    // deadlock.
    f.tiles.open();
    ASSERT_TRUE(test::eventually([&] {
        f.queue.runPending();
        return delivered.size() == 3;
    }));
    // Exactly two shows both that requests overlap and that the third had to wait for a place.
    EXPECT_EQ(f.tiles.mostInFlight, 2);
    EXPECT_EQ(f.tiles.requestCount(), 3u);
}

TEST(MapTileFetch, WithoutAnAddressNothingIsAsked) {
    // This server is running but its address is given to no one, so a count of zero is meaningful.
    TileServer tiles;
    test::TempDir cache("tiles");
    ManualMainQueue queue;
    MapTileSource source({std::nullopt, true, cache.path()}, queue);
    EXPECT_FALSE(source.isOn());
    try {
        source.fetch({0, 0, 0});
        ADD_FAILURE() << "fetched";
    } catch (const MapTileError& error) {
        EXPECT_EQ(error.which(), MapTileError::Case::off);
        EXPECT_STREQ(error.what(), "Map tiles are off: no tile address is set.");
    }
    EXPECT_EQ(tiles.requestCount(), 0u);
}

TEST(MapTileCache, TrimsToItsCapOldestFirst) {
    test::TempDir root("tiles");
    // With a cap of 2500, two tiles of 1000 bytes fit. The third makes 3000, and dropping one
    // brings the total back to 2000.
    TileCache cache(root.path(), "https://tiles.example/{z}/{x}/{y}.png", 2500);
    const std::string kilobyte(1000, 'x');
    cache.store({1, 0, 0}, kilobyte);
    cache.store({1, 1, 0}, kilobyte);
    const auto now = fs::file_time_type::clock::now();
    // The times are set by hand against the order of storing: the tile stored first is made the
    // newer one. Trimming by order of arrival would remove the wrong tile, and the test would
    // notice.
    fs::last_write_time(cache.file({1, 0, 0}), now - 100s);
    fs::last_write_time(cache.file({1, 1, 0}), now - 200s);
    cache.store({1, 1, 1}, kilobyte);
    EXPECT_TRUE(fs::exists(cache.file({1, 0, 0})));
    EXPECT_FALSE(fs::exists(cache.file({1, 1, 0})));
    EXPECT_TRUE(fs::exists(cache.file({1, 1, 1})));
    // Another address keeps its tiles in a folder of its own.
    EXPECT_NE(TileCache(root.path(), "https://other.example/{z}/{x}/{y}").file({1, 0, 0}), cache.file({1, 0, 0}));
}

TEST(MapTileCache, KeepsTilesBelowTheUsersCacheFolder) {
    test::ScopedEnv own("TESSMERE_CACHE_DIR", nullptr);
    // XDG_CACHE_HOME names the user's cache folder, and the program's own folders are appended to
    // it. Only the path is compared; nothing is stored there.
    test::ScopedEnv xdg("XDG_CACHE_HOME", "/home/someone/.cache-elsewhere");
    EXPECT_EQ(TileCache::defaultRoot(), fs::path("/home/someone/.cache-elsewhere/Tessmere/tiles"));
}

}  // namespace
}  // namespace velk
