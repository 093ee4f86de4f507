// Disk use of model packs over a models folder of 10,000 files, against a
// plain statx walk of the same folder.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "BenchSupport.hpp"
#include "VelkCore/Features/Audio/ML/Packs/ModelCatalog.hpp"
#include "VelkCore/Features/Audio/ML/Packs/ModelStore.hpp"

namespace {

namespace fs = std::filesystem;
using velk::bench::TempFolder;

// The least a size walk does: every entry read, every regular file's size
// asked for, links not followed.
std::int64_t rawStatxWalk(const std::string& root) {
    std::int64_t total = 0;
    // Folders still to be read. A list in place of recursion keeps the call stack flat however
    // deep the tree is.
    std::vector<std::string> pending{root};
    while (!pending.empty()) {
        // Moved out before pop_back, which destroys the element.
        const std::string folder = std::move(pending.back());
        pending.pop_back();
        DIR* dir = ::opendir(folder.c_str());
        // A folder that can't be opened adds nothing, and the walk goes on.
        if (!dir) continue;
        while (const dirent* entry = ::readdir(dir)) {
            // Without this skip the walk would queue the same folder and its parent again and
            // again and never end.
            if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
            // The type comes with the directory entry, so folders cost no statx call. A symbolic
            // link matches neither branch and is left out.
            if (entry->d_type == DT_DIR) {
                std::string child = folder;
                child += '/';
                child += entry->d_name;
                pending.push_back(std::move(child));
            } else if (entry->d_type == DT_REG) {
                struct statx facts{};
                // The name is resolved relative to the open folder, which spares the kernel the
                // full path. A file whose call fails is not counted.
                if (::statx(::dirfd(dir), entry->d_name, AT_SYMLINK_NOFOLLOW, STATX_SIZE, &facts) == 0)
                    total += static_cast<std::int64_t>(facts.stx_size);
            }
        }
        ::closedir(dir);
    }
    return total;
}

// The listening pack's four files, the two packages holding 4,000 small
// files each in 40 folders, plus a compile cache of 1,996 files.
void writeModelsFolder(const fs::path& models) {
    std::size_t written = 0;
    // Writes folders times perFolder files and counts each one, so the check at the end covers the
    // calls below.
    auto fill = [&](const fs::path& package, int folders, int perFolder) {
        for (int f = 0; f < folders; ++f) {
            std::string part = "part";
            part += std::to_string(f);
            const fs::path folder = package / part;
            fs::create_directories(folder);
            for (int i = 0; i < perFolder; ++i) {
                std::string name = "w";
                name += std::to_string(i);
                name += ".bin";
                // Sizes cycle from 64 to 70 bytes: i = 6 gives 70 and i = 7 gives 64 again. The
                // unnamed stream closes at the end of the statement, so no files stay open.
                std::ofstream(folder / name) << std::string(64 + static_cast<std::size_t>(i % 7), 'x');
                ++written;
            }
        }
    };
    fill(models / "CLAPAudio.ptpackage", 40, 100);
    fill(models / "CLAPText.ptpackage", 40, 100);
    // 4 times 499 is 1,996. With the two packages' 8,000 and the four single files below, that
    // makes 10,000.
    fill(models / "CLAPAudio-compiled.ptc", 4, 499);
    std::ofstream(models / "clap_vocab.json") << std::string(1000, 'v');
    std::ofstream(models / "clap_merges.txt") << std::string(1000, 'm');
    std::ofstream(models / "installed-models.json") << R"({"clap":"1"})";
    std::ofstream(models / "notes.txt") << "x";
    written += 4;
    // Stops the run when the counts above are changed without keeping the total that the
    // benchmark's name promises.
    if (written != 10'000) throw std::logic_error("the folder should hold 10,000 files");
}

void BM_PackDiskUse10kFiles(benchmark::State& state) {
    TempFolder folder;
    const fs::path models = folder.path() / "models";
    writeModelsFolder(models);
    const velk::ModelStore store{models, std::nullopt};
    const velk::ModelPack clap = *velk::ModelCatalog::pack("clap");

    // Asks for one pack's share, while the next two measurements cover the whole folder.
    const double pack = velk::bench::bestIterationSeconds(state, [&] { benchmark::DoNotOptimize(store.diskUse(clap)); });
    const double total = velk::bench::bestSeconds([&] { benchmark::DoNotOptimize(store.totalDiskUse()); }, 20);
    const double raw = velk::bench::bestSeconds([&] { benchmark::DoNotOptimize(rawStatxWalk(models.string())); }, 20);
    // Both walks must find the same number of bytes, or their times would not compare equal work.
    // A mismatch marks the run as failed.
    if (store.totalDiskUse() != rawStatxWalk(models.string())) state.SkipWithError("the walks disagree");
    state.counters["diskUse_ms"] = pack * 1e3;
    state.counters["totalDiskUse_ms"] = total * 1e3;
    state.counters["raw_statx_ms"] = raw * 1e3;
    // Both ratios divide by the raw walk of the whole folder, also this one for a single pack.
    state.counters["diskUse_ratio"] = pack / raw;
    state.counters["totalDiskUse_ratio"] = total / raw;
}
BENCHMARK(BM_PackDiskUse10kFiles)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
