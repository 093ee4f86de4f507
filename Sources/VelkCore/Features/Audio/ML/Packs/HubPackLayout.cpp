// How a hub checkpoint's files become a pack's files.

#include "VelkCore/Features/Audio/ML/Packs/HubPackLayout.hpp"

#include <system_error>

#include "VelkCore/Features/Audio/ML/Packs/HubModelList.hpp"
#include "VelkCore/Support/Files/FileBytes.hpp"
#include "VelkCore/Support/Files/PosixError.hpp"

namespace velk {

namespace fs = std::filesystem;

namespace {

void linkOrCopyHubFile(const fs::path& source, const fs::path& destination) {
    std::error_code ec;
    // An older pack's file of the same name is replaced (a link would refuse it).
    fs::remove(destination, ec);
    ec.clear();
    fs::create_hard_link(source, destination, ec);
    if (!ec) return;
    // Some file systems cannot link (and a file may sit on another volume).
    fs::copy_file(source, destination, fs::copy_options::none);
}

}  // namespace

std::optional<HubPackLayout> HubPackLayout::of(const HubPack& pack) {
    const HubPackDefinition* definition = HubModelList::definition(pack.packID);
    if (!definition || !definition->layout) return std::nullopt;
    return definition->layout(pack);
}

void HubPackLayout::layOut(const fs::path& folder,
                           const std::function<fs::path(std::string_view source)>& downloaded) const {
    auto folderFor = [&](const std::string& destination) {
        const fs::path parent = (folder / destination).parent_path();
        std::error_code ec;
        fs::create_directories(parent, ec);
        if (ec) throw PosixError("mkdir", ec.value());
    };
    for (const auto& placement : placements) {
        const fs::path source = downloaded(placement.source);
        folderFor(placement.destination);
        linkOrCopyHubFile(source, folder / placement.destination);
    }
    for (const auto& file : written) {
        folderFor(file.destination);
        FileBytes::writeAtomically(folder / file.destination, file.content);
    }
}

}  // namespace velk
