#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "VelkCore/Features/Devices/Profiles/DeviceLayout.hpp"
#include "VelkCore/Support/Files/FreedesktopTrash.hpp"

namespace velk {

class CardFileManager;

// The edits the device views make straight on a connected card: sets,
// banks, one slot's sample and Pool entries. Every call reads the card
// afresh, refuses what the module could not show, never follows a link off
// the card and never deletes: removals go to the Trash through the action
// given. Failures are DeviceSendError. Keeping two edits of one drive
// apart is the caller's job (the drive's write turn).
class DeviceManager {
public:
    // Moves one item to the Trash and says where it went; throws TrashError.
    using Trash = std::function<TrashedItem(const std::filesystem::path& item)>;

    explicit DeviceManager(DeviceLayout layout) : layout_(std::move(layout)) {}
    const DeviceLayout& layout() const { return layout_; }

    // The drive's own Trash (freedesktop.org), through the card file layer.
    static Trash moveToTrash(const std::filesystem::path& volume, CardFileManager& files);

    void createSet(const std::string& name, const std::filesystem::path& volume, CardFileManager& files) const;
    void renameSet(const std::string& from, const std::string& to, const std::filesystem::path& volume,
                   CardFileManager& files) const;
    void trashSet(const std::string& name, const std::filesystem::path& volume, const Trash& trash,
                  CardFileManager& files) const;

    // Answers the bank's number (the first free one when none is given).
    std::int64_t createBank(const std::optional<std::string>& set, std::optional<std::int64_t> number,
                            const std::string& name, const std::filesystem::path& volume,
                            CardFileManager& files) const;
    void renameBank(const std::optional<std::string>& set, std::int64_t number, const std::string& name,
                    const std::filesystem::path& volume, CardFileManager& files) const;
    std::int64_t duplicateBank(const std::optional<std::string>& set, std::int64_t number,
                               const std::filesystem::path& volume, CardFileManager& files) const;
    std::int64_t moveBank(const std::optional<std::string>& set, std::int64_t number,
                          const std::optional<std::string>& toSet, const std::filesystem::path& volume,
                          CardFileManager& files) const;
    void trashBank(const std::optional<std::string>& set, std::int64_t number, const std::filesystem::path& volume,
                   const Trash& trash, CardFileManager& files) const;

    // Slots count from 1; a slot with nothing on the card is no error.
    void trashSample(const std::optional<std::string>& set, std::int64_t number, std::int64_t slot,
                     const std::filesystem::path& volume, const Trash& trash, CardFileManager& files) const;
    // `path`: the names from the Pool folder down to the entry.
    void trashPoolEntry(const std::vector<std::string>& path, const std::optional<std::string>& set,
                        const std::filesystem::path& volume, const Trash& trash, CardFileManager& files) const;

private:
    void refuseRootFiles() const;
    std::int64_t firstFreeBank(const std::optional<std::string>& set, const std::filesystem::path& volume) const;
    std::filesystem::path existingBank(const std::optional<std::string>& set, std::int64_t number,
                                       const std::filesystem::path& volume) const;
    std::filesystem::path existingSet(const std::string& name, const std::filesystem::path& volume) const;
    void writeName(const std::string& name, const std::filesystem::path& bank, const std::filesystem::path& volume,
                   CardFileManager& files) const;
    static void move(const std::filesystem::path& from, const std::filesystem::path& to, CardFileManager& files);
    static void copyBank(const std::filesystem::path& from, const std::filesystem::path& to,
                         const std::filesystem::path& volume, CardFileManager& files);

    DeviceLayout layout_;
};

}  // namespace velk
