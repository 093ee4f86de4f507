#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "VelkStudio/Coordination/Collections/CollectionMenus.hpp"
#include "VelkStudio/Composition/Window/SampleMenuEntry.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"

namespace velk {

class SampleMenuHost;

// The menu of things to do with samples, built from the state now for the
// list's right-click, the sound map's and the Sample menu's submenus, and
// what the list asks for beside it. Ids that resolve to no record are
// skipped; a menu is empty when none resolves. Actions run while the model
// lives and keep the ids given.
class SampleMenuCoordinator {
public:
    explicit SampleMenuCoordinator(SampleMenuHost& host) : host_(host) {}
    SampleMenuCoordinator(const SampleMenuCoordinator&) = delete;
    SampleMenuCoordinator& operator=(const SampleMenuCoordinator&) = delete;

    std::vector<SampleMenuEntry> entries(const std::vector<std::int64_t>& ids);
    std::vector<SampleMenuEntry> collectionMenu(const std::vector<std::int64_t>& ids);
    std::vector<SampleMenuEntry> categoryMenu(const std::vector<std::int64_t>& ids);
    std::vector<SampleMenuEntry> moodMenu(const std::vector<std::int64_t>& ids);
    // "Remove from Library…" when every sample's file is missing and none lies
    // on a connected drive; none otherwise.
    std::optional<SampleMenuEntry> removeFromLibraryEntry(const std::vector<std::int64_t>& ids);
    // Opens the write-tags prompt for those samples whose tags can go into
    // their files (WAV files outside connected drives).
    void writeTags(const std::vector<std::int64_t>& ids);
    // Selects the files in the desktop's file manager.
    void revealInFileManager(const std::vector<std::filesystem::path>& files);

    // What the menu asks of the kits, drums and melody areas.
    void buildKit(std::int64_t id);
    void addToDrums(const std::vector<std::int64_t>& ids, std::optional<int> at);
    void addToMelody(const std::vector<std::int64_t>& ids);
    void addToCollection(const std::vector<std::int64_t>& ids, std::int64_t collectionID);
    void removeFromCollection(const std::vector<std::int64_t>& ids, std::int64_t collectionID);

private:
    // An entry that runs on this while the model lives; chosen after it has
    // gone, nothing happens.
    SampleMenuEntry act(std::string title, std::function<void(SampleMenuCoordinator&)> run);
    bool keepsTagsInFile(std::int64_t id);

    SampleMenuHost& host_;
};

VELK_AREA(SampleMenuCoordinator);

}  // namespace velk
