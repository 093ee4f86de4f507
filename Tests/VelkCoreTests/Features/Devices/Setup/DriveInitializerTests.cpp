/*
 * Runs DriveInitializer against real folders that play the part of memory cards, and compares the
 * plan it returns, the tree it leaves and the sentence it throws. A test builds a card, then calls
 * plan, which only decides, or initialize, which acts and returns the names it made. Two seams let
 * a test interfere midway: subclasses of DriveFileCalls wrap the system calls, and a CardLister
 * can start returning empty listings. Small builders spell out the expected plans, and setUpTree
 * captures a whole card so that stray writes and removals show up in a comparison.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "TestSupport/CardBuilder.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Features/Devices/Drives/DeviceSendError.hpp"
#include "VelkCore/Features/Devices/Setup/DriveInitializer.hpp"

namespace velk {
namespace {

namespace fs = std::filesystem;
using SetUpPlan = DriveInitializer::Plan;
using SetUpNames = std::vector<std::string>;

// The live calls, with a hook before or after the ones a test cares about.
class HookedDriveCalls final : public DriveFileCalls {
public:
    // Hooks left unset are skipped, since calling an empty std::function would throw. Each one
    // receives the name exactly as it was passed to the call, not a full path.
    std::function<void(const std::string&)> beforeOpenBeneath;
    std::function<void(const std::string&)> beforeOpenAt;
    // Runs once the live mkdir has returned, so the hook finds the new folder on disk and can put
    // something in it before the set-up goes on.
    std::function<void(const std::string&)> afterMkdir;
    bool writable = true;

    // The hook runs first, so whatever it swaps in on the card is what the live open then meets.
    // That reproduces a change made between a check and the use that relies on it.
    int openBeneath(int dirFD, const char* relative, int flags, mode_t mode) override {
        if (beforeOpenBeneath) beforeOpenBeneath(relative);
        return DriveFileCalls::openBeneath(dirFD, relative, flags, mode);
    }
    int openAt(int dirFD, const char* name, int flags, mode_t mode) override {
        if (beforeOpenAt) beforeOpenAt(name);
        return DriveFileCalls::openAt(dirFD, name, flags, mode);
    }
    int mkdirAt(int dirFD, const char* name, mode_t mode) override {
        const int rc = DriveFileCalls::mkdirAt(dirFD, name, mode);
        if (afterMkdir) afterMkdir(name);
        return rc;
    }
    // Answers from the flag without looking at the card, so a locked card can be tested without
    // mounting anything read-only.
    bool isWritable(const fs::path&) override { return writable; }
    // What each fsync flushed: the path it named, with "/" after a folder.
    std::vector<std::string> flushed;
    // Only a descriptor arrives here, so the path is read back from the link that Linux keeps for
    // it under /proc/self/fd. The error_code overload yields an empty path instead of throwing if
    // that link cannot be read. Entries are appended in call order, which is what the flush test
    // compares.
    int fsync(int fd) override {
        std::error_code error;
        std::string path = fs::read_symlink("/proc/self/fd/" + std::to_string(fd), error).string();
        struct stat info {};
        // The slash tells a flushed folder from a flushed file: a descriptor open on folder A is
        // recorded as ".../A/".
        if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) path += "/";
        flushed.push_back(path);
        return DriveFileCalls::fsync(fd);
    }
};

// Lists the card truly until `failing` is set.
class SwitchedLister final : public CardLister {
public:
    // Can be flipped in the middle of a set-up: listings before that are real, later ones are
    // default-constructed and show nothing of what is on the card.
    bool failing = false;
    CardListing list(const fs::path& folder, bool withSizes) override {
        return failing ? CardListing{} : system_.list(folder, withSizes);
    }

private:
    SystemCardLister system_;
};

// Every entry below `root` (links not followed) with a file's bytes or a
// link's target, so a test sees anything written or removed.
std::map<std::string, std::string> setUpTree(const fs::path& root) {
    std::map<std::string, std::string> out;
    // The iterator does not descend into linked folders by default, so a link that leads off the
    // card stays a single entry and its target's contents are not mixed in.
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string relative = fs::relative(it->path(), root).string();
        // Links must be tested first, because is_directory follows them: a link to a folder would
        // otherwise be recorded as "/" and look like a real folder.
        if (it->is_symlink())
            out[relative] = "-> " + fs::read_symlink(it->path()).string();
        else if (it->is_directory())
            out[relative] = "/";
        else
            out[relative] = test::readFile(it->path());
    }
    return out;
}

// A device recognised by a folder "A/B", which is all its set-up makes.
DeviceProfile nestedSetUpDevice() {
    // Two levels are the smallest case in which a parent has to exist before its child can be
    // made. The rest of the profile is borrowed from a built-in one, so only identity and
    // recognition differ.
    DeviceProfile device = DeviceProfile::er301();
    device.setIdentity("nested", "Nested Sampler", "Nested");
    device.setRecognition({"A/B/"}, "");
    return device;
}

// This builder and the three after it set only the fields that matter and leave the others at
// their defaults, so a table row states just what should differ from an empty plan.
SetUpPlan remembering() {
    SetUpPlan plan;
    plan.remembersOnly = true;
    return plan;
}
SetUpPlan alreadySetUp() {
    SetUpPlan plan;
    plan.isAlreadySetUp = true;
    return plan;
}
SetUpPlan refusing(std::string problem) {
    SetUpPlan plan;
    plan.problem = std::move(problem);
    return plan;
}
SetUpPlan making(SetUpNames folders, SetUpNames files = {}) {
    SetUpPlan plan;
    plan.create = std::move(folders);
    plan.createFiles = std::move(files);
    return plan;
}

// Turns the expected exception into its text so that tests can compare sentences. If nothing is
// thrown, the returned marker fails the comparison with a readable message. Exceptions of other
// types pass through and fail the test by themselves.
std::string setUpFailure(const std::function<void()>& body) {
    try {
        body();
    } catch (const DeviceSendError& error) {
        return error.what();
    }
    return "(nothing thrown)";
}

// Pins what the built-in profiles declare for set-up, independent of any card.
TEST(DeviceProfileSetUpTest, WhatEachBuiltInMakes) {
    // The parent comes first, then 6 x 6 children with the second digit changing fastest, from
    // 1_1_sample to 6_6_sample: 37 names. Vectors compare in order, so this also fixes the
    // parent-before-child order.
    SetUpNames arbhar{"_arbhar_library"};
    for (int i = 1; i <= 6; ++i)
        for (int j = 1; j <= 6; ++j)
            arbhar.push_back("_arbhar_library/" + std::to_string(i) + "_" + std::to_string(j) + "_sample");
    struct Case {
        const DeviceProfile& device;
        SetUpNames folders;
        std::optional<DeviceProfile::SetUpFile> file;
        bool remembers;
        bool canSetUp;
    };
    // The rows cover the ways a profile can support set-up: making folders, making one file, or
    // making nothing and only remembering the blank drive. The last two rows do none of these, and
    // so cannot set up a drive.
    const Case cases[] = {
        {DeviceProfile::squidSalmple(), {"ALM022"}, {}, false, true},
        {DeviceProfile::er301(), {"ER-301", "ER-301/samples"}, {}, false, true},
        {DeviceProfile::arbhar(), arbhar, {}, false, true},
        {DeviceProfile::queenOfPentacles(), {"1", "2", "3", "4", "5", "6", "7", "8"}, {}, false, true},
        {DeviceProfile::distingSD(), {}, DeviceProfile::SetUpFile{"playlist.txt", "disting playlist v1\n"}, false, true},
        {DeviceProfile::morphagene(), {}, {}, true, true},
        {DeviceProfile::rample(), {}, {}, true, true},
        {DeviceProfile::octatrack(), {}, {}, false, false},
        {DeviceProfile::nebulae(), {}, {}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device.id);
        EXPECT_EQ(c.device.setUpFolders(), c.folders);
        EXPECT_EQ(c.device.setUpFile(), c.file);
        EXPECT_EQ(c.device.canRememberBlankDrive(), c.remembers);
        EXPECT_EQ(c.device.canSetUpDrive(), c.canSetUp);
    }
    EXPECT_TRUE(nestedSetUpDevice().problems().empty());
    EXPECT_EQ(nestedSetUpDevice().setUpFolders(), SetUpNames{"A/B"});
    // The same profile could be set up in the table above, so the final false is due to the
    // cleared name. The assertion in between proves that clearing it really counts as a problem.
    DeviceProfile broken = DeviceProfile::morphagene();
    broken.shortName.clear();
    ASSERT_FALSE(broken.problems().empty());
    EXPECT_FALSE(broken.canSetUpDrive());
}

TEST(DriveInitializerTest, PlansOnCards) {
    // The profile stays valid with 128 banks, as the assertion confirms, so the refusal expected
    // below comes from planning and not from a broken profile.
    DeviceProfile manyBanks = DeviceProfile::queenOfPentacles();
    manyBanks.banks->maxBanksPerSet = 128;
    ASSERT_TRUE(manyBanks.problems().empty());
    struct Case {
        const char* name;
        DeviceProfile device;
        std::function<void(test::CardBuilder&)> card;
        std::string fileSystem;
        SetUpPlan plan;
    };
    const auto blank = [](test::CardBuilder&) {};
    // Names match regardless of case: "alm022" blocks the folder "ALM022", and "er-301/Samples"
    // counts as a finished set-up. The refusals are compared word for word, so a change to the
    // wording has to be made here too.
    const std::vector<Case> cases = {
        {"blank reel card", DeviceProfile::morphagene(), blank, "FAT32", remembering()},
        {"reel card", DeviceProfile::morphagene(), [](auto& c) { c.file("mg1.wav"); }, "", alreadySetUp()},
        {"128 banks", manyBanks, blank, "", refusing("Tessmere cannot set up a drive for Queen.")},
        {"exFAT", DeviceProfile::squidSalmple(), blank, "exFAT",
         refusing("This drive is formatted as exFAT, which Squid does not read (it reads FAT32). Tessmere never "
                     "reformats a drive: erase it with a disk utility first, then set it up.")},
        {"unknown file system", DeviceProfile::squidSalmple(), blank, "", making({"ALM022"})},
        {"file in the way", DeviceProfile::squidSalmple(), [](auto& c) { c.file("alm022"); }, "FAT32",
         refusing("The drive has a file called \u201Calm022\u201D where Squid needs a folder. It was left as it is.")},
        {"foreign folder", DeviceProfile::queenOfPentacles(), [](auto& c) { c.folder("Backup"); }, "",
         refusing("The drive has a folder called \u201C" "Backup\u201D, and Queen only reads a card whose folders "
                     "are all banks. It was left as it is.")},
        {"set-up file", DeviceProfile::distingSD(), blank, "FAT32", making({}, {"playlist.txt"})},
        {"set up already", DeviceProfile::er301(), [](auto& c) { c.folder("er-301/Samples"); }, "",
         alreadySetUp()},
    };
    // Every row gets its own card, so nothing one row builds can affect the next. No calls object
    // is passed, so planning uses the default one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::CardBuilder card;
        c.card(card);
        SystemCardLister lister;
        EXPECT_EQ(DriveInitializer(c.device).plan(card.volume(), c.fileSystem, lister), c.plan);
    }
    // Queen's plan also names its banks; checked apart from the table for length.
    test::CardBuilder card;
    // One of the eight banks is already there, which leaves 8 - 1 = 7 to create. The plan can
    // still run, because a partly prepared card is completed, not refused.
    card.folder("3");
    SystemCardLister lister;
    const SetUpPlan queen = DriveInitializer(DeviceProfile::queenOfPentacles()).plan(card.volume(), "", lister);
    EXPECT_EQ(queen.existing, SetUpNames{"3"});
    EXPECT_EQ(queen.create.size(), 7u);
    EXPECT_TRUE(queen.canRun());
}

// The same sentence arrives by two routes: plan returns it in problem, while initialize throws it.
// The empty tree shows that the refusal came before the first write.
TEST(DriveInitializerTest, ALockedCardIsRefusedBeforeAnythingIsWritten) {
    test::CardBuilder card;
    SystemCardLister lister;
    HookedDriveCalls calls;
    calls.writable = false;
    const DriveInitializer squid(DeviceProfile::squidSalmple());
    const std::string sentence = "This drive cannot be written to. Check that its lock switch is off, then try again.";
    EXPECT_EQ(squid.plan(card.volume(), "FAT32", lister, calls).problem, sentence);
    EXPECT_EQ(setUpFailure([&] { squid.initialize(card.volume(), "FAT32", lister, calls); }), sentence);
    EXPECT_TRUE(setUpTree(card.volume()).empty());
}

// A card whose file system cannot be asked whether it is mounted read-only.
class UnaskableDriveCalls final : public DriveFileCalls {
public:
    // Fails the query underneath isWritable instead of replacing isWritable itself, so the
    // inherited decision is what gets tested. errno is set because a failing system call reports
    // its reason there.
    int statFileSystem(const fs::path&, struct statvfs&) override {
        errno = EIO;
        return -1;
    }
};

// A failed query must count as "not writable"; taken the other way, set-up would start writing to
// a card whose state is unknown.
TEST(DriveInitializerTest, ACardThatCannotBeAskedIsTreatedAsLocked) {
    test::CardBuilder card;
    SystemCardLister lister;
    UnaskableDriveCalls calls;
    const DriveInitializer squid(DeviceProfile::squidSalmple());
    const std::string sentence = "This drive cannot be written to. Check that its lock switch is off, then try again.";
    EXPECT_FALSE(calls.isWritable(card.volume()));
    EXPECT_EQ(squid.plan(card.volume(), "FAT32", lister, calls).problem, sentence);
    EXPECT_EQ(setUpFailure([&] { squid.initialize(card.volume(), "FAT32", lister, calls); }), sentence);
    EXPECT_TRUE(setUpTree(card.volume()).empty());
}

// Covers both reasons for having nothing to do: the blank card is only remembered, and the card
// holding a reel is already set up. In both cases initialize succeeds with an empty list and does
// not throw.
TEST(DriveInitializerTest, NothingIsWrittenForRememberedOrSetUpDrives) {
    for (const bool withReel : {false, true}) {
        test::CardBuilder card;
        if (withReel) card.file("mg1.wav");
        const auto before = setUpTree(card.volume());
        SystemCardLister lister;
        EXPECT_EQ(DriveInitializer(DeviceProfile::morphagene()).initialize(card.volume(), "", lister), SetUpNames{});
        EXPECT_EQ(setUpTree(card.volume()), before);
    }
}

// The plan speaks in the profile's spelling, while the names returned by initialize use the
// spelling found on the card. Here the parent exists in capitals, so the children have to go
// inside it and no second parent may appear.
TEST(DriveInitializerTest, ExistingFoldersAreUsedUnderTheirNamesAsWritten) {
    test::CardBuilder card;
    card.folder("_ARBHAR_LIBRARY");
    SystemCardLister lister;
    const DriveInitializer arbhar(DeviceProfile::arbhar());
    const SetUpPlan plan = arbhar.plan(card.volume(), "", lister);
    EXPECT_EQ(plan.existing, SetUpNames{"_arbhar_library"});
    ASSERT_EQ(plan.create.size(), 36u);
    EXPECT_EQ(plan.create.front(), "_arbhar_library/1_1_sample");

    const SetUpNames made = arbhar.initialize(card.volume(), "", lister);
    ASSERT_EQ(made.size(), 36u);
    EXPECT_EQ(made.back(), "_ARBHAR_LIBRARY/6_6_sample");
    // This check needs a case-sensitive temporary folder; on a case-insensitive one the lowercase
    // name would find the capital folder.
    EXPECT_FALSE(fs::exists(card / "_arbhar_library"));
    // 36 new folders plus the one that was there makes 37.
    EXPECT_EQ(setUpTree(card.volume()).size(), 37u);
    EXPECT_TRUE(arbhar.plan(card.volume(), "", lister).isAlreadySetUp);
}

// The returned list names what was made, not what the device needs: A was there already, so only
// A/B is reported. The second half does the same for a device whose set-up is a file, and checks
// its bytes.
TEST(DriveInitializerTest, MakesOnlyWhatIsMissing) {
    test::CardBuilder card;
    card.folder("A");
    SystemCardLister lister;
    EXPECT_EQ(DriveInitializer(nestedSetUpDevice()).initialize(card.volume(), "", lister), SetUpNames{"A/B"});
    EXPECT_TRUE(fs::is_directory(card / "A/B"));

    test::CardBuilder disting;
    EXPECT_EQ(DriveInitializer(DeviceProfile::distingSD()).initialize(disting.volume(), "FAT32", lister),
              SetUpNames{"playlist.txt"});
    EXPECT_EQ(setUpTree(disting.volume()), (std::map<std::string, std::string>{{"playlist.txt", "disting playlist v1\n"}}));
}

// A new name is durable only once the folder holding it has been flushed, and a file's bytes
// should reach the disk before the name that leads to them. The order of the recorded flushes is
// therefore part of the contract.
TEST(DriveInitializerTest, WhatSetUpMakesIsFlushedFileFirstThenEachFolderHoldingIt) {
    SystemCardLister lister;
    {
        test::CardBuilder disting;
        HookedDriveCalls calls;
        DriveInitializer(DeviceProfile::distingSD()).initialize(disting.volume(), "FAT32", lister, calls);
        // The recorded paths come from the kernel with links resolved, so the expected path has to
        // be canonical too, or a linked temporary folder would break the comparison.
        const std::string volume = fs::canonical(disting.volume()).string();
        ASSERT_EQ(calls.flushed.size(), 2u) << ::testing::PrintToString(calls.flushed);
        EXPECT_FALSE(calls.flushed[0].ends_with("/")) << calls.flushed[0];  // the file's bytes
        EXPECT_EQ(calls.flushed[1], volume + "/");                           // then the name in its folder
    }
    {
        test::CardBuilder card;
        HookedDriveCalls calls;
        DriveInitializer(nestedSetUpDevice()).initialize(card.volume(), "", lister, calls);
        const std::string volume = fs::canonical(card.volume()).string();
        // A/B is held by A, and A by the volume, so those two are flushed from the inside out. The
        // new, empty A/B gets no flush of its own.
        EXPECT_EQ(calls.flushed, (SetUpNames{volume + "/A/", volume + "/"}));
    }
}

TEST(DriveInitializerTest, ASetUpFileThatAppearsMeanwhileIsLeftAlone) {
    test::CardBuilder card;
    SystemCardLister lister;
    HookedDriveCalls calls;
    // The file appears after planning, at the first openAt, so the plan could not have known of
    // it. The exists check keeps later openAt calls from writing it again.
    calls.beforeOpenAt = [&](const std::string&) {
        if (!fs::exists(card / "playlist.txt")) test::writeFile(card / "playlist.txt", "mine\n");
    };
    const std::string sentence = setUpFailure(
        [&] { DriveInitializer(DeviceProfile::distingSD()).initialize(card.volume(), "", lister, calls); });
    // Only the start and end of the sentence are fixed here; the reason between them is left open.
    // The tree then backs up the ending: the user's file is intact and nothing else remains.
    EXPECT_TRUE(sentence.starts_with("Could not set up the drive: ")) << sentence;
    EXPECT_TRUE(sentence.ends_with(". Nothing was left behind.")) << sentence;
    EXPECT_EQ(setUpTree(card.volume()), (std::map<std::string, std::string>{{"playlist.txt", "mine\n"}}));
}

// Checks a link that is there from the start and one swapped in during the set-up. A check made
// only while planning would miss the second.
TEST(DriveInitializerTest, NeverWritesThroughALinkOffTheCard) {
    const std::string sentence =
        "A folder on this drive points somewhere else on this computer, so nothing was written. Format the drive or "
        "choose another one.";
    test::TempDir outside("outside");
    SystemCardLister lister;
    {
        SCOPED_TRACE("a link there at the plan");
        test::CardBuilder card;
        card.link("A", outside.path());
        const auto before = setUpTree(card.volume());
        EXPECT_EQ(setUpFailure([&] { DriveInitializer(nestedSetUpDevice()).initialize(card.volume(), "", lister); }),
                  sentence);
        EXPECT_EQ(setUpTree(card.volume()), before);
    }
    for (const bool relative : {false, true}) {
        SCOPED_TRACE(relative ? "a relative link swapped in after the check" : "an absolute link swapped in");
        test::CardBuilder card;
        card.folder("A");
        HookedDriveCalls calls;
        calls.beforeOpenBeneath = [&](const std::string& path) {
            // Acts just as A itself is about to be opened, and only once, since a later call finds
            // the link already in place. A is still empty at that point, so the plain remove
            // succeeds.
            if (path != "A" || fs::is_symlink(card / "A")) return;
            fs::remove(card / "A");
            // A relative link is resolved from the folder that holds it, so its target is worked
            // out from the volume. Both forms must be refused, as either one leads off the card.
            fs::create_symlink(relative ? fs::relative(outside.path(), card.volume()) : outside.path(), card / "A");
        };
        EXPECT_EQ(setUpFailure(
                      [&] { DriveInitializer(nestedSetUpDevice()).initialize(card.volume(), "", lister, calls); }),
                  sentence);
        // The one entry is the swapped-in link itself, so set-up made nothing beside it.
        EXPECT_EQ(setUpTree(card.volume()).size(), 1u);
    }
    // Shared by all the cases above: a single write through any of the links would show up here.
    EXPECT_TRUE(setUpTree(outside.path()).empty());
}

TEST(DriveInitializerTest, AFailedCheckRemovesOnlyWhatSetUpMade) {
    {
        test::CardBuilder card;
        SwitchedLister lister;
        HookedDriveCalls calls;
        // The lister fails from the first mkdir on, so planning saw the real card and only the
        // recognition check after the set-up sees an empty one. The new folders then have to be
        // removed again.
        calls.afterMkdir = [&](const std::string&) { lister.failing = true; };
        EXPECT_EQ(setUpFailure(
                      [&] { DriveInitializer(DeviceProfile::er301()).initialize(card.volume(), "", lister, calls); }),
                  "The drive was not recognized as one for ER-301 after it was set up.");
        EXPECT_TRUE(setUpTree(card.volume()).empty());
    }
    test::CardBuilder card;
    card.folder("A");
    SwitchedLister lister;
    HookedDriveCalls calls;
    // A was there before, so A/B is the folder being made, and a user's file lands in it straight
    // away. Undoing the set-up must then leave A/B in place and name it in the error, because
    // removing it would take the user's file along.
    calls.afterMkdir = [&](const std::string&) {
        lister.failing = true;
        test::writeFile(card / "A/B/take.wav", "user's");
    };
    const std::string sentence =
        setUpFailure([&] { DriveInitializer(nestedSetUpDevice()).initialize(card.volume(), "", lister, calls); });
    EXPECT_TRUE(sentence.ends_with("These items could not be removed: A/B.")) << sentence;
    EXPECT_EQ(test::readFile(card / "A/B/take.wav"), "user's");
}

}  // namespace
}  // namespace velk
