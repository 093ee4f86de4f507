// `velkdev app --updates-feed`: the model, taken for a release, checks a feed
// published and signed with velkdev's own tools and served on this machine.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "TestSupport/LoopbackServer.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Model/Product/ProductIdentity.hpp"
#include "VelkCore/Model/Product/ReleaseVersion.hpp"
#include "VelkCore/Support/Concurrency/HandOff.hpp"
#include "VelkCore/Support/Crypto/Ed25519.hpp"
#include "VelkCore/Support/Crypto/PostQuantumSignature.hpp"
#include "../VelkdevRun.hpp"

namespace velk {
namespace {

// Builds a signed update feed by running velkdev's own feed commands, serves it from a loopback
// server and lets `velkdev app` check it while posing as a given release. Before each test the
// fixture makes a new key pair, an archive, a feed entry, a feed and the signed envelope, each
// step reading the file the one before it wrote. `check` then runs the app against that server
// with the matching public key, and the tests vary the posed version, the answer to the prompt and
// the feed's address.
nlohmann::json onlyLine(const std::vector<std::string>& arguments) {
    const test::VelkdevRun ran = test::runVelkdev(arguments);
    // Reads the second argument for the message, so callers must pass at least two.
    EXPECT_EQ(ran.status, 0) << arguments[1];
    if (ran.lines.size() != 1) {
        ADD_FAILURE() << arguments[1] << " printed " << ran.lines.size() << " lines";
        // A function with a return value cannot use ASSERT, so the failure is recorded and null
        // handed back. The caller goes on with it, and a failed feed command shows up here first.
        return nullptr;
    }
    return ran.lines[0];
}

// A feed offering one stable release, 1.5.0 (its archive on the release
// server), served here at /release-feed.json.
class VelkdevAppUpdatesTest : public testing::Test {
protected:
    void SetUp() override {
        std::random_device random;
        std::vector<std::uint8_t> raw(Ed25519::keyBytes);
        // The cast keeps the low 8 bits of each random number.
        for (auto& byte : raw) byte = static_cast<std::uint8_t>(random());
        test::writeFile(dir / "key.txt", Base64::encode(raw));
        // The key file and this public key come from the same raw bytes; the app is given only the
        // public half, through `--feed-key`.
        publicKey = Base64::encode(Ed25519PrivateKey::fromRaw(raw)->publicKey().raw);

        const std::string tag = "v1.5.0-build.3";
        // The archive carries the product's own asset name for this tag, and the same tag is
        // passed to the entry command below.
        const auto archive = dir / ProductIdentity::current().releaseAssetName(*ReleaseVersion::fromTag(tag));
        test::writeFile(archive, "abc");
        test::writeFile(dir / "entry.json",
                        onlyLine({"release-feed", "entry", archive.string(), "--tag", tag, "--channel", "stable",
                                  "--notes", "## New\n- Faster scans", "--minimum", "2.17", "--base", releaseBase})
                            .dump());
        // The command runs while the arguments are being evaluated, before `writeFile` creates
        // feed.json. It therefore starts from a feed that does not exist yet, and its output
        // becomes the first one.
        test::writeFile(dir / "feed.json",
                        onlyLine({"release-feed", "add", (dir / "feed.json").string(), (dir / "entry.json").string()})
                            .dump());
        envelope = onlyLine({"release-feed", "sign", (dir / "feed.json").string(), "--key-file",
                             (dir / "key.txt").string()})
                       .dump();
        // The server's thread reads it for a velkdev started after this,
        // through a socket, an order ThreadSanitizer cannot see.
        HandOff::released(&envelope);
    }

    test::VelkdevRun check(std::vector<std::string> extra) {
        std::vector<std::string> arguments{"app",          "--library",        (dir / "library").string(),
                                           "--updates-feed", server.url("/release-feed.json"), "--feed-key",
                                           publicKey, "--release-base", releaseBase};
        // The extra options go after the common ones, so each test states only what sets its run
        // apart.
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        return test::runVelkdev(arguments);
    }

