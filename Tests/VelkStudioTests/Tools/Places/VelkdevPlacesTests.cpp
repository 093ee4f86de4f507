// `velkdev place-search`, `current-place` and `map-tile` against loopback servers.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>

#include "TestSupport/LoopbackServer.hpp"
#include "TestSupport/PictureFiles.hpp"
#include "TestSupport/TempDir.hpp"
#include "../VelkdevRun.hpp"

namespace velk {
namespace {

namespace fs = std::filesystem;

// Runs the place commands as a user would and compares their JSON lines. For search and tiles a
// `LoopbackServer` plays the public service: its handlers give fixed answers, and its address goes
// to the driver as a template whose braces the driver fills in. `--allow-local` has to go with
// that address, as plain loopback http is refused otherwise. `current-place` needs no server and
// is expected to fail with a sentence for the user.
TEST(VelkdevPlacesTest, PlaceSearchPrintsThePointAndNote) {
    // Atomic because the handler runs on a thread of the server while the test reads the count.
    std::atomic<int> requests{0};
    test::LoopbackServer server([&](httplib::Server& s) {
        s.Get("/search", [&](const httplib::Request& request, httplib::Response& response) {
            ++requests;
            // The command is given " Oslo " with spaces, yet this matches the bare word, so the
            // driver has to trim the query before it fills the address.
            const bool oslo = request.get_param_value("q") == "Oslo";
            // The longitude lies past 180 on purpose and must come back wrapped: 190.5 - 360 =
            // -169.5. Both coordinates arrive as strings and are printed as numbers.
            response.set_content(oslo ? R"([{"lat": "59.9133", "lon": "190.5", "name": "Oslo"}])" : "[]",
                                 "application/json");
        });
    });
    const std::string address = server.url("/search?q={query}");
    const test::VelkdevRun found = test::runVelkdev({"place-search", " Oslo ", "--address", address, "--allow-local"});
    EXPECT_EQ(found.status, 0);
    ASSERT_EQ(found.lines.size(), 1u);
    EXPECT_EQ(found.lines[0], (nlohmann::json{{"point", {{"latitude", 59.9133}, {"longitude", -169.5}}},
                                              {"note", "Found Oslo."}}));

    const test::VelkdevRun none = test::runVelkdev({"place-search", "Nowhere", "--address", address, "--allow-local"});
    ASSERT_EQ(none.lines.size(), 1u);
    // An empty result is an answer and not an error: the point is null and the note quotes the
    // query.
    EXPECT_EQ(none.lines[0], (nlohmann::json{{"point", nullptr}, {"note", "Nothing found for “Nowhere”."}}));
    EXPECT_EQ(requests, 2);

    // Loopback http only with --allow-local.
    const test::VelkdevRun refused = test::runVelkdev({"place-search", "Oslo", "--address", address});
    EXPECT_NE(refused.status, 0);
    ASSERT_EQ(refused.lines.size(), 1u);
    EXPECT_TRUE(refused.lines[0].contains("error"));
    // Still two, so the refusal came before anything was sent.
    EXPECT_EQ(requests, 2);
}

// Holds where no location service answers, as on a bare test machine; where the command can find a
// place, this test fails.
TEST(VelkdevPlacesTest, CurrentPlaceIsNotAvailableHere) {
    const test::VelkdevRun ran = test::runVelkdev({"current-place"});
    EXPECT_NE(ran.status, 0);
    ASSERT_EQ(ran.lines.size(), 1u);
    EXPECT_EQ(ran.lines[0], (nlohmann::json{{"error",
                                             "Finding this computer's location needs the desktop's location service "
                                             "(GeoClue), which is not running here. Choose a place on the map "
                                             "instead."}}));
}

TEST(VelkdevPlacesTest, MapTileFetchesIntoTheCache) {
    const auto tile = test::pngBytes(test::gradientPicture(256, 256), {.alpha = false});
    test::LoopbackServer server([&](httplib::Server& s) {
        // This is the one tile the server knows; other paths get the 404 of httplib, which the
        // second request below relies on.
        s.Get("/tiles/4/3/2.png", [&](const httplib::Request&, httplib::Response& response) {
            response.set_content(std::string(tile.begin(), tile.end()), "image/png");
        });
    });
    test::TempDir cache("cache");
    // Keeps the test from reading or filling the cache of whoever runs it.
    const test::ScopedEnv own("TESSMERE_CACHE_DIR", cache.path().c_str());
    const std::string address = server.url("/tiles/{z}/{x}/{y}.png");

    const test::VelkdevRun ran = test::runVelkdev({"map-tile", "4", "3", "2", "--address", address, "--allow-local"});
    EXPECT_EQ(ran.status, 0);
    ASSERT_EQ(ran.lines.size(), 1u);
    EXPECT_EQ(ran.lines[0]["width"], 256);
    EXPECT_EQ(ran.lines[0]["height"], 256);
    const fs::path cached = ran.lines[0]["cached"].get<std::string>();
    // `rfind` from position 0 returns 0 just when the path starts with the given prefix.
    EXPECT_EQ(cached.string().rfind((cache.path() / "tiles").string(), 0), 0u) << cached;
    // The cache must hold the served bytes themselves, not a picture encoded again.
    EXPECT_EQ(test::readFile(cached), std::string(tile.begin(), tile.end()));

    // One row further down than the served tile, so neither the server nor the cache has it.
    const test::VelkdevRun missing = test::runVelkdev({"map-tile", "4", "3", "3", "--address", address, "--allow-local"});
    EXPECT_NE(missing.status, 0);
    ASSERT_EQ(missing.lines.size(), 1u);
    EXPECT_EQ(missing.lines[0], (nlohmann::json{{"error", "The map tile could not be loaded."}}));

    // This tile was cached by the first run, and the command still reports that tiles are off.
    const test::VelkdevRun off = test::runVelkdev({"map-tile", "4", "3", "2", "--address", ""});
    ASSERT_EQ(off.lines.size(), 1u);
    EXPECT_EQ(off.lines[0], (nlohmann::json{{"error", "Map tiles are off: no tile address is set."}}));
}

}  // namespace
}  // namespace velk
