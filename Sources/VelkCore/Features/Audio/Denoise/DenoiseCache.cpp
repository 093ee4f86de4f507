/*
 * Maps a recording to the file name of its noise-reduced copy and reuses, renders or discards that
 * copy. render asks existing first, which relies on location for the name; on a miss it obtains
 * the network, hands over to FileDenoiser and prunes. The name depends on the source's path, size
 * and modification time, so a changed recording gets a new name and its former copy ages out
 * through prune. A copy's modification time doubles as its time of last use. pruned decides what
 * goes without touching the disk, and prune supplies the listing and deletes.
 */
#include "VelkCore/Features/Audio/Denoise/DenoiseCache.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <limits>
#include <system_error>

#include "VelkCore/Features/Audio/Decoding/AudioFile.hpp"
#include "VelkCore/Features/Audio/Denoise/DeepFilterNet.hpp"
#include "VelkCore/Features/Audio/Denoise/FileDenoiser.hpp"
#include "VelkCore/Support/Crypto/Sha256.hpp"
#include "VelkCore/Support/Files/FolderError.hpp"
#include "VelkCore/Support/Files/LibraryLocation.hpp"
#include "VelkCore/Support/Files/TempDirectory.hpp"
#include "VelkCore/Support/Logging/Log.hpp"
#include "VelkCore/Support/Text/TechnicalText.hpp"