    // The builds under test name no release server; the feed's archives lie
    // on this one, a closed port of the loopback address that nothing reaches.
    static constexpr const char* releaseBase = "https://127.0.0.1:1";
    test::TempDir dir{"updates"};
    std::string publicKey;
    std::string envelope;
    // Declared last, so it is destroyed first, while the envelope its handler reads still exists.
    // The handler reads the envelope at each request, not at construction, which is why `SetUp`
    // can fill it in later.
    test::LoopbackServer server{[this](httplib::Server& s) {
        s.Get("/release-feed.json", [this](const httplib::Request&, httplib::Response& res) {
            HandOff::acquired(&envelope);
            res.set_content(envelope, "application/json");
        });
    }};
};

TEST_F(VelkdevAppUpdatesTest, AManualCheckOffersTheReleaseAndSkipsIt) {
    // 1.4.0 is older than the 1.5.0 on offer, so a prompt appears, and `--answer` replies to it.
    const auto ran = check({"--as-release", "1.4.0", "--manual", "--answer", "skip"});
    ASSERT_EQ(ran.status, 0);
    ASSERT_EQ(ran.lines.size(), 1u);
    const auto& updates = ran.lines[0]["updates"];
    EXPECT_EQ(updates["states"], nlohmann::json::parse(R"(["idle", "checking", "idle"])"));
    // In the raw string, \n stays two characters until the JSON parser turns them into a line
    // break. The real line break between the members is mere whitespace to the parser.
    EXPECT_EQ(updates["prompt"], nlohmann::json::parse(R"({"message": "A new Tessmere update is available",
        "informative": "Version 1.5.0 is ready.", "notes": "## New\n- Faster scans"})"));
    EXPECT_EQ(updates["alert"], nullptr);
    EXPECT_TRUE(updates["lastCheck"].is_number());
    // The skipped release is remembered by its full tag, though the prompt shows only 1.5.0.
    EXPECT_EQ(updates["skippedTag"], "v1.5.0-build.3");
}

TEST_F(VelkdevAppUpdatesTest, TheLatestReleaseAndAFeedOutOfReachAnswerInTheAlert) {
    // 1.6.0 is newer than the feed's 1.5.0, so nothing is offered and the alert names the running
    // version.
    const auto latest = check({"--as-release", "1.6.0", "--manual"});
    ASSERT_EQ(latest.lines.size(), 1u);
    EXPECT_EQ(latest.lines[0]["updates"]["prompt"], nullptr);
    EXPECT_EQ(latest.lines[0]["updates"]["alert"], "Tessmere 1.6.0 is the latest version available.");

    // Nothing listens on port 1 of the loopback address.
    const test::VelkdevRun unreachable =
        test::runVelkdev({"app", "--library", (dir / "library").string(), "--updates-feed",
                          "http://127.0.0.1:1/release-feed.json", "--feed-key", publicKey, "--as-release", "1.4.0"});
    ASSERT_EQ(unreachable.lines.size(), 1u);
    const auto& updates = unreachable.lines[0]["updates"];
    EXPECT_EQ(updates["alert"], nullptr) << "an automatic check fails quietly";
    // A failed check leaves no time behind; the value is null although the run above used the same
    // library folder.
    EXPECT_EQ(updates["lastCheck"], nullptr);
    EXPECT_EQ(updates["states"], nlohmann::json::parse(R"(["idle", "checking", "idle"])"));

    // Only `--manual` is added to the run above, so that option alone turns the quiet failure into
    // an alert.
    const test::VelkdevRun reported = test::runVelkdev(
        {"app", "--library", (dir / "library").string(), "--updates-feed", "http://127.0.0.1:1/release-feed.json",
         "--feed-key", publicKey, "--as-release", "1.4.0", "--manual"});
    ASSERT_EQ(reported.lines.size(), 1u);
    EXPECT_EQ(reported.lines[0]["updates"]["alert"],
              "Could not check for updates. The update server could not be reached. Try again later.");
}

TEST_F(VelkdevAppUpdatesTest, AnUpdateThatCannotBeFetchedEndsInItsSentenceAndLeavesTheFolder) {
    // The feed's archive lies on the release server, which a test never reaches.
    const auto app = dir / "Applications" / "tessmere";
    // Stands for the installed program; its content is compared after the failed update to show
    // that the folder was left alone.
    test::writeFile(app / "bin" / "tessmere", "the installed copy");
    const auto ran = check({"--as-release", "1.4.0", "--manual", "--answer", "update", "--app-folder", app.string(),
                            "--restart"});
    EXPECT_NE(ran.status, 0);
    ASSERT_EQ(ran.lines.size(), 1u);
    // Only the start of the sentence is fixed, as the rest depends on how the fetch failed. If
    // there is no error, `value` gives an empty string and the check fails with the whole line
    // shown.
    EXPECT_TRUE(ran.lines[0].value("error", std::string()).starts_with("Could not update Tessmere. "))
            << ran.lines[0].dump();
    EXPECT_EQ(test::readFile(app / "bin" / "tessmere"), "the installed copy");
}

TEST_F(VelkdevAppUpdatesTest, OptionsItCannotReadEndTheRun) {
    // "soon" is not a version and "never" is not an answer. The third list is valid word by word
    // but lacks the `--app-folder` that the test above passes.
    for (const auto& extra : std::vector<std::vector<std::string>>{{"--as-release", "soon"},
                                                                   {"--as-release", "1.4.0", "--answer", "never"},
                                                                   // Nothing to install over: nothing is fetched.
                                                                   {"--as-release", "1.4.0", "--answer", "update"}}) {
        const auto ran = check(extra);
        EXPECT_NE(ran.status, 0) << extra.back();
        ASSERT_EQ(ran.lines.size(), 1u);
        EXPECT_TRUE(ran.lines[0].contains("error")) << ran.lines[0].dump();
    }
}

}  // namespace
}  // namespace velk
