// The checkpoint files this build takes its downloadable packs from.

#include "VelkCore/Features/Audio/ML/HubModelList.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "VelkCore/Features/Audio/ML/ModelCatalog.hpp"
#include "VelkCore/Support/Crypto/Sha256.hpp"
#include "VelkCore/Support/Text/NumberText.hpp"

namespace velk {

namespace {

// Has no trailing slash because fileURL adds its own. endpoint() reads it through data(), which
// relies on the terminating zero of a string literal.
constexpr std::string_view defaultEndpoint = "https://huggingface.co";
// Longer than any transfer is allowed to stall; the environment's own value
// must not overflow the transport's.
constexpr double longestTimeoutSeconds = 24.0 * 60 * 60;

// Filled while the program starts, before anything asks for the list.
std::vector<HubModelList::Registered>& registrations() {
    // A local static is built on the first call, so a Registrar in another source file can add to
    // it during start-up, whatever order the files' globals are initialised in.
    static std::vector<HubModelList::Registered> list;
    return list;
}

}  // namespace

// For the clap pack this is 5422 + 537 + 798293 + 456356 + 614496152 = 615756760 bytes.
std::int64_t HubPack::totalSize() const {
    std::int64_t total = 0;
    for (const auto& f : files) total += f.size;
    return total;
}

// The pointer goes into `files`, so it lasts only as long as this pack and its unchanged list. An
// unknown name gives null.
const HubFile* HubPack::file(std::string_view name) const {
    for (const auto& f : files)
        if (f.name == name) return &f;
    return nullptr;
}

std::string HubPack::fileURL(std::string_view endpoint, std::string_view name) const {
    return std::string(endpoint) + "/" + repository + "/resolve/" + revision + "/" + std::string(name);
}

ModelManifest::Entry HubPack::entry(std::string_view endpoint) const {
    Sha256 digest;
    for (const auto& f : files) {
        // One line per file, in list order, so reordering the files or changing one size changes
        // the entry's digest. It is a digest of this text, not of downloaded bytes.
        const std::string line = f.name + " " + NumberText::integer(f.size) + " " + f.sha256 + "\n";
        digest.update(line.data(), line.size());
    }
    ModelManifest::Entry entry;
    entry.id = packID;
    entry.version = revision;
    entry.size = totalSize();
    entry.sha256 = digest.finishHex();
    // The empty name leaves the address of the revision's folder, ending in "/".
    entry.url = fileURL(endpoint, "");
    if (const auto catalogued = ModelCatalog::pack(packID)) {
        entry.files = catalogued->files;
        entry.license = catalogued->license;
    }
    return entry;
}

namespace HubModelList {

// Has to run before the first call of packs(), which copies the registrations only once.
Registrar::Registrar(Registered entry) { registrations().push_back(entry); }

// Searches the registrations alone, so a pack pinned directly in packs() is not found through
// them. The pointer goes into the vector and can be invalidated by a later registration.
const Registered* registered(std::string_view packID) {
    for (const auto& entry : registrations())
        if (entry.pack().packID == packID) return &entry;
    return nullptr;
}

const std::vector<HubPack>& packs() {
    // laion/clap-htsat-fused, Apache-2.0. Sizes and digests of the files at
    // this commit; the weights are the one large file.
    static const std::vector<HubPack> pinned = {
        HubPack{"clap",
                "laion/clap-htsat-fused",
                "365dea6ef167def6676140ed93bbc43f84dabb28",
                {
                    {"config.json", 5422, "b1d63489dc5061da229c23d2b11e9ca731639574449f82319fabb01da7fcf480"},
                    {"preprocessor_config.json", 537,
                     "072bdd9ba771b6d213c56f15c0f765e33192b92e481581b52271cf16c9013684"},
                    {"vocab.json", 798293, "ed19656ea1707df69134c4af35c8ceda2cc9860bf2c3495026153a133670ab5e"},
                    {"merges.txt", 456356, "fe36cab26d4f4421ed725e10a2e9ddb7f799449c603a96e7f29b5a3c82a95862"},
                    {"model.safetensors", 614496152,
                     "3f648de6d030e17494be455d323b8d191233fbae0c7ce0ba745fd21a926a63a6"},
                }},
    };
    // Built on the first call and constant afterwards, so pointers from pack() stay valid until
    // the program ends. The packs pinned here come first and win in pack() if a registered one
    // repeats their ID.
    static const std::vector<HubPack> list = [] {
        std::vector<HubPack> made = pinned;
        for (const auto& entry : registrations()) made.push_back(entry.pack());
        return made;
    }();
    return list;
}

const HubPack* pack(std::string_view packID) {
    for (const auto& p : packs())
        if (p.packID == packID) return &p;
    return nullptr;
}

ModelManifest manifest(std::string_view endpoint) {
    ModelManifest manifest;
    for (const auto& p : packs()) manifest.entries.push_back(p.entry(endpoint));
    return manifest;
}

std::string endpoint() {
    std::string value = defaultEndpoint.data();
    // An empty variable counts as unset. Trailing slashes are then dropped, since fileURL would
    // double them, but a value of just "/" keeps its one character.
    if (const char* set = std::getenv("HF_ENDPOINT"); set && *set) value = set;
    while (value.size() > 1 && value.back() == '/') value.pop_back();
    return value;
}

std::optional<std::chrono::seconds> downloadTimeout() {
    const char* set = std::getenv("HF_HUB_DOWNLOAD_TIMEOUT");
    if (!set || !*set) return std::nullopt;
    const auto seconds = NumberText::parseDouble(set);
    // The negated test also refuses NaN, which a plain `<= 0` would let through.
    if (!seconds || !(*seconds > 0)) return std::nullopt;
    // Capped before the cast so that a huge value still fits, and rounded up so that a fraction
    // never becomes zero: 0.5 gives 1 second, 100000 gives 86400.
    return std::chrono::seconds(static_cast<std::int64_t>(std::ceil(std::min(*seconds, longestTimeoutSeconds))));
}

}  // namespace HubModelList

}  // namespace velk
