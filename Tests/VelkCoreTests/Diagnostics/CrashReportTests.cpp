/*
 * Tests how a diagnostic payload becomes report text and how payloads are stored until they have
 * been handled. The text tests pass JSON to CrashReport::make and look at the header line by line,
 * at what the body keeps or redacts, and at the length limit. The store tests run `save`,
 * `pending` and `finish` on a real folder. There, handled.txt remembers the ids of finished
 * payloads, so the same payload is not stored again after its file is gone.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "TestSupport/TempDir.hpp"
#include "VelkCore/Features/App/Diagnostics/CrashReport.hpp"
#include "VelkCore/Support/Files/FileBytes.hpp"

namespace velk {
namespace {

using test::TempDir;

// Without a version the header says "development build" in its place.
const SystemDescription development{std::nullopt, "Linux 6.1.0", "Test Machine"};

std::optional<CrashReport> make(const std::string& payload, const std::vector<std::string>& terms = {}) {
    return CrashReport::make(payload, development, terms);
}

std::string line(const std::string& text, int index) {
    std::size_t start = 0;
    // Each round moves just past the next newline, so index 0 is the first line. The text must
    // have that many lines: a failed search gives npos, and adding 1 wraps round to the start of
    // the text.
    for (int i = 0; i < index; ++i) start = text.find('\n', start) + 1;
    return text.substr(start, text.find('\n', start) - start);
}

TEST(CrashReportTest, PayloadsThatAreNoReportGiveNothing) {
    // Besides text that is no JSON, these are valid documents without a usable diagnostic: an
    // empty list, a list of numbers, and an object where a list belongs.
    for (const char* payload : {"{}", "[]", "not json", "{\"crashDiagnostics\": []}",
                                "{\"crashDiagnostics\": [1, 2]}", "{\"hangDiagnostics\": {\"a\": 1}}"})
        EXPECT_FALSE(make(payload)) << payload;
}

TEST(CrashReportTest, HeaderNamesKindSystemTimesAndWhatHappened) {
    struct Case {
        const char* payload;
        CrashReport::Kind kind;
        const char* first;
        const char* between;
        const char* happened;
    };
    // A time that is missing or is not a string, such as the number 4, is shown as "?". An empty
    // crash list does not make a crash report, so the third case is a hang. Where a diagnostic has
    // no details, a general phrase takes their place.
    const Case cases[] = {
        {R"({"crashDiagnostics": [{"diagnosticMetaData": {"terminationReason": "Namespace SIGNAL, Code 11",
            "signal": 11, "exceptionType": 1}}], "timeStampBegin": "a", "timeStampEnd": "b"})",
         CrashReport::Kind::crash, "Tessmere crash report", "Between a and b",
         "What happened: Namespace SIGNAL, Code 11 (signal 11, exceptionType 1)"},
        {R"({"crashDiagnostics": [{}]})", CrashReport::Kind::crash, "Tessmere crash report", "Between ? and ?",
         "What happened: quit unexpectedly"},
        {R"({"crashDiagnostics": [], "hangDiagnostics": [{"diagnosticMetaData": {"hangDuration": "3.5 seconds"}}],
            "timeStampBegin": 4})",
         CrashReport::Kind::hang, "Tessmere hang report", "Between ? and ?",
         "What happened: stopped responding for 3.5 seconds"},
        {R"({"hangDiagnostics": [{}]})", CrashReport::Kind::hang, "Tessmere hang report", "Between ? and ?",
         "What happened: stopped responding for a while"},
    };
    for (const auto& c : cases) {
        const auto report = make(c.payload);
        ASSERT_TRUE(report) << c.payload;
        EXPECT_EQ(report->kind, c.kind);
        EXPECT_EQ(line(report->text, 0), c.first);
        EXPECT_EQ(line(report->text, 1), "Tessmere (development build), Linux 6.1.0, Test Machine");
        EXPECT_EQ(line(report->text, 2), c.between);
        EXPECT_EQ(line(report->text, 3), c.happened);
        // An empty line separates the header from the body.
        EXPECT_EQ(line(report->text, 4), "");
    }
}

TEST(CrashReportTest, BodyDropsRegionFormatKeepsTheRestSortedAndIsRedacted) {
    const auto report = make(R"({"crashDiagnostics": [{"diagnosticMetaData": {"regionFormat": "DE",
        "zeta": "/home/ada/Sounds/kick.wav", "alpha": "ada's machine"}}],
        "hangDiagnostics": [{"diagnosticMetaData": {"regionFormat": "FR", "hangDuration": "2 s"}}]})",
                             {"ada"});
    ASSERT_TRUE(report);
    // Both lists carry a regionFormat, so it has to be dropped from the hang as well, although the
    // crash decides the kind of report.
    EXPECT_EQ(report->text.find("regionFormat"), std::string::npos);
    EXPECT_NE(report->text.find("\"hangDiagnostics\""), std::string::npos);
    // The payload has zeta before alpha, so the order in the text can only come from sorting.
    EXPECT_LT(report->text.find("\"alpha\""), report->text.find("\"zeta\""));
    // The term occurs as a folder name in a path and as a plain word in "ada's machine", and must
    // vanish from both. The file name at the end of the path goes too, although it is not a listed
    // term.
    EXPECT_EQ(report->text.find("ada"), std::string::npos);
    EXPECT_EQ(report->text.find("kick.wav"), std::string::npos);
    // Slashes appear as they are, not in the escaped form that JSON also allows.
    EXPECT_EQ(report->text.find("\\/"), std::string::npos);
}

// A diagnostic whose threads carry `filler` bytes each: one attributed, `others` not.
std::string threads(std::size_t filler, int others, const std::string& letter = "x") {
    // Only the first byte of `letter` is repeated, so characters of several bytes cannot be made
    // here; the test that needs them builds its own payload.
    std::string stacks = R"({"threadAttributed": true, "frames": ")" + std::string(filler, letter[0]) + "\"}";
    for (int i = 0; i < others; ++i)
        stacks += R"(, {"threadAttributed": false, "frames": ")" + std::string(filler, letter[0]) + "\"}";
    return R"({"crashDiagnostics": [{"callStackTree": {"callStacks": [)" + stacks + "]}}]}";
}

TEST(CrashReportTest, LongReportsKeepTheAttributedThreadThenAreCutAtALine) {
    // 68 KB in all, 34 KB attributed: the reduced form, whole.
    const auto reduced = make(threads(34'000, 1));
    ASSERT_TRUE(reduced);
    EXPECT_LE(reduced->text.size(), CrashReport::maximumBytes);
    EXPECT_EQ(reduced->text.find("(shortened to 64 KB)"), std::string::npos);
    // The other thread was left out, which made the report fit, so nothing had to be cut and the
    // marker is absent.
    EXPECT_EQ(reduced->text.find("\"threadAttributed\": false"), std::string::npos);

    // Still too long: cut, also where the cut falls inside a three-byte character.
    for (const std::string letter : {"x", "\xE2\x82\xAC"}) {
        // The single thread is the attributed one, so leaving out others saves nothing and 70,000
        // bytes have to be cut.
        std::string payload = threads(70'000, 0);
        if (letter != "x") {
            std::string many;
            // 25,000 characters of three bytes make 75,000 bytes, so the first string alone passes
            // the limit and the cut falls within a run of such characters.
            for (int i = 0; i < 25'000; ++i) many += letter;
            payload = R"({"crashDiagnostics": [{"a": ")" + many + R"(", "b": ")" + many + "\"}]}";
        }
        const auto cut = make(payload);
        ASSERT_TRUE(cut);
        // The limit covers the whole text, including the marker added at its end.
        EXPECT_LE(cut->text.size(), CrashReport::maximumBytes);
        EXPECT_TRUE(cut->text.ends_with("\n(shortened to 64 KB)")) << letter;
    }
}

// Length is judged after redaction: paths that make a body long but redact
// short keep the whole report; paths in a report that is cut never show.
TEST(CrashReportTest, LengthCountsAfterRedaction) {
    // Builds `frames` threads, each with one path such as "/home/ann/<folder>/kick 7.wav". The
    // blanks in the file name, and in the folder name of the second call, check that redaction
    // does not stop at the first blank of a path.
    const auto payload = [](int frames, const std::string& folder, const std::string& attributed) {
        std::string stacks;
        for (int i = 0; i < frames; ++i)
            stacks += std::string(i ? ", " : "") + R"({"threadAttributed": )" + attributed + R"(, "frame": "/home/ann/)" + folder +
                      "/kick " + std::to_string(i) + R"(.wav"})";
        return R"({"crashDiagnostics": [{"callStackTree": {"callStacks": [)" + stacks + "]}}]}";
    };
    // 600 paths with a folder name of 200 letters come to over 120,000 bytes, well above the
    // limit, and fit only once the paths are redacted. Judging the length earlier would have
    // dropped these threads, as none of them is attributed.
    const auto shrinks = make(payload(600, std::string(200, 'x'), "false"), {"ann"});
    ASSERT_TRUE(shrinks);
    EXPECT_EQ(shrinks->text.find("(shortened to 64 KB)"), std::string::npos);
    EXPECT_NE(shrinks->text.find("\"threadAttributed\": false"), std::string::npos);  // not reduced

    // All 40,000 threads are attributed, so none can be left out, and even redacted they are too
    // long. The cut must not leave a piece of a path that redaction no longer recognizes.
    const auto cut = make(payload(40'000, "My Samples/Drum Loops", "true"), {"ann"});
    ASSERT_TRUE(cut);
    EXPECT_TRUE(cut->text.ends_with("\n(shortened to 64 KB)"));
    EXPECT_LE(cut->text.size(), CrashReport::maximumBytes);
    for (const char* secret : {"Samples", "Drum", "ann", "kick"}) EXPECT_EQ(cut->text.find(secret), std::string::npos);
}

class CrashReportStoreTest : public testing::Test {
protected:
    TempDir dir{"crash-reports"};
    // The folder does not exist yet; the first `save` has to create it.
    CrashReportStore store{dir / "CrashReports"};
};

TEST_F(CrashReportStoreTest, SavesOnceAndNeverAfterItWasHandled) {
    EXPECT_TRUE(store.save("{\"a\": 1}"));
    // The id is computed from the payload itself, so the same text gives the same 32 characters
    // and is found to be stored already.
    EXPECT_FALSE(store.save("{\"a\": 1}"));
    const auto pending = store.pending();
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].id, CrashReportStore::identity("{\"a\": 1}"));
    EXPECT_EQ(pending[0].id.size(), 32u);
    EXPECT_EQ(pending[0].payload, "{\"a\": 1}");

    // Finishing deletes the file and also notes its id. The note is what makes the later `save` of
    // the same text return false.
    EXPECT_TRUE(store.finish(pending[0]));
    EXPECT_TRUE(store.pending().empty());
    EXPECT_FALSE(std::filesystem::exists(dir / "CrashReports" / (pending[0].id + ".json")));
    EXPECT_FALSE(store.save("{\"a\": 1}"));  // handled, though no file exists
    // A file deleted by hand still finishes.
    EXPECT_TRUE(store.finish(PendingCrashReport{"0123456789abcdef0123456789abcdef", ""}));
}

TEST_F(CrashReportStoreTest, PendingIsByNameAndSkipsHandledAndOtherFiles) {
    ASSERT_TRUE(store.save("b"));
    ASSERT_TRUE(store.save("a"));
    FileBytes::writeAtomically(dir / "CrashReports" / "notes.txt", "x");
    const auto pending = store.pending();
    ASSERT_EQ(pending.size(), 2u);
    // The order follows the ids and not the order in which the payloads were saved.
    EXPECT_LT(pending[0].id, pending[1].id);
    // Listed as handled while the file stays: never returned.
    FileBytes::writeAtomically(dir / "CrashReports" / "handled.txt", pending[0].id);
    // The list of handled ids outweighs the file, so a payload that is still on disk is passed
    // over.
    ASSERT_EQ(store.pending().size(), 1u);
    EXPECT_EQ(store.pending()[0].id, pending[1].id);
}

TEST_F(CrashReportStoreTest, HandledListKeepsTheLatest200) {
    std::string first;
    // One more than the list holds, so the id of "0", noted first, is pushed out by the last
    // round.
    for (int i = 0; i < 201; ++i) {
        const PendingCrashReport report{CrashReportStore::identity(std::to_string(i)), ""};
        if (i == 0) first = report.id;
        ASSERT_TRUE(store.finish(report));
    }
    const auto text = FileBytes::read(dir / "CrashReports" / "handled.txt");
    ASSERT_TRUE(text);
    // 200 ids are joined by 199 newlines, with none after the last.
    EXPECT_EQ(std::count(text->begin(), text->end(), '\n'), 199);
    EXPECT_FALSE(text->ends_with("\n"));
    EXPECT_EQ(text->find(first), std::string::npos);
    EXPECT_TRUE(store.save("0"));  // pushed out: stored again
}

// Files of other names, and links, are never read, listed or deleted, even by
// a walk that finishes every payload it is given.
TEST_F(CrashReportStoreTest, OnlyPayloadNamesAreReadListedOrDeleted) {
    const auto folder = dir / "CrashReports";
    ASSERT_TRUE(store.save("{\"crashDiagnostics\": [{}]}"));
    const auto outside = dir / "outside.json";
    FileBytes::writeAtomically(outside, "{\"hangDiagnostics\": [{}]}");
    // Each name misses the required form in one way: not hexadecimal, capital letters, 31 digits
    // instead of 32, or an extension in capitals. The contents written below would make a report,
    // so only the names can rule them out.
    const std::string strangers[] = {"notes.json", "ABCDEF0123456789ABCDEF0123456789.json",
                                     "0123456789abcdef0123456789abcde.json", "0123456789abcdef0123456789abcdef.JSON"};
    for (const auto& name : strangers) FileBytes::writeAtomically(folder / name, "{\"crashDiagnostics\": [{}]}");
    const std::string linkName = "fedcba9876543210fedcba9876543210";
    // The link and the folder below have names of the right form, so they can be refused only
    // because they are not regular files.
    std::filesystem::create_symlink(outside, folder / (linkName + ".json"));
    std::filesystem::create_directory(folder / "00000000000000000000000000000000.json");

    const auto pending = store.pending();
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].id, CrashReportStore::identity("{\"crashDiagnostics\": [{}]}"));
    for (const auto& report : pending) EXPECT_TRUE(store.finish(report));
    store.finish(PendingCrashReport{linkName, ""});  // noted, but a link is never deleted
    // An id is checked before it becomes a path. "../outside" would otherwise lead to the file
    // beside the store's folder.
    for (const auto* id : {"notes", "ABCDEF0123456789ABCDEF0123456789", "../outside", ""})
        EXPECT_FALSE(store.finish(PendingCrashReport{id, ""})) << id;

    EXPECT_TRUE(store.pending().empty());
    for (const auto& name : strangers) EXPECT_EQ(FileBytes::read(folder / name), "{\"crashDiagnostics\": [{}]}") << name;
    EXPECT_TRUE(std::filesystem::is_symlink(folder / (linkName + ".json")));
    // The link's target was neither listed nor changed, even though its contents would make a
    // report.
    EXPECT_EQ(FileBytes::read(outside), "{\"hangDiagnostics\": [{}]}");
}

TEST_F(CrashReportStoreTest, HandledLinesOfAnotherFormAreDropped) {
    ASSERT_TRUE(store.save("a"));
    const auto id = CrashReportStore::identity("a");
    // None of the three lines is an id: a word, an id followed by a blank, and capitals with
    // hyphens. The payload "a" therefore still counts as pending.
    FileBytes::writeAtomically(dir / "CrashReports" / "handled.txt", "junk\n" + id + " \nNOT-AN-ID");
    ASSERT_EQ(store.pending().size(), 1u);  // the line with a blank is no id
    ASSERT_TRUE(store.finish(PendingCrashReport{CrashReportStore::identity("b"), ""}));
    // Finishing writes the list anew from the valid lines alone, so the new id is all that
    // remains, without a newline after it.
    EXPECT_EQ(FileBytes::read(dir / "CrashReports" / "handled.txt"), CrashReportStore::identity("b"));
}

}  // namespace
}  // namespace velk
