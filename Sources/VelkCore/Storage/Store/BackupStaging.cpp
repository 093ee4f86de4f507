// The hidden folders backups and restores are built in, and their removal at
// a start when the process that made them ended first.

#include "VelkCore/Storage/Store/BackupStaging.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "VelkCore/Storage/Store/LibraryBackup.hpp"
#include "VelkCore/Support/Files/FileBytes.hpp"
#include "VelkCore/Support/Files/Locks/ProcessHolds.hpp"
#include "VelkCore/Support/Logging/Log.hpp"

namespace velk {

namespace fs = std::filesystem;

namespace {

constexpr const char* ledgerName = ".backup-staging";
constexpr std::string_view claimSuffix = ".claim";
constexpr const char* placesName = "places";
constexpr std::string_view stagingSuffix = ".partial";
// The folders a backup of this library was last written into, most recent
// last; the places list is read with a bound as any file of the data folder.
constexpr std::size_t mostPlaces = 16;
constexpr std::int64_t mostPlacesBytes = 64 * 1024;
// What a staging folder holds: the database (and the journal its copy keeps
// beside it), the documents and the manifest. A folder that holds anything
// else is not one this program made, whatever its name.
constexpr std::array<std::string_view, 7> stagingFiles = {"library.sqlite",     "library.sqlite-journal",
                                                          "library.sqlite-wal", "library.sqlite-shm",
                                                          "drums.json",         "melody.json",
                                                          "backup.json"};

// When this process started (the library is loaded with the program). A
// staging folder changed since then may be one another process has only just
// made and not yet locked, so only older ones are left-overs.
const struct timespec processStart = [] {
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return now;
}();

bool isBefore(const struct timespec& time, const struct timespec& reference) {
    return time.tv_sec < reference.tv_sec || (time.tv_sec == reference.tv_sec && time.tv_nsec < reference.tv_nsec);
}

struct Descriptor {
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

bool isUUID(std::string_view text) {
    if (text.size() != 36) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? text[i] != '-' : !std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
    }
    return true;
}

std::vector<fs::path> rememberedPlaces(const fs::path& ledger) {
    std::vector<fs::path> places;
    const auto read = FileBytes::readPlain(ledger / placesName, mostPlacesBytes);
    if (!read.bytes) return places;
    std::string_view text = *read.bytes;
    while (!text.empty()) {
        const auto end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        if (!line.empty() && line.front() == '/') places.emplace_back(std::string(line));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return places;
}

// Puts `place` last in the ledger's list of places; a failure only means a
// left-over there is not looked for.
void rememberPlace(const fs::path& ledger, const fs::path& place) {
    std::vector<fs::path> places = rememberedPlaces(ledger);
    if (!places.empty() && places.back() == place) return;
    places.erase(std::remove(places.begin(), places.end(), place), places.end());
    places.push_back(place);
    if (places.size() > mostPlaces) places.erase(places.begin(), places.end() - mostPlaces);
    std::string text;
    for (const auto& p : places) {
        const std::string line = p.string();
        if (line.find('\n') != std::string::npos) continue;  // not a line of the list
        text += line;
        text += '\n';
    }
    try {
        FileBytes::writeAtomically(ledger / placesName, text);
    } catch (const std::exception& error) {
        Log::storage().debug(std::string("The place of a backup could not be remembered: ") + error.what());
    }
}

// The names in an opened folder, or nothing when it cannot be read whole.
std::optional<std::vector<std::string>> namesIn(int folder) {
    const int copy = ::dup(folder);
    if (copy < 0) return std::nullopt;
    DIR* open = ::fdopendir(copy);
    if (!open) {
        ::close(copy);
        return std::nullopt;
    }
    ::rewinddir(open);
    std::vector<std::string> names;
    errno = 0;
    while (const dirent* entry = ::readdir(open)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    const bool whole = errno == 0;
    ::closedir(open);
    if (!whole) return std::nullopt;
    return names;
}

enum class Age { any, beforeThisStart };

// Removes the staging folder opened as `dir` at `folder`, as the last step of
// its proof: it holds only regular files of a backup's names (with `age`,
// none changed since this process started), and no other process holds it
// or a file in it. Only those names are removed, then the folder, which is
// left when anything came in meanwhile. Returns why it was left, or nothing
// when it is gone.
std::optional<std::string> removeProven(int dir, const fs::path& folder, Age age) {
    struct stat facts {};
    if (::fstat(dir, &facts) != 0) return std::string("it could not be read");
    if (age == Age::beforeThisStart && !isBefore(facts.st_mtim, processStart))
        return std::string("it changed since this start");
    const auto names = namesIn(dir);
    if (!names) return std::string("it could not be read");
    std::vector<ProcessHolds::FileKey> keys{{facts.st_dev, facts.st_ino}};
    for (const std::string& name : *names) {
        if (std::find(stagingFiles.begin(), stagingFiles.end(), name) == stagingFiles.end())
            return "it holds " + name + ", which no backup writes";
        struct stat file {};
        if (::fstatat(dir, name.c_str(), &file, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(file.st_mode))
            return "its " + name + " is not a file a backup writes";
        if (age == Age::beforeThisStart && !isBefore(file.st_mtim, processStart))
            return "its " + name + " changed since this start";
        keys.push_back({file.st_dev, file.st_ino});
    }
    if (ProcessHolds::heldByAnother(keys)) return std::string("another process holds it or a file in it");
    for (const std::string& name : *names)
        if (::unlinkat(dir, name.c_str(), 0) != 0 && errno != ENOENT)
            return name + " could not be removed: " + std::strerror(errno);
    if (::rmdir(folder.c_str()) != 0 && errno != ENOENT)
        return std::string("it could not be removed: ") + std::strerror(errno);
    return std::nullopt;
}

void logLeft(const fs::path& folder, const std::string& why) {
    Log::storage().notice("Left the unfinished backup copy " + folder.string() + ": " + why);
}

// A claim's entry: the staging folder it names and, from builds that write
// it, the stamp of the process that made it. Nothing when it is not a claim.
struct ClaimText {
    fs::path staging;
    std::string stamp;
};

constexpr std::string_view stampLead = "process ";
constexpr std::size_t mostClaimBytes = 8192;

std::optional<ClaimText> readClaim(int fd) {
    std::string text;
    char buffer[1024];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
        if (text.size() > mostClaimBytes) return std::nullopt;
    }
    ClaimText claim;
    if (text.starts_with(stampLead)) {
        const auto end = text.find('\n');
        if (end == std::string::npos) return std::nullopt;
        claim.stamp = text.substr(stampLead.size(), end - stampLead.size());
        text.erase(0, end + 1);
    }
    claim.staging = text;
    return claim;
}

// The claimed staging folders whose makers are gone are removed, with their
// entries, when they hold only what a backup holds and nothing holds them;
// those whose makers may still run, and those left, go into `held`.
int removeClaimed(const fs::path& ledger, std::set<fs::path>& held) {
    int removed = 0;
    std::error_code ec;
    for (const auto& item : fs::directory_iterator(ledger, ec)) {
        const fs::path entry = item.path();
        if (!entry.filename().string().ends_with(claimSuffix)) continue;
        Descriptor file{::open(entry.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK)};
        struct stat facts {};
        if (file.fd < 0 || ::fstat(file.fd, &facts) != 0 || !S_ISREG(facts.st_mode)) continue;
        const std::optional<ClaimText> claim = readClaim(file.fd);
        // Held: its maker still runs.
        if (::flock(file.fd, LOCK_EX | LOCK_NB) != 0) {
            if (claim && !claim->staging.empty()) held.insert(claim->staging);
            continue;
        }
        if (!claim) {
            Log::storage().notice("Left " + entry.string() + ": it is not a claim on a backup's copy");
            continue;
        }
        const fs::path& staging = claim->staging;
        // A lost lock is no proof its maker ended: the process it names is asked too.
        if (!claim->stamp.empty() && ProcessHolds::stampRuns(claim->stamp)) {
            held.insert(staging);
            logLeft(staging, "the process that made it still runs");
            continue;
        }
        // Only a folder with a staging folder's name, never through a link.
        if (!staging.empty() && staging.is_absolute() && BackupStaging::isStagingName(staging)) {
            Descriptor dir{::open(staging.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)};
            if (dir.fd >= 0) {
                if (::flock(dir.fd, LOCK_EX | LOCK_NB) != 0) {
                    held.insert(staging);
                    logLeft(staging, "a backup is being made in it");
                    continue;
                }
                if (const auto why = removeProven(dir.fd, staging, Age::any)) {
                    // Kept with its claim, so a later start looks again.
                    held.insert(staging);
                    logLeft(staging, *why);
                    continue;
                }
                ++removed;
            }
        }
        ::unlink(entry.c_str());
    }
    return removed;
}

// Removes `folder` when it is a staging folder no process holds: locked by
// no one, older than this process and holding only what a backup holds.
bool removeIfLeftOver(const fs::path& folder) {
    Descriptor dir{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)};
    if (dir.fd < 0) return false;  // a link, or gone meanwhile
    if (::flock(dir.fd, LOCK_EX | LOCK_NB) != 0) return false;  // its maker runs
    const auto why = removeProven(dir.fd, folder, Age::beforeThisStart);
    // Folders of fresh backups are everyday: only a refusal of an old one is told.
    if (why && !why->ends_with("since this start")) logLeft(folder, *why);
    return !why;
}

// The staging folders in `place` that no claim names.
int removeUnclaimed(const fs::path& place, const std::set<fs::path>& held) {
    int removed = 0;
    std::error_code ec;
    if (!fs::is_directory(fs::symlink_status(place, ec))) return 0;
    for (const auto& item : fs::directory_iterator(place, ec)) {
        const fs::path folder = item.path();
        if (!BackupStaging::isStagingName(folder) || held.contains(folder)) continue;
        if (removeIfLeftOver(folder)) ++removed;
    }
    return removed;
}

}  // namespace

namespace BackupStaging {

fs::path folderFor(const fs::path& destination, const std::string& uuid) {
    return destination.parent_path() /
           ("." + destination.filename().string() + "." + uuid + std::string(stagingSuffix));
}

bool isStagingName(const fs::path& folder) {
    const std::string name = folder.filename().string();
    // "." + at least one character + "." + UUID + ".partial"
    if (name.size() < 3 + 36 + stagingSuffix.size() || name.front() != '.' || !name.ends_with(stagingSuffix))
        return false;
    const std::string_view rest(name.data(), name.size() - stagingSuffix.size());
    return rest[rest.size() - 37] == '.' && isUUID(rest.substr(rest.size() - 36));
}

bool holdsOnlyBackupFiles(const fs::path& folder) {
    Descriptor dir{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)};
    if (dir.fd < 0) return false;
    const auto names = namesIn(dir.fd);
    if (!names) return false;
    return std::all_of(names->begin(), names->end(), [&](const std::string& name) {
        struct stat file {};
        return std::find(stagingFiles.begin(), stagingFiles.end(), name) != stagingFiles.end() &&
               ::fstatat(dir.fd, name.c_str(), &file, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(file.st_mode);
    });
}

Claim::Claim(const fs::path& dataFolder, const std::string& uuid, const fs::path& staging) : staging_(staging) {
    const fs::path ledger = dataFolder / ledgerName;
    std::error_code ec;
    fs::create_directories(ledger, ec);
    rememberPlace(ledger, staging.parent_path());
    // The entry is written and locked under another name first and renamed
    // into place, so no start ever finds one unlocked whose maker still runs.
    const fs::path making = ledger / (uuid + ".new");
    entryFd_ = ::open(making.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (entryFd_ < 0 || ::flock(entryFd_, LOCK_EX) != 0) {
        release("opened", errno);
        return;
    }
    // The maker's stamp first, so a start that finds the entry unlocked can
    // still tell whether its maker runs.
    const std::string stamp = ProcessHolds::ownStamp();
    const std::string text = (stamp.empty() ? "" : std::string(stampLead) + stamp + "\n") + staging.string();
    if (::write(entryFd_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
        ::unlink(making.c_str());
        release("written", errno);
        return;
    }
    entry_ = ledger / (uuid + std::string(claimSuffix));
    if (::rename(making.c_str(), entry_.c_str()) != 0) {
        const int code = errno;
        ::unlink(making.c_str());
        entry_.clear();
        release("named", code);
    }
}

void Claim::makeFolder() {
    fs::create_directory(staging_);
    folderFd_ = ::open(staging_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folderFd_ >= 0 && ::flock(folderFd_, LOCK_EX) != 0) {
        ::close(folderFd_);
        folderFd_ = -1;
    }
}

void Claim::removeFolder() {
    Descriptor opened;
    int dir = folderFd_;
    if (dir < 0) {
        opened.fd = ::open(staging_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        dir = opened.fd;
        if (dir < 0) return;  // never made, or not a folder of ours
    }
    if (const auto why = removeProven(dir, staging_, Age::any)) logLeft(staging_, *why);
}

Claim::~Claim() {
    if (!entry_.empty()) ::unlink(entry_.c_str());
    if (entryFd_ >= 0) ::close(entryFd_);
    if (folderFd_ >= 0) ::close(folderFd_);
}

// Without a claim the backup still runs; only its cleanup after a kill is lost.
void Claim::release(const char* what, int code) {
    Log::storage().debug(std::string("The claim on a backup's staging folder could not be ") + what + ": " +
                         std::strerror(code));
    if (entryFd_ >= 0) ::close(entryFd_);
    entryFd_ = -1;
}

}  // namespace BackupStaging

int LibraryBackup::removeUnfinished(const fs::path& dataFolder) {
    const fs::path data = fs::absolute(dataFolder).lexically_normal();
    const fs::path ledger = data / ledgerName;
    std::set<fs::path> held;
    int removed = 0;
    std::error_code ec;
    if (fs::is_directory(fs::symlink_status(ledger, ec))) removed += removeClaimed(ledger, held);
    // Then the staging folders no claim names, where backups of this library
    // went: those of builds before the claims, or whose claim failed.
    std::vector<fs::path> places = rememberedPlaces(ledger);
    places.insert(places.begin(), data / "Backups");
    std::set<fs::path> looked;
    for (const auto& place : places)
        if (looked.insert(place).second) removed += removeUnclaimed(place, held);
    return removed;
}

}  // namespace velk
