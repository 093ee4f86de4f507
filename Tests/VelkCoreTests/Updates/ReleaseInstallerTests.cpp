/*
 * Installs signed app folders into a temporary home and checks the installed copy, its backup and
 * the leftovers after success, refusal, failure and cancelling. The fixture's helpers lay out and
 * sign a folder and zip it; the installer then has to verify it, swap it in and set the old copy
 * aside under a hidden name. FailingCalls stands between the installer and the file system, so
 * that a step or the exchange of two folders can fail on demand. Inode numbers show whether a
 * folder was moved or made anew. Later tests cover signature lines, unpacked modes and the removal
 * of backups whose process has ended.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>

#include "ReleasePublishing/AppFolderPacker.hpp"
#include "TestSupport/TempDir.hpp"
#include "TestSupport/ZipBuilder.hpp"
#include "VelkCore/Features/Updates/AppFolderFiles.hpp"
#include "VelkCore/Features/Updates/ReleaseFeed.hpp"
#include "VelkCore/Features/Updates/ReleaseBackups.hpp"
#include "VelkCore/Features/Updates/ReleaseInstallError.hpp"
#include "VelkCore/Features/Updates/ReleaseInstaller.hpp"
#include "VelkCore/Features/Updates/ZipUnpacker.hpp"
#include "VelkCore/Model/Product/ReleaseVersion.hpp"
#include "VelkCore/Support/Files/AtomicFileReplace.hpp"
#include "VelkCore/Support/Files/PosixError.hpp"

namespace velk {
namespace {

namespace fs = std::filesystem;
using InstallCase = ReleaseInstallError::Case;

// Both texts must parse, since the result is dereferenced unchecked.
ReleaseVersion release(const char* version, const char* build) { return *ReleaseVersion::parsed(version, build); }

// Uses lstat, so a link reports its own mode and not its target's. The mask drops the file type
// but keeps the set-user-ID, set-group-ID and sticky bits, so a stray one fails a comparison with
// 0755.
unsigned modeOf(const fs::path& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

// A rename keeps a folder's inode, while a copy gets one of its own. Returns 0 when the path does
// not exist.
ino_t inodeOf(const fs::path& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

// Names come in directory order, which is not fixed. With the prefix "." it finds all hidden
// leftovers, whether staging folders, backups or records.
std::vector<std::string> namesStartingWith(const fs::path& folder, std::string_view prefix) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename();
        if (name.starts_with(prefix)) names.push_back(name);
    }
    return names;
}

// Makes any one step fail: a named step throws, and the exchange can be
// refused as file systems without it refuse it.
class FailingCalls : public FileSystemCalls {
public:
    std::string failingStep;
    bool refuseExchange = false;

    int renameAt(const fs::path& from, const fs::path& to, unsigned flags) override {
        // Only the exchange is refused. Plain renames still go through, which leaves the installer
        // its way of swapping with two renames.
        if (refuseExchange && flags == exchange) return EINVAL;
        return FileSystemCalls::renameAt(from, to, flags);
    }
    // The installer announces its steps by name, and the one chosen by the test fails like a disk
    // error.
    void step(std::string_view name) override {
        if (name == failingStep) throw PosixError(name, EIO);
    }
};

class ReleaseInstallerTest : public ::testing::Test {
protected:
    test::TempDir root{"release-install"};
    fs::path applications = root / "home" / "Applications";
    Ed25519PrivateKey key = Ed25519PrivateKey::generate();
    FailingCalls calls;
    // Built after the key and the calls, which it takes here, so those two must stay declared
    // above it. No post-quantum keys are set.
    ReleaseInstaller installer{key.publicKey(), {}, nullptr, &calls};
    const AppIdentity& identity = ProductIdentity::current();
    std::vector<AppIdentity> identities{ProductIdentity::current()};
    ReleaseVersion newVersion = release("1.4.2", "87");

    void SetUp() override {
        // Also called by tests that wipe the folder between rounds. The mode is then set outright
        // because the umask might leave the folder writable by its group, which the installer
        // refuses.
        fs::create_directories(applications);
        ::chmod(applications.c_str(), 0755);
    }

    // An install tree as CMake lays it out, packed for `version`.
    fs::path tree(const std::string& name, const ReleaseVersion& version, const AppIdentity& as) {
        // The name keeps the trees of different cases apart, while the last part of the path is
        // the folder name the archive will carry.
        const fs::path folder = root / "trees" / name / as.appFolderName();
        const std::string program = AppFolderFiles::programName(as);
        test::writeFile(folder / "bin" / program, "#!program " + version.version() + "\n");
        test::writeFile(folder / "bin" / "VelkVSTHost", "host " + version.version());
        test::writeFile(folder / "share" / "tessmere" / "credits.txt", "credits " + version.version());
        ::chmod((folder / "bin" / program).c_str(), 0775);
        ::chmod((folder / "bin" / "VelkVSTHost").c_str(), 0700);
        // Comes last because it records and signs the files as they are now; a later change to a
        // file makes the folder invalid. The modes 0775 and 0700 set just before are deliberately
        // not the 0755 an installed program ends up with.
        AppFolderPacker::prepare(folder, version, as, key, {});
        return folder;
    }
    fs::path archiveOf(const fs::path& folder, const std::string& name = "update.zip") {
        const fs::path archive = root / name;
        AppFolderPacker::zip(folder, folder.filename(), archive);
        return archive;
    }
    fs::path goodArchive() { return archiveOf(tree("new", newVersion, identity)); }
    // The installed copy: an earlier release already in ~/Applications.
    void installOld() {
        // Both places lie under the same temporary root, so the signed folder can be renamed into
        // place with its inode and contents intact.
        const fs::path old = tree("old", release("1.4.1", "80"), identity);
        fs::rename(old, applications / "Tessmere");
    }
    std::vector<AppFolderFile> installedFiles() { return AppFolderFiles::walk(applications / "Tessmere", true); }

    // Returns the error of a refused install, or nullopt when it went through. Other exceptions,
    // such as a cancellation, are not caught. A non-null list of identities replaces the fixture's
    // own.
    std::optional<ReleaseInstallError> failure(const fs::path& archive, const std::optional<fs::path>& running = {},
                                               const std::vector<AppIdentity>* with = nullptr) {
        try {
            installer.install(archive, newVersion, applications, running, with ? *with : identities);
        } catch (const ReleaseInstallError& error) {
            return error;
        }
        return std::nullopt;
    }
};

TEST_F(ReleaseInstallerTest, ReplacesTheInstalledCopyAndKeepsItAsTheBackup) {
    // Runs once with the atomic exchange and once with two renames. Both ways must lead to the
    // same result.
    for (const bool exchange : {true, false}) {
        SCOPED_TRACE(exchange ? "exchange" : "two renames");
        fs::remove_all(applications);
        SetUp();
        installOld();
        calls.refuseExchange = !exchange;
        // Taken before the install, to prove later that the backup is the old folder itself.
        const ino_t oldInode = inodeOf(applications / "Tessmere");
        const auto outcome =
            installer.install(goodArchive(), newVersion, applications, applications / "Tessmere", identities);
        EXPECT_EQ(outcome, (ReleaseInstallOutcome{applications / "Tessmere", false}));
        EXPECT_EQ(test::readFile(applications / "Tessmere" / "bin" / "tessmere"), "#!program 1.4.2\n");
        // The tree was made with 0775 for the program and 0700 for the host; both arrive as 0755.
        EXPECT_EQ(modeOf(applications / "Tessmere" / "bin" / "tessmere"), 0755u);
        EXPECT_EQ(modeOf(applications / "Tessmere" / "bin" / "VelkVSTHost"), 0755u);
        EXPECT_EQ(modeOf(applications / "Tessmere" / "share" / "tessmere" / "credits.txt"), 0644u);
        EXPECT_TRUE(namesStartingWith(applications, ".velk-update-").empty());
        const auto backups = namesStartingWith(applications, ".Tessmere-backup-");
        ASSERT_EQ(backups.size(), 2u);  // the folder and its owner's record
        // The two names come in no fixed order, so the one without the record's suffix is taken as
        // the folder.
        const fs::path backup = applications / (backups[0].ends_with(".process") ? backups[1] : backups[0]);
        EXPECT_EQ(inodeOf(backup), oldInode);
        EXPECT_EQ(test::readFile(backup / "bin" / "tessmere"), "#!program 1.4.1\n");
        // This process ran the old copy, so the next start keeps it.
        EXPECT_TRUE(ReleaseBackups::removeFinished(applications).empty());
        EXPECT_TRUE(fs::exists(backup));
    }
}

TEST_F(ReleaseInstallerTest, AFirstInstallLeavesNoBackup) {
    const auto outcome = installer.install(goodArchive(), newVersion, applications, std::nullopt, identities);
    EXPECT_EQ(outcome.app, applications / "Tessmere");
    // The prefix covers all hidden names, so neither a staging folder nor an empty backup may
    // remain.
    EXPECT_EQ(namesStartingWith(applications, "."), std::vector<std::string>{});
    // A missing ~/Applications is made, private to the user.
    fs::remove_all(applications);
    installer.install(goodArchive(), newVersion, applications, std::nullopt, identities);
    EXPECT_EQ(modeOf(applications), 0755u);
}

TEST_F(ReleaseInstallerTest, RefusalsLeaveTheInstalledCopyAsItWas) {
    const AppIdentity other{"Tessmere Beta", "org.tessmere.Beta"};
    const std::vector<AppIdentity> both{identity, other};
    // Each case prepares its own fault and returns the resulting error. A case that alters the
    // installed copy or its folder must undo that before it returns, because the others use the
    // same copy.
    struct Case {
        const char* what;
        std::function<std::optional<ReleaseInstallError>()> run;
        InstallCase expected;
    };
    const Case cases[] = {
        {"a build other than the one expected",
         [&] { return failure(archiveOf(tree("b88", release("1.4.2", "88"), identity))); }, InstallCase::invalidBundle},
        {"two known identities in one archive",
         [&] {
             const fs::path one = tree("two", newVersion, identity);
             // Made under the same tree name, so that both app folders lie side by side in one
             // parent folder.
             tree("two", newVersion, other);
             const fs::path archive = root / "two.zip";
             // Both folders at the top: each zipped under its own name.
             test::ZipBuilder builder;
             for (const auto& folder : {one, one.parent_path() / other.appFolderName()}) {
                 for (const auto& entry : fs::recursive_directory_iterator(folder)) {
                     // Folders get no entry of their own; the path in each file's name implies
                     // them.
                     if (!entry.is_regular_file()) continue;
                     test::ZipEntry zipped(folder.filename().string() + "/" +
                                               entry.path().lexically_relative(folder).generic_string(),
                                           test::readFile(entry.path()));
                     // 0100000 marks a regular file. The permission bits are added to it, because
                     // the archive keeps both in one value.
                     zipped.unixMode = modeOf(entry.path()) | 0100000;
                     builder.add(zipped);
                 }
             }
             test::writeFile(archive, builder.bytes());
             return failure(archive, std::nullopt, &both);
         },
         InstallCase::invalidBundle},
        {"a file changed after signing",
         [&] {
             const fs::path folder = tree("changed", newVersion, identity);
             // Has the same length as the original "credits 1.4.2", so the size cannot give the
             // change away and the content has to be checked.
             test::writeFile(folder / "share" / "tessmere" / "credits.txt", "credits 1.4.3");
             return failure(archiveOf(folder));
         },
         InstallCase::invalidBundle},
        {"a file added after signing",
         [&] {
             const fs::path folder = tree("added", newVersion, identity);
             // The file is harmless in itself and gets an ordinary mode next, so being absent from
             // the signed list is its only fault.
             test::writeFile(folder / "share" / "tessmere" / "extra.txt", "x");
             ::chmod((folder / "share" / "tessmere" / "extra.txt").c_str(), 0644);
             return failure(archiveOf(folder));
         },
         InstallCase::invalidBundle},
        {"no signature",
         [&] {
             const fs::path folder = tree("unsigned", newVersion, identity);
             fs::remove(folder / AppFolderFiles::signaturePath);
             return failure(archiveOf(folder));
         },
         InstallCase::invalidBundle},
        {"signed with another key",
         [&] {
             const fs::path folder = tree("other-key", newVersion, identity);
             // Replaces the signature with one that is well formed, but made with a key the
             // installer does not trust.
             AppFolderPacker::sign(folder, Ed25519PrivateKey::generate(), {});
             return failure(archiveOf(folder));
         },
         InstallCase::invalidBundle},
        {"an installed copy of another program",
         [&] {
             const fs::path info = applications / "Tessmere" / AppFolderFiles::infoPath;
             const std::string kept = test::readFile(info);
             // The installed folder now claims to be a different program, which must not be
             // replaced. The fault lies at the destination and not in the archive, hence
             // installFailed and not invalidBundle.
             test::writeFile(info, R"({"identifier": "org.example.Other"})");
             auto result = failure(goodArchive());
             // Restored before returning, since the loop compares the installed files after each
             // case.
             test::writeFile(info, kept);
             return result;
         },
         InstallCase::installFailed},
        {"~/Applications writable by its group",
         [&] {
             ::chmod(applications.c_str(), 0775);
             // The archive is good, so the refusal comes from the folder's mode 0775 alone. The
             // mode is put back before the result is returned.
             auto result = failure(goodArchive());
             ::chmod(applications.c_str(), 0755);
             return result;
         },
         InstallCase::installFailed},
        {"an installed copy others may write",
         [&] {
             ::chmod((applications / "Tessmere").c_str(), 0757);
             // Here the mode 0757 is on the installed copy itself, which lets users outside its
             // group write to it.
             auto result = failure(goodArchive());
             ::chmod((applications / "Tessmere").c_str(), 0755);
             return result;
         },
         InstallCase::installFailed},
        {"a broken archive", [&] {
             // Begins with the letters of a ZIP signature but has no archive structure behind
             // them.
             test::writeFile(root / "broken.zip", "PK not an archive");
             return failure(root / "broken.zip");
         },
         InstallCase::invalidArchive},
    };
    // Installed once for all cases, so damage done by one of them would show up in its own checks.
    installOld();
    const ino_t inode = inodeOf(applications / "Tessmere");
    const auto files = installedFiles();
    for (const auto& c : cases) {
        const auto error = c.run();
        // Ends the test when a case was not refused, since the error is dereferenced on the next
        // line.
        ASSERT_TRUE(error.has_value()) << c.what;
        EXPECT_EQ(error->errorCase(), c.expected) << c.what;
        // The inode shows that the folder was not swapped out and back in as a copy; the listing
        // on the next line shows that its files were left alone.
        EXPECT_EQ(inodeOf(applications / "Tessmere"), inode) << c.what;
        EXPECT_EQ(installedFiles(), files) << c.what;
        EXPECT_TRUE(namesStartingWith(applications, ".").empty()) << c.what;
    }
}

TEST_F(ReleaseInstallerTest, ARunningCopyOutsideApplicationsIsRefusedFirst) {
    installOld();
    // The archive does not exist, so an installer that opened it first would report a different
    // error. The message checked below proves that the place of the running copy is examined
    // before that.
    const auto error = failure(root / "not-even-read.zip", root / "home" / "Downloads" / "Tessmere");
    ASSERT_TRUE(error.has_value());
    EXPECT_STREQ(error->what(), "Move Tessmere to ~/Applications and try again.");
    EXPECT_TRUE(namesStartingWith(applications, ".").empty());
    // Through a link to the folder it is in place.
    fs::create_directory_symlink(applications, root / "apps-link");
    // The path goes through a link and ends in a slash, yet names the same folder. Comparing the
    // two paths as text would wrongly refuse it.
    EXPECT_NO_THROW(installer.install(goodArchive(), newVersion, applications, root / "apps-link" / "Tessmere/",
                                      identities));
}

TEST_F(ReleaseInstallerTest, AFailedCheckAfterTheSwapPutsTheOldCopyBack) {
    // This step runs once the new folder is already in place, so a failure here has to undo a
    // finished swap.
    calls.failingStep = "second check";
    for (const bool exchange : {true, false}) {
        SCOPED_TRACE(exchange ? "exchange" : "two renames");
        fs::remove_all(applications);
        SetUp();
        installOld();
        calls.refuseExchange = !exchange;
        const ino_t inode = inodeOf(applications / "Tessmere");
        const auto files = installedFiles();
        const auto error = failure(goodArchive());
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->errorCase(), InstallCase::installFailed);
        // The same inode means that the original folder was moved back and not rebuilt from its
        // files.
        EXPECT_EQ(inodeOf(applications / "Tessmere"), inode);
        EXPECT_EQ(installedFiles(), files);
        EXPECT_TRUE(namesStartingWith(applications, ".").empty());
    }
    // With nothing installed before, the folder just moved in goes.
    fs::remove_all(applications / "Tessmere");
    // The exchange is still refused from the loop's last round. No old copy exists to be put back,
    // so undoing the install means removing the new folder.
    EXPECT_EQ(failure(goodArchive())->errorCase(), InstallCase::installFailed);
    EXPECT_FALSE(fs::exists(applications / "Tessmere"));
    EXPECT_TRUE(namesStartingWith(applications, ".").empty());
}

TEST_F(ReleaseInstallerTest, TheFolderCheckRefusesWhatTheListDoesNotSay) {
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> spoil;
    };
    // Each case spoils a folder that was valid a moment before. The list has to account for links,
    // modes, missing files and special files, and not just for the contents of the files it names.
    const Case cases[] = {
        {"a file turned into a link",
         [](const fs::path& f) {
             fs::remove(f / "bin" / "VelkVSTHost");
             // The link points to a real program beside it, so a check that followed links would
             // find an executable file there.
             fs::create_symlink("tessmere", f / "bin" / "VelkVSTHost");
         }},
        {"a link added", [](const fs::path& f) { fs::create_symlink("/etc", f / "share" / "etc"); }},
        {"a mode changed", [](const fs::path& f) { ::chmod((f / "share" / "tessmere" / "credits.txt").c_str(), 0755); }},
        {"a file missing", [](const fs::path& f) { fs::remove(f / "bin" / "VelkVSTHost"); }},
        {"the program not executable",
         [this](const fs::path& f) {
             ::chmod((f / "bin" / "tessmere").c_str(), 0644);
             // Signed again after the mode change, so the signature is not the reason for the
             // refusal.
             AppFolderPacker::sign(f, key, {});
         }},
        {"a special file", [](const fs::path& f) { ::mkfifo((f / "share" / "pipe").c_str(), 0644); }},
        {"a malformed list", [](const fs::path& f) { test::writeFile(f / AppFolderFiles::listPath, "{"); }},
    };
    for (const auto& c : cases) {
        const fs::path folder = tree(std::string("check-") + c.what, newVersion, identity);
        // Proves that the folder was valid before the change, so the refusal that follows is due
        // to the change alone.
        EXPECT_NO_THROW(installer.validateBundle(folder, newVersion, identity)) << c.what;
        c.spoil(folder);
        try {
            installer.validateBundle(folder, newVersion, identity);
            // Reached only when the spoiled folder was accepted.
            ADD_FAILURE() << c.what << " passed";
        } catch (const ReleaseInstallError& error) {
            EXPECT_EQ(error.errorCase(), InstallCase::invalidBundle) << c.what;
        }
    }
    // No trusted key: nothing passes.
    const ReleaseInstaller keyless{std::nullopt, {}, nullptr, nullptr};
    EXPECT_THROW(keyless.validateBundle(tree("keyless", newVersion, identity), newVersion, identity), ReleaseInstallError);
}

TEST_F(ReleaseInstallerTest, ANewIdentityPutsTheOldOneAside) {
    installOld();
    // A different name and identifier, so the new copy gets a folder of its own and does not
    // overwrite the old one.
    const AppIdentity next{"TessmereNext", "org.tessmere.Next"};
    const std::vector<AppIdentity> both{identity, next};
    const ino_t oldInode = inodeOf(applications / "Tessmere");
    // The archive holds only the new identity, while the running copy belongs to the old one. Both
    // are in the list of known identities, which is what lets one succeed the other.
    const auto outcome = installer.install(archiveOf(tree("next", newVersion, next)), newVersion, applications,
                                           applications / "Tessmere", both);
    EXPECT_EQ(outcome, (ReleaseInstallOutcome{applications / "TessmereNext", false}));
    // The program's file name is the app's name in lower case.
    EXPECT_EQ(test::readFile(applications / "TessmereNext" / "bin" / "tessmerenext"), "#!program 1.4.2\n");
    // The old identity's copy may be the running one: kept aside, not deleted.
    EXPECT_FALSE(fs::exists(applications / "Tessmere"));
    const auto aside = namesStartingWith(applications, ".Tessmere-backup-");
    ASSERT_EQ(aside.size(), 2u);
    // The old folder was renamed and not copied, so a process started from it keeps its files.
    EXPECT_EQ(inodeOf(applications / (aside[0].ends_with(".process") ? aside[1] : aside[0])), oldInode);
}

TEST_F(ReleaseInstallerTest, CancellingBeforeTheSwapChangesNothing) {
    installOld();
    const auto files = installedFiles();
    CancelToken cancel;
    // Cancelled before the call, so the result does not depend on timing.
    cancel.cancel();
    // Calls install() directly because failure() catches only ReleaseInstallError.
    EXPECT_THROW(installer.install(goodArchive(), newVersion, applications, std::nullopt, identities, &cancel),
                 CancellationError);
    EXPECT_EQ(installedFiles(), files);
    EXPECT_TRUE(namesStartingWith(applications, ".").empty());
}

// Stands in for ML-DSA-65 where this system's OpenSSL has none: a signature
// is valid when its first byte is the first character of the key's text.
class StandInPostQuantum final : public PostQuantumCheck {
public:
    bool isAvailable() const override { return true; }
    bool isValid(const PostQuantumPublicKey& key, std::span<const std::uint8_t> signature,
                 std::span<const std::uint8_t>) const override {
        return signature.size() == PostQuantumSignature::signatureBytes && signature[0] == key.base64[0];
    }
};

TEST_F(ReleaseInstallerTest, WherePostQuantumKeysAreSetOneOfTheirLinesMustVerify) {
    const StandInPostQuantum standIn;
    // The raw key is filled with the byte 0x41, whose first six bits are 16, and that is "Q" in
    // Base64. A line made with 'B' therefore does not match this key.
    const auto pqKey = *PostQuantumPublicKey::fromRaw(std::vector<std::uint8_t>(PostQuantumSignature::publicKeyBytes, 'A'));
    const fs::path folder = tree("pq", newVersion, identity);
    const fs::path signature = folder / AppFolderFiles::signaturePath;
    // The folder was signed without post-quantum keys, so its signature file has only the Ed25519
    // line. The cases below add further lines to it or leave it out.
    const std::string ed25519Line = test::readFile(signature);
    const auto line = [](char first) {
        std::vector<std::uint8_t> bytes(PostQuantumSignature::signatureBytes, 0);
        bytes[0] = static_cast<std::uint8_t>(first);
        return Base64::encode(bytes) + "\n";
    };
    struct Case {
        std::string signatureText;
        bool passes;
    };
    // One matching line is enough, even after one that fails, but the Ed25519 line is needed in
    // every case.
    const Case cases[] = {
        {ed25519Line, false},
        {ed25519Line + line('B'), false},
        {ed25519Line + line('B') + line(pqKey.base64[0]), true},
        {line(pqKey.base64[0]), false},  // never without the Ed25519 line
    };
    for (const auto& c : cases) {
        // The signature file can be rewritten without upsetting the rest of the check, since it
        // cannot be covered by the list it signs.
        test::writeFile(signature, c.signatureText);
        bool passed = true;
        try {
            AppFolderFiles::verify(folder, key.publicKey(), {pqKey}, standIn);
        } catch (const ReleaseInstallError&) {
            passed = false;
        }
        EXPECT_EQ(passed, c.passes) << c.signatureText.size();
    }
}

TEST(ReleaseInstallerPlaces, ApplicationsIsInTheHomeFolder) {
    const test::ScopedEnv home("HOME", "/home/someone");
    EXPECT_EQ(ReleaseInstaller::applicationsDirectory(), fs::path("/home/someone/Applications"));
}

TEST(ZipUnpackerModes, OnlyTheExecuteBitComesThrough) {
    test::TempDir dir("unpack-modes");
    // Pairs of the mode in the archive and the mode expected on disk. Execute permission gives
    // 0755, even for 0700, and everything else gives 0644. The set-user-ID bit of 0104755 and the
    // write bits of 0100666 are dropped, and an entry with no mode at all counts as a plain file.
    const std::pair<std::uint32_t, unsigned> cases[] = {
        {0100755, 0755u}, {0100700, 0755u}, {0104755, 0755u}, {0100644, 0644u}, {0100600, 0644u}, {0100666, 0644u}, {0, 0644u},
    };
    test::ZipBuilder builder;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // Files are named by their index, which ties each one to its expected mode in the second
        // loop.
        test::ZipEntry entry("a/" + std::to_string(i), "x");
        entry.unixMode = cases[i].first;
        builder.add(entry);
    }
    test::writeFile(dir / "modes.zip", builder.bytes());
    ZipUnpacker::unpack(dir / "modes.zip", dir / "out");
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(modeOf(dir / "out" / "a" / std::to_string(i)), cases[i].second) << std::oct << cases[i].first;
}

TEST(ReleaseBackupsAtStart, OnlyBackupsOfEndedProcessesGo) {
    test::TempDir dir("backups");
    // Holds the child process alive: it reads from the pipe until the test closes the write end,
    // so the test decides when the process ends without waiting on a clock.
    int gate[2];
    ASSERT_EQ(::pipe(gate), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Runs until the test closes its end of the pipe.
        char byte;
        ::close(gate[1]);
        // The read returns 0 once no write end is open, which is why the child first closes its
        // own copy. A signal only interrupts the read, so that case tries again.
        while (::read(gate[0], &byte, 1) < 0 && errno == EINTR) {
        }
        ::_exit(0);
    }
    ::close(gate[0]);
    // Taken while the child is surely alive, because it is still blocked on the pipe. The stamp
    // joins the process id with the start time.
    const auto stamp = ReleaseBackups::stampOf(child);
    ASSERT_TRUE(stamp.has_value());
    const fs::path running = dir / ".Tessmere-backup-0C6E4F1A-2B3C-4D5E-8F90-A1B2C3D4E5F6";
    const fs::path ended = dir / ".Tessmere-backup-11111111-2222-4333-8444-555555555555";
    const fs::path unrecorded = dir / ".Tessmere-backup-AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE";
    // The third backup never gets a record, so nothing ties it to a running process and it may go.
    for (const auto& backup : {running, ended, unrecorded}) test::writeFile(backup / "bin" / "tessmere", "old");
    // Shares the start of the name but not the backup prefix, so the cleanup must leave it alone.
    test::writeFile(dir / ".Tessmere-keep" / "x", "not a backup");
    ReleaseBackups::writeRecord(running, *stamp);
    // A recorded process whose id now names another: the start time differs.
    ReleaseBackups::writeRecord(ended, ReleaseBackups::ProcessStamp{stamp->pid, stamp->startTime + 1});

    auto removed = ReleaseBackups::removeFinished(dir.path());
    // The cleanup promises no order. Sorted, the name beginning with 1 comes before the one
    // beginning with A, as in the expected list.
    std::sort(removed.begin(), removed.end());
    EXPECT_EQ(removed, (std::vector<fs::path>{ended, unrecorded}));
    EXPECT_TRUE(fs::exists(running));
    EXPECT_TRUE(fs::exists(dir / ".Tessmere-keep" / "x"));
    // The record lies beside the folder and not in it, so it has to be removed separately.
    EXPECT_FALSE(fs::exists(ReleaseBackups::recordOf(ended)));

    ::close(gate[1]);
    int status = 0;
    // The child must be reaped before the next cleanup. Until then it remains as a zombie that
    // keeps its process id and could still be taken for a running process.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The backup kept earlier now goes, because the process named in its record has ended.
    EXPECT_EQ(ReleaseBackups::removeFinished(dir.path()), std::vector<fs::path>{running});
    // The prefix matches the records too, so none of them may be left behind either.
    EXPECT_EQ(namesStartingWith(dir.path(), ".Tessmere-backup-"), std::vector<std::string>{});
}

}  // namespace
}  // namespace velk
