/*
 * Answers small questions derived from a profile: whether a collection can be sent to it, whether
 * it reads a given file system, and how three of its enums are spelled as text. Root, join
 * settings and export format are forwarded to a DeviceLayout built afresh by layout() on each
 * call, so a profile changed in between gives new answers. Each toString and its From partner form
 * a pair that the JSON reader and writer depend on, so a text one of them returns has to be
 * accepted by the other.
 */
#include "VelkCore/Features/Devices/Profiles/DeviceProfile.hpp"

#include <utility>

#include "VelkCore/Features/Devices/Profiles/DeviceLayout.hpp"
#include "VelkCore/Features/Library/Export/ExportFormat.hpp"
#include "VelkCore/Features/Music/Join/JoinPlanner.hpp"
#include "VelkCore/Support/Text/Plural.hpp"

namespace velk {
namespace {

// File-system descriptions are ASCII ("MS-DOS (FAT32)", "ExFAT").
std::string profileUpperASCII(std::string_view text) {
    // Only a to z change, so the result does not depend on the C locale and the bytes of
    // multi-byte UTF-8 pass through unaltered.
    std::string upper(text);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return upper;
}

}  // namespace

void DeviceProfile::setIdentity(std::string newID, std::string newName, std::string newShortName) {
    id = std::move(newID);
    name = std::move(newName);
    shortName = std::move(newShortName);
}

void DeviceProfile::setRecognition(std::vector<std::string> markers, std::string root) {
    recognition.markers = std::move(markers);
    recognition.root = std::move(root);
}

bool DeviceProfile::supportsCollectionSend() const {
    // All three conditions must hold together: a device with a free pool is still refused if its
    // banks take only named or voice files. The arbhar profile fails on its fixed folders, and
    // Radio Music fails for having neither sets nor a pool.
    const bool hasPlace = supportsSets() || supportsPool();
    const bool poolIsFree = !pool || pool->fixedFolders.empty();
    const bool slotsTakeAnyName =
        !banks || (banks->slotKind != Banks::SlotKind::namedFiles && banks->slotKind != Banks::SlotKind::voiceFile);
    return hasPlace && poolIsFree && slotsTakeAnyName;
}

DeviceLayout DeviceProfile::layout() const { return DeviceLayout(*this); }

std::optional<JoinSettings> DeviceProfile::joinSettings() const { return layout().joinSettings(); }

ExportFormat DeviceProfile::exportFormat() const { return layout().exportFormat(); }

std::string DeviceProfile::fileSystemsPhrase() const { return localizedList(recognition.fileSystems); }

SampleParameterSpec DeviceProfile::settingsSpec() const {
    // The format is there only because a spec needs one; the empty list is what says there are no
    // settings.
    return sampleParameters.value_or(SampleParameterSpec{SampleParameterSpec::Format::squidBusyChunk, {}});
}

bool DeviceProfile::reads(std::string_view fileSystem) const {
    // Returns before looking at the description, so a profile without a list accepts even an empty
    // one.
    if (recognition.fileSystems.empty()) return true;
    const std::string described = profileUpperASCII(fileSystem);
    const auto has = [&](std::string_view part) { return described.find(part) != std::string::npos; };
    for (const std::string& entry : recognition.fileSystems) {
        const std::string wanted = profileUpperASCII(entry);
        // "MS-DOS (FAT)" passes here. "ExFAT" becomes "EXFAT", which also contains "FAT", so it
        // has to be ruled out by name, as do FAT16 and FAT12.
        if (wanted == "FAT32") {
            // A description that only says "FAT" is taken as FAT32.
            if (has("FAT32") || (has("FAT") && !has("EXFAT") && !has("FAT16") && !has("FAT12"))) return true;
        } else if (has(wanted)) {
            return true;
        }
    }
    return false;
}

std::filesystem::path DeviceProfile::rootURL(const std::filesystem::path& volume) const {
    return layout().rootURL(volume);
}

std::string_view toString(DeviceProfile::Recognition::Structure structure) {
    using Structure = DeviceProfile::Recognition::Structure;
    // The return after the switch serves only a value outside the enumeration.
    switch (structure) {
        case Structure::bankFolders: return "bankFolders";
        case Structure::reelFiles: return "reelFiles";
        case Structure::setFolders: return "setFolders";
        case Structure::kitFolders: return "kitFolders";
    }
    return "bankFolders";
}

std::optional<DeviceProfile::Recognition::Structure> deviceStructureFrom(std::string_view raw) {
    using Structure = DeviceProfile::Recognition::Structure;
    // Compares through toString, so the spelling is kept in one place. A new structure must join
    // this list as well, or its own text would not be read back.
    for (const auto s : {Structure::bankFolders, Structure::reelFiles, Structure::setFolders, Structure::kitFolders})
        if (toString(s) == raw) return s;
    return std::nullopt;
}

std::string_view toString(DeviceProfile::Banks::SlotKind kind) {
    using SlotKind = DeviceProfile::Banks::SlotKind;
    switch (kind) {
        case SlotKind::folder: return "folder";
        case SlotKind::file: return "file";
        case SlotKind::reelFile: return "reelFile";
        case SlotKind::namedFiles: return "namedFiles";
        case SlotKind::voiceFile: return "voiceFile";
    }
    return "folder";
}

std::optional<DeviceProfile::Banks::SlotKind> deviceSlotKindFrom(std::string_view raw) {
    using SlotKind = DeviceProfile::Banks::SlotKind;
    for (const auto k :
         {SlotKind::folder, SlotKind::file, SlotKind::reelFile, SlotKind::namedFiles, SlotKind::voiceFile})
        if (toString(k) == raw) return k;
    return std::nullopt;
}

std::string_view toString(DeviceProfile::Banks::BankNaming naming) {
    // Anything but letterNumber is written as "numbered", so a third naming needs its own branch
    // here and in the function below.
    return naming == DeviceProfile::Banks::BankNaming::letterNumber ? "letterNumber" : "numbered";
}

std::optional<DeviceProfile::Banks::BankNaming> deviceBankNamingFrom(std::string_view raw) {
    if (raw == "numbered") return DeviceProfile::Banks::BankNaming::numbered;
    if (raw == "letterNumber") return DeviceProfile::Banks::BankNaming::letterNumber;
    return std::nullopt;
}

}  // namespace velk
