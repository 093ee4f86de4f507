// `velkdev contribution` end to end over a library made here, uploading to a
// loopback server.

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "TestSupport/LoopbackServer.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Features/App/Contribution/ContributionLedger.hpp"
#include "VelkCore/Features/App/Contribution/ModelContribution.hpp"
#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/DataStructures/VectorCodec.hpp"
#include "../VelkdevRun.hpp"

namespace velk {
namespace {

using nlohmann::json;

// Seeds a library with three samples, then runs the command to list those that can be contributed,
// to page through them and to upload them. Only samples with a category, set by hand or taken from
// their folder, are offered. A ledger file records the hash last shared for a sample, which
// decides whether it needs sharing again. Uploads go to a server inside the test, so the body can
// be decoded and compared with the seeded rows.
class VelkdevContributionTest : public ::testing::Test {
protected:
    // The members are set up before this body runs, so the folder exists by now. The store is
    // local and closes at the end, before a test starts the command on the same library.
    VelkdevContributionTest() {
        LibraryStore store(dir / "library.sqlite");
        auto& db = store.writeConnection();
        db.run("INSERT INTO roots(path) VALUES('/music')");
        // An empty optional is bound as NULL, meaning that nothing was set by hand.
        struct Seeded {
            const char* relPath;
            const char* name;
            std::optional<std::string> manual;
            std::optional<std::string> moods;
        };
        // The first row has a category set by hand, the second has none and a folder that gives
        // none, and the third takes Kick from its folder. Its two moods are joined by the
        // character 1F. The literal is split after it because the d and a of dark are hex digits
        // and would be read as part of the escape.
        for (const Seeded& s : std::vector<Seeded>{{"one/a.wav", "a", "Kick", std::nullopt},
                                                   {"misc/b.wav", "b", std::nullopt, std::nullopt},
                                                   {"Drums/Kick/c.wav", "c", std::nullopt, "warm\x1F" "dark"}})
            db.run("INSERT INTO samples(root_id, rel_path, name, ext, size, mtime, status, model_version, embedding, "
                   "category_manual, moods_manual) VALUES(1, ?, ?, 'wav', 1, 0, 'ok', 'laion-clap-htsat-v2', ?, ?, ?)",
                   {s.relPath, s.name,
                    VectorCodec::encodeFloat16(std::vector<float>{1.0f, -2.0f, 0.5f}), s.manual, s.moods});
    }

