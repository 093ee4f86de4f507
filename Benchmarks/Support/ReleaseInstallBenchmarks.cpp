// Installing a 100 MB app folder (archive check, unpack, the signed list
// checked in staging and again in place, the swap), against what any
// verified unpack costs: libarchive extracting the same archive plus one
// SHA-256 pass over its files.
#include <archive.h>
#include <archive_entry.h>
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "ReleasePublishing/AppFolderPacker.hpp"
#include "VelkCore/Features/Updates/ReleaseDownloader.hpp"
#include "VelkCore/Features/Updates/ReleaseInstaller.hpp"
#include "VelkCore/Model/Product/ReleaseVersion.hpp"
#include "VelkCore/Support/DataStructures/SplitMix64.hpp"
#include "VelkCore/Support/Files/TempDirectory.hpp"
#include "VelkCore/Support/Text/RandomUUID.hpp"

namespace {

namespace fs = std::filesystem;

// 2 to the 20th bytes: the unit of the file sizes and of archive_mb, and the block size libarchive
// reads with.
constexpr std::size_t installMegabyte = 1 << 20;

// Bytes that do not compress, as a built program mostly does not.
void writeNoise(const fs::path& file, std::size_t bytes, std::uint64_t seed, unsigned mode) {
    fs::create_directories(file.parent_path());
    velk::SplitMix64 random(seed);
    std::string data(bytes, '\0');
    // Fills whole 8-byte words: a size that is no multiple of 8 would end in up to 7 zero bytes.
    // The sizes used here are whole megabytes. A fixed seed gives the same bytes on each run.
    for (std::size_t i = 0; i + 8 <= bytes; i += 8) {
        const std::uint64_t word = random.next();
        std::memcpy(data.data() + i, &word, 8);
    }
    // The temporary stream closes at the end of this statement, so the file is written out before
    // chmod sets its exact mode, whatever the umask left.
    std::ofstream(file, std::ios::binary) << data;
    ::chmod(file.c_str(), mode);
}

// bin/tessmere 40 MB, the model module 30 MB, the plug-in host 6 MB and 24
// resource files of 1 MB: 100 MB in all.
fs::path installTree(const fs::path& root) {
    const fs::path tree = root / "tree";
    // The seeds 1, 2, 3 and 10 to 33 all differ, so no file repeats the bytes of another.
    writeNoise(tree / "bin" / "tessmere", 40 * installMegabyte, 1, 0755);
    writeNoise(tree / "bin" / "VelkTorch.so", 30 * installMegabyte, 2, 0644);
    writeNoise(tree / "bin" / "VelkVSTHost", 6 * installMegabyte, 3, 0755);
    for (int i = 0; i < 24; ++i)
        writeNoise(tree / "share" / "tessmere" / ("resource-" + std::to_string(i)), installMegabyte, 10 + i, 0644);
    return tree;
}

// libarchive's own extraction, its usual secure flags.
void extractWithLibarchive(const fs::path& archive, const fs::path& folder) {
    ::archive* reader = archive_read_new();
    archive_read_support_format_zip(reader);
    // A failed open would leave nothing to time, so the process stops rather than report a ratio
    // against it.
    if (archive_read_open_filename(reader, archive.c_str(), installMegabyte) != ARCHIVE_OK) std::abort();
    archive_entry* entry = nullptr;
    while (archive_read_next_header(reader, &entry) == ARCHIVE_OK) {
        // libarchive writes to the path the entry carries, counting a relative one from the
        // working directory, so the target folder is put in front first.
        const std::string path = (folder / archive_entry_pathname(entry)).string();
        archive_entry_set_pathname(entry, path.c_str());
        if (archive_read_extract(reader, entry,
                                 ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                                     ARCHIVE_EXTRACT_SECURE_SYMLINKS) != ARCHIVE_OK)
            std::abort();
    }
    archive_read_free(reader);
}

// The digests are thrown away: what counts is the cost of reading and hashing. Folders are passed
// over, having no bytes of their own.
void hashEveryFile(const fs::path& folder) {
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) benchmark::DoNotOptimize(velk::ReleaseDownloader::sha256Of(entry.path()));
    }
}

// Deletes the entries with this prefix beside the app, so that set-aside copies do not pile up
// from round to round.
void removeBackups(const fs::path& applications) {
    for (const auto& entry : fs::directory_iterator(applications)) {
        if (entry.path().filename().string().starts_with(".Tessmere-backup-")) fs::remove_all(entry.path());
    }
}

void BM_ReleaseInstall100MB(benchmark::State& state) {
    const fs::path root = velk::TempDirectory::root() / ("install-bench-" + velk::randomUUIDString());
    // This key signs the packed folder and its public half goes to the installer below, so both
    // must come from the same pair.
    const auto key = velk::Ed25519PrivateKey::generate();
    const auto version = *velk::ReleaseVersion::parsed("1.4.2", "87");
    const auto packed = velk::AppFolderPacker::pack(installTree(root), version, key, {}, root / "out");
    const fs::path applications = root / "Applications";
    fs::create_directories(applications);
    ::chmod(applications.c_str(), 0755);
    velk::ReleaseInstaller installer;
    installer.key = key.publicKey();
    installer.postQuantumKeys.clear();
    const auto identities = velk::ProductIdentity::installable();
    // An installed copy to replace, as every update has.
    installer.install(packed.archive, version, applications, std::nullopt, identities);
    // The install above is set-up. Its leavings go before the clock starts, so that the first
    // round finds the folder as later ones do.
    removeBackups(applications);

    double installSeconds = 0, referenceSeconds = 0;
    for (auto _ : state) {
        // Both halves work from the same archive. The clean-up after the last time stamp is in
        // neither sum, and removing plain makes each extraction write new files instead of
        // replacing old ones.
        const auto start = std::chrono::steady_clock::now();
        installer.install(packed.archive, version, applications, std::nullopt, identities);
        const auto middle = std::chrono::steady_clock::now();
        const fs::path plain = root / "plain";
        extractWithLibarchive(packed.archive, plain);
        hashEveryFile(plain);
        const auto end = std::chrono::steady_clock::now();
        installSeconds += std::chrono::duration<double>(middle - start).count();
        referenceSeconds += std::chrono::duration<double>(end - middle).count();
        removeBackups(applications);
        fs::remove_all(plain);
    }
    fs::remove_all(root);
    const double rounds = static_cast<double>(state.iterations());
    state.counters["archive_mb"] = static_cast<double>(packed.size) / installMegabyte;
    state.counters["install_ms"] = installSeconds * 1e3 / rounds;
    state.counters["libarchive_and_sha256_ms"] = referenceSeconds * 1e3 / rounds;
    state.counters["ratio"] = installSeconds / referenceSeconds;
    state.counters["cores"] = std::thread::hardware_concurrency();
}
// Each round writes the 100 MB at least twice, so the count is fixed at three instead of being
// left to the library.
BENCHMARK(BM_ReleaseInstall100MB)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
