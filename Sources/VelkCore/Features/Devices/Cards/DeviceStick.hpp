#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "VelkCore/Features/Devices/DeviceContents.hpp"
#include "VelkCore/Features/Devices/Profiles/DeviceLayout.hpp"

namespace velk {

class CardLister;

// Reads what a sampler's card holds in the terms of one profile: its sets,
// banks, slots and pool. A card is any folder; nothing here writes, and a
// folder that cannot be read counts as empty. Every read goes through the
// lister given (a `CachedCardLister` lists each folder once per pass).
class DeviceStick {
public:
    explicit DeviceStick(DeviceLayout layout) : layout_(std::move(layout)) {}

    // The part of a name file the module shows: no more is read.
    static constexpr std::size_t bankNameBytes = 512;

    const DeviceLayout& layout() const { return layout_; }
    std::filesystem::path rootURL(const std::filesystem::path& volume) const { return layout_.rootURL(volume); }

    DeviceContents read(const std::filesystem::path& volume, CardLister& lister) const;

    std::optional<std::filesystem::path> setURL(std::string_view name, const std::filesystem::path& volume,
                                                CardLister& lister) const;
    std::optional<std::filesystem::path> poolURL(const std::filesystem::path& volume,
                                                 const std::optional<std::string>& set, CardLister& lister) const;
    std::optional<std::filesystem::path> bankURL(const std::optional<std::string>& set, std::int64_t number,
                                                 const std::filesystem::path& volume, CardLister& lister) const;
    std::set<std::int64_t> filledSlotNumbers(const std::filesystem::path& bank, CardLister& lister) const;
    // The bank's audio files, sorted as the file browser sorts them.
    std::vector<std::string> namedFiles(const std::filesystem::path& folder, CardLister& lister) const;
    bool hasSubfolders(const std::filesystem::path& folder, CardLister& lister) const;
    // Audio files at any depth, staying on the card's file system.
    std::int64_t audioFileCount(const std::filesystem::path& volume, CardLister& lister) const;
    std::int64_t audioFileCountIn(const std::filesystem::path& folder, CardLister& lister) const;
    std::int64_t looseFileBytes(const std::filesystem::path& volume, CardLister& lister) const;
    // The first line of the bank's name file; empty without one.
    std::string bankName(const std::filesystem::path& bank) const;

    // Whether this profile recognises the card: by its structure, else by a
    // recognition marker.
    bool isForDevice(const std::filesystem::path& volume, CardLister& lister) const;
    bool hasOnlyBankFolders(const std::filesystem::path& volume, CardLister& lister) const;
    bool hasReelFile(const std::filesystem::path& volume, CardLister& lister) const;
    bool hasSetFolders(const std::filesystem::path& volume, CardLister& lister) const;
    bool hasKitFolders(const std::filesystem::path& volume, CardLister& lister) const;

    // The pool tree below `url`, whose place below the pool root is `path`.
    std::vector<DevicePoolFolder> folders(const std::filesystem::path& url, const std::vector<std::string>& path,
                                          CardLister& lister) const;
    // Where a folder the user typed lies: the folder to write into and its
    // names below the device root. Folders not on the card yet are named in
    // the device's clean form; nothing is made.
    struct TypedPoolFolder {
        std::filesystem::path url;
        std::vector<std::string> names;
        bool operator==(const TypedPoolFolder&) const = default;
    };
    TypedPoolFolder poolFolder(std::string_view typed, const std::filesystem::path& volume,
                               const std::optional<std::string>& set, CardLister& lister) const;

    // Folders of the system, never a set or a bank (lower case).
    static bool isSystemFolder(std::string_view name);

    // A name file's bytes as text: UTF-8, or ISO Latin 1 when they are not;
    // `cut` says the file went on, so a character cut at the end is dropped.
    static std::string decodedBankName(std::string_view bytes, bool cut);

private:
    std::vector<std::filesystem::path> setFolderURLs(const std::filesystem::path& volume, CardLister& lister) const;
    std::optional<std::filesystem::path> poolURLIn(const std::filesystem::path& folder, CardLister& lister) const;
    std::vector<DeviceSet> poolSets(const std::filesystem::path& volume, CardLister& lister) const;
    std::vector<DeviceSet> bankSets(const std::filesystem::path& root, const std::vector<std::string>& rootFolders,
                                    CardLister& lister) const;
    std::vector<DeviceBank> banks(const std::filesystem::path& folder, const std::optional<std::string>& set,
                                  CardLister& lister) const;
    std::int64_t entrySampleCount(const std::filesystem::path& folder, CardLister& lister) const;

    DeviceLayout layout_;
};

}  // namespace velk
