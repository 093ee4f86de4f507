// `velkdev release-feed`, `update-check` and `release-notes` end to end: a
// feed published step by step reads back through the reader's checks.

#include <gtest/gtest.h>

#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "TestSupport/LoopbackServer.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Model/Product/ProductIdentity.hpp"
#include "VelkCore/Model/Product/ReleaseVersion.hpp"
#include "VelkCore/Support/Crypto/Ed25519.hpp"
#include "VelkCore/Support/Crypto/PostQuantumSignature.hpp"
#include "../VelkdevRun.hpp"

namespace velk {
namespace {

// A private key made for the test, as Base64 of its raw bytes, and its
// public key's Base64.
struct TestKey {
    // Base64 text of the raw private bytes, in the form the tests write to the file passed as
    // --key-file.
    std::string privateBase64;
    std::string publicBase64;
};

// Fills a buffer of Ed25519::keyBytes random bytes, keeping the low eight bits of each draw, and
// derives the public half from it. Each call makes a fresh pair, so a second makeKey() in a test
// stands for a key that did not sign the feed.
TestKey makeKey() {
    std::random_device random;
    std::vector<std::uint8_t> raw(Ed25519::keyBytes);
    for (auto& byte : raw) byte = static_cast<std::uint8_t>(random());
    const auto key = Ed25519PrivateKey::fromRaw(raw);
    return {Base64::encode(raw), Base64::encode(key->publicKey().raw)};
}

// Runs velkdev and writes its one line to `file`.
nlohmann::json ranInto(const std::vector<std::string>& arguments, const std::filesystem::path& file) {
    const test::VelkdevRun ran = test::runVelkdev(arguments);
    // arguments[1] labels the failure, so callers must pass at least a command and one more
    // argument. A failed status does not stop the helper: a single error line would still be
    // written and returned.
    EXPECT_EQ(ran.status, 0) << arguments[1];
    // ASSERT_EQ cannot be used here because it returns without a value, so the count is checked by
    // hand. On a wrong count `file` is left as it was and the result is a null JSON value.
    if (ran.lines.size() != 1) {
        ADD_FAILURE() << arguments[1] << " printed " << ran.lines.size() << " lines";
        return nullptr;
    }
    // Written after the process has ended, so a command may read the same path its result is
    // stored to, as `release-feed add` does with feed.json below.
    test::writeFile(file, ran.lines[0].dump());
    return ran.lines[0];
}

// Chains four commands through files: entry, add, sign, verify. Each step reads what ranInto
// stored for the step before, so their order matters.
TEST(VelkdevReleaseFeedTest, APublishedFeedVerifies) {
    test::TempDir dir{"feed"};
    const TestKey key = makeKey();
    // The key file ends in a newline here and has none in the update-check test, so signing has to
    // accept both.
    test::writeFile(dir / "key.txt", key.privateBase64 + "\n");
    const std::string tag = "v1.5.0-build.3";
    // The file name must come from the same tag that is passed to `entry`, because the expected
    // download address ends in this name.
    const auto archive = dir / ProductIdentity::current().releaseAssetName(*ReleaseVersion::fromTag(tag));
    // Three known bytes fix both the size (3) and the SHA-256 digest expected below.
    test::writeFile(archive, "abc");

    const auto entry = ranInto({"release-feed", "entry", archive.string(), "--tag", tag, "--channel", "beta", "--notes",
                                "Fixes.", "--minimum", "2.31", "--base", "https://releases.example.org"},
                               dir / "entry.json");
    EXPECT_EQ(entry["download"], "https://releases.example.org/" + tag + "/" + archive.filename().string());
    EXPECT_EQ(entry["sha256"], "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // feed.json does not exist yet, so this also covers adding to a feed that has not been
    // started. The result then becomes feed.json.
    const auto feed = ranInto({"release-feed", "add", (dir / "feed.json").string(), (dir / "entry.json").string()},
                              dir / "feed.json");
    EXPECT_EQ(feed["releases"].size(), 1u);
    const auto envelope = ranInto(
        {"release-feed", "sign", (dir / "feed.json").string(), "--key-file", (dir / "key.txt").string()},
        dir / "release-feed.json");
    EXPECT_EQ(envelope["format"], 1);
    // Signing with --key-file alone leaves the field out altogether, rather than writing it empty.
    EXPECT_FALSE(envelope.contains("postQuantumSignatures"));

    const test::VelkdevRun verified =
        test::runVelkdev({"release-feed", "verify", (dir / "release-feed.json").string(), "--key", key.publicBase64});
    EXPECT_EQ(verified.status, 0);
    ASSERT_EQ(verified.lines.size(), 1u);
    // The whole object is compared, so an extra field would fail. The download address and the
    // notes given to `entry` are not part of what verify prints.
    EXPECT_EQ(verified.lines[0], nlohmann::json::parse(R"({"releases": [{"channel": "beta", "tag": "v1.5.0-build.3",
        "size": 3, "sha256": "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",
        "minimumSystemVersion": "2.31"}]})"));

