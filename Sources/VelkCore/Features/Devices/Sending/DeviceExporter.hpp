#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "VelkCore/Features/Devices/Profiles/DeviceLayout.hpp"
#include "VelkCore/Features/Devices/Sending/DeviceExportNotes.hpp"

namespace velk {

class CardFileManager;
struct DeviceSource;

// A device's layout and the notes of one send, with the checks and small
// steps every writer to a sampler's card shares. Nothing here keeps state
// between calls; failures are DeviceExportError.
class DeviceExporter {
public:
    DeviceExporter(DeviceLayout layout, std::shared_ptr<DeviceExportNotes> notes);

    const DeviceLayout& layout() const { return layout_; }
    DeviceExportNotes& notes() const { return *notes_; }

    // The drive is still mounted: its folder is there.
    static void requireVolume(const std::filesystem::path& volume, CardFileManager& files);
    // 0 when the size cannot be read.
    static std::int64_t fileSize(const std::filesystem::path& file);
    // Room for `bytes` (the writer's own allowance included); a volume that
    // cannot tell its free space passes.
    static void requireSpace(std::int64_t bytes, const std::filesystem::path& volume, CardFileManager& files);
    // Writing into `folder` stays on the drive (no link leads elsewhere).
    static void requireRealFolders(const std::filesystem::path& folder, const std::filesystem::path& volume);
    // The folder's visible entries in listing order; [] when it cannot be listed.
    static std::vector<std::string> existingNames(const std::filesystem::path& folder, CardFileManager& files);
    // The stem, else "stem 2", "stem 3"… whichever `used` (lower-case names)
    // lacks; the answer joins `used` in lower case.
    static std::string uniqueStem(const std::string& stem, std::set<std::string>& used);

    // Writes the category into the file as its genre; a file that cannot
    // take it gets a note instead, and the send goes on.
    void tag(const std::filesystem::path& file, const std::optional<std::string>& category) const;
    // Writes the sample's device settings into `file` (a staged copy).
    void writeSettings(const DeviceSource& source, std::int64_t channel, const std::filesystem::path& file) const;

private:
    DeviceLayout layout_;
    std::shared_ptr<DeviceExportNotes> notes_;
};

}  // namespace velk
