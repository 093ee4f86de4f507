#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "VelkCore/Features/Updates/ReleaseFeed.hpp"
#include "VelkCore/Model/Product/ProductIdentity.hpp"
#include "VelkCore/Support/Concurrency/CancelToken.hpp"

namespace velk {

class FileSystemCalls;
class ReleaseVersion;

struct ReleaseInstallOutcome {
    std::filesystem::path app;  // where the new app folder now is
    // True when the update brought another identity and the old identity's
    // folder could not be put aside.
    bool oldAppRemains = false;

    bool operator==(const ReleaseInstallOutcome&) const = default;
};

// Puts a downloaded release in place of the installed app folder: the
// archive's structure checked, unpacked in this process into a hidden
// staging folder beside the target, the new folder's description and
// signed file list checked, the two swapped in one rename, the list
// checked again in place. The replaced copy stays under a hidden backup
// name until the process running it ends (ReleaseBackups); any failure
// after the swap puts it back.
struct ReleaseInstaller {
    std::optional<Ed25519PublicKey> key = ReleaseFeed::publicKey();  // none: every folder is refused
    std::vector<PostQuantumPublicKey> postQuantumKeys = ReleaseFeed::publicPostQuantumKeys();
    const PostQuantumCheck* postQuantum = nullptr;  // nothing: the live check
    FileSystemCalls* calls = nullptr;               // nothing: the live calls

    // ~/Applications, whether or not it exists yet. Linux has no shared
    // applications folder a user may write, and one that others may write
    // would let them put code into what this user runs next.
    static std::filesystem::path applicationsDirectory();
    // The app folder this program runs from: the folder above bin/ of
    // /proc/self/exe.
    static std::optional<std::filesystem::path> runningAppFolder();

    // Installs the archive's app folder into `applications`. `version` is the
    // release it must hold; `runningApp` the running copy's folder, which
    // must sit in `applications`; `identities` the acceptable ones, the
    // current first. Throws ReleaseInstallError, PosixError or
    // CancellationError (honoured only before the swap).
    ReleaseInstallOutcome install(const std::filesystem::path& archive, const ReleaseVersion& version,
                                  const std::filesystem::path& applications,
                                  const std::optional<std::filesystem::path>& runningApp,
                                  const std::vector<AppIdentity>& identities,
                                  const CancelToken* cancel = nullptr) const;

    // Throws ReleaseInstallError(invalidBundle) unless `folder` is the
    // identity's app folder of `version`, its program executable and its
    // signed file list matched exactly; read errors pass through.
    void validateBundle(const std::filesystem::path& folder, const ReleaseVersion& version,
                        const AppIdentity& identity, const CancelToken* cancel = nullptr) const;

    // Downloads carry no quarantine mark on Linux: nothing to clear.
    static void clearDownloadQuarantine(const std::filesystem::path&) {}

    // The description's text fields after checking the folder holds no link.
    static std::map<std::string, std::string> identity(const std::filesystem::path& folder);
};

}  // namespace velk