    // Same envelope, different public key: the run must fail with the reader's sentence and print
    // no releases.
    const test::VelkdevRun stranger = test::runVelkdev(
        {"release-feed", "verify", (dir / "release-feed.json").string(), "--key", makeKey().publicBase64});
    EXPECT_NE(stranger.status, 0);
    ASSERT_EQ(stranger.lines.size(), 1u);
    EXPECT_EQ(stranger.lines[0]["error"], "The list of updates could not be verified, so no update was offered.");
}

TEST(VelkdevReleaseFeedTest, TheUpdateCheckAsksTheServersFeed) {
    test::TempDir dir{"check"};
    const TestKey key = makeKey();
    test::writeFile(dir / "key.txt", key.privateBase64);
    // An empty but properly signed feed, so the null update below means that nothing was offered,
    // not that the check failed.
    test::writeFile(dir / "feed.json", R"({"releases": []})");
    const auto envelope =
        ranInto({"release-feed", "sign", (dir / "feed.json").string(), "--key-file", (dir / "key.txt").string()},
                dir / "release-feed.json");
    // Written on the server's thread, read on the test's.
    std::mutex agentsLock;
    // Declared before the server, like the lock and the envelope, so all three outlive the handler
    // that refers to them.
    std::vector<std::string> agents;
    test::LoopbackServer server([&](httplib::Server& s) {
        s.Get("/release-feed.json", [&](const httplib::Request& req, httplib::Response& res) {
            const std::lock_guard guard(agentsLock);
            agents.push_back(req.get_header_value("User-Agent"));
            res.set_content(envelope.dump(), "application/json");
        });
    });
    const std::string base = server.url("");
    // The loopback server speaks plain http, which needs --allow-local; the next test shows the
    // refusal without it.
    const test::VelkdevRun upToDate = test::runVelkdev({"update-check", "--installed", "1.4.0", "--build", "12",
                                                        "--channel", "beta", "--base", base, "--key",
                                                        key.publicBase64, "--allow-local"});
    EXPECT_EQ(upToDate.status, 0);
    ASSERT_EQ(upToDate.lines.size(), 1u);
    EXPECT_EQ(upToDate.lines[0], nlohmann::json::parse(R"({"update": null})"));
    {
        // The lock is held for this comparison alone. The next run makes the handler take the same
        // lock, so keeping it would leave that request, and the test waiting on it, stuck.
        const std::lock_guard guard(agentsLock);
        // One element means the check made exactly one request for the feed. The agent carries the
        // version without the build number, although --build 12 was given.
        EXPECT_EQ(agents, std::vector<std::string>{"Tessmere/1.4.0"});
    }

    const test::VelkdevRun otherKey = test::runVelkdev({"update-check", "--installed", "1.4.0", "--base", base,
                                                        "--key", makeKey().publicBase64, "--allow-local"});
    EXPECT_NE(otherKey.status, 0);
    ASSERT_EQ(otherKey.lines.size(), 1u);
    EXPECT_EQ(otherKey.lines[0]["error"], "The list of updates could not be verified, so no update was offered.");
}

// Two different failures against the same dead address: a connection that was tried, and an
// address turned down for being plain http.
TEST(VelkdevReleaseFeedTest, TheUpdateCheckReportsWhatStoppedIt) {
    // Nothing listens on port 1 of the loopback address.
    const test::VelkdevRun unreachable =
        test::runVelkdev({"update-check", "--installed", "1.4.0", "--build", "12", "--base", "http://127.0.0.1:1",
                          "--key", makeKey().publicBase64, "--allow-local"});
    EXPECT_NE(unreachable.status, 0);
    ASSERT_EQ(unreachable.lines.size(), 1u);
    EXPECT_TRUE(unreachable.lines[0]["error"].is_string());
    // The wording of a failed connection is left open, but it must differ from the general
    // sentence that the run without --allow-local gets below.
    EXPECT_NE(unreachable.lines[0]["error"], "The update server could not be reached. Try again later.");

    const test::VelkdevRun plainHTTP = test::runVelkdev(
        {"update-check", "--installed", "1.4.0", "--base", "http://127.0.0.1:1", "--key", makeKey().publicBase64});
    ASSERT_EQ(plainHTTP.lines.size(), 1u);
    EXPECT_EQ(plainHTTP.lines[0]["error"], "The update server could not be reached. Try again later.");
}

TEST(VelkdevReleaseFeedTest, ReleaseNotesAndTheirWindow) {
    test::TempDir dir{"notes"};
    // The input exercises three changes at once: the title line is dropped, "Unreleased" becomes
    // "Not released yet", and the bullet wrapped over two lines is joined into "One line."
    test::writeFile(dir / "CHANGELOG.md", "# Changelog\n## Unreleased\n- One\n  line.\n");
    const test::VelkdevRun ran =
        test::runVelkdev({"release-notes", (dir / "CHANGELOG.md").string(), "--screen", "900x500"});
    EXPECT_EQ(ran.status, 0);
    ASSERT_EQ(ran.lines.size(), 1u);
    EXPECT_EQ(ran.lines[0], nlohmann::json::parse(R"({"text": "## Not released yet\n- One line.\n", "width": 560.0,
        "height": 140.0})"));
    // With no path the command falls back to its bundled notes. Their text changes with the
    // product, so just its type and the fixed width are checked.
    const test::VelkdevRun bundled = test::runVelkdev({"release-notes"});
    ASSERT_EQ(bundled.lines.size(), 1u);
    EXPECT_TRUE(bundled.lines[0]["text"].is_string());
    EXPECT_EQ(bundled.lines[0]["width"], 560.0);
    // A file that does not exist gives a null text on the one output line, not an error object.
    const test::VelkdevRun missing = test::runVelkdev({"release-notes", (dir / "none.md").string()});
    ASSERT_EQ(missing.lines.size(), 1u);
    EXPECT_TRUE(missing.lines[0]["text"].is_null());
}

}  // namespace
}  // namespace velk
