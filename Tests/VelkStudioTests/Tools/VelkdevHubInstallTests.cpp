// `velkdev hub-install` as a program: its failures end with the install's own
// sentence as {"error": ...} and a failed exit, the models folder untouched.
// (The real install from the hub is the network test's.)

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>

#include "TestSupport/LoopbackServer.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Features/Audio/ML/ModelInstallError.hpp"
#include "VelkdevRun.hpp"

namespace velk {
namespace {

namespace fs = std::filesystem;

TEST(VelkdevHubInstall, FailuresSayWhyAndLeaveNoPack) {
    std::atomic<int> requests{0};
    test::LoopbackServer hub([&](httplib::Server& server) {
        server.Get(R"(/.*)", [&](const httplib::Request&, httplib::Response& res) {
            ++requests;
            res.status = 404;
        });
    });
    test::TempDir dir("velkdev-hub");
    const fs::path models = dir / "models";
    struct Row {
        std::vector<std::string> extra;
        std::string error;
        bool asked;
    };
    const std::vector<Row> rows = {
        {{"--endpoint", hub.url(""), "--allow-local"}, ModelInstallError::serverRefused(404).what(), true},
        // Plain http is refused before any request without the loopback switch.
        {{"--endpoint", hub.url("")}, ModelInstallError(ModelInstallError::Case::notOffered).what(), false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.error);
        const int before = requests;
        std::vector<std::string> arguments{"hub-install", models.string(), "clap"};
        arguments.insert(arguments.end(), row.extra.begin(), row.extra.end());
        const test::VelkdevRun ran = test::runVelkdev(arguments);
        EXPECT_NE(ran.status, 0);
        ASSERT_FALSE(ran.lines.empty());
        EXPECT_EQ(ran.lines.back(), nlohmann::json({{"error", row.error}}));
        EXPECT_EQ(requests > before, row.asked);
        EXPECT_FALSE(fs::exists(models / "installed-models.json"));
        EXPECT_FALSE(fs::exists(models / "CLAPAudio.ptpackage"));
    }
    const test::VelkdevRun unknown = test::runVelkdev({"hub-install", models.string(), "deepfilternet"});
    EXPECT_NE(unknown.status, 0);
    EXPECT_EQ(unknown.lines.back(),
              nlohmann::json({{"error", "The list of models this copy of Tessmere uses offers no download of this "
                                        "model, so nothing was downloaded."}}));
}

}  // namespace
}  // namespace velk
