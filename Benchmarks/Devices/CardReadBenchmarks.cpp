// Reading a full Squid card (16 sets of 99 banks, each with a name file and
// 8 slot folders) against a bare getdents64 walk of the same tree.

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "BenchSupport.hpp"
#include "VelkCore/Features/Devices/Cards/CardListing.hpp"
#include "VelkCore/Features/Devices/Cards/DeviceStick.hpp"

namespace {

namespace fs = std::filesystem;

// A freshly made tree gives 16 x 99 = 1,584 banks. With the volume, ALM022, the 16 sets and 8 slot
// folders a bank, the bare walk counts 1 + 1 + 16 + 1,584 + 12,672 = 14,274 folders.
constexpr int cardSets = 16;
constexpr int cardBanks = 99;
constexpr int cardSlots = 8;

void touchCardFile(const fs::path& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return;
    benchmark::DoNotOptimize(::write(fd, bytes.data(), bytes.size()));
    ::close(fd);
}

// The tree is built by the initializer of a function-local static, so the first call pays for it
// and later calls only return the path. The benchmark calls this before it starts any timing.
const fs::path& squidCard() {
    static const fs::path volume = [] {
        const fs::path path = velk::bench::runFolder() / "squid-card";
        for (int set = 1; set <= cardSets; ++set) {
            const fs::path setFolder = path / "ALM022" / ("Set " + std::to_string(set));
            for (int bank = 1; bank <= cardBanks; ++bank) {
                const fs::path bankFolder = setFolder / ("Bank " + std::to_string(bank));
                // create_directories also makes the set and bank folders above the slot. This has
                // to come before the two files below, because touchCardFile creates no parent
                // folders.
                for (int slot = 1; slot <= cardSlots; ++slot) fs::create_directories(bankFolder / std::to_string(slot));
                touchCardFile(bankFolder / "info.txt", "Bank " + std::to_string(bank) + "\n");
                touchCardFile(bankFolder / "1" / "take.wav", "RIFF");
            }
        }
        return path;
    }();
    return volume;
}

// The least a read must do: open every folder and read its names.
std::int64_t bareCardWalk(int dirfd) {
    // Starts at one for the folder behind dirfd itself; each child adds its own subtree through
    // the recursion.
    std::int64_t folders = 1;
    // Directory records begin with 64-bit fields, hence the alignment. The buffer is a local, so
    // each level of recursion keeps its own and the parent's half-read block survives the call.
    alignas(8) char buffer[32768];
    for (;;) {
        // Returns the number of bytes filled with records, zero at the end of the folder and a
        // negative value on failure; the last two both end the loop.
        const ssize_t length = ::getdents64(dirfd, buffer, sizeof buffer);
        if (length <= 0) break;
        for (ssize_t at = 0; at < length;) {
            auto* entry = reinterpret_cast<struct dirent64*>(buffer + at);
            // Moves on before the filters below, so that a skipped entry still advances to the
            // next record.
            at += entry->d_reclen;
            // Leaving out names with a leading dot drops "." and "..", which would otherwise make
            // the recursion go round for ever.
            if (entry->d_name[0] == '.' || entry->d_type != DT_DIR) continue;
            const int child = ::openat(dirfd, entry->d_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (child < 0) continue;
            folders += bareCardWalk(child);
            ::close(child);
        }
    }
    return folders;
}

void BM_SquidCardRead(benchmark::State& state) {
    const fs::path& volume = squidCard();
    const velk::DeviceStick stick(velk::DeviceProfile::squidSalmple().layout());
    std::int64_t listings = 0;
    std::size_t banks = 0;
    {
        // One untimed read first, so the timed reads and the bare walk both find the tree recently
        // visited.
        velk::SystemCardLister warm;
        stick.read(volume, warm);
    }
    const double read = velk::bench::bestIterationSeconds(state, [&] {
        // A new lister for each iteration, so nothing it holds carries over and the count taken
        // below belongs to one read.
        velk::SystemCardLister lister;
        const velk::DeviceContents contents = stick.read(volume, lister);
        listings = lister.listings();
        banks = 0;
        for (const velk::DeviceSet& set : contents.sets) banks += set.banks.size();
        benchmark::DoNotOptimize(banks);
    });
    std::int64_t folders = 0;
    const double bare = velk::bench::bestSeconds(
        [&] {
            const int fd = ::open(volume.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            folders = bareCardWalk(fd);
            ::close(fd);
        },
        5);
    // The figures only mean something if the whole card was read: 16 x 99 = 1,584 banks.
    if (banks != std::size_t{cardSets} * cardBanks) state.SkipWithError("the read missed banks");
    state.counters["read_ms"] = read * 1e3;
    state.counters["bare_walk_ms"] = bare * 1e3;
    state.counters["ratio_to_bare"] = read / bare;
    state.counters["listings"] = static_cast<double>(listings);
    state.counters["bare_folders"] = static_cast<double>(folders);
}
BENCHMARK(BM_SquidCardRead)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
