// What setting a blank card up for a device makes on it, read from the profile.

#include <optional>
#include <string>
#include <vector>

#include "VelkCore/Features/Devices/Profiles/DeviceLayout.hpp"
#include "VelkCore/Features/Devices/Profiles/DeviceProfile.hpp"
#include "VelkCore/Support/Text/UnicodeText.hpp"

namespace velk {

namespace {

// More banks than this are never made as folders: a card of hundreds of empty
// folders helps nobody.
constexpr std::int64_t maxSetUpBanks = 99;

// Keeps the first spelling: after "Samples", "SAMPLES" is dropped. Ignoring an empty name lets
// callers pass a root that is not set.
void addSetUpFolder(std::vector<std::string>& folders, const std::string& folder) {
    if (folder.empty()) return;
    for (const std::string& listed : folders)
        if (UnicodeText::equalIgnoringCase(listed, folder)) return;
    folders.push_back(folder);
}

}  // namespace

// These structures can be accepted without making anything on the card, which is why canSetUpDrive
// counts this as a way of its own.
bool DeviceProfile::canRememberBlankDrive() const {
    using Structure = Recognition::Structure;
    return problems().empty() && (recognition.structure == Structure::reelFiles ||
                                  recognition.structure == Structure::kitFolders);
}

// An empty list means that there are no folders to make. The order is kept: the marker folder,
// then the root, then the pool's fixed folders.
std::vector<std::string> DeviceProfile::setUpFolders() const {
    using Structure = Recognition::Structure;
    if (!problems().empty() || recognition.structure == Structure::reelFiles) return {};
    std::vector<std::string> folders;
    if (recognition.structure == Structure::bankFolders) {
        // Above the limit no bank folder is made at all, rather than the first 99.
        if (banks && banks->maxBanksPerSet > maxSetUpBanks) return {};
        const DeviceLayout deviceLayout = layout();
        const DeviceNumberRange numbers = deviceLayout.bankLayout().bankNumbers;
        // The upper bound is exclusive: a range of 1 to 17 makes banks 1 to 16.
        for (std::int64_t n = numbers.lowerBound; n < numbers.upperBound; ++n)
            addSetUpFolder(folders, deviceLayout.bankFolder(n));
        return folders;
    }
    const std::string* marker = nullptr;
    for (const std::string& each : recognition.markers)
        if (each.ends_with('/')) {
            marker = &each;
            break;
        }
    // A profile that is recognized by a file with given text gets that file from setUpFile instead
    // of folders.
    if (marker == nullptr || recognition.setUpFileText) return {};
    addSetUpFolder(folders, marker->substr(0, marker->size() - 1));
    addSetUpFolder(folders, recognition.root);
    if (pool) {
        std::string base;
        // Joins the parts that are not empty: root "A" and pool folder "B" give "A/B". With both
        // empty, each fixed folder sits at the top of the card.
        for (const std::string* name : {&recognition.root, &pool->folder})
            if (!name->empty()) base += (base.empty() ? "" : "/") + *name;
        for (const std::string& fixed : pool->fixedFolders) addSetUpFolder(folders, base.empty() ? fixed : base + "/" + fixed);
    }
    return folders;
}

std::optional<DeviceProfile::SetUpFile> DeviceProfile::setUpFile() const {
    if (!recognition.setUpFileText || !problems().empty()) return std::nullopt;
    const auto name = setUpFileName(recognition.markers);
    if (!name) return std::nullopt;
    return SetUpFile{*name, *recognition.setUpFileText};
}

// True when at least one of the three ways applies; each of them requires a profile without
// problems.
bool DeviceProfile::canSetUpDrive() const {
    return !setUpFolders().empty() || setUpFile().has_value() || canRememberBlankDrive();
}

}  // namespace velk
