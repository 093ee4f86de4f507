/*
 * Checks the record of which label hash was last shared for each sample, and the JSON file that
 * keeps it. The ledger is first used in memory, then loaded from damaged or foreign files, which
 * must give an empty ledger and not an error. Saving is checked for its exact text, its file mode,
 * a full round trip and leftover files.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "TestSupport/TempDir.hpp"
#include "VelkCore/Features/App/Contribution/ContributionLedger.hpp"

namespace velk::test::contribution {
namespace {

namespace fs = std::filesystem;

const std::string hashA(64, 'a');
const std::string hashB(64, 'b');

unsigned modeOf(const fs::path& file) {
    struct stat facts {};
    EXPECT_EQ(::stat(file.c_str(), &facts), 0);
    // Keeps the permission bits with setuid, setgid and sticky, and drops the file type. If stat
    // fails, the zeroed struct makes this 0.
    return facts.st_mode & 07777;
}

TEST(ContributionLedgerTest, RemembersTheHashLastSharedPerSample) {
    ContributionLedger ledger;
    EXPECT_EQ(ledger.version, 1);
    EXPECT_TRUE(ledger.needsShare(5, hashA));
    ledger.record(5, hashA);
    EXPECT_FALSE(ledger.needsShare(5, hashA));
    EXPECT_TRUE(ledger.needsShare(5, hashB));
    EXPECT_TRUE(ledger.needsShare(6, hashA));
    EXPECT_EQ(ledger.hash(5), hashA);
    // A sample has one hash, so recording again replaces the old one.
    ledger.record(5, hashB);
    EXPECT_EQ(ledger.hash(5), hashB);
    ledger.forget(5);
    // Forgetting a sample that is not in the ledger does nothing.
    ledger.forget(5);
    EXPECT_EQ(ledger.hash(5), std::nullopt);
    EXPECT_TRUE(ledger.needsShare(5, hashB));
    ledger.record(-7, hashA);
    EXPECT_EQ(ledger.samples, (std::map<std::string, std::string>{{"-7", hashA}}));
}

TEST(ContributionLedgerTest, AFileThatIsNotALedgerOfThisVersionLoadsEmpty) {
    TempDir dir;
    const ContributionLedgerStore store{dir / "shared-labels.json"};
    EXPECT_EQ(store.load(), ContributionLedger());  // missing
    // A single bad entry voids the whole file: in the third text, sample 1 is valid but is not
    // kept, because the value of sample 2 is a number.
    for (const std::string& text : {
             std::string(R"({"version":2,"samples":{"1":"ab"}})"),
             std::string(R"({"version":1,"samples":["ab"]})"),
             std::string(R"({"version":1,"samples":{"1":"ab","2":3}})"),
             std::string(R"({"version":"1","samples":{"1":"ab"}})"),
             std::string(R"({"version":1.5,"samples":{"1":"ab"}})"),
             std::string(R"({"samples":{"1":"ab"}})"),
             std::string(R"({"version":1})"),
             std::string(R"([1])"),
             std::string(R"({"version":1,"samples":{"1":"ab")"),
             std::string("\xFF\xFE"),
         }) {
        writeFile(store.url, text);
        EXPECT_EQ(store.load(), ContributionLedger()) << text;
    }
    // The file has to go first, since create_directory does not replace it.
    fs::remove(store.url);
    fs::create_directory(store.url);
    EXPECT_EQ(store.load(), ContributionLedger());  // unreadable as a file

    const ContributionLedgerStore good{dir / "good.json"};
    // Version 1.0 equals 1 and is accepted, unlike 1.5 or the text "1" above. Key order is free
    // and the unknown key is ignored.
    writeFile(good.url, R"({"samples":{"1":"ab"},"version":1.0,"note":"kept apart"})");
    ContributionLedger expected;
    expected.record(1, "ab");
    EXPECT_EQ(good.load(), expected);
}

TEST(ContributionLedgerTest, SavedLedgersLoadAgainAndOnlyThisUserMayReadThem) {
    TempDir dir;
    const ContributionLedgerStore store{dir / "shared-labels.json"};
    ContributionLedger ledger;
    ledger.record(1042, hashA);
    store.save(ledger);
    EXPECT_EQ(readFile(store.url), R"({"version":1,"samples":{"1042":")" + hashA + R"("}})");
    EXPECT_EQ(modeOf(store.url), 0600u);

    // An earlier file with a wider mode is narrowed.
    ASSERT_EQ(::chmod(store.url.c_str(), 0644), 0);
    // For negative odd ids the remainder is -1, which still counts as true, so they get hashA like
    // the positive ones.
    for (std::int64_t id = -3; id < 500; ++id) ledger.record(id, id % 2 ? hashA : hashB);
    store.save(ledger);
    EXPECT_EQ(modeOf(store.url), 0600u);
    EXPECT_EQ(store.load(), ledger);
    // The directory may hold nothing but the ledger, so a helper file left behind by either save
    // would show up here.
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir.path())) left.push_back(entry.path().filename());
    EXPECT_EQ(left, std::vector<std::string>{"shared-labels.json"});
}

TEST(ContributionLedgerTest, TheDefaultFileLiesBesideTheLibrary) {
    TempDir dir;
    const ScopedEnv data("TESSMERE_DATA_DIR", (dir / "data").c_str());
    // The data directory does not exist yet, so asking for the default path must also create it.
    EXPECT_EQ(ContributionLedgerStore::defaultURL(), dir / "data" / "shared-labels.json");
    EXPECT_TRUE(fs::is_directory(dir / "data"));
}

}  // namespace
}  // namespace velk::test::contribution
