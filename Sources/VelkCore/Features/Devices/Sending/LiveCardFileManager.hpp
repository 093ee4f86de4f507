#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "VelkCore/Support/Files/Cards/CardFileManager.hpp"

namespace velk {

class DriveFileCalls;

// The card file layer over the system's calls, through the drive seam so
// that tests can make any one of them fail.
class LiveCardFileManager final : public CardFileManager {
public:
    explicit LiveCardFileManager(DriveFileCalls& calls);
    LiveCardFileManager();
    ~LiveCardFileManager() override;
    LiveCardFileManager(const LiveCardFileManager&) = delete;
    LiveCardFileManager& operator=(const LiveCardFileManager&) = delete;
    static LiveCardFileManager& shared();

    // f_bavail × f_frsize; a volume reporting no blocks at all (FAT through
    // FUSE) cannot say.
    static std::optional<std::int64_t> capacityOf(std::uint64_t availableBlocks, std::uint64_t fragmentSize,
                                                  std::uint64_t totalBlocks);

    Kind kind(const std::filesystem::path& item) override;
    std::optional<std::vector<std::string>> contents(const std::filesystem::path& folder) override;
    std::optional<std::int64_t> availableCapacity(const std::filesystem::path& volume) override;
    void copyFile(const std::filesystem::path& from, const std::filesystem::path& to) override;
    void writeNewFile(const std::filesystem::path& file, std::string_view bytes) override;
    void makeFolder(const std::filesystem::path& folder, unsigned permissions) override;
    void moveItem(const std::filesystem::path& from, const std::filesystem::path& to) override;
    void removeItem(const std::filesystem::path& item) override;
    void removeEmptyFolder(const std::filesystem::path& folder) override;
    bool contentsEqual(const std::filesystem::path& a, const std::filesystem::path& b) override;
    void syncVolume(const std::filesystem::path& item) override;

private:
    class HeldCopies;

    DriveFileCalls& calls_;
    // The bytes of recent copies, so that reading one back reads only the
    // card: its source was read once already, by the copy.
    std::unique_ptr<HeldCopies> held_;
};

}  // namespace velk
