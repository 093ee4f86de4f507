#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "VelkCore/Features/App/Support/HelpLinks.hpp"
#include "VelkCore/Features/App/Support/NetworkConnections.hpp"
#include "VelkCore/Features/Updates/HostingURLs.hpp"
#include "VelkCore/Support/Text/WebAddress.hpp"

namespace velk {
namespace {

TEST(NetworkConnections, TheRowsComeInTheirFixedOrderAndAreFoundByID) {
    const auto& rows = NetworkConnections::all();
    std::vector<std::string> ids;
    for (const auto& row : rows) ids.push_back(row.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"updates", "models", "demo-sounds", "maps", "location", "open-in-maps",
                                             "help", "support-email", "crash-reports", "model-improvement"}));
    EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), ids.size());
    EXPECT_EQ(NetworkConnections::connection("updates"), &rows.front());
    EXPECT_EQ(NetworkConnections::connection("help"), &rows[6]);
    EXPECT_EQ(NetworkConnections::connection("telemetry"), nullptr);
    EXPECT_EQ(NetworkConnections::connection(""), nullptr);
    // Built once: the same rows every time.
    EXPECT_EQ(&NetworkConnections::all(), &rows);
}

TEST(NetworkConnections, HostsControlsAndStatusByRow) {
    const std::string release = WebAddress::parse(HostingURLs::releases())->host();
    ASSERT_FALSE(release.empty());
    const std::string website = WebAddress::parse(PublicWebsite::home())->host();
    struct Case {
        std::string id;
        std::vector<std::string> hosts;
        bool control;
    };
    const Case cases[] = {
        {"updates", {release}, true},
        {"models", {release}, true},
        {"demo-sounds", {release}, true},
        {"maps", {}, true},
        {"location", {}, true},
        {"open-in-maps", {"maps.apple.com"}, false},
        {"help", {website, "github.com"}, false},
        {"support-email", {}, false},
        {"crash-reports", {ServiceAddresses::crashReportsHost()}, true},
        {"model-improvement", {ServiceAddresses::contributionHost()}, true},
    };
    for (const auto& c : cases) {
        const NetworkConnection* row = NetworkConnections::connection(c.id);
        ASSERT_NE(row, nullptr) << c.id;
        EXPECT_EQ(row->hosts, c.hosts) << c.id;
        EXPECT_EQ(row->control.has_value(), c.control) << c.id;
        EXPECT_EQ(row->status, NetworkConnection::Status::live) << c.id;
    }
}

TEST(NetworkConnections, TheTextsSpeakOfThisComputerAndNameTheProduct) {
    for (const auto& row : NetworkConnections::all()) {
        for (const std::string& text : {row.title, row.when, row.sent, row.kept, row.control.value_or("")}) {
            EXPECT_EQ(text.find("Mac"), std::string::npos) << row.id << ": " << text;
            EXPECT_EQ(text.find("Finder"), std::string::npos) << row.id << ": " << text;
            EXPECT_EQ(text.find("macOS"), std::string::npos) << row.id << ": " << text;
            EXPECT_EQ(text.find("  "), std::string::npos) << row.id << ": " << text;
        }
        EXPECT_FALSE(row.title.empty() || row.when.empty() || row.sent.empty() || row.kept.empty()) << row.id;
    }
    for (const std::string id : {"updates", "models", "demo-sounds"})
        EXPECT_NE(NetworkConnections::connection(id)->sent.find("(as \"Tessmere/<version>\")"), std::string::npos) << id;
    EXPECT_EQ(NetworkConnections::connection("help")->when.rfind("Only when you choose Tessmere Help, ", 0), 0u);
    EXPECT_EQ(NetworkConnections::connection("location")->sent,
              "Nothing: this version cannot look up where the computer is.");
}

}  // namespace
}  // namespace velk
