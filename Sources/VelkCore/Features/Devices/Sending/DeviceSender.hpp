#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "VelkCore/Features/Devices/Profiles/DeviceLayout.hpp"
#include "VelkCore/Features/Devices/Sending/DeviceSendNotes.hpp"

namespace velk {

class CardFileManager;
struct DeviceBankRequest;
struct DevicePlacedSource;
struct DeviceSource;

// A device's layout and the notes of one send, with the checks and small
// steps every writer to a sampler's card shares. Nothing here keeps state
// between calls; failures are DeviceSendError.
class DeviceSender {
public:
    DeviceSender(DeviceLayout layout, std::shared_ptr<DeviceSendNotes> notes);

    const DeviceLayout& layout() const { return layout_; }
    DeviceSendNotes& notes() const { return *notes_; }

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
    static bool tags(const std::optional<std::string>& category) { return category && !category->empty(); }
    // Writes the sample's device settings into `file` (a staged copy).
    void writeSettings(const DeviceSource& source, std::int64_t channel, const std::filesystem::path& file) const;
    // Whether writeSettings changes anything for this source.
    bool writesSettings(const DeviceSource& source) const;

    // Puts samples that carry their bank and channel into the bank folders
    // of the card at `volume` (in `set`'s folder when given), naming the
    // banks it makes from `bankNames`; a filled channel refuses the whole
    // send unless `overwrite`, and is then replaced through the set-aside
    // journal. Everything is checked and staged on the computer before the
    // card is touched; a failure leaves the card as it was. Answers each
    // source's file on the card, in source order (DeviceSenderPlace.cpp).
    std::vector<std::filesystem::path> place(const std::vector<DevicePlacedSource>& sources,
                                             const std::optional<std::string>& set,
                                             const std::map<std::int64_t, std::string>& bankNames,
                                             const std::filesystem::path& volume, bool overwrite,
                                             CardFileManager& files) const;
    // Puts samples into the free channels of an existing bank, in order,
    // never touching what the bank holds; samples beyond its free channels
    // are left out. Answers the channels filled, ascending (DeviceSenderAdd.cpp).
    std::vector<std::int64_t> add(const std::vector<DeviceSource>& sources, const std::optional<std::string>& set,
                                  std::int64_t number, const std::filesystem::path& volume,
                                  CardFileManager& files) const;
    // Writes one whole bank in place of whatever bank is at its number; an
    // old bank is set aside, the new one read back, and only then the old
    // one goes to the Trash under its own name. Answers the bank folder (the
    // device root for reel devices, which go to `place`) (DeviceSenderBank.cpp).
    std::filesystem::path sendBank(const DeviceBankRequest& request, const std::filesystem::path& volume,
                                     CardFileManager& files) const;

    // What one Pool send made: each source's file, in source order, and the
    // folders that were not there before, outermost first.
    struct PoolWrite {
        std::vector<std::filesystem::path> written;
        std::vector<std::filesystem::path> createdFolders;
    };
    // Puts samples into one folder of the device's Pool (`subfolder` as the
    // user typed it, "/" between folders), each under the first free name;
    // a failure removes everything the send made (DeviceSenderPool.cpp).
    PoolWrite sendToPoolTracked(const std::vector<DeviceSource>& sources, const std::optional<std::string>& set,
                                  const std::string& subfolder, const std::filesystem::path& volume,
                                  CardFileManager& files) const;
    std::vector<std::filesystem::path> sendToPool(const std::vector<DeviceSource>& sources,
                                                    const std::optional<std::string>& set, const std::string& subfolder,
                                                    const std::filesystem::path& volume, CardFileManager& files) const;
    // Makes the missing folders down to `folder`, one at a time and only
    // where nothing was; answers them outermost first.
    static std::vector<std::filesystem::path> makeFolders(const std::filesystem::path& folder, CardFileManager& files);

    // What a new sample on `channel` of the bank folder replaces on the card;
    // a folder that cannot be listed holds nothing (SlotDestinations.cpp).
    std::vector<std::filesystem::path> replacedItems(const std::filesystem::path& bank, std::int64_t channel,
                                                     CardFileManager& files) const;

private:
    DeviceLayout layout_;
    std::shared_ptr<DeviceSendNotes> notes_;
};

}  // namespace velk