namespace velk {

namespace fs = std::filesystem;

namespace {

// A different prefix makes every older copy unreachable until pruning.
constexpr std::string_view keyPrefix = "dfn3-1|";
constexpr std::size_t nameDigestBytes = 16;
constexpr double temporaryLifetime = 3600;  // seconds: renderings in progress write more often

// Absolute and lexically normal, symbolic links left as they are, without a
// trailing "/".
fs::path standardized(const fs::path& path) {
    // Normalizing can leave a trailing slash: "/a/b/../c/" becomes "/a/c/" and then "/a/c". The
    // size test keeps the root "/" from becoming empty.
    std::string text = fs::absolute(path).lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

double secondsOf(const timespec& time) { return double(time.tv_sec) + double(time.tv_nsec) * 1e-9; }

// Counts from the same epoch as st_mtim, so pruned can subtract one from the other.
double now() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace

DenoiseCache DenoiseCache::standard() {
    try {
        return DenoiseCache{LibraryLocation::dataFolder() / "Denoised"};
    } catch (const FolderError& error) {
        // Without a data folder the copies live in the temporary folder.
        Log::storage().debug("Noise-reduced copies go to the temporary folder: " + technicalDescription(error));
        return DenoiseCache{TempDirectory::root() / "Denoised"};
    }
}

std::optional<fs::path> DenoiseCache::location(const fs::path& source) const {
    const fs::path path = standardized(source);
    struct stat status {};
    // stat follows links, so size and date are the target's while the key keeps the link's own
    // path; two links to one file get separate copies.
    if (::stat(path.c_str(), &status) != 0) return std::nullopt;
    // Whole milliseconds, cut toward zero.
    const std::int64_t nanoseconds = std::int64_t(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec;
    // A 1000-byte /a/b.wav dated 1700000000.123456789 s gives
    // "dfn3-1|/a/b.wav|1000|1700000000123". Any change to this layout renames every copy.
    const std::string key = std::string(keyPrefix) + path.string() + "|" + std::to_string(status.st_size) + "|" +
                            std::to_string(nanoseconds / 1'000'000);
    Sha256 hash;
    hash.update(key.data(), key.size());
    // Two hex digits per byte make 32 characters before ".caf". The name never starts with a dot,
    // which pruned reserves for temporary files.
    return directory / (hash.finishHex().substr(0, 2 * nameDigestBytes) + ".caf");
}

std::optional<fs::path> DenoiseCache::existing(const fs::path& source) const {
    const auto copy = location(source);
    std::error_code ec;
    if (!copy || !fs::exists(*copy, ec)) return std::nullopt;
    bool matches = false;
    try {
        // An AudioFileError from either file counts as a mismatch; other exceptions reach the
        // caller.
        auto original = AudioFile::open(source);
        auto rendered = AudioFile::open(*copy);
        matches = rendered->length() == original->length() && rendered->channels() == original->channels();
    } catch (const AudioFileError& error) {
        // A copy that cannot be compared is made again.
        Log::storage().debug("A noise-reduced copy could not be compared with its sound: " + technicalDescription(error));
        matches = false;
    }
    if (!matches) {
        fs::remove(*copy, ec);
        return std::nullopt;
    }
    (void)::utimensat(AT_FDCWD, copy->c_str(), nullptr, 0);  // reuse counts as use
    return copy;
}

fs::path DenoiseCache::render(const fs::path& source, const std::function<void(double)>& progress,
                              const std::function<bool()>& isCanceled,
                              const std::function<std::shared_ptr<DeepFilterNet>()>& load) const {
    // A hit returns before the network is loaded and without pruning.
    if (auto copy = existing(source)) return *copy;
    // existing gives nothing both for an unreadable source and for a missing copy; asking for the
    // location again tells the two apart.
    const auto copy = location(source);
    // A recording that is gone is reported as one, not as an empty file.
    if (!copy) {
        struct stat status {};
        // Repeats stat to obtain errno; EIO stands in when the source has become readable in
        // between.
        const int code = ::stat(standardized(source).c_str(), &status) != 0 ? errno : EIO;
        throw AudioFileError(AudioFileError::Case::open, std::strerror(code));
    }
    const std::shared_ptr<DeepFilterNet> network = load ? load() : DeepFilterNet::load();
    FileDenoiser::render(source, *copy, *network, progress, isCanceled);
    // The new copy is named as the one to keep, so it stays even if it alone exceeds the limit.
    prune(defaultMaxBytes, *copy);
    return *copy;
}

std::vector<std::string> DenoiseCache::pruned(const std::vector<Entry>& entries, std::int64_t maxBytes,
                                              const std::optional<std::string>& keeping, double now) {
    std::vector<std::string> removed;
    struct Record {
        const Entry* entry;
        double date;
    };
    std::vector<Record> records;
    std::int64_t total = 0;
    for (const Entry& entry : entries) {
        // An unknown date counts as infinitely old: such a copy is first in line, and such a
        // temporary file goes at once.
        const double date = entry.date.value_or(-std::numeric_limits<double>::infinity());
        if (entry.name.starts_with(".")) {
            if (now - date > temporaryLifetime) removed.push_back(entry.name);
            continue;
        }
        records.push_back({&entry, date});
        total += entry.size.value_or(0);
    }
    // Stable, so copies with equal dates go in listing order.
    std::stable_sort(records.begin(), records.end(), [](const Record& a, const Record& b) { return a.date < b.date; });
    // With a limit of 10 and sizes 6, 5 and 4 from oldest to newest, the total of 15 drops to 9
    // after the first and the loop stops. If the first is the one to keep, the second goes instead
    // and 10 is within the limit.
    for (const Record& record : records) {
        if (total <= maxBytes) break;
        if (keeping && record.entry->name == *keeping) continue;
        removed.push_back(record.entry->name);
        total -= record.entry->size.value_or(0);
    }
    return removed;
}

void DenoiseCache::prune(std::int64_t maxBytes, const std::optional<fs::path>& keeping) const {
    DIR* folder = ::opendir(directory.c_str());
    if (!folder) return;
    std::vector<Entry> entries;
    while (const dirent* item = ::readdir(folder)) {
        const std::string name = item->d_name;
        if (name == "." || name == "..") continue;
        Entry entry{name, std::nullopt, std::nullopt};
        struct stat status {};
        // The entry's own status: a link is counted and removed as a link.
        if (::fstatat(::dirfd(folder), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
            entry.size = status.st_size;
            entry.date = secondsOf(status.st_mtim);
        }
        entries.push_back(std::move(entry));
    }
    ::closedir(folder);

    std::optional<std::string> kept;
    // Both folders are compared in standardized form, so a different spelling still matches. Only
    // the file name is passed on, since pruned works on names within this folder.
    if (keeping && standardized(keeping->parent_path()) == standardized(directory))
        kept = keeping->filename().string();
    // Deletion starts after the listing is closed. A failed removal, such as that of a folder with
    // content, is ignored and the next name is still tried.
    for (const auto& name : pruned(entries, maxBytes, kept, now())) {
        std::error_code ignored;
        fs::remove(directory / name, ignored);
    }
}

}  // namespace velk
