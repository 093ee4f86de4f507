#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "VelkCore/Features/Devices/PoolOutline.hpp"
#include "VelkCore/Support/State/Signal.hpp"
#include "VelkStudio/Composition/Window/SampleMenuEntry.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/Devices/CardEditsCoordinator.hpp"

namespace velk {

class PoolOutlineHost;
struct SampleRecord;

// The pool outline the library list draws while the sidebar selects a
// card's Pool, a folder of it or a set with its own: derived from that
// selection and the devices state, never stored. Folding keeps the closed
// folders in the devices state for the run; the folder rows' menu and the
// place of a library sample in a Pool are answered here too.
class PoolOutlineCoordinator {
public:
    using PoolEntry = CardEditsCoordinator::PoolEntry;

    explicit PoolOutlineCoordinator(PoolOutlineHost& host);
    PoolOutlineCoordinator(const PoolOutlineCoordinator&) = delete;
    PoolOutlineCoordinator& operator=(const PoolOutlineCoordinator&) = delete;

    // None where the selection shows no pool. Reads the library's drive
    // selection and the drives, contents and closed folders with tracking.
    std::optional<PoolLayout> poolLayout() const;
    // Opens a closed folder, closes an open one.
    void togglePoolFolder(const std::string& drive, const std::vector<std::string>& path,
                          const std::optional<std::string>& set);
    // The folder on the card (the device root where the device has no Pool
    // folder) whether or not it exists; none while the drive is not connected.
    std::optional<std::filesystem::path> poolFolderURL(const std::string& drive, const std::vector<std::string>& path,
                                                       const std::optional<std::string>& set) const;
    // Send here, divider, show in the file manager, divider, move to the Trash.
    std::vector<SampleMenuEntry> poolFolderMenu(const std::string& drive, const std::vector<std::string>& path,
                                                const std::optional<std::string>& set);
    // None unless the record is a file in the Pool of a connected card.
    std::optional<PoolEntry> poolEntry(const SampleRecord& record) const;

    // What the file manager is shown for a folder: the folder when it is a
    // real folder, else the nearest real folder above it inside the device
    // root, else the device root. A file is never handed to its own program.
    static std::filesystem::path shownFolder(const std::filesystem::path& folder,
                                             const std::filesystem::path& deviceRoot);

    // Raised when the derived layout changes, so the list updates.
    Signal<> poolLayoutChanged;

private:
    void inputsChanged();

    PoolOutlineHost& host_;
    std::optional<PoolLayout> shown_;
    std::vector<Signal<>::Connection> watches_;
};

VELK_AREA(PoolOutlineCoordinator);

}  // namespace velk
