// The hidden folders backups and restores are built in, and their removal at
// a start when the process that made them ended first.

#include "VelkCore/Storage/Store/BackupStaging.hpp"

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
#include <set>
#include <string_view>
#include <vector>

#include "VelkCore/Storage/Store/LibraryBackup.hpp"
#include "VelkCore/Support/Files/FileBytes.hpp"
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

// The claimed staging folders whose makers are gone are removed, with their
// entries; those whose makers still run go into `held`.
int removeClaimed(const fs::path& ledger, std::set<fs::path>& held) {
    int removed = 0;
    std::error_code ec;
    for (const auto& item : fs::directory_iterator(ledger, ec)) {
        const fs::path entry = item.path();
        if (!entry.filename().string().ends_with(claimSuffix)) continue;
        Descriptor file{::open(entry.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK)};
        if (file.fd < 0) continue;
        char text[4096];
        const ssize_t length = ::read(file.fd, text, sizeof text);
        const fs::path staging = length > 0 ? fs::path(std::string(text, static_cast<std::size_t>(length))) : fs::path();
        // Held: its maker still runs.
        if (::flock(file.fd, LOCK_EX | LOCK_NB) != 0) {
            if (!staging.empty()) held.insert(staging);
            continue;
        }
        // Only a folder with a staging folder's name, never through a link.
        if (!staging.empty() && staging.is_absolute() && BackupStaging::isStagingName(staging) &&
            fs::is_directory(fs::symlink_status(staging, ec))) {
            std::error_code removal;
            fs::remove_all(staging, removal);
            if (removal) {
                Log::storage().notice("A backup's unfinished copy could not be removed: " + removal.message());
                continue;
            }
            ++removed;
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
    struct stat facts {};
    if (::fstat(dir.fd, &facts) != 0 || !isBefore(facts.st_mtim, processStart)) return false;
    std::error_code ec;
    for (const auto& item : fs::directory_iterator(folder, ec)) {
        const std::string name = item.path().filename().string();
        if (std::find(stagingFiles.begin(), stagingFiles.end(), name) == stagingFiles.end()) return false;
        struct stat file {};
        if (::fstatat(dir.fd, name.c_str(), &file, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(file.st_mode) ||
            !isBefore(file.st_mtim, processStart))
            return false;
    }
    if (ec) return false;
    fs::remove_all(folder, ec);
    if (ec) {
        Log::storage().notice("A backup's unfinished copy could not be removed: " + ec.message());
        return false;
    }
    return true;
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
    const std::string text = staging.string();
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
