/*
 * Turns the facts a VolumeSource reports into the list of external drives, and decides whether a
 * path to be written stays on a volume. The listing filters by mount path and device flags, names
 * and classifies what is left, drops ambiguous UUIDs and sorts by name. The tests for SD cards and
 * FAT32 work on texts alone, whereas the path check asks the file system through lstat, realpath
 * and stat. The marked drives are a separate in-memory map from volume UUID to device id.
 */
#include "VelkCore/Features/Devices/Volumes/UsbDrive.hpp"

#include <sys/stat.h>
#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <unordered_map>

#include "VelkCore/Features/Devices/Volumes/VolumeSource.hpp"
#include "VelkCore/Support/Text/LocalizedCompare.hpp"

namespace velk {

namespace fs = std::filesystem;

namespace {

// The size test keeps the root: "/media/x//" becomes "/media/x", but "/" stays "/".
std::string driveWithoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

std::string driveLastComponent(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The pattern is fixed and valid; a failure to compile leaves it null and
// every text then counts as no SD card.
const icu::RegexPattern* sdCardPattern() {
    // Compiled once, on first use. Initialization of a function-local static is thread-safe, and
    // later calls share the same const pattern.
    static const std::unique_ptr<icu::RegexPattern> pattern = [] {
        UErrorCode status = U_ZERO_ERROR;
        UParseError parseError{};
        std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(
            icu::UnicodeString::fromUTF8(R"(\b(micro|mini)?sd(hc|xc|uc)?\b|card reader|secure digital)"),
            UREGEX_CASE_INSENSITIVE, parseError, status));
        if (U_FAILURE(status)) compiled.reset();
        return compiled;
    }();
    return pattern.get();
}

std::string driveResolvedOrSame(const std::string& path) {
    char buffer[PATH_MAX];
    if (::realpath(path.c_str(), buffer) != nullptr) return buffer;
    return path;
}

}  // namespace

const std::vector<fs::path>& standardMediaRoots() {
    static const std::vector<fs::path> roots{"/media", "/run/media"};
    return roots;
}

std::string UsbDrive::id() const {
    if (volumeID) return *volumeID;
    return driveWithoutTrailingSlash(url.string());
}

bool UsbDrive::isExternal(std::string_view path, std::optional<bool> isInternal, std::optional<bool> isRemovable,
                          std::optional<bool> isEjectable, std::optional<bool> isLocal,
                          const std::vector<fs::path>& mediaRoots) {
    const bool underMedia = std::any_of(mediaRoots.begin(), mediaRoots.end(), [&](const fs::path& root) {
        // The added "/" makes the match end at a folder boundary: with the root "/media",
        // "/media/usb" passes, while "/mediafoo/usb" and "/media" itself do not.
        const std::string prefix = driveWithoutTrailingSlash(root.string()) + "/";
        return path.size() > prefix.size() && path.starts_with(prefix);
    });
    if (!underMedia) return false;
    if (isLocal == false) return false;
    // An unknown fact equals neither true nor false, so it falls through these tests. An internal
    // device counts only when it is known to be removable; being ejectable does not help it. When
    // isInternal is unknown, either of the two flags is enough.
    if (isInternal == true) return isRemovable == true;
    if (isInternal == false) return true;
    return isRemovable == true || isEjectable == true;
}

bool UsbDrive::looksLikeSDCard(const std::optional<std::string>& deviceProtocol,
                               const std::optional<std::string>& model, const std::optional<std::string>& mediaName) {
    if (deviceProtocol) {
        icu::UnicodeString folded = icu::UnicodeString::fromUTF8(*deviceProtocol);
        folded.foldCase();
        if (folded.indexOf(icu::UnicodeString::fromUTF8("secure digital")) >= 0) return true;
    }
    std::string joined;
    // The space between the texts keeps the pattern's word boundaries: "USB" and "SDXC" give "USB
    // SDXC", which matches, while "USBSDXC" would not.
    for (const auto* text : {&model, &mediaName}) {
        if (!*text) continue;
        if (!joined.empty()) joined += ' ';
        joined += **text;
    }
    if (joined.empty()) return false;
    const icu::RegexPattern* pattern = sdCardPattern();
    if (pattern == nullptr) return false;
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString subject = icu::UnicodeString::fromUTF8(joined);
    std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(subject, status));
    if (U_FAILURE(status)) return false;
    const bool found = matcher->find(status);
    return U_SUCCESS(status) && found;
}

bool UsbDrive::isFAT32Description(std::string_view description) {
    std::string upper(description);
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return char(c >= 'a' && c <= 'z' ? c - 32 : c); });
    if (upper.find("FAT32") != std::string::npos) return true;
    // A description that names FAT without a version counts as FAT32. "FAT" is therefore true,
    // while "exFAT", "FAT16" and "FAT12" are false.
    return upper.find("FAT") != std::string::npos && upper.find("EXFAT") == std::string::npos &&
           upper.find("FAT16") == std::string::npos && upper.find("FAT12") == std::string::npos;
}

