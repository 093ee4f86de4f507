// Folder scan over 100,000 files (80,000 sounds, 1,000 folders, warm page
// cache) against bare loops of the system calls it cannot avoid.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include "BenchSupport.hpp"
#include "VelkCore/Features/Library/Scanning/FolderScanner.hpp"

namespace {

namespace fs = std::filesystem;

constexpr int folderCount = 1000;
constexpr int filesPerFolder = 100;
constexpr int soundsPerFolder = 80;

// The tree is built once, on the first call, and later calls return the same path. Its files are
// created empty, so a scan of it costs directory reading and metadata, not file contents.
const fs::path& scanTree() {
    static const fs::path root = [] {
        const fs::path path = velk::bench::runFolder() / "scan-tree";
        fs::create_directories(path);
        char name[32];
        for (int folder = 0; folder < folderCount; ++folder) {
            std::snprintf(name, sizeof name, "Folder %04d", folder);
            const fs::path dir = path / name;
            // `dir` already holds its own copy of the folder name, so the inner loop can reuse
            // `name` for the files.
            fs::create_directory(dir);
            for (int i = 0; i < filesPerFolder; ++i) {
                // With 80 sounds per folder, i = 79 gives "take 079.wav" and i = 80 gives "notes
                // 080.txt".
                std::snprintf(name, sizeof name, i < soundsPerFolder ? "take %03d.wav" : "notes %03d.txt", i);
                const int fd = ::open((dir / name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
                if (fd >= 0) ::close(fd);
            }
        }
        return path;
    }();
    return root;
}

// The least a scan must do: read every folder with getdents64 and, with
// `statSounds`, statx each sound. No strings, no list.
std::int64_t bareWalk(int dirfd, bool statSounds, char* buffer, std::size_t size) {
    std::int64_t sounds = 0;
    for (;;) {
        const ssize_t length = ::getdents64(dirfd, buffer, size);
        if (length <= 0) break;
        for (ssize_t at = 0; at < length;) {
            auto* entry = reinterpret_cast<struct dirent64*>(buffer + at);
            // Records vary in length, so the step uses the record's own size. It comes before the
            // `continue`s below; otherwise a skipped entry would be read again forever.
            at += entry->d_reclen;
            // This drops "." and ".." as well as hidden names. Without it the walk would open its
            // own folder again and recurse without end.
            if (entry->d_name[0] == '.') continue;
            if (entry->d_type == DT_DIR) {
                const int child = ::openat(dirfd, entry->d_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                if (child < 0) continue;
                // Each level needs its own buffer, because the caller's still holds records it has
                // not reached yet. That costs 64 KiB of stack per folder depth; the tree here is
                // one level deep.
                alignas(8) char inner[65536];
                sounds += bareWalk(child, statSounds, inner, sizeof inner);
                ::close(child);
                continue;
            }
            const std::size_t nameLength = std::strlen(entry->d_name);
            // At least one character must precede the extension, so a bare ".wav" does not count.
            // "take 000.wav" has 12 characters, and the last four are compared from offset 8.
            if (nameLength < 5 || std::memcmp(entry->d_name + nameLength - 4, ".wav", 4) != 0) continue;
            ++sounds;
            if (statSounds) {
                struct statx info;
                ::statx(dirfd, entry->d_name, AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_SIZE | STATX_MTIME | STATX_INO,
                        &info);
                benchmark::DoNotOptimize(info.stx_size);
            }
        }
    }
    return sounds;
}

std::int64_t bareScan(const fs::path& root, bool statSounds) {
    const int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The buffer is static and shared by all calls, so two scans must not run at once.
    alignas(8) static char buffer[65536];
    const std::int64_t sounds = bareWalk(fd, statSounds, buffer, sizeof buffer);
    ::close(fd);
    return sounds;
}

void BM_FolderScan100k(benchmark::State& state) {
    const fs::path& root = scanTree();
    std::size_t found = 0;
    velk::FolderScanner::scan(root, {});  // warm the cache
    const double scan = velk::bench::bestIterationSeconds(state, [&] {
        auto result = velk::FolderScanner::scanResult(root, [] { return false; }, [](std::int64_t) {});
        found = result.files()->size();
        benchmark::DoNotOptimize(found);
    });
    const double bare = velk::bench::bestSeconds([&] { benchmark::DoNotOptimize(bareScan(root, true)); }, 5);
    const double names = velk::bench::bestSeconds([&] { benchmark::DoNotOptimize(bareScan(root, false)); }, 5);
    // 1,000 folders of 80 sounds make 80,000. A scan that finds another number did different work,
    // and its ratios would mean nothing.
    if (found != std::size_t{folderCount} * soundsPerFolder) state.SkipWithError("the scan missed sounds");
    state.counters["scan_ms"] = scan * 1e3;
    state.counters["bare_ms"] = bare * 1e3;
    state.counters["names_ms"] = names * 1e3;
    state.counters["ratio_to_bare"] = scan / bare;
    state.counters["ratio_to_names"] = scan / names;
}
BENCHMARK(BM_FolderScan100k)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
