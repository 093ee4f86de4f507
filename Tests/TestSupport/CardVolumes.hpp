#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "TestSupport/CardBuilder.hpp"
#include "VelkCore/Features/Devices/Volumes/FolderVolumeSource.hpp"

namespace velk::test {

// The facts of a removable FAT32 volume mounted at the card's folder.
inline VolumeFacts removableCardFacts(const CardBuilder& card, const std::string& name, const std::string& uuid) {
    VolumeFacts facts;
    facts.mountPath = card.volume();
    facts.name = name;
    facts.formatDescription = "FAT32";
    facts.uuid = uuid;
    facts.isRemovable = true;
    return facts;
}

// Volumes listed from the card's parent folder, with `mounted` among them.
inline std::shared_ptr<FolderVolumeSource> cardVolumes(const CardBuilder& card, std::vector<VolumeFacts> mounted) {
    return std::make_shared<FolderVolumeSource>(std::vector<std::filesystem::path>{card.volume().parent_path()},
                                                std::move(mounted));
}

}  // namespace velk::test
