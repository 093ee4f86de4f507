/*
 * Builds the list of sampler profiles from the built-in ones and the JSON files in one folder,
 * then matches drives against it. Loading lists, sorts, reads, parses and checks the files; one
 * that passes joins the list, and one refused after its first look leaves a problem line. Matching
 * makes one stick per profile at the same index and asks each about the volume through a shared
 * listing, so a profile's place in the list decides which one a drive is paired with. The rest
 * chooses the folder for custom files and writes a starter file into it.
 */
#include "VelkCore/Features/Devices/Drives/DeviceRegistry.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "VelkCore/Features/Devices/Cards/CardListing.hpp"
#include "VelkCore/Features/Devices/Cards/DeviceStick.hpp"
#include "VelkCore/Features/Devices/Drives/DeviceSendError.hpp"
#include "VelkCore/Features/Devices/Profiles/DeviceLayout.hpp"
#include "VelkCore/Features/Devices/Profiles/DeviceProfileError.hpp"
#include "VelkCore/Features/Devices/Volumes/UsbDrive.hpp"
#include "VelkCore/Support/Files/FolderError.hpp"
#include "VelkCore/Support/Files/LibraryLocation.hpp"
#include "VelkCore/Support/Files/TempDirectory.hpp"
#include "VelkCore/Support/State/Preferences.hpp"
#include "VelkCore/Support/Text/LocalizedCompare.hpp"

namespace velk {

namespace fs = std::filesystem;

namespace {

constexpr const char* tooLargeSentence = "The file is larger than 64 KB, which no device description needs.";
constexpr const char* unreadableSentence = "The file could not be read.";

// Looks at the last dot only: "Kit.JSON" yields "json" and passes, "kit.json.bak" yields "bak" and
// does not. A name whose only dot comes first has no extension here.
bool hasJsonExtension(const std::string& name) {
    const std::size_t dot = name.find_last_of('.');
    if (dot == std::string::npos || dot == 0) return false;
    std::string extension = name.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return extension == "json";
}

// Each return of `readProfileFile` sets exactly one of the two. An empty file counts as read, with
// empty bytes, and is left for the parser to judge.
struct RegistryRead {
    std::optional<std::string> bytes;
    std::optional<std::string> problem;
};

// Opened without following a link or waiting on a pipe, and checked again
// once open: the entry may have been swapped since it was listed.
RegistryRead readProfileFile(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return {std::nullopt, unreadableSentence};
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return {std::nullopt, unreadableSentence};
    }
    // One byte more than the limit, so a file that grew after its size was checked still shows:
    // 65,536 bytes read pass, 65,537 are refused, and nothing beyond that is read.
    std::string bytes(std::size_t(DeviceRegistry::maxFileBytes + 1), '\0');
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t got = ::read(fd, bytes.data() + filled, bytes.size() - filled);
        // A signal that interrupts the read is no failure, so it is tried again. A short read
        // continues at `filled` until the end of the file or a full buffer.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            ::close(fd);
            return {std::nullopt, unreadableSentence};
        }
        if (got == 0) break;
        filled += std::size_t(got);
    }
    ::close(fd);
    if (filled > std::size_t(DeviceRegistry::maxFileBytes)) return {std::nullopt, tooLargeSentence};
    // Cuts off the zero bytes the buffer was filled with, which the parser would otherwise get as
    // content.
    bytes.resize(filled);
    return {std::move(bytes), std::nullopt};
}

// The list must not be empty, since `front()` needs an element; `load` checks that first. Three
// problems read as the first one followed by "(and 2 more)".
std::string validationMessage(const std::vector<std::string>& problems) {
    if (problems.size() == 1) return problems.front();
    return problems.front() + " (and " + std::to_string(problems.size() - 1) + " more)";
}

// Decides whether a remembered id may stand in for recognition: `deviceDrives` leaves the drive
// out when the profile has another structure or has problems.
bool isRememberable(const DeviceProfile& profile) {
    using Structure = DeviceProfile::Recognition::Structure;
    const auto structure = profile.recognition.structure;
    return (structure == Structure::reelFiles || structure == Structure::kitFolders) && profile.problems().empty();
}

}  // namespace

