/*
 * Checks where the data folder and the temporary root end up, and how a path is found when its
 * case differs from the disk. The location tests steer the code through environment variables and
 * the current folder, which the whole process shares. The cleanup test writes owner records of its
 * own, with a start time taken from a record that makeRoot wrote.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "TestSupport/TempDir.hpp"
#include "VelkCore/Support/Files/Cards/FileLookup.hpp"
#include "VelkCore/Support/Files/LibraryLocation.hpp"
#include "VelkCore/Support/Files/TempDirectory.hpp"

using namespace velk;
namespace fs = std::filesystem;

namespace {
unsigned folderModeOf(const fs::path& path) {
    struct stat st {};
    // A path that cannot be examined gives 0, which differs from the mode expected below.
    if (stat(path.c_str(), &st) != 0) return 0;
    return st.st_mode & 0777;
}
}  // namespace

TEST(LibraryLocation, DataFolderFromTheEnvironmentIsCreatedWithItsParents) {
    test::TempDir dir;
    const fs::path wanted = dir / "one" / "two" / "Tessmere";
    // The added slash must not reach the result, since a path with a trailing slash compares
    // unequal to one without.
    test::ScopedEnv env("TESSMERE_DATA_DIR", (wanted.string() + "/").c_str());
    EXPECT_EQ(LibraryLocation::dataFolder(), wanted);
    EXPECT_TRUE(fs::is_directory(wanted));
    EXPECT_EQ(LibraryLocation::databaseURL(), wanted / "library.sqlite");
}

TEST(LibraryLocation, RelativeAndEmptyValuesAreTakenFromTheCurrentFolder) {
    test::TempDir dir;
    // Relative values resolve against the current folder, so the old one is kept and put back at
    // the end.
    const fs::path old = fs::current_path();
    fs::current_path(dir.path());
    {
        test::ScopedEnv env("TESSMERE_DATA_DIR", "");
        // An empty value counts as set: it means the current folder and does not fall through to
        // XDG_DATA_HOME.
        EXPECT_EQ(LibraryLocation::dataFolder(), fs::current_path());
    }
    {
        test::ScopedEnv env("TESSMERE_DATA_DIR", "rel/data");
        // Compared with current_path() and not with dir, because the system reports the current
        // folder with links resolved.
        EXPECT_EQ(LibraryLocation::dataFolder(), fs::current_path() / "rel" / "data");
        EXPECT_TRUE(fs::is_directory(dir / "rel" / "data"));
    }
    fs::current_path(old);
}

TEST(LibraryLocation, XdgDataHomeThenHome) {
    test::TempDir dir;
    test::ScopedEnv noOverride("TESSMERE_DATA_DIR", nullptr);
    {
        test::ScopedEnv xdg("XDG_DATA_HOME", (dir / "xdg").c_str());
        // The program's folder name is added below XDG_DATA_HOME, while TESSMERE_DATA_DIR is used
        // as it stands.
        EXPECT_EQ(LibraryLocation::dataFolder(), dir / "xdg" / "Tessmere");
    }
    test::ScopedEnv home("HOME", (dir / "home").c_str());
    // Unset, empty and relative values are all passed over in favour of HOME, although a relative
    // TESSMERE_DATA_DIR is accepted.
    for (const char* xdg : {static_cast<const char*>(nullptr), "", "relative/xdg"}) {
        test::ScopedEnv unusable("XDG_DATA_HOME", xdg);
        EXPECT_EQ(LibraryLocation::dataFolder(), dir / "home" / ".local" / "share" / "Tessmere");
    }
}

TEST(LibraryLocation, AFolderThatCannotBeMadeThrows) {
    test::TempDir dir;
    test::writeFile(dir / "file", "x");
    test::ScopedEnv env("TESSMERE_DATA_DIR", (dir / "file" / "data").c_str());
    // Caught by hand because the error's case and its whole message are checked, not just its
    // type.
    try {
        LibraryLocation::dataFolder();
        FAIL() << "expected a FolderError";
    } catch (const FolderError& e) {
        EXPECT_EQ(e.which(), FolderError::Case::cannotCreate);
        // The file in the way is named, not only that the folder failed.
        EXPECT_EQ(std::string(e.what()), "The data folder \"" + (dir / "file" / "data").string() +
                                             "\" (TESSMERE_DATA_DIR) cannot be used: \"" + (dir / "file").string() +
                                             "\" is a file, not a folder.");
    }
    // Here the file is the data folder's own path and not its parent; asking for the database must
    // fail as well.
    test::ScopedEnv onFile("TESSMERE_DATA_DIR", (dir / "file").c_str());
    EXPECT_THROW(LibraryLocation::databaseURL(), FolderError);
}

TEST(TempDirectory, OverrideIsCreatedAndUsed) {
    test::TempDir dir;
    const fs::path wanted = dir / "a" / "b";
    // An override becomes the root itself, with no private folder made below it.
    EXPECT_EQ(TempDirectory::makeRoot(wanted.string(), std::nullopt), wanted);
    EXPECT_TRUE(fs::is_directory(wanted));
    // A root that cannot be created is still returned; the caller's first write fails.
    test::writeFile(dir / "file", "x");
    EXPECT_EQ(TempDirectory::makeRoot((dir / "file" / "tmp").string(), std::nullopt), dir / "file" / "tmp");
    // The test main sets the override, and root() keeps it.
    EXPECT_EQ(TempDirectory::root(), test::testRoot());
    // Asked twice, root() gives the same answer, while makeRoot without an override makes a new
    // folder on each call.
    EXPECT_EQ(TempDirectory::root(), TempDirectory::root());
}

TEST(TempDirectory, WithoutOverrideAPrivateFolderIsMadeEachTime) {
    test::TempDir dir;
    // A missing and an empty override mean the same here, unlike an empty TESSMERE_DATA_DIR.
    for (const std::optional<std::string>& override : {std::optional<std::string>(), std::optional<std::string>("")}) {
        const fs::path a = TempDirectory::makeRoot(override, dir.path().string());
        // This second call must also leave the first folder alone, as its owner still runs; the
        // checks below read from it.
        const fs::path b = TempDirectory::makeRoot(override, dir.path().string());
        EXPECT_EQ(a.parent_path(), dir.path());
        EXPECT_NE(a, b);
        EXPECT_EQ(a.filename().string().rfind("tessmere-", 0), 0u) << a;
        EXPECT_EQ(folderModeOf(a), 0700u);
        // Only the owner record: this process's id and start time.
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(a)) names.push_back(entry.path().filename().string());
        EXPECT_EQ(names, std::vector<std::string>{TempDirectory::ownerRecordName});
        EXPECT_TRUE(test::readFile(a / TempDirectory::ownerRecordName).starts_with(std::to_string(::getpid()) + " "));
    }
    test::writeFile(dir / "file", "x");
    // An override that cannot be created is still returned, but a private folder that cannot be
    // made throws.
    EXPECT_THROW(TempDirectory::makeRoot(std::nullopt, (dir / "file").string()), FolderError);
}

// The start time /proc gives this process, as the owner record holds it.
std::string ownStartTime() {
    // The unnamed TempDir lives until the end of this statement, long enough for the record inside
    // it to be read.
    const std::string record = test::readFile(TempDirectory::makeRoot(std::nullopt, test::TempDir().path().string()) /
                                              TempDirectory::ownerRecordName);
    // The record is the id, a space, the start time and a newline. In "812 4711\n" the space is at
    // 3 and the newline at 8, so four characters from 4 on give "4711".
    return record.substr(record.find(' ') + 1, record.find('\n') - record.find(' ') - 1);
}

TEST(TempDirectory, MakingAPrivateFolderRemovesOnlyThoseOfProcessesThatNoLongerRun) {
    test::TempDir dir;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) ::_exit(0);
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);  // its id now names no process
    const std::string start = ownStartTime();
    // A folder goes when its name has the prefix and its record names a process that no longer
    // runs, where id and start time must both match to count as running. Without a readable record
    // it stays.
    const struct Case {
        const char* folder;
        std::optional<std::string> record;
        bool stays;
    } cases[] = {
        {"tessmere-dead01", std::to_string(child) + " " + start + "\n", false},
        // The same id, started at another time: a later process reusing it.
        {"tessmere-reused", std::to_string(::getpid()) + " 1\n", false},
        {"tessmere-alive1", std::to_string(::getpid()) + " " + start + "\n", true},
        {"tessmere-norecd", std::nullopt, true},
        {"tessmere-garble", std::string("not a record"), true},
        {"other-dead0001", std::to_string(child) + " " + start + "\n", true},
    };
    for (const Case& c : cases) {
        test::writeFile(dir / c.folder / "work.txt", "in use");
        if (c.record) test::writeFile(dir / c.folder / TempDirectory::ownerRecordName, *c.record);
    }
    // Making a new folder is what sets off the cleanup, so the cases must be in place before this
    // call.
    const fs::path made = TempDirectory::makeRoot(std::nullopt, dir.path().string());
    for (const Case& c : cases) EXPECT_EQ(fs::exists(dir / c.folder / "work.txt"), c.stays) << c.folder;
    EXPECT_TRUE(fs::is_directory(made));
}

TEST(FileLookup, FindsNamesWhateverTheirCase) {
    test::TempDir dir;
    test::writeFile(dir / "bank1" / "settings.txt", "s");
    test::writeFile(dir / "bank1" / ".secret", "h");
    test::writeFile(dir / ".hidden" / "x.txt", "h");
    // The name is not ASCII, so finding it in the other case needs more than folding A to Z.
    test::writeFile(dir / "\u00c9t\u00e9" / "a.wav", "u");
    const fs::path expected = dir / "bank1" / "settings.txt";

    struct Case {
        const char* relative;
        std::optional<fs::path> found;
    };
    // Extra slashes are ignored, a leading one does not make the path absolute, and an empty path
    // gives the root. What is found carries the spelling on disk. A ".." part finds nothing, even
    // where it would lead back to a real file.
    const Case cases[] = {
        {"Bank1/SETTINGS.TXT", expected},
        {"bank1/settings.txt", expected},
        {"BANK1//Settings.txt/", expected},
        {"//bank1///settings.TXT", expected},
        {"bank1", dir / "bank1"},
        {"", dir.path()},
        {"/", dir.path()},
        {"\u00e9T\u00c9/A.WAV", dir / "\u00c9t\u00e9" / "a.wav"},
        {"bank1/missing.txt", std::nullopt},
        {"bank1/settings.txt/more", std::nullopt},  // a file cannot be listed
        {"bank1/.SECRET", std::nullopt},            // hidden names never match
        {".hidden/x.txt", std::nullopt},
        {"bank1/../bank1/settings.txt", std::nullopt},
        {"nothing/here", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(FileLookup::caseInsensitiveURL(c.relative, dir.path()), c.found) << c.relative;

    // A root that does not exist gives an empty result, not an exception.
    EXPECT_EQ(FileLookup::caseInsensitiveURL("a", dir / "no-such-folder"), std::nullopt);
}
