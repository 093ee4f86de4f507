// The checkpoint files this build takes its downloadable packs from.

#include "VelkCore/Features/Audio/ML/Packs/HubModelList.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "VelkCore/Features/Audio/ML/Packs/ClapCheckpointPackage.hpp"
#include "VelkCore/Features/Audio/ML/Packs/LanguagePack.hpp"
#include "VelkCore/Features/Audio/ML/Packs/ModelCatalog.hpp"
#include "VelkCore/Support/Crypto/Sha256.hpp"
#include "VelkCore/Support/Text/NumberText.hpp"

namespace velk {

namespace {

constexpr std::string_view defaultEndpoint = "https://huggingface.co";
// Longer than any transfer is allowed to stall; the environment's own value
// must not overflow the transport's.
constexpr double longestTimeoutSeconds = 24.0 * 60 * 60;

}  // namespace

std::int64_t HubPack::totalSize() const {
    std::int64_t total = 0;
    for (const auto& f : files) total += f.size;
    return total;
}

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
        const std::string line = f.name + " " + NumberText::integer(f.size) + " " + f.sha256 + "\n";
        digest.update(line.data(), line.size());
    }
    ModelManifest::Entry entry;
    entry.id = packID;
    entry.version = revision;
    entry.size = totalSize();
    entry.sha256 = digest.finishHex();
    entry.url = fileURL(endpoint, "");
    if (const auto catalogued = ModelCatalog::pack(packID)) {
        entry.files = catalogued->files;
        entry.license = catalogued->license;
    }
    return entry;
}

namespace HubModelList {

const std::vector<HubPackDefinition>& definitions() {
    // A pack offered from the hub pins its checkpoint and lays it out in a
    // file of its own, and is named here once (a registration from that file
    // alone would be dropped by the static library's linking).
    static const std::vector<HubPackDefinition> list = {
        ClapCheckpointPackage::hubPack(),
        HubPackDefinition{LanguagePack::hubPack(), LanguagePack::layout},
    };
    return list;
}

const HubPackDefinition* definition(std::string_view packID) {
    for (const auto& d : definitions())
        if (d.pinned.packID == packID) return &d;
    return nullptr;
}

const std::vector<HubPack>& packs() {
    static const std::vector<HubPack> list = [] {
        std::vector<HubPack> pinned;
        for (const auto& d : definitions()) pinned.push_back(d.pinned);
        return pinned;
    }();
    return list;
}

const HubPack* pack(std::string_view packID) {
    const HubPackDefinition* d = definition(packID);
    return d ? &d->pinned : nullptr;
}

ModelManifest manifest(std::string_view endpoint) {
    ModelManifest manifest;
    for (const auto& p : packs()) manifest.entries.push_back(p.entry(endpoint));
    return manifest;
}

std::string endpoint() {
    std::string value = defaultEndpoint.data();
    if (const char* set = std::getenv("HF_ENDPOINT"); set && *set) value = set;
    while (value.size() > 1 && value.back() == '/') value.pop_back();
    return value;
}

std::optional<std::chrono::seconds> downloadTimeout() {
    const char* set = std::getenv("HF_HUB_DOWNLOAD_TIMEOUT");
    if (!set || !*set) return std::nullopt;
    const auto seconds = NumberText::parseDouble(set);
    if (!seconds || !(*seconds > 0)) return std::nullopt;
    return std::chrono::seconds(static_cast<std::int64_t>(std::ceil(std::min(*seconds, longestTimeoutSeconds))));
}

}  // namespace HubModelList

}  // namespace velk