DeviceRegistry::DeviceRegistry(const std::vector<DeviceProfile>& builtIn, std::vector<DeviceProfile> custom,
                               std::vector<Problem> problems)
    : profiles(builtIn), problems(std::move(problems)) {
    // The id is copied before the profile is moved away, because a moved-from string has no
    // dependable value. Duplicate ids are not looked for here; `load` has sorted them out by then.
    for (DeviceProfile& profile : custom) {
        customIDs.insert(profile.id);
        profiles.push_back(std::move(profile));
    }
}

const DeviceRegistry& DeviceRegistry::builtInOnly() {
    // Made on the first call and shared by every later one, so the returned reference stays valid
    // until the program ends.
    static const DeviceRegistry registry(DeviceProfile::builtIn(), {}, {});
    return registry;
}

DeviceRegistry DeviceRegistry::load(const std::optional<fs::path>& folder, const std::vector<DeviceProfile>& builtIn) {
    if (!folder) return DeviceRegistry(builtIn, {}, {});
    // Trailing slashes are dropped but a lone "/" stays: "/data/Devices//" becomes
    // "/data/Devices".
    std::string folderPath = folder->string();
    while (folderPath.size() > 1 && folderPath.back() == '/') folderPath.pop_back();

    std::vector<std::string> names;
    std::error_code ec;
    // With the error code, a folder that is absent or cannot be listed ends the loop instead of
    // throwing; the names gathered so far are still used and no problem is recorded.
    for (fs::directory_iterator it(folderPath, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (name.starts_with('.') || !hasJsonExtension(name)) continue;
        names.push_back(std::move(name));
    }
    // Directory order is unspecified. Sorting fixes the order of the custom profiles and of the
    // problems, and also which of two files with the same id is accepted.
    std::stable_sort(names.begin(), names.end(),
                     [](const std::string& a, const std::string& b) { return localizedStandardCompare(a, b) < 0; });

    // Starts with the built-in ids, so a custom file cannot take the place of a built-in profile.
    std::set<std::string> usedIDs;
    for (const DeviceProfile& profile : builtIn) usedIDs.insert(profile.id);
    std::vector<DeviceProfile> custom;
    std::vector<Problem> problems;
    for (const std::string& name : names) {
        const fs::path file = fs::path(folderPath) / name;
        struct stat st {};
        // `lstat` looks at the entry itself, so a link, or a folder named "x.json", is passed over
        // without a problem line.
        if (::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        // Spares opening a file already known to be too large; `readProfileFile` applies the limit
        // again to the bytes it really gets.
        if (st.st_size > maxFileBytes) {
            problems.push_back({name, tooLargeSentence});
            continue;
        }
        RegistryRead read = readProfileFile(file);
        if (read.problem) {
            problems.push_back({name, *read.problem});
            continue;
        }
        DeviceProfile profile;
        try {
            profile = DeviceProfile::fromJson(*read.bytes);
        } catch (const DeviceProfileError& error) {
            problems.push_back({name, error.what()});
            continue;
        }
        if (const auto broken = profile.problems(); !broken.empty()) {
            problems.push_back({name, validationMessage(broken)});
            continue;
        }
        // The id is claimed only after parsing and validation, so a broken file does not block a
        // good one that shares its id. Of two good files, the one sorted first keeps it.
        if (!usedIDs.insert(profile.id).second) {
            problems.push_back({name, "Another device already uses the id “" + profile.id + "”."});
            continue;
        }
        custom.push_back(std::move(profile));
    }
    return DeviceRegistry(builtIn, std::move(custom), std::move(problems));
}

std::vector<DeviceProfile> DeviceRegistry::joinableProfiles() const {
    std::vector<DeviceProfile> joinable;
    for (const DeviceProfile& profile : profiles)
        if (profile.cues) joinable.push_back(profile);
    return joinable;
}

namespace {

// `sticks[i]` belongs to `profiles[i]`; `recognisingProfiles` relies on both lists having the same
// length and order.
std::vector<DeviceStick> registrySticks(const std::vector<DeviceProfile>& profiles) {
    std::vector<DeviceStick> sticks;
    sticks.reserve(profiles.size());
    for (const DeviceProfile& profile : profiles) sticks.emplace_back(profile.layout());
    return sticks;
}

// The indexes of the profiles that recognise the volume, every folder listed
// once for all of them.
std::vector<std::size_t> recognisingProfiles(const std::vector<DeviceProfile>& profiles,
                                             const std::vector<DeviceStick>& sticks, const fs::path& volume,
                                             CardLister& lister) {
    using Structure = DeviceProfile::Recognition::Structure;
    CachedCardLister pass(lister);
    // Indexes are added in rising order, so the front is the first match in the registry. A
    // set-folder match discards earlier ones: if 0 matched and 2 is such a profile, the result is
    // {2}, not {0, 2}.
    std::vector<std::size_t> kept;
    for (std::size_t i = 0; i < profiles.size(); ++i) {
        if (!sticks[i].isForDevice(volume, pass)) continue;
        // A set-folder card cannot be another device's at the same time.
        if (profiles[i].recognition.structure == Structure::setFolders) return {i};
        kept.push_back(i);
    }
    return kept;
}

}  // namespace

std::vector<DeviceProfile> DeviceRegistry::devices(const fs::path& volume, CardLister& lister) const {
    std::vector<DeviceProfile> kept;
    for (std::size_t i : recognisingProfiles(profiles, registrySticks(profiles), volume, lister))
        kept.push_back(profiles[i]);
    return kept;
}

std::vector<DeviceDrive> DeviceRegistry::deviceDrives(const std::vector<UsbDrive>& drives, const MarkedDrives& marked,
                                                      CardLister& lister) const {
    // Made once, as the sticks depend on the profiles and not on the drive.
    const std::vector<DeviceStick> sticks = registrySticks(profiles);
    std::vector<DeviceDrive> paired;
    for (const UsbDrive& drive : drives) {
        const std::vector<std::size_t> found = recognisingProfiles(profiles, sticks, drive.url, lister);
        if (!found.empty()) {
            paired.push_back(DeviceDrive{drive, profiles[found.front()]});
            continue;
        }
        // Reached only when no profile recognises the drive, so what is on the card outranks what
        // was remembered. The memory is looked up by volume id, while recognition used the drive's
        // path.
        const auto remembered = marked.deviceID(drive.volumeID);
        if (!remembered) continue;
        const auto profile = std::find_if(profiles.begin(), profiles.end(), [&](const DeviceProfile& candidate) {
            return candidate.id == *remembered && isRememberable(candidate);
        });
        if (profile != profiles.end()) paired.push_back(DeviceDrive{drive, *profile});
    }
    return paired;
}

fs::path DeviceProfileFolder::standard() {
    try {
        return LibraryLocation::databaseURL().parent_path() / "Devices";
    } catch (const FolderError&) {
        return TempDirectory::root() / "Devices";
    }
}

fs::path DeviceProfileFolder::current(const Preferences& preferences) {
    const auto path = preferences.string(preferenceKey);
    // An empty preference counts as unset and leads to the standard folder.
    if (path && !path->empty()) return fs::path(*path);
    return standard();
}

std::string DeviceProfileFolder::exampleJSON() {
    DeviceProfile example = DeviceProfile::squidSalmple();
    // `load` refuses an id that is already taken, so the copied profile gets an identity of its
    // own.
    example.setIdentity("example-sampler", "Example Sampler", "Example");
    example.setRecognition({"EXAMPLE/"}, "EXAMPLE");
    return example.toJson();
}

fs::path DeviceProfileFolder::writeExample(const fs::path& folder) {
    std::error_code ec;
    // A folder that already exists is not an error here.
    fs::create_directories(folder, ec);
    if (ec) throw DeviceSendError::failed("The folder could not be made: " + ec.message() + ".");
    const fs::path target = folder / exampleFileName;
    // Made before the file is opened, so an exception from it leaves no empty file behind.
    const std::string bytes = exampleJSON();
    // `O_EXCL` makes the check for an existing file and the creation one step, so a file that
    // appears in between is not overwritten.
    const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        if (errno == EEXIST) throw DeviceSendError::failed("Example Sampler.json is already in that folder.");
        throw DeviceSendError::failed(std::string(exampleFileName) + ": " + std::strerror(errno));
    }
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t put = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            // Saved first because `close` and `unlink` may change `errno`. The partial file is
            // this call's own, and removing it keeps the next attempt from stopping at `EEXIST`.
            const int saved = errno;
            ::close(fd);
            ::unlink(target.c_str());
            throw DeviceSendError::failed(std::string(exampleFileName) + ": " + std::strerror(saved));
        }
        written += std::size_t(put);
    }
    ::close(fd);
    return target;
}

}  // namespace velk