std::vector<UsbDrive> UsbDrive::current(VolumeSource& source) {
    const std::vector<fs::path> roots = source.mediaRoots();
    std::vector<UsbDrive> drives;
    for (VolumeFacts& facts : source.volumes()) {
        const std::string path = driveWithoutTrailingSlash(facts.mountPath.string());
        if (!isExternal(path, facts.isInternal, facts.isRemovable, facts.isEjectable, facts.isLocal, roots)) continue;
        UsbDrive drive;
        drive.url = facts.mountPath;
        drive.name = facts.name && !facts.name->empty() ? *facts.name : driveLastComponent(path);
        drive.formatDescription = facts.formatDescription.value_or("");
        drive.capacity = facts.capacity;
        drive.available = facts.available;
        drive.isSDCard = looksLikeSDCard(facts.deviceProtocol, facts.model, facts.mediaName);
        // An empty UUID is treated as none, so that id() uses the mount path instead of an empty
        // key.
        if (facts.uuid && !facts.uuid->empty()) drive.volumeID = std::move(facts.uuid);
        drives.push_back(std::move(drive));
    }
    // A shared UUID cannot tell the cards apart: both fall back to their paths.
    std::unordered_map<std::string, int> uses;
    // The counting is finished before any UUID is dropped, because both twins must lose theirs,
    // including the one listed first.
    for (const UsbDrive& drive : drives)
        if (drive.volumeID) ++uses[*drive.volumeID];
    for (UsbDrive& drive : drives)
        if (drive.volumeID && uses[*drive.volumeID] > 1) drive.volumeID.reset();
    // Stable, so drives whose names compare equal keep the order the source gave them.
    std::stable_sort(drives.begin(), drives.end(), [](const UsbDrive& a, const UsbDrive& b) {
        return localizedStandardCompare(a.name, b.name) < 0;
    });
    return drives;
}

bool UsbDrive::staysInside(const fs::path& volume, const fs::path& target) {
    if (!target.is_absolute()) return false;
    for (const fs::path& part : target) {
        // This has to look at the target as given, since lexically_normal() below would fold such
        // parts away unseen.
        if (part == "." || part == "..") return false;
    }
    // The volume's path is resolved too, so that the final prefix test compares two real paths
    // even when the mount path leads through a link.
    const std::string volumePath = driveResolvedOrSame(driveWithoutTrailingSlash(volume.lexically_normal().string()));
    struct stat volumeStat {};
    if (::stat(volumePath.c_str(), &volumeStat) != 0) return false;

    // The nearest ancestor that is there at all (a dangling link counts: it
    // is there, and a write would follow it).
    fs::path current = fs::path(driveWithoutTrailingSlash(target.lexically_normal().string()));
    // The parts below the nearest existing ancestor, outermost first. For "/media/usb/a/b.wav"
    // with only "/media/usb" present, the loop ends with current at "/media/usb" and missing
    // holding "a" and "b.wav".
    std::vector<std::string> missing;
    for (;;) {
        struct stat st {};
        if (::lstat(current.c_str(), &st) == 0) break;
        const fs::path parent = current.parent_path();
        // The root is its own parent; without this test the loop would not end if even the root
        // could not be examined.
        if (parent == current) return false;
        missing.insert(missing.begin(), current.filename().string());
        current = parent;
    }
    char buffer[PATH_MAX];
    // A dangling link passed the lstat above but cannot be resolved, so it is refused here.
    if (::realpath(current.c_str(), buffer) == nullptr) return false;
    struct stat existing {};
    // Comparing devices refuses an ancestor on another file system mounted below the volume, which
    // the path prefix alone would accept.
    if (::stat(buffer, &existing) != 0 || existing.st_dev != volumeStat.st_dev) return false;
    std::string resolved = buffer;
    for (const std::string& part : missing) resolved += "/" + part;

    if (resolved == volumePath) return true;
    // The separator keeps "/media/usb2/x" from counting as inside "/media/usb". A volume at "/"
    // already ends in one and gets no second.
    const std::string prefix = volumePath.ends_with('/') ? volumePath : volumePath + "/";
    return resolved.starts_with(prefix);
}

void MarkedDrives::mark(const std::optional<std::string>& volumeID, const std::string& deviceID) {
    // Drives without a UUID are not remembered; under an empty key they would all share one mark.
    if (!volumeID || volumeID->empty()) return;
    devices_[*volumeID] = deviceID;
}

std::optional<std::string> MarkedDrives::deviceID(const std::optional<std::string>& volumeID) const {
    if (!volumeID) return std::nullopt;
    const auto found = devices_.find(*volumeID);
    if (found == devices_.end()) return std::nullopt;
    return found->second;
}

}  // namespace velk
