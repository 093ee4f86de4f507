// Identifying a moved folder in a large tree, against a bare walk of the same
// tree; and duplicate finding with whole-file confirmation, against hashing
// the same files alone on as many threads.

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "BenchSupport.hpp"
#include "VelkCore/Features/Library/Duplicates/DuplicateFinder.hpp"
#include "VelkCore/Features/Library/Relocation/FolderRelocation.hpp"
#include "VelkCore/Features/Library/Relocation/LibraryRelocationStore.hpp"
#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Schema/Schema.hpp"
#include "VelkCore/Storage/Store/Areas/Roots/LibraryRoots.hpp"
#include "VelkCore/Storage/Store/Areas/Samples/LibrarySamples.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/Concurrency/BoundedConcurrency.hpp"
#include "VelkCore/Support/DataStructures/SplitMix64.hpp"
#include "VelkCore/Support/Files/FileFingerprint.hpp"
#include "VelkCore/Support/Files/VolumeIdentity.hpp"

namespace {

using velk::bench::bestSeconds;
using velk::bench::TempFolder;

// Builds two synthetic libraries of known shape and measures a library operation on each beside a
// plain reference for the same files. Relocation is compared with a bare directory walk, duplicate
// finding with SHA-256 over the files that really are duplicates. Each benchmark writes its files
// and its database rows together, so recorded sizes and fingerprints match the bytes on disk, and
// then checks the result count before its ratio means anything. The volume locator made here from
// an empty list is shared by schema steps and roots, so the machine's own volumes play no part.
const velk::VolumeLocator& fixedVolumes() {
    static const velk::VolumeLocator locator = velk::VolumeLocator::fromVolumes({});
    return locator;
}

void writeRelocationBytes(const std::filesystem::path& path, const std::string& bytes) {
    // An existing file is emptied first, so the result never keeps the tail of older contents.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) throw std::runtime_error("cannot write " + path.string());
    const char* at = bytes.data();
    std::size_t left = bytes.size();
    // write may accept fewer bytes than asked, so the pointer and the remainder move on by what
    // was taken: after 600 of 1,000 bytes, 400 are left.
    while (left > 0) {
        const auto written = ::write(fd, at, left);
        if (written <= 0) break;
        at += written;
        left -= static_cast<std::size_t>(written);
    }
    ::close(fd);
}

// Every entry below the folder, links not followed: the least any walk of
// the tree must do.
std::size_t bareWalk(const std::string& folder) {
    std::size_t entries = 0;
    // A list of folders still to visit takes the place of recursion, so a single directory is open
    // at a time however deep the tree is.
    std::vector<std::string> pending{folder};
    while (!pending.empty()) {
        const std::string path = std::move(pending.back());
        pending.pop_back();
        DIR* dir = ::opendir(path.c_str());
        // A folder that can't be opened still counts as an entry of its parent, but nothing below
        // it is added.
        if (!dir) continue;
        while (const dirent* entry = ::readdir(dir)) {
            // Skips "." and "..", which would otherwise send the walk round in circles, along with
            // every hidden name.
            if (entry->d_name[0] == '.') continue;
            ++entries;
            // The entry type comes with readdir, so no stat call is needed. A symbolic link has a
            // type of its own and is counted but not entered.
            if (entry->d_type == DT_DIR) pending.push_back(path + "/" + entry->d_name);
        }
        ::closedir(dir);
    }
    return entries;
}

// 100,000 small audio-named files in 1,000 folders; the library knows the
// first folder's files under a root that has gone.
void BM_IdentifyInLargeFolder(benchmark::State& state) {
    TempFolder folder;
    const auto picked = folder.path() / "picked";
    velk::LibraryStore store(folder.path() / "library.sqlite", velk::Schema::steps(fixedVolumes()));
    // The root is registered at a path that is never created, while the files go under "picked".
    // Identification therefore has to match them by something other than their full path.
    const auto root = store.rootFolders().addRoot((folder.path() / "gone").native(), false, fixedVolumes()).id;
    auto& db = store.writeConnection();
    db.transaction([&] {
        for (int f = 0; f < 1000; ++f) {
            // Starting at 1000 gives every folder name the same length, F1000 to F1999.
            const std::string sub = std::string("F").append(std::to_string(1000 + f));
            std::filesystem::create_directories(picked / sub);
            for (int i = 0; i < 100; ++i) {
                const std::string rel = sub + "/s" + std::to_string(i) + ".wav";
                // The contents include the relative path, so no two files hold the same bytes.
                writeRelocationBytes(picked / rel, std::string("sound ").append(rel));
                if (f == 0) {
                    // Must be the same string as the one written to disk above; the size and
                    // fingerprint stored in the row are taken from it.
                    const std::string bytes = std::string("sound ").append(rel);
                    db.run("INSERT INTO samples(root_id, rel_path, name, ext, size, mtime, fingerprint, status) "
                           "VALUES(?, ?, 's', 'wav', ?, 0, ?, 'ok')",
                           {root, rel, static_cast<std::int64_t>(bytes.size()),
                            velk::FileFingerprint::compute(std::span<const std::uint8_t>(
                                reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()))});
                }
            }
        }
    });
    velk::LibraryRelocationStore relocation(store);
    std::size_t candidates = 0;
    const double identifySeconds = velk::bench::bestIterationSeconds(state, [&] {
        candidates = velk::FolderRelocation::identify(picked.native(), relocation, std::nullopt).size();
    });
    std::size_t entries = 0;
    const double walkSeconds = bestSeconds([&] { entries = bareWalk(picked.native()); }, 5);
    // The walk should meet 1,000 folders and 100,000 files, 101,000 entries; the picked folder
    // itself isn't counted. Exactly one candidate is expected, and any other outcome marks the run
    // as failed.
    if (candidates != 1 || entries != 101'000) state.SkipWithError("the tree or the library is not as built");
    state.counters["identify_ms"] = identifySeconds * 1e3;
    state.counters["bare_walk_ms"] = walkSeconds * 1e3;
    state.counters["ratio"] = identifySeconds / walkSeconds;
}
BENCHMARK(BM_IdentifyInLargeFolder)->Iterations(5)->Unit(benchmark::kMillisecond);

// 100,000 candidates, 2,000 of them in 1,000 groups of two 1 MB files.
void BM_FindDuplicates(benchmark::State& state) {
    constexpr int groups = 1000;
    // 1,048,576 bytes, a multiple of 8, so the 8-byte copies below end exactly at the end of the
    // buffer.
    constexpr std::size_t fileSize = 1 << 20;
    constexpr std::int64_t candidates = 100'000;
    TempFolder folder;
    const auto files = folder.path() / "root";
    std::filesystem::create_directories(files);
    velk::LibraryStore store(folder.path() / "library.sqlite", velk::Schema::steps(fixedVolumes()));
    const auto root = store.rootFolders().addRoot(files.native(), false, fixedVolumes()).id;
    std::vector<std::filesystem::path> paths;
    // A fixed seed gives the same file contents on every run.
    velk::SplitMix64 random(7);
    std::string bytes(fileSize, '\0');
    auto& db = store.writeConnection();
    db.transaction([&] {
        db.withPrepared("INSERT INTO samples(root_id, rel_path, name, ext, size, mtime, fingerprint, status) "
                        "VALUES(?, ?, 's', 'wav', ?, 0, ?, 'ok')",
                        [&](velk::PreparedStatement& insert) {
                            // Binds the four values that differ between rows; the remaining
                            // columns are constants in the SQL. Both the real pairs and the single
                            // rows go through it.
                            auto add = [&](const std::string& rel, std::int64_t size, const std::string& fingerprint) {
                                insert.bindInt(1, root);
                                insert.bindText(2, rel);
                                insert.bindInt(3, size);
                                insert.bindText(4, fingerprint);
                                insert.stepAndReset();
                            };
                            for (int g = 0; g < groups; ++g) {
                                // Refills the one shared buffer with 131,072 new random words, so
                                // each group's contents differ from those of the others.
                                for (std::size_t at = 0; at < fileSize; at += 8) {
                                    const std::uint64_t word = random.next();
                                    std::memcpy(bytes.data() + at, &word, 8);
                                }
                                // Computed once per group and stored for both copies, which gives
                                // the pair equal sizes and equal fingerprints.
                                const auto fingerprint = velk::FileFingerprint::compute(std::span<const std::uint8_t>(
                                    reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
                                for (int copy = 0; copy < 2; ++copy) {
                                    const std::string rel =
                                        std::string("g").append(std::to_string(g)).append("-").append(std::to_string(copy)).append(".wav");
                                    writeRelocationBytes(files / rel, bytes);
                                    // Remembered for the reference below, which hashes exactly
                                    // these 2,000 files.
                                    paths.push_back(files / rel);
                                    add(rel, static_cast<std::int64_t>(fileSize), fingerprint);
                                }
                            }
                            // Starts at 2,000 because the pairs already supplied that many rows;
                            // the 98,000 added here bring the total to 100,000. They all share the
                            // size 1000 and differ in fingerprint, so size alone can't rule them
                            // out. No file is written for them.
                            for (std::int64_t i = 2 * groups; i < candidates; ++i) {
                                add(std::string("single").append(std::to_string(i)).append(".wav"), 1000,
                                    std::string("single-").append(std::to_string(i)));
                            }
                        });
    });
    const int width = velk::BoundedConcurrency::activeProcessorCount();
    std::size_t found = 0;
    const double findSeconds = velk::bench::bestIterationSeconds(
        state, [&] { found = velk::DuplicateFinder::find(store, {}).size(); });
    const double hashSeconds = bestSeconds(
        [&] {
            // Hashes whole files and nothing else: no database, no grouping. The digests are kept
            // in use so the work can't be optimised away.
            auto digests = velk::BoundedConcurrency::map(
                paths, width, [](const std::filesystem::path& path) { return velk::FileHash::sha256(path); });
            benchmark::DoNotOptimize(digests);
        },
        3);
    // Each pair must come back as one group, so 1,000 are expected; a faster run that missed some
    // would not be comparable.
    if (found != groups) state.SkipWithError("not every group was found");
    // Times the candidate query by itself, to show how much of the find time is spent before any
    // file is confirmed.
    state.counters["candidates_ms"] = bestSeconds([&] { benchmark::DoNotOptimize(store.samples().duplicateCandidates()); }, 3) * 1e3;
    state.counters["find_ms"] = findSeconds * 1e3;
    state.counters["sha256_ms"] = hashSeconds * 1e3;
    state.counters["ratio"] = findSeconds / hashSeconds;
    state.counters["threads"] = width;
}
BENCHMARK(BM_FindDuplicates)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
