/*
 * Builds the inputs of a bank send (WAV bytes, library files, placed sources), finds and clears
 * staging folders under the temporary root, and reads results out of recorded calls and snapshots.
 * A placed source is a plain one, named after the file's stem, plus a bank and channel.
 * ShapedCardFiles hands its calls to a live manager it owns and steps in only for listings and
 * free space.
 */
#include "TestSupport/BankSends.hpp"

#include <system_error>

#include "TestSupport/RiffBuilder.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Features/Devices/Sending/LiveCardFileManager.hpp"
#include "VelkCore/Support/Files/TempDirectory.hpp"

namespace velk::test {

namespace fs = std::filesystem;

std::string bankSendWav(int frames, int seed) {
    std::vector<std::int16_t> samples;
    // For non-negative inputs the remainder keeps samples within -10000 to 9999: seed 1 starts
    // -9903, -9872, and frame 643 wraps round to -9970.
    for (int i = 0; i < frames; ++i) samples.push_back(static_cast<std::int16_t>((seed * 97 + i * 31) % 20000 - 10000));
    return RiffBuilder::wav(WavFormat::pcm(16, 1, 44100), RiffBuilder::pcm16(samples));
}

fs::path bankSendFile(const fs::path& folder, const std::string& name, const std::string& bytes) {
    writeFile(folder / name, bytes);
    return folder / name;
}

DevicePlacedSource bankPlaced(const fs::path& file, std::int64_t bank, std::int64_t channel) {
    return DevicePlacedSource{bankSource(file), DeviceSlot{bank, channel}};
}

DeviceSource bankSource(const fs::path& file) {
    DeviceSource source;
    source.file = file;
    source.name = file.stem().string();
    return source;
}

std::vector<std::string> leftStagingFolders() {
    std::vector<std::string> left;
    std::error_code ec;
    // A root that cannot be opened, or an error midway, ends the loop without throwing, and the
    // names found so far are returned.
    for (fs::directory_iterator it(TempDirectory::root(), ec), end; !ec && it != end; it.increment(ec))
        if (it->path().filename().string().starts_with("velk-squid-")) left.push_back(it->path().filename().string());
    return left;
}

void removeLeftStagingFolders() {
    std::error_code ignored;
    for (const std::string& name : leftStagingFolders()) fs::remove_all(TempDirectory::root() / name, ignored);
}

ShapedCardFiles::ShapedCardFiles() : live_(std::make_unique<LiveCardFileManager>()) {}

CardFileManager::Kind ShapedCardFiles::kind(const fs::path& item) { return live_->kind(item); }
std::optional<std::vector<std::string>> ShapedCardFiles::contents(const fs::path& folder) {
    if (unlistable.contains(folder)) return std::nullopt;
    return live_->contents(folder);
}
std::optional<std::int64_t> ShapedCardFiles::availableCapacity(const fs::path& volume) {
    // Presence decides, not the value, so a `space` of 0 reads as a full volume.
    return space ? space : live_->availableCapacity(volume);
}
void ShapedCardFiles::copyFile(const fs::path& from, const fs::path& to) { live_->copyFile(from, to); }
void ShapedCardFiles::writeNewFile(const fs::path& file, std::string_view bytes) { live_->writeNewFile(file, bytes); }
void ShapedCardFiles::makeFolder(const fs::path& folder, unsigned permissions) {
    live_->makeFolder(folder, permissions);
}
void ShapedCardFiles::moveItem(const fs::path& from, const fs::path& to) { live_->moveItem(from, to); }
void ShapedCardFiles::removeItem(const fs::path& item) { live_->removeItem(item); }
bool ShapedCardFiles::contentsEqual(const fs::path& a, const fs::path& b) { return live_->contentsEqual(a, b); }
void ShapedCardFiles::syncVolume(const fs::path& item) { live_->syncVolume(item); }

}  // namespace velk::test

namespace velk::test {

std::size_t sendFlushCall(const std::vector<CardCall>& recorded) {
    // Holds the 1-based number of the last call that is neither a flush nor a removal. For
    // makeFolder, copyFile, contentsEqual, moveItem, syncVolume, removeItem it ends at 4, and the
    // search from index 4 returns 5.
    std::size_t lastChange = 0;
    for (std::size_t i = 0; i < recorded.size(); ++i)
        if (recorded[i].operation != "syncVolume" && recorded[i].operation != "removeItem") lastChange = i + 1;
    for (std::size_t i = lastChange; i < recorded.size(); ++i)
        if (recorded[i].operation == "syncVolume") return i + 1;
    return 0;
}

// A multiset keeps duplicates, so losing one of two identical files still shows.
std::multiset<std::string> sendFileHashes(const CardSnapshot& snapshot) {
    std::multiset<std::string> hashes;
    for (const auto& [path, entry] : snapshot.entries)
        if (entry.type == "file") hashes.insert(*entry.sha256);
    return hashes;
}

}  // namespace velk::test
