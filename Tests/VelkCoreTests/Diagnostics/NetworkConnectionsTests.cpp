/*
 * Checks the table that tells users which network connections the app can make, what each one
 * sends and which hosts it reaches. The rows are built from a ServiceSettings value, so the tests
 * start from the fixture with every service set up, clear settings one case at a time and compare
 * the resulting ids in order. Later tests look up single rows by id to check hosts, controls and
 * wording. NetworkConnections::all() is covered apart from this, as a list that is built once and
 * handed out by reference.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "TestSupport/ServiceSettingsFixture.hpp"
#include "VelkCore/Features/App/Support/NetworkConnections.hpp"
#include "VelkCore/Features/App/Support/ServiceSettings.hpp"

namespace velk {
namespace {

// Keeps the order of the rows, so comparing two id lists checks the order of the table as well as
// its contents.
std::vector<std::string> idsOf(const std::vector<NetworkConnection>& rows) {
    std::vector<std::string> ids;
    for (const auto& row : rows) ids.push_back(row.id);
    return ids;
}

TEST(NetworkConnections, TheRowsComeInTheirFixedOrderAndAreFoundByID) {
    const auto ids = idsOf(NetworkConnections::rows(test::everyServiceSetUp()));
    EXPECT_EQ(ids, (std::vector<std::string>{"updates", "models", "demo-sounds", "maps", "location", "open-in-maps",
                                             "help", "support-email", "crash-reports", "model-improvement"}));
    // A set drops duplicates, so equal sizes mean that no id occurs twice. Lookup by id relies on
    // this.
    EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), ids.size());
    const auto& rows = NetworkConnections::all();
    ASSERT_FALSE(rows.empty());
    // Compares addresses, not contents: the lookup must point into the shared list. An unknown or
    // empty id gives null.
    EXPECT_EQ(NetworkConnections::connection(rows.front().id), &rows.front());
    EXPECT_EQ(NetworkConnections::connection("telemetry"), nullptr);
    EXPECT_EQ(NetworkConnections::connection(""), nullptr);
    // Built once: the same rows every time.
    EXPECT_EQ(&NetworkConnections::all(), &rows);
}

// A connection whose address nobody set up is never made, so the table
// names it nowhere: each setting left empty takes away its own row.
TEST(NetworkConnections, AServiceNotSetUpHasNoRow) {
    // Without a release server the models come from the hub, which has a row of its own.
    const std::vector<std::string> alwaysThere = {"model-hub", "maps", "location", "open-in-maps"};
    // One setting taken away and its effect on the table: gone lists the ids that vanish, comes
    // those that appear in their stead. Most cases bring nothing new, hence the default.
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas below capture nothing.
        void (*clear)(ServiceSettings&);
        std::vector<std::string> gone;
        std::vector<std::string> comes = {};
    };
    const Case cases[] = {
        {"no release server", [](ServiceSettings& s) { s.releases.clear(); }, {"updates", "models", "demo-sounds"},
         {"model-hub"}},
        {"not self-updating", [](ServiceSettings& s) { s.selfUpdating = false; }, {"updates"}},
        {"no demo archive pinned", [](ServiceSettings& s) { s.demoArchivePinned = false; }, {"demo-sounds"}},
        {"no report server", [](ServiceSettings& s) { s.crashReportsHost.clear(); }, {"crash-reports"}},
        {"no label service", [](ServiceSettings& s) { s.contributionHost.clear(); }, {"model-improvement"}},
        {"no support mail", [](ServiceSettings& s) { s.supportEmail.clear(); }, {"support-email"}},
        {"no website or repository",
         [](ServiceSettings& s) {
             // The help row can lead to the website as well as the repository, so this case clears
             // both settings before it expects the row to vanish.
             s.website.clear();
             s.repository.clear();
         },
         {"help"}},
    };
    const auto all = idsOf(NetworkConnections::rows(test::everyServiceSetUp()));
    for (const auto& c : cases) {
        ServiceSettings settings = test::everyServiceSetUp();
        c.clear(settings);
        // The expected list is derived from the full one, so the order is checked too. Without a
        // release server, "updates", "models" and "demo-sounds" are skipped and "model-hub" goes
        // in where "models" stood, so the list starts "model-hub", "maps", "location".
        std::vector<std::string> expected;
        for (const auto& id : all) {
            if (std::find(c.gone.begin(), c.gone.end(), id) == c.gone.end()) expected.push_back(id);
            // Stands outside the check above on purpose: the new row takes the place of "models"
            // even when "models" itself has just been left out.
            if (id == "models") expected.insert(expected.end(), c.comes.begin(), c.comes.end());
        }
        EXPECT_EQ(idsOf(NetworkConnections::rows(settings)), expected) << c.what;
    }
    // Default settings name no service, which leaves just the rows that need no setting, with the
    // hub first.
    EXPECT_EQ(idsOf(NetworkConnections::rows(ServiceSettings{})), alwaysThere);
}

TEST(NetworkConnections, HostsControlsAndStatusByRow) {
    const ServiceSettings settings = test::everyServiceSetUp();
    const auto rows = NetworkConnections::rows(settings);
    // Returns a pointer into rows, so rows must outlive every use of it. Null means that no row
    // has this id.
    const auto connection = [&](const std::string& id) -> const NetworkConnection* {
        for (const auto& row : rows)
            if (row.id == id) return &row;
        return nullptr;
    };
    const std::string release = "releases.example.org";
    const std::string website = "www.example.org";
    // An empty hosts list means the row names no host of its own, as for "location" and
    // "support-email". control tells only whether the row has a control text, not what it says.
    struct Case {
        std::string id;
        std::vector<std::string> hosts;
        bool control;
    };
    const Case cases[] = {
        {"updates", {release}, true},
        {"models", {release}, true},
        {"demo-sounds", {release}, true},
        {"maps", {"tile.openstreetmap.org", "nominatim.openstreetmap.org"}, true},
        {"location", {}, true},
        {"open-in-maps", {"www.openstreetmap.org"}, false},
        {"help", {website, "github.com"}, false},
        {"support-email", {}, false},
        {"crash-reports", {"reports.example.org"}, true},
        {"model-improvement", {"labels.example.org"}, true},
    };
    for (const auto& c : cases) {
        const NetworkConnection* row = connection(c.id);
        // Has to be an ASSERT, since the lines below read through the pointer.
        ASSERT_NE(row, nullptr) << c.id;
        EXPECT_EQ(row->hosts, c.hosts) << c.id;
        EXPECT_EQ(row->control.has_value(), c.control) << c.id;
        EXPECT_EQ(row->status, NetworkConnection::Status::live) << c.id;
    }
}

TEST(NetworkConnections, TheTextsSpeakOfThisComputerAndNameTheProduct) {
    const auto rows = NetworkConnections::rows(test::everyServiceSetUp());
    const auto connection = [&](const std::string& id) -> const NetworkConnection* {
        for (const auto& row : rows)
            if (row.id == id) return &row;
        return nullptr;
    };
    for (const auto& row : rows) {
        // A row without a control gives an empty string here, which passes every search below. The
        // double space check catches texts joined from parts with a space on both sides.
        for (const std::string& text : {row.title, row.when, row.sent, row.kept, row.control.value_or("")}) {
            EXPECT_EQ(text.find("Mac"), std::string::npos) << row.id << ": " << text;
            EXPECT_EQ(text.find("Finder"), std::string::npos) << row.id << ": " << text;
            EXPECT_EQ(text.find("macOS"), std::string::npos) << row.id << ": " << text;
            EXPECT_EQ(text.find("  "), std::string::npos) << row.id << ": " << text;
        }
        // control is left out because a row may have none; the other four texts must be filled in
        // for every row.
        EXPECT_FALSE(row.title.empty() || row.when.empty() || row.sent.empty() || row.kept.empty()) << row.id;
    }
    // "<version>" is literal text shown to the reader, not a slot that should have been filled in
    // by now.
    for (const std::string id : {"updates", "models", "demo-sounds"})
        EXPECT_NE(connection(id)->sent.find("(as \"Tessmere/<version>\")"), std::string::npos) << id;
    // rfind with start position 0 can match only at the very beginning, so this is a prefix test.
    EXPECT_EQ(connection("help")->when.rfind("Only when you choose Tessmere Help, ", 0), 0u);
    EXPECT_NE(connection("location")->sent.find("GeoClue"), std::string::npos);
    EXPECT_NE(connection("location")->sent.find("desktop id tessmere"), std::string::npos);
    // The hub's row names what goes there and that nothing of the library does.
    const auto hub = NetworkConnections::rows(ServiceSettings{});
    ASSERT_FALSE(hub.empty());
    EXPECT_EQ(hub.front().id, "model-hub");
    for (const std::string part : {"(as \"Tessmere/<version>\")", "names of the model files asked for",
                                   "Nothing about your samples or library."})
        EXPECT_NE(hub.front().sent.find(part), std::string::npos) << part;
}

}  // namespace
}  // namespace velk
