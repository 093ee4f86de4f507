#include "VelkCore/Features/Updates/ReleaseInstaller.hpp"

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
#include "VelkCore/Support/Text/ASCIICase.hpp"
#include "VelkCore/Support/Text/RandomUUID.hpp"

namespace velk {

namespace fs = std::filesystem;

namespace {

using InstallCase = ReleaseInstallError::Case;

[[noreturn]] void refuseBundle() { throw ReleaseInstallError(InstallCase::invalidBundle); }
[[noreturn]] void failInstall() { throw ReleaseInstallError(InstallCase::installFailed); }

// The program's file in bin/: the identity's name as Linux programs are
// named, in lower case.
std::string programFileName(const AppIdentity& identity) {
    std::string name = identity.executableName();
    std::transform(name.begin(), name.end(), name.begin(), asciiLower);
    return name;
}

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
    return fs::path(home && *home ? home : "/") / "Applications";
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
    if (!executable || *executable != programFileName(identity)) refuseBundle();
    if (!packageType || *packageType != AppFolderFiles::packageType) refuseBundle();
    if (!shortVersion || !build) refuseBundle();
    const auto held = ReleaseVersion::parsed(*shortVersion, *build);
    if (!held || *held != version) refuseBundle();
    struct stat program {};
    if (::lstat((folder / "bin" / programFileName(identity)).c_str(), &program) != 0 || !S_ISREG(program.st_mode) ||
        (program.st_mode & S_IXUSR) == 0)
        refuseBundle();
    if (!key) refuseBundle();
    AppFolderFiles::verify(folder, *key, postQuantumKeys, postQuantum ? *postQuantum : PostQuantumCheck::live(),
                           cancel);
}

ReleaseInstallOutcome ReleaseInstaller::install(const fs::path& archive, const ReleaseVersion& version,
                                                const fs::path& applications, const std::optional<fs::path>& runningApp,
                                                const std::vector<AppIdentity>& identities,
                                                const CancelToken* cancel) const {
    FileSystemCalls& fsCalls = calls ? *calls : FileSystemCalls::live();
    if (identities.empty()) refuseBundle();
    if (runningApp) {
        const fs::path running(filesystemPath(*runningApp));
        if (resolvedFolder(running.parent_path()) != resolvedFolder(applications))
            throw ReleaseInstallError::notInApplications(running.filename().string());
    }
    std::vector<std::string> folderNames;
    for (const auto& identity : identities) folderNames.push_back(identity.appFolderName());
    ReleaseArchive::validate(archive, folderNames, cancel);

    std::error_code ec;
    if (!installPathExists(applications)) {
        fs::create_directories(applications, ec);
        if (ec) throw PosixError("mkdir", ec.value());
        ::chmod(applications.c_str(), 0755);
    }
    if (!isPrivateToUser(applications, true)) failInstall();

    StagingFolder staging{applications / (".velk-update-" + randomUUIDString())};
    if (!fs::create_directory(staging.path, ec) || ec) throw PosixError("mkdir", ec ? ec.value() : EEXIST);
    try {
        fsCalls.step("unpack");
        ZipUnpacker::unpack(archive, staging.path);
    } catch (const UnpackError&) {
        throw ReleaseInstallError(InstallCase::invalidArchive);
    }
    checkCancelled(cancel);

    const AppIdentity* found = nullptr;
    for (const auto& identity : identities) {
        if (!installPathExists(staging.path / identity.appFolderName())) continue;
        if (found) refuseBundle();
        found = &identity;
    }
    if (!found) refuseBundle();
    const AppIdentity& identity = *found;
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
        // The record goes first, so a backup never exists without its owner.
        ReleaseBackups::writeRecord(backup, ReleaseBackups::current());
    }
    checkCancelled(cancel);

    const auto rollBack = [&]() {
        if (installPathExists(backup)) {
            if (installPathExists(target)) {
                fs::remove_all(target, ec);
                if (ec) throw PosixError("remove", ec.value());
            }
            AtomicFileReplace::moveNoReplace(backup, target, fsCalls);
        } else if (!targetExisted) {
            removeQuietly(target);
        }
        fs::remove(ReleaseBackups::recordOf(backup), ec);
        failInstall();
    };

    try {
        if (targetExisted) {
            fsCalls.step("swap");
            const int code = fsCalls.renameAt(staged, target, FileSystemCalls::exchange);
            if (code == 0) {
                // The old copy now sits at the staging path: give it its
                // backup name, or undo the exchange.
                if (fsCalls.renameAt(staged, backup, FileSystemCalls::noReplace) != 0) {
                    if (fsCalls.renameAt(staged, target, FileSystemCalls::exchange) != 0) staging.keep = true;
                    failInstall();
                }
            } else if (code == EINVAL || code == ENOSYS || code == ENOTSUP) {
                // File systems without the exchange: aside, then in.
                AtomicFileReplace::moveNoReplace(target, backup, fsCalls);
                AtomicFileReplace::moveNoReplace(staged, target, fsCalls);
            } else {
                throw PosixError("rename", code);
            }
        } else {
            checkCancelled(cancel);
            fsCalls.step("move");
            AtomicFileReplace::moveNoReplace(staged, target, fsCalls);
        }
        // From the swap on the install runs to its end or its roll-back.
        fsCalls.step("second check");
        validateBundle(target, version, identity);
        clearDownloadQuarantine(target);
    } catch (const ReleaseInstallError& error) {
        if (error.errorCase() == InstallCase::installFailed && staging.keep) throw;
        rollBack();
    } catch (const Error&) {
        rollBack();
    }
    Log::updates().info("Installed " + version.version() + " build " + std::to_string(version.build()));

    ReleaseInstallOutcome outcome{target, false};
    const AppIdentity& first = identities.front();
    if (identity.appFolderName() != first.appFolderName() || identity.bundleIdentifier != first.bundleIdentifier) {
        // The old identity's copy may be the running one: it is put aside
        // like a replaced copy, not deleted under the running process.
        const fs::path old = applications / first.appFolderName();
        try {
            const auto info = ReleaseInstaller::identity(old);
            const auto oldIdentifier = info.find("identifier");
            if (oldIdentifier != info.end() && oldIdentifier->second == first.bundleIdentifier) {
                const fs::path oldBackup = applications / ReleaseBackups::newBackupName(first);
                ReleaseBackups::writeRecord(oldBackup, ReleaseBackups::current());
                if (fsCalls.renameAt(old, oldBackup, FileSystemCalls::noReplace) != 0) {
                    fs::remove(ReleaseBackups::recordOf(oldBackup), ec);
                    outcome.oldAppRemains = true;
                }
            }
        } catch (const Error& error) {
            Log::goingPast(Log::updates(), "The earlier identity's copy was not read, so it stays", error);
        }
    }
    return outcome;
}

}  // namespace velk
