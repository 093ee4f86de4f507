// `velkdev update-install`: installs a downloaded release archive as the
// program would, into the Applications folder given.

#include <nlohmann/json.hpp>

#include <stdexcept>
#include <string>

#include "Command.hpp"
#include "Options.hpp"
#include "VelkCore/Features/Audio/ML/Packs/ModelManifest.hpp"
#include "VelkCore/Features/Updates/ReleaseInstaller.hpp"
#include "VelkCore/Model/Product/ReleaseVersion.hpp"

namespace {

using velkdev::Json;

// ARCHIVE must be the first argument; the rest is parsed as options. The installer gets the
// version from the command line, so --version and --build have to describe the archive that is
// passed in.
Json updateInstall(const velkdev::Args& args) {
    if (args.empty())
        throw std::runtime_error("Usage: velkdev update-install ARCHIVE --version V --build B --applications DIR");
    const velkdev::Options options(velkdev::Args(args.begin() + 1, args.end()), {},
                                   {"--version", "--build", "--applications", "--running", "--key"});
    const auto version = velk::ReleaseVersion::parsed(options.required("--version"), options.required("--build"));
    if (!version) throw std::runtime_error("--version and --build are not a release version.");
    velk::ReleaseInstaller installer;
    // The build's own key unless another is named (the tests' and a staging
    // server's releases are signed with theirs).
    if (auto key = options.value("--key")) {
        const auto keys = velk::ModelManifestSignature::publicKeys({*key});
        // An unusable key stops the command here, before the installer is run, rather than falling
        // back to the default key.
        if (keys.empty()) throw std::runtime_error("--key is not a Base64 Ed25519 public key.");
        installer.key = keys[0];
        // The post-quantum keys go together with the default key they accompany. Left in place,
        // they would still be in force beside a named key whose releases are not signed with them.
        installer.postQuantumKeys.clear();
    }
    // Stays empty without --running, which tells the installer that no running copy was named.
    std::optional<std::filesystem::path> running;
    if (auto folder = options.value("--running")) running = *folder;
    const auto outcome = installer.install(args[0], *version, options.required("--applications"), running,
                                           velk::ProductIdentity::installable());
    // Reports where the app now is and whether the installer left the old one behind.
    return Json{{"app", outcome.app.string()}, {"oldAppRemains", outcome.oldAppRemains}};
}

VELKDEV_COMMAND("update-install",
                "ARCHIVE --version 1.4.2 --build 87 --applications DIR [--running DIR] [--key B64]",
                "check and install a release archive's app folder in place of the one in DIR, keeping the old one "
                "as a backup",
                [](const velkdev::Args& args) { return velkdev::single([&] { return updateInstall(args); }); });

}  // namespace
