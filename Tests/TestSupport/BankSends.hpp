#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "TestSupport/CardFaults.hpp"
#include "VelkCore/Features/Devices/Profiles/DeviceProfile.hpp"
#include "VelkCore/Features/Devices/Sending/DeviceSource.hpp"
#include "VelkCore/Support/Files/Cards/CardFileManager.hpp"

namespace velk::test {

// A short 16-bit mono WAV at 44.1 kHz whose samples start at `seed`, so two
// files of one length still differ.
std::string bankSendWav(int frames, int seed = 1);
// A library file for a send: `bytes` written at `folder / name`.
std::filesystem::path bankSendFile(const std::filesystem::path& folder, const std::string& name,
                                   const std::string& bytes);
DevicePlacedSource bankPlaced(const std::filesystem::path& file, std::int64_t bank, std::int64_t channel);
DeviceSource bankSource(const std::filesystem::path& file);
// The staging folders ("velk-squid-…") left in the temporary root.
std::vector<std::string> leftStagingFolders();
// Clears away what a send cut off in a child process left there.
void removeLeftStagingFolders();
// The flush after which a recorded send has happened: the first one once
// every item is made, copied, read back and moved; 0 without one.
std::size_t sendFlushCall(const std::vector<CardCall>& recorded);
// The hashes of the snapshot's files, for "no file's bytes were lost".
std::multiset<std::string> sendFileHashes(const CardSnapshot& snapshot);

// The live layer, with a free space and unlistable folders set by the test.
class ShapedCardFiles final : public CardFileManager {
public:
    ShapedCardFiles();

    std::optional<std::int64_t> space;  // nothing: as the volume says
    std::set<std::filesystem::path> unlistable;

    Kind kind(const std::filesystem::path& item) override;
    std::optional<std::vector<std::string>> contents(const std::filesystem::path& folder) override;
    std::optional<std::int64_t> availableCapacity(const std::filesystem::path& volume) override;
    void copyFile(const std::filesystem::path& from, const std::filesystem::path& to) override;
    void writeNewFile(const std::filesystem::path& file, std::string_view bytes) override;
    void makeFolder(const std::filesystem::path& folder, unsigned permissions) override;
    void moveItem(const std::filesystem::path& from, const std::filesystem::path& to) override;
    void removeItem(const std::filesystem::path& item) override;
    bool contentsEqual(const std::filesystem::path& a, const std::filesystem::path& b) override;
    void syncVolume(const std::filesystem::path& item) override;

private:
    std::unique_ptr<CardFileManager> live_;
};

}  // namespace velk::test
