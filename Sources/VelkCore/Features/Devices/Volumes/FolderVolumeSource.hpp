#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

#include "VelkCore/Features/Devices/Volumes/VolumeSource.hpp"

namespace velk {

// Plain folders standing for mounted volumes, with the facts the system would
// give stated by the caller. Their listings are real, and so is their space:
// capacity and available not given are read with statvfs.
class FolderVolumeSource final : public VolumeSource {
public:
    FolderVolumeSource(std::vector<std::filesystem::path> mediaRoots, std::vector<VolumeFacts> volumes)
        : mediaRoots_(std::move(mediaRoots)), volumes_(std::move(volumes)) {}

    std::vector<VolumeFacts> volumes() override;
    std::vector<std::filesystem::path> mediaRoots() const override { return mediaRoots_; }

    const std::vector<VolumeFacts>& givenVolumes() const { return volumes_; }
    // Volumes mount and go as the test says.
    void setVolumes(std::vector<VolumeFacts> volumes) { volumes_ = std::move(volumes); }

    // {"mediaRoots": [DIR...], "volumes": [{"path", "name", "formatDescription",
    // "isInternal", "isRemovable", "isEjectable", "isLocal", "uuid",
    // "deviceProtocol", "model", "mediaName"}]}, each field but "path" optional.
    // Throws Error with a sentence when the text does not fit.
    static FolderVolumeSource fromJson(std::string_view json);

private:
    std::vector<std::filesystem::path> mediaRoots_;
    std::vector<VolumeFacts> volumes_;
};

}  // namespace velk
