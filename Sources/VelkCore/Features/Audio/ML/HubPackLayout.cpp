// The listening model's checkpoint as the model runtime loads it.

#include "VelkCore/Features/Audio/ML/HubPackLayout.hpp"

#include <system_error>

#include "VelkCore/Features/Audio/ML/ClapCheckpointPackage.hpp"
#include "VelkCore/Support/Files/FileBytes.hpp"
#include "VelkCore/Support/Files/PosixError.hpp"

namespace velk {

namespace fs = std::filesystem;

namespace {

// The io.json texts are the checkpoint package's own, so a pack downloaded
// here and one laid out from a checkpoint folder are the same bytes (and so
// the same fingerprint and version tag).
HubPackLayout clapHubLayout(const HubPack& pack) {
    HubPackLayout layout;
    layout.placements = {
        {"CLAPAudio.ptpackage/config.json", "config.json"},
        {"CLAPAudio.ptpackage/preprocessor_config.json", "preprocessor_config.json"},
        {"CLAPAudio.ptpackage/model.safetensors", "model.safetensors"},
        {"CLAPText.ptpackage/config.json", "config.json"},
        {"CLAPText.ptpackage/model.safetensors", "model.safetensors"},
        {"clap_vocab.json", "vocab.json"},
        {"clap_merges.txt", "merges.txt"},
    };
    layout.written = {
        {"CLAPAudio.ptpackage/io.json", ClapCheckpointPackage::audioIOJson(pack.repository, pack.revision)},
        {"CLAPText.ptpackage/io.json", ClapCheckpointPackage::textIOJson(pack.repository, pack.revision)},
    };
    return layout;
}

void linkOrCopyHubFile(const fs::path& source, const fs::path& destination) {
    std::error_code ec;
    fs::create_hard_link(source, destination, ec);
    if (!ec) return;
    // Some file systems cannot link (and a file may sit on another volume).
    fs::copy_file(source, destination, fs::copy_options::none);
}

}  // namespace

std::optional<HubPackLayout> HubPackLayout::of(const HubPack& pack) {
    if (pack.packID == "clap") return clapHubLayout(pack);
    if (const auto* entry = HubModelList::registered(pack.packID)) return entry->layout(pack);
    return std::nullopt;
}

void HubPackLayout::layOut(const fs::path& staging,
                           const std::function<fs::path(std::string_view source)>& downloaded) const {
    auto folderFor = [&](const std::string& destination) {
        const fs::path parent = (staging / destination).parent_path();
        std::error_code ec;
        fs::create_directories(parent, ec);
        if (ec) throw PosixError("mkdir", ec.value());
    };
    for (const auto& placement : placements) {
        folderFor(placement.destination);
        linkOrCopyHubFile(downloaded(placement.source), staging / placement.destination);
    }
    for (const auto& file : written) {
        folderFor(file.destination);
        FileBytes::writeAtomically(staging / file.destination, file.content);
    }
}

}  // namespace velk
