// The drives section's rows of a card whose Pool holds 10,000 folders, every
// one open, against a plain depth-first walk of the same tree that makes for
// each folder what any outline needs: its title, depth, open key, open state
// and count.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "BenchSupport.hpp"
#include "VelkCore/Features/Library/List/Sidebar/SidebarLayout.hpp"
#include "VelkStudio/Composition/Devices/DeviceSidebarRows.hpp"

namespace {

// Both the tree building and the closing check use these two constants: 100 × (99 + 1) = 10,000
// lines expected. The benchmark's name carries the total as well.
constexpr int poolTopFolders = 100;
constexpr int poolSubfolders = 99;  // each: 100 + 100 × 99 = 10,000 folders

// Owns its strings, so the reference walk also pays for a copied title and a freshly built key per
// folder.
struct OutlineLine {
    std::string title;
    int depth = 0;
    std::string key;
    bool open = false;
    std::int64_t count = 0;
};

// Appends in pre-order to one vector shared by all levels, so a folder's line comes before its
// children's. A closed folder still gets its own line, but its children are not visited. Keys come
// from the same SidebarStickKey::pool call that filled openSticks, which is what makes the lookups
// match.
void walkOutline(const std::vector<velk::DevicePoolFolder>& folders, const velk::SidebarNestingState& nesting,
                 int depth, std::vector<OutlineLine>& lines) {
    for (const velk::DevicePoolFolder& folder : folders) {
        OutlineLine line{folder.name, depth, velk::SidebarStickKey::pool("CARD", folder.path, std::nullopt), false,
                         folder.totalSampleCount()};
        line.open = nesting.isStickRowOpen(line.key);
        // Kept in a local because line is moved from next, and the recursion may reallocate lines,
        // which would invalidate a reference to the stored element.
        const bool open = line.open;
        lines.push_back(std::move(line));
        if (open) walkOutline(folder.children, nesting, depth + 1, lines);
    }
}

void BM_DeviceSidebarRows10000PoolFolders(benchmark::State& state) {
    velk::UsbDrive usb;
    usb.url = "/media/user/CARD";
    usb.name = "CARD";
    usb.formatDescription = "FAT32";
    usb.volumeID = "CARD";
    const std::vector<velk::DeviceDrive> drives{velk::DeviceDrive{usb, velk::DeviceProfile::squidSalmple()}};
    velk::DeviceContents contents;
    contents.hasRoot = true;
    contents.hasPool = true;
    velk::SidebarNestingState nesting;
    // The drive and the Pool itself, keyed by an empty path, are opened too: the closing check
    // expects their two rows on top of the folders'.
    nesting.openSticks.insert(velk::SidebarStickKey::drive("CARD"));
    nesting.openSticks.insert(velk::SidebarStickKey::pool("CARD", {}, std::nullopt));
    for (int top = 0; top < poolTopFolders; ++top) {
        velk::DevicePoolFolder folder;
        folder.name = "Folder " + std::to_string(top);
        folder.path = {folder.name};
        folder.sampleCount = 3;
        for (int sub = 0; sub < poolSubfolders; ++sub) {
            velk::DevicePoolFolder child;
            child.name = "Take " + std::to_string(sub);
            // The names "Take 0" to "Take 98" recur in every top folder, so the path includes the
            // parent, as in {"Folder 3", "Take 7"}.
            child.path = {folder.name, child.name};
            child.sampleCount = 2;
            // The key is taken before child is moved into its parent, while child.path is still
            // filled.
            nesting.openSticks.insert(velk::SidebarStickKey::pool("CARD", child.path, std::nullopt));
            folder.children.push_back(std::move(child));
        }
        nesting.openSticks.insert(velk::SidebarStickKey::pool("CARD", folder.path, std::nullopt));
        contents.poolFolders.push_back(std::move(folder));
    }
    // The map holds a copy, so contents stays whole for the reference walk.
    const std::map<std::string, velk::DeviceContents> read{{"CARD", contents}};
    const std::vector<velk::UsbDrive> others;
    const std::optional<velk::UsbRename> renaming;
    const std::vector<velk::DeviceProfile> profiles;
    const velk::DeviceSidebarInputs inputs{drives, others, read, nesting, renaming, profiles};

    std::size_t rows = 0;
    const double built = velk::bench::bestIterationSeconds(state, [&] {
        const std::vector<velk::SidebarRow> made = velk::DeviceSidebarRows::rows(inputs);
        rows = made.size();
        benchmark::DoNotOptimize(made.data());
    });
    std::size_t lines = 0;
    const double walked = velk::bench::bestSeconds(
            [&] {
                // Created inside the lambda so that every run starts empty; a shared vector would
                // add 10,000 lines per run and fail the check.
                std::vector<OutlineLine> outline;
                walkOutline(contents.poolFolders, nesting, 0, outline);
                lines = outline.size();
                benchmark::DoNotOptimize(outline.data());
            },
            5);
    // The drive row, the Pool row and every folder.
    if (rows != lines + 2 || lines != std::size_t{poolTopFolders} * (poolSubfolders + 1))
        state.SkipWithError("the rows missed folders");
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["rows_ms"] = built * 1e3;
    state.counters["walk_ms"] = walked * 1e3;
    // Above 1 the rows cost more than the walk: 6 ms against 2 ms gives 3.
    state.counters["ratio_to_walk"] = built / walked;
}
BENCHMARK(BM_DeviceSidebarRows10000PoolFolders)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
