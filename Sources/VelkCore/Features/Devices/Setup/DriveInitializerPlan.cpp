// Working out what setting a drive up would do, reading only.

#include <string>
#include <vector>

#include "VelkCore/Features/Devices/Cards/CardListing.hpp"
#include "VelkCore/Features/Devices/Cards/DeviceStick.hpp"
#include "VelkCore/Features/Devices/Profiles/DeviceLayout.hpp"
#include "VelkCore/Features/Devices/Setup/DriveInitializer.hpp"
#include "VelkCore/Model/Product/ProductIdentity.hpp"
#include "VelkCore/Support/Text/UnicodeText.hpp"

namespace velk {

namespace fs = std::filesystem;

namespace {

// Strips slashes from the end but keeps a lone root: "/media/card//" becomes "/media/card", while
// "/" stays "/".
std::string withoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.ends_with('/')) path.pop_back();
    return path;
}

// Reached only with a non-empty description, because an empty one counts as readable in plan().
std::string unreadFileSystemSentence(std::string_view fileSystem, const DeviceProfile& device) {
    return "This drive is formatted as " + std::string(fileSystem) + ", which " + device.shortName +
           " does not read (it reads " + device.fileSystemsPhrase() + "). " + std::string(ProductIdentity::name) +
           " never reformats a drive: erase it with a disk utility first, then set it up.";
}

// The entry each component of `folder` names, ignoring case; none when one is
// missing.
std::optional<CardEntry> setUpEntry(const fs::path& volume, const std::string& folder, CardLister& lister) {
    fs::path at = volume;
    std::optional<CardEntry> found;
    for (const std::string& component : CardFiles::components(folder)) {
        // Forgets the parent's match before each level is searched. Otherwise, with "A" present
        // and "A/B" absent, the entry for "A" would be returned as if it were "B".
        found.reset();
        for (const CardEntry& entry : lister.list(at, false).entries)
            if (UnicodeText::equalIgnoringCase(entry.name, component)) {
                found = entry;
                break;
            }
        if (!found) return std::nullopt;
        // Goes down by the name the card itself uses, not the profile's spelling, so a folder
        // matched ignoring case is still found on a mount that distinguishes case.
        at /= found->name;
    }
    return found;
}

}  // namespace

// The checks run in a fixed order and the first problem ends the plan: already set up, file
// system, write access, then name clashes. The reading tests come first, so a finished drive
// reports isAlreadySetUp even when it is write-protected.
DriveInitializer::Plan DriveInitializer::plan(const fs::path& volume, std::string_view fileSystem,
                                              CardLister& lister, DriveFileCalls& calls) const {
    const DeviceLayout layout = device.layout();
    const DeviceStick stick(layout);
    const std::vector<std::string> folders = device.setUpFolders();
    const bool readsFileSystem = fileSystem.empty() || device.reads(fileSystem);
    Plan plan;

    // With no folders to make there is nothing to write, so this branch returns before the write
    // test is reached.
    if (folders.empty() && device.canRememberBlankDrive()) {
        if (stick.isForDevice(volume, lister))
            plan.isAlreadySetUp = true;
        else if (!readsFileSystem)
            plan.problem = unreadFileSystemSentence(fileSystem, device);
        else
            plan.remembersOnly = true;
        return plan;
    }
    const auto file = device.setUpFile();
    if (!file && folders.empty()) {
        plan.problem =
            std::string(ProductIdentity::name) + " cannot set up a drive for " + device.shortName + ".";
        return plan;
    }
    if (stick.isForDevice(volume, lister)) {
        // Recognition alone settles it unless the device has a pool with fixed folders and there
        // are set-up folders to look for. Then each of those folders must exist as a folder. A
        // recognised drive that lacks one goes on to the checks below, and the plan lists just
        // what is absent.
        bool complete = !device.pool || device.pool->fixedFolders.empty() || folders.empty();
        if (!complete) {
            complete = true;
            for (const std::string& folder : folders) {
                const auto entry = setUpEntry(volume, folder, lister);
                if (!entry || !entry->isFolder()) {
                    complete = false;
                    break;
                }
            }
        }
        if (complete) {
            plan.isAlreadySetUp = true;
            return plan;
        }
    }
    if (!readsFileSystem) {
        plan.problem = unreadFileSystemSentence(fileSystem, device);
        return plan;
    }
    if (!calls.isWritable(withoutTrailingSlash(volume.string()))) {
        plan.problem = "This drive cannot be written to. Check that its lock switch is off, then try again.";
        return plan;
    }
    // Sorts each folder by what stands in its place. If the profile wants A and B and the card
    // holds B, create gets A and existing gets B.
    for (const std::string& folder : folders) {
        const auto entry = setUpEntry(volume, folder, lister);
        if (!entry) {
            plan.create.push_back(folder);
        } else if (entry->isFolder()) {
            plan.existing.push_back(folder);
        } else {
            // Drops the folders gathered before the clash, so a plan with a problem doesn't list
            // work that will not be done.
            plan.create.clear();
            plan.problem = "The drive has a file called \u201C" + entry->name + "\u201D where " + device.shortName +
                           " needs a folder. It was left as it is.";
            return plan;
        }
    }
    if (file) plan.createFiles.push_back(file->name);
    // For such a layout, one folder that is neither a system folder nor a bank stops the set-up.
    // Loose files in the root are passed over.
    if (layout.recognitionStructure()) {
        for (const CardEntry& entry : lister.list(volume, false).entries) {
            if (!entry.isFolder() || DeviceStick::isSystemFolder(entry.name) || layout.bankNumber(entry.name))
                continue;
            plan.problem = "The drive has a folder called \u201C" + entry.name + "\u201D, and " + device.shortName +
                           " only reads a card whose folders are all banks. It was left as it is.";
            plan.create.clear();
            break;
        }
    }
    return plan;
}

}  // namespace velk
