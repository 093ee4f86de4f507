/*
 * Supplies the fixed application identities and builds release archive names from them, the
 * version and the machine compiled for.
 */
#include "VelkCore/Model/Product/ProductIdentity.hpp"

#include "VelkCore/Model/Product/ReleaseVersion.hpp"

namespace velk {

std::string AppIdentity::releaseAssetName(const ReleaseVersion& version) const {
    return fileName + "-" + version.version() + "-build." + std::to_string(version.build()) + "-linux-" +
           std::string(ProductIdentity::machine()) + ".zip";
}

namespace ProductIdentity {

// Chosen by the preprocessor, so it names the build target, not the running system; an unlisted
// target stops compilation.
std::string_view machine() {
#if defined(__x86_64__)
    return "x86_64";
#elif defined(__aarch64__)
    return "aarch64";
#elif defined(__i386__)
    return "i686";
#elif defined(__riscv) && __riscv_xlen == 64
    return "riscv64";
#else
#error "Name this machine's release archives"
#endif
}

const AppIdentity& current() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const AppIdentity identity{"Tessmere", "org.tessmere.Tessmere"};
    return identity;
}

const std::vector<AppIdentity>& predecessors() {
    static const std::vector<AppIdentity> none;
    return none;
}

const std::vector<AppIdentity>& successors() {
    static const std::vector<AppIdentity> none;
    return none;
}

// Returns a fresh list with the current identity first; with no successors it holds just that one.
std::vector<AppIdentity> installable() {
    std::vector<AppIdentity> identities{current()};
    identities.insert(identities.end(), successors().begin(), successors().end());
    return identities;
}

}  // namespace ProductIdentity

}  // namespace velk