    test::TempDir dir;
    // The folder must be declared before the variable that holds its path, since members are
    // initialised in this order.
    test::TempDir models{"models"};
    test::ScopedEnv noModel{"TESSMERE_MODELS_DIR", models.path().c_str()};  // the bare version tag
    std::string library = dir.path().string();
};

TEST_F(VelkdevContributionTest, PrintsTheCountAndAPageOfCandidates) {
    const test::VelkdevRun all = test::runVelkdev({"contribution", "--library", library});
    ASSERT_EQ(all.status, 0);
    ASSERT_EQ(all.lines.size(), 1u);
    const json& printed = all.lines[0];
    // Sample 2 has no category, so two of the three seeded samples count.
    EXPECT_EQ(printed["eligible"], 2);
    // The seeded embedding has three numbers, and the dimension is read from it.
    EXPECT_EQ(printed["dimension"], 3);
    ASSERT_EQ(printed["candidates"].size(), 2u);
    const json& first = printed["candidates"][0];
    EXPECT_EQ(first["sampleID"], 1);
    EXPECT_EQ(first["category"], "Kick");
    EXPECT_EQ(first["source"], "manual");
    EXPECT_EQ(first["moods"], nullptr);
    EXPECT_EQ(first["needsShare"], true);
    // A SHA-256 hash in hex has 64 characters, and the ledger below needs this same text.
    EXPECT_EQ(first["hash"].get<std::string>().size(), 64u);
    const json& second = printed["candidates"][1];
    EXPECT_EQ(second["sampleID"], 3);
    EXPECT_EQ(second["source"], "folder");
    // The moods were stored as warm, then dark, and are printed in sorted order.
    EXPECT_EQ(second["moods"], (json{"dark", "warm"}));
    EXPECT_FALSE(printed.contains("upload"));

    // The ledger holds the first one's hash; the page after it holds the other.
    ContributionLedger ledger;
    ledger.record(1, first["hash"].get<std::string>());
    // This recorded hash does not match that of sample 3, so the sample still needs sharing. Being
    // in the ledger is not enough.
    ledger.record(3, std::string(64, '0'));
    ContributionLedgerStore{dir / "shared-labels.json"}.save(ledger);
    // A limit of 1 keeps the page to sample 1. It is still listed although its hash matches, only
    // with needsShare false.
    const test::VelkdevRun paged = test::runVelkdev({"contribution", "--library", library, "--ledger",
                                                     (dir / "shared-labels.json").string(), "--limit", "1"});
    ASSERT_EQ(paged.lines.size(), 1u);
    ASSERT_EQ(paged.lines[0]["candidates"].size(), 1u);
    EXPECT_EQ(paged.lines[0]["candidates"][0]["needsShare"], false);
    // Paging goes by sample id: after 1 means ids above 1, so the page starts at sample 3.
    const test::VelkdevRun next = test::runVelkdev({"contribution", "--library", library, "--ledger",
                                                    (dir / "shared-labels.json").string(), "--after", "1"});
    ASSERT_EQ(next.lines.size(), 1u);
    ASSERT_EQ(next.lines[0]["candidates"].size(), 1u);
    EXPECT_EQ(next.lines[0]["candidates"][0]["sampleID"], 3);
    EXPECT_EQ(next.lines[0]["candidates"][0]["needsShare"], true);
}

TEST_F(VelkdevContributionTest, UploadsThePageAndPrintsTheCounts) {
    // The handler runs on the server's own thread, so the body is written and read under this
    // lock.
    std::mutex lock;
    std::string received;
    test::LoopbackServer server([&](httplib::Server& s) {
        s.Post("/v1/contributions", [&](const httplib::Request& request, httplib::Response& response) {
            std::lock_guard guard(lock);
            received = request.body;
            // The counts are made up by the server, so seeing them in the output shows that the
            // reply was read. The total of 2 agrees with the two rows sent.
            response.set_content(R"({"accepted": 1, "duplicates": 1})", "application/json");
        });
    });
    const test::VelkdevRun ran =
        test::runVelkdev({"contribution", "--library", library, "--upload", server.url("/v1/contributions")});
    ASSERT_EQ(ran.status, 0);
    ASSERT_EQ(ran.lines.size(), 1u);
    EXPECT_EQ(ran.lines[0]["upload"], (json{{"accepted", 1}, {"duplicates", 1}, {"total", 2}}));
    std::lock_guard guard(lock);
    // Decoding can fail and gives an optional, which is why it is asserted before use.
    const auto batch = ModelContribution::decoded(received);
    ASSERT_TRUE(batch);
    EXPECT_EQ(batch->rows.size(), 2u);
    EXPECT_EQ(batch->modelVersion, "laion-clap-htsat-v2");
    EXPECT_EQ(batch->embeddingDimension, 3);
}

TEST_F(VelkdevContributionTest, FailuresPrintTheirSentence) {
    std::string closed;
    {
        // The server lives only inside this block. Its address is kept after it has stopped, so
        // the upload finds nothing listening there.
        test::LoopbackServer server([](httplib::Server&) {});
        closed = server.url("/v1/contributions");
    }
    struct Case {
        std::vector<std::string> arguments;
        std::string error;
    };
    // The cases cover a failed connection, a missing option and a number that does not parse. The
    // vector is a temporary, but a range-based for loop keeps it alive until the loop ends.
    for (const Case& c : std::vector<Case>{
             {{"contribution", "--library", library, "--upload", closed},
              "Nothing was shared. Check your connection and try again."},
             {{"contribution"}, "--library is required."},
             {{"contribution", "--library", library, "--limit", "many"}, "Not a whole number: many"},
         }) {
        const test::VelkdevRun ran = test::runVelkdev(c.arguments);
        EXPECT_NE(ran.status, 0);
        ASSERT_EQ(ran.lines.size(), 1u);
        EXPECT_EQ(ran.lines[0], (json{{"error", c.error}}));
    }
}

}  // namespace
}  // namespace velk
