/*
 * Checks the texts a user can copy out for support: the system summary, the error details, the
 * recent log and the full diagnostics report. The report types are filled by hand with fixed
 * values and their text() is compared with literal strings, which pins section order, line breaks
 * and redaction together. The log, the current system and the model inventory are read from the
 * running process instead, so those checks look at shape and order. Every test runs on the fixture
 * that fixes the time zone, since log lines print a clock time.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>

#include "VelkCore/Features/App/Diagnostics/DiagnosticsReport.hpp"
#include "VelkCore/Support/Logging/Log.hpp"

namespace velk {
namespace {

// Sets the process to UTC for each test and puts the old zone back afterwards. Without it the
// expected 09:30:12 would hold only on machines that already run in UTC.
class DiagnosticsTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* zone = std::getenv("TZ");
        // Copied into a string because the pointer from getenv may no longer be valid once setenv
        // has changed the variable.
        if (zone != nullptr) savedZone_ = zone;
        setenv("TZ", "UTC", 1);
        tzset();
    }
    void TearDown() override {
        // An unset TZ and an empty one mean different things to the C library, so an optional
        // tells them apart and the unset case is restored with unsetenv.
        if (savedZone_) setenv("TZ", savedZone_->c_str(), 1); else unsetenv("TZ");
        tzset();
    }
    std::optional<std::string> savedZone_;
};

// 2025-03-01T09:30:12Z
constexpr double march = 1740821412;

TEST_F(DiagnosticsTest, SystemSummaryNamesTheBuild) {
    // A missing version is what marks a development build; the summary then says so in place of a
    // number.
    const SystemDescription development{std::nullopt, "Linux 6.1.0", "Unknown computer"};
    EXPECT_EQ(development.summary(), "Tessmere (development build), Linux 6.1.0, Unknown computer");
    const auto current = SystemDescription::current();
    EXPECT_TRUE(current.systemVersion.starts_with("Linux "));
    EXPECT_FALSE(current.machineModel.empty());
    EXPECT_EQ(current.appVersionText(), TESSMERE_VERSION);
}

// The system's name comes from os-release: its pretty name, else its name
// and version; quoting and escapes as that file writes them.
TEST_F(DiagnosticsTest, TheSystemIsNamedFromItsReleaseFile) {
    struct Case {
        const char* file;
        const char* name;
    };
    const Case cases[] = {
        {"NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nID=debian\n",
         "Debian GNU/Linux 12 (bookworm)"},
        {"# comment\nNAME='Fedora Linux'\nVERSION_ID=39\n", "Fedora Linux 39"},
        {"NAME=Arch\n", "Arch"},
        {"PRETTY_NAME=\"Say \\\"hi\\\"\"\n", "Say \"hi\""},
        {"", ""},
    };
    // PRETTY_NAME wins even when NAME comes first. Without it, NAME and VERSION_ID are joined by a
    // space, as in "Fedora Linux 39", and a missing version leaves no trailing space.
    for (const auto& c : cases) EXPECT_EQ(SystemDescription::systemNameFrom(c.file), c.name) << c.file;
    const SystemDescription named{std::nullopt, "Linux 6.1.0", "Box", "Debian GNU/Linux 12 (bookworm)"};
    EXPECT_EQ(named.systemText(), "Debian GNU/Linux 12 (bookworm), Linux 6.1.0");
    const SystemDescription unnamed{std::nullopt, "Linux 6.1.0", "Box"};
    EXPECT_EQ(unnamed.systemText(), "Linux 6.1.0");
}

TEST_F(DiagnosticsTest, ErrorTextHasItsSectionsAndRedacts) {
    ErrorDetails details{"The recordings could not be read.", "cannot open /home/ann/rec/take 1.wav",
                         {{march, "storage", "error", "disk I/O error in \"/home/ann/x.sqlite\""}}, {}};
    EXPECT_EQ(details.text(),
              "What happened\nThe recordings could not be read.\n\nThe error\ncannot open <path> <file>\n\n"
              "Recent log (1 entries)\n09:30:12 error [storage] disk I/O error in \"<path>\"");
    details.log.clear();
    EXPECT_TRUE(details.text().ends_with("\nRecent log (0 entries)"));
}

TEST_F(DiagnosticsTest, RecentLogKeepsTheLatestOfThisRun) {
    const auto now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    // A start time in the future matches no entry, whatever other tests have logged before this
    // one.
    EXPECT_TRUE(RecentLog::read(now + 3600, 10).empty());
    // With 250 entries and a limit of 200 the oldest 50 fall away, so the first line kept is
    // "entry 50" and the order stays oldest to newest.
    for (int i = 0; i < 250; ++i) Log::storage().notice("entry " + std::to_string(i));
    const auto lines = RecentLog::read(now - 1, 200);
    ASSERT_EQ(lines.size(), 200u);
    EXPECT_EQ(lines.front().message, "entry 50");
    EXPECT_EQ(lines.back().message, "entry 249");
    EXPECT_EQ(lines.back().level, "notice");
    EXPECT_EQ(lines.back().category, "storage");
    // A negative limit gives no lines instead of being taken as a huge unsigned count.
    EXPECT_TRUE(RecentLog::read(now - 1, -5).empty());
}

TEST_F(DiagnosticsTest, ReportTextForAnEmptyLibrary) {
    // The last value holds the personal terms. In the log line below, the name inside the path
    // goes with the whole path, and the one standing alone becomes <name>.
    DiagnosticsReport report{{"1.4.0", "Linux 6.1.0", "ThinkPad"}, march, {}, std::nullopt, {}, {}, {"anneli"}};
    report.models = {{"CLAP audio", false, true}, {"CLAP text", true, true}, {"Noise reduction", true, false}};
    report.log = {{march, "indexing", "info", "indexed /home/anneli/Kick.wav for anneli"}};
    EXPECT_EQ(report.text(),
              "Tessmere diagnostics\nTessmere 1.4.0, Linux 6.1.0, ThinkPad\nMade: 2025-03-01T09:30:12Z\n\nModels\n"
              "- CLAP audio: not installed\n- CLAP text: installed, loaded\n- Noise reduction: installed, not loaded\n"
              "- Embedding in use: none yet\n\nLibrary\n- 0 files, 0 field recordings, in 0 folders\n"
              "- 0 could not be read\n\nRecent log (1 entries)\n09:30:12 info [indexing] indexed <path> for <name>");
    report.embedding = "clap-1";
    // The four counts come out as files, field recordings, folders and unreadable files. The last
    // two differ from the rest, so swapping them would show.
    report.library = {1, 1, 2, 3};
    const auto text = report.text();
    EXPECT_NE(text.find("- Embedding in use: clap-1\n"), std::string::npos);
    EXPECT_NE(text.find("- 1 files, 1 field recordings, in 2 folders\n- 3 could not be read"), std::string::npos);
}

TEST_F(DiagnosticsTest, ModelInventoryNamesTheFiveModels) {
    EXPECT_EQ(ModelInventory::modelFiles(),
              (std::vector<std::string>{"CLAPAudio", "CLAPText", "DeepFilterNet3", "BirdNET3", "BirdNET3Geo"}));
    EXPECT_EQ(ModelInventory::displayName("CLAPText"), "CLAP text");
    EXPECT_EQ(ModelInventory::displayName("BirdNET3Geo"), "BirdNET Geomodel");
    EXPECT_EQ(ModelInventory::displayName("Other"), "Other");
    // The inventory follows the order of modelFiles(), so index 3 is BirdNET3. Whether a model is
    // installed depends on the machine and is not checked, but none may count as loaded in this
    // process.
    const auto models = ModelInventory::current();
    ASSERT_EQ(models.size(), 5u);
    EXPECT_EQ(models[3].name, "BirdNET species");
    for (const auto& model : models) EXPECT_FALSE(model.loaded) << model.name;
}

}  // namespace
}  // namespace velk
