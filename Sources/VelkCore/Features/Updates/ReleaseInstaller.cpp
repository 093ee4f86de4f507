#include "VelkCore/Features/Updates/ReleaseInstaller.hpp"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "VelkCore/Features/Updates/AppFolderFiles.hpp"
#include "VelkCore/Features/Updates/ReleaseArchive.hpp"
#include "VelkCore/Features/Updates/ReleaseBackups.hpp"
#include "VelkCore/Features/Updates/ReleaseInstallError.hpp"
#include "VelkCore/Features/Updates/ZipUnpacker.hpp"
#include "VelkCore/Model/Product/ReleaseVersion.hpp"
#include "VelkCore/Support/Files/AtomicFileReplace.hpp"
#include "VelkCore/Support/Files/FileName.hpp"
#include "VelkCore/Support/Files/PosixError.hpp"
#include "VelkCore/Support/Logging/Log.hpp"
#include "VelkCore/Support/Text/RandomUUID.hpp"

namespace velk {

namespace fs = std::filesystem;

namespace {

using InstallCase = ReleaseInstallError::Case;

[[noreturn]] void refuseBundle() { throw ReleaseInstallError(InstallCase::invalidBundle); }
[[noreturn]] void failInstall() { throw ReleaseInstallError(InstallCase::installFailed); }

bool installPathExists(const fs::path& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

// Owned by this user and writable by nobody else: otherwise another user
// could put code into what this user runs at the next start.
bool isPrivateToUser(const fs::path& path, bool followLink) {
    struct stat status {};
    const int result = followLink ? ::stat(path.c_str(), &status) : ::lstat(path.c_str(), &status);
    return result == 0 && S_ISDIR(status.st_mode) && status.st_uid == ::geteuid() && (status.st_mode & 022) == 0;
}

fs::path resolvedFolder(const fs::path& path) {
    std::error_code ec;
    const fs::path resolved = fs::weakly_canonical(fs::absolute(path, ec), ec);
    return fs::path(filesystemPath(ec ? path : resolved));
}

// Folders unpack with the process's umask; every folder of the new copy is
// made 0755 so the copy passes the same rule as its Applications folder.
void settleFolderModes(const fs::path& folder) {
    std::error_code ec;
    ::chmod(folder.c_str(), 0755);
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (fs::is_directory(it->symlink_status(ec))) ::chmod(it->path().c_str(), 0755);
    }
}

void removeQuietly(const fs::path& path) {
    std::error_code ec;
    fs::remove_all(path, ec);
}

// The staging folder goes on every way out, unless it holds the old copy
// (an exchange whose undoing failed).
struct StagingFolder {
    fs::path path;
    bool keep = false;
    ~StagingFolder() {
        if (!keep) removeQuietly(path);
    }
};

}  // namespace

fs::path ReleaseInstaller::applicationsDirectory() {
    const char* home = std::getenv("HOME");
    if (!home || !*home) {
        const passwd* user = ::getpwuid(::geteuid());
        home = user && user->pw_dir ? user->pw_dir : "/";
    }
    return fs::path(home) / "Applications";
}

std::optional<fs::path> ReleaseInstaller::runningAppFolder() {
    std::error_code ec;
    const fs::path program = fs::read_symlink("/proc/self/exe", ec);
    if (ec || program.parent_path().filename() != "bin") return std::nullopt;
    return program.parent_path().parent_path();
}

std::map<std::string, std::string> ReleaseInstaller::identity(const fs::path& folder) {
    return AppFolderFiles::information(folder);
}

void ReleaseInstaller::validateBundle(const fs::path& folder, const ReleaseVersion& version,
                                      const AppIdentity& identity, const CancelToken* cancel) const {
    const auto info = ReleaseInstaller::identity(folder);
    const auto text = [&](const char* key) -> const std::string* {
        const auto found = info.find(key);
        return found == info.end() ? nullptr : &found->second;
    };
    if (folder.filename() != identity.appFolderName()) refuseBundle();
    const auto* identifier = text("identifier");
    const auto* executable = text("executable");
    const auto* packageType = text("packageType");
    const auto* shortVersion = text("shortVersion");
    const auto* build = text("build");
    if (!identifier || *identifier != identity.bundleIdentifier) refuseBundle();
    if (!executable || *executable != AppFolderFiles::programName(identity)) refuseBundle();
    if (!packageType || *packageType != AppFolderFiles::packageType) refuseBundle();
    if (!shortVersion || !build) refuseBundle();
    const auto held = ReleaseVersion::parsed(*shortVersion, *build);
    if (!held || *held != version) refuseBundle();
    struct stat program {};
    if (::lstat((folder / "bin" / AppFolderFiles::programName(identity)).c_str(), &program) != 0 || !S_ISREG(program.st_mode) ||
        (program.st_mode & S_IXUSR) == 0)
        refuseBundle();
    if (!key) refuseBundle();
    AppFolderFiles::verify(folder, *key, postQuantumKeys, postQuantum ? *postQuantum : PostQuantumCheck::live(),
                           cancel);
}

namespace {

// Refuses a running copy that does not sit in `applications` (both with
// links resolved), before anything is touched.
void checkRunningCopy(const std::optional<fs::path>& runningApp, const fs::path& applications) {
    if (!runningApp) return;
    const fs::path running(filesystemPath(*runningApp));
    if (resolvedFolder(running.parent_path()) != resolvedFolder(applications))
        throw ReleaseInstallError::notInApplications(running.filename().string());
}

// Makes a missing Applications folder and refuses one that others may write.
void prepareApplications(const fs::path& applications) {
    if (!installPathExists(applications)) {
        std::error_code ec;
        fs::create_directories(applications, ec);
        if (ec) throw PosixError("mkdir", ec.value());
        ::chmod(applications.c_str(), 0755);
    }
    if (!isPrivateToUser(applications, true)) failInstall();
}

// The one identity whose folder the unpacked archive holds.
const AppIdentity& unpackedIdentity(const fs::path& staging, const std::vector<AppIdentity>& identities) {
    const AppIdentity* found = nullptr;
    for (const auto& identity : identities) {
        if (!installPathExists(staging / identity.appFolderName())) continue;
        if (found) refuseBundle();
        found = &identity;
    }
    if (!found) refuseBundle();
    return *found;
}

// Puts `staged` at `target`, the installed copy (when there is one) under
// `backup`. Throws on any failure, with the installed copy at the target or
// under the backup name.
void swapIn(const fs::path& staged, const fs::path& target, const fs::path& backup, bool targetExisted,
            FileSystemCalls& calls, StagingFolder& staging) {
    if (!targetExisted) {
        calls.step("move");
        AtomicFileReplace::moveNoReplace(staged, target, calls);
        return;
    }
    calls.step("swap");
    const int code = calls.renameAt(staged, target, FileSystemCalls::exchange);
    if (code == 0) {
        // The old copy now sits at the staging path: give it its backup
        // name, or undo the exchange.
        if (calls.renameAt(staged, backup, FileSystemCalls::noReplace) != 0) {
            if (calls.renameAt(staged, target, FileSystemCalls::exchange) != 0) staging.keep = true;
            throw PosixError("rename", EEXIST);
        }
    } else if (code == EINVAL || code == ENOSYS || code == ENOTSUP) {
        // File systems without the exchange: aside, then in.
        AtomicFileReplace::moveNoReplace(target, backup, calls);
        AtomicFileReplace::moveNoReplace(staged, target, calls);
    } else {
        throw PosixError("rename", code);
    }
}

// After a failure from the swap on: the installed copy back at the target
// (or, with none before, the target cleared). Always throws.
[[noreturn]] void rollBack(const fs::path& target, const fs::path& backup, bool targetExisted, FileSystemCalls& calls) {
    std::error_code ec;
    if (installPathExists(backup)) {
        if (installPathExists(target)) {
            fs::remove_all(target, ec);
            if (ec) throw PosixError("remove", ec.value());
        }
        AtomicFileReplace::moveNoReplace(backup, target, calls);
    } else if (!targetExisted) {
        removeQuietly(target);
    }
    fs::remove(ReleaseBackups::recordOf(backup), ec);
    failInstall();
}

// The earlier identity's copy, when an update brought another: put aside
// like a replaced copy (it may be the running one), never deleted under the
// running process. True when it stays where it was.
bool oldIdentityRemains(const fs::path& applications, const AppIdentity& first, FileSystemCalls& calls) {
    const fs::path old = applications / first.appFolderName();
    try {
        const auto info = AppFolderFiles::information(old);
        const auto identifier = info.find("identifier");
        if (identifier == info.end() || identifier->second != first.bundleIdentifier) return false;
        const fs::path aside = applications / ReleaseBackups::newBackupName(first);
        ReleaseBackups::writeRecord(aside, ReleaseBackups::current());
        if (calls.renameAt(old, aside, FileSystemCalls::noReplace) == 0) return false;
        std::error_code ec;
        fs::remove(ReleaseBackups::recordOf(aside), ec);
        return true;
    } catch (const Error& error) {
        Log::goingPast(Log::updates(), "The earlier identity's copy was not read, so it stays", error);
        return false;
    }
}

}  // namespace

ReleaseInstallOutcome ReleaseInstaller::install(const fs::path& archive, const ReleaseVersion& version,
                                                const fs::path& applications, const std::optional<fs::path>& runningApp,
                                                const std::vector<AppIdentity>& identities,
                                                const CancelToken* cancel) const {
    FileSystemCalls& fsCalls = calls ? *calls : FileSystemCalls::live();
    if (identities.empty()) refuseBundle();
    checkRunningCopy(runningApp, applications);
    std::vector<std::string> folderNames;
    for (const auto& identity : identities) folderNames.push_back(identity.appFolderName());
    ReleaseArchive::validate(archive, folderNames, cancel);
    prepareApplications(applications);

    StagingFolder staging{applications / (".velk-update-" + randomUUIDString())};
    std::error_code ec;
    if (!fs::create_directory(staging.path, ec) || ec) throw PosixError("mkdir", ec ? ec.value() : EEXIST);
    try {
        fsCalls.step("unpack");
        ZipUnpacker::unpack(archive, staging.path);
    } catch (const UnpackError&) {
        throw ReleaseInstallError(InstallCase::invalidArchive);
    }
    checkCancelled(cancel);
    const AppIdentity& identity = unpackedIdentity(staging.path, identities);
    const fs::path staged = staging.path / identity.appFolderName();
    settleFolderModes(staged);
    validateBundle(staged, version, identity, cancel);

    const fs::path target = applications / identity.appFolderName();
    const fs::path backup = applications / ReleaseBackups::newBackupName(identity);
    const bool targetExisted = installPathExists(target);
    if (targetExisted) {
        const auto installed = ReleaseInstaller::identity(target);
        const auto installedIdentifier = installed.find("identifier");
        // An unrelated program of the same name is never replaced.
        if (installedIdentifier == installed.end() || installedIdentifier->second != identity.bundleIdentifier)
            failInstall();
        if (!isPrivateToUser(target, false)) failInstall();
    }
    checkCancelled(cancel);
    // The record goes first, so a backup never exists without its owner.
    if (targetExisted) ReleaseBackups::writeRecord(backup, ReleaseBackups::current());

    // From the swap on the install runs to its end or its roll-back.
    try {
        swapIn(staged, target, backup, targetExisted, fsCalls, staging);
        fsCalls.step("second check");
        validateBundle(target, version, identity);
        clearDownloadQuarantine(target);
    } catch (const Error&) {
        // A failed undo of the exchange left the old copy in staging: it
        // stays there, and nothing else is moved.
        if (staging.keep) failInstall();
        rollBack(target, backup, targetExisted, fsCalls);
    }
    Log::updates().info("Installed " + version.version() + " build " + std::to_string(version.build()));

    const AppIdentity& first = identities.front();
    const bool sameIdentity =
        identity.appFolderName() == first.appFolderName() && identity.bundleIdentifier == first.bundleIdentifier;
    return ReleaseInstallOutcome{target, !sameIdentity && oldIdentityRemains(applications, first, fsCalls)};
}

}  // namespace velk
