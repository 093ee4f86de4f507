#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "VelkCore/Features/Devices/Settings/SampleParameterTable.hpp"

namespace velk {

class DeviceLayout;
class FileSystemCalls;
struct ExportFormat;
struct JoinSettings;
struct SampleParameterValues;
struct SampleSettingsReading;

// One hardware sampler that takes samples from a USB drive or SD card: how its
// drive is recognised, which audio it takes, how names are made and how its
// banks and pool are laid out. Built-in and custom profiles share this form;
// a custom profile is one JSON file (fromJson / toJson).
struct DeviceProfile {
    struct Recognition {
        enum class Structure { bankFolders, reelFiles, setFolders, kitFolders };

        // Files or folders at the top of the drive that identify it: "*.ext"
        // a file type, "name/" a folder, anything else a file or folder.
        std::vector<std::string> markers;
        std::string root;  // relative, "/" between folders; empty for the top
        std::vector<std::string> fileSystems;  // empty reads any
        std::optional<Structure> structure;
        bool writesWhileRunning = false;  // the card must leave the module before a send
        std::optional<std::string> setUpFileText;

        bool operator==(const Recognition&) const = default;
    };

    struct Audio {
        std::int64_t bitDepth = 16;  // 16, 24 or 32 (float)
        double sampleRate = 44'100;
        bool mono = false;
        bool stereo = false;
        std::optional<double> maxSeconds;  // absent: no limit
        bool convert = true;  // false: files are copied as they are

        bool operator==(const Audio&) const = default;
    };

    struct Names {
        std::int64_t fileStemMaxLength = 24;
        std::string extraCharacters = " -_";  // kept besides ASCII letters and digits
        std::string leadingCharactersToStrip;

        bool operator==(const Names&) const = default;
    };

    struct Cues {
        std::int64_t maxPerFile = 0;
        double silenceSeconds = 0.1;

        bool operator==(const Cues&) const = default;
    };

    struct Banks {
        enum class SlotKind { folder, file, reelFile, namedFiles, voiceFile };
        enum class BankNaming { numbered, letterNumber };

        SlotKind slotKind = SlotKind::folder;
        std::int64_t slotsPerBank = 0;
        std::int64_t maxBanksPerSet = 0;
        std::int64_t maxSets = 0;  // 0: no sets
        std::string bankFolderPrefix;
        std::string setFolderPrefix;
        std::string infoFile;  // empty: banks carry no name
        std::int64_t bankNameLength = 8;
        std::int64_t setNameLength = 8;
        std::optional<std::string> legacySlotFilePrefix;
        std::string slotFilePrefix;
        BankNaming bankNaming = BankNaming::numbered;
        std::int64_t firstBankNumber = 1;
        std::int64_t bankNumberDigits = 0;  // zero-padding width; 0 for none
        std::optional<std::int64_t> maxTotalFiles;
        std::vector<std::string> fileTypes;  // empty reads any
        std::int64_t layersPerSlot = 1;

        bool operator==(const Banks&) const = default;
    };

    struct Pool {
        std::string folder;  // under the device root; empty: the root itself
        std::string title;
        std::int64_t maxEntriesPerFolder = 256;
        std::int64_t maxDepth = 8;
        std::vector<std::string> ignoredFolders;
        bool looseFiles = false;
        std::vector<std::string> fileTypes;  // empty reads any
        std::optional<std::int64_t> maxTotalMegabytes;  // of 1,000,000 bytes
        bool perSet = false;
        std::vector<std::string> fixedFolders;  // empty: any folder may be made

        bool operator==(const Pool&) const = default;
    };

    std::string id;
    std::string name;
    std::string shortName;  // used inside sentences
    Recognition recognition;
    Audio audio;
    Names names;
    std::optional<Cues> cues;
    std::optional<Banks> banks;
    std::optional<Pool> pool;
    std::optional<SampleParameterSpec> sampleParameters;

    bool operator==(const DeviceProfile&) const = default;

    void setIdentity(std::string newID, std::string newName, std::string newShortName);
    void setRecognition(std::vector<std::string> markers, std::string root);

    // Derived values.
    bool supportsCues() const { return cues.has_value(); }
    bool supportsBanks() const { return banks.has_value(); }
    bool supportsSets() const { return banks && banks->maxSets > 0; }
    bool supportsPool() const { return pool.has_value(); }
    bool supportsBankNames() const { return banks && !banks->infoFile.empty(); }
    bool supportsSampleParameters() const { return sampleParameters.has_value(); }
    bool supportsCollectionSend() const;
    // How the drive names and numbers banks, sets and slots (include
    // DeviceLayout.hpp to use it); the three below forward to it.
    DeviceLayout layout() const;
    // The device's join preset; absent without cues.
    std::optional<JoinSettings> joinSettings() const;
    ExportFormat exportFormat() const;
    // The file systems as one list phrase of the current locale.
    std::string fileSystemsPhrase() const;
    // The per-sample settings, or an empty table.
    SampleParameterSpec settingsSpec() const;
    // The settings a sample file holds (include SquidWavSettings.hpp to use
    // them); absent without per-sample settings. Never fails.
    std::optional<SampleSettingsReading> readSampleSettings(const std::filesystem::path& at) const;
    // Writes the values into the file; without per-sample settings or values
    // it does nothing and leaves the file untouched. Throws what
    // SquidWavSettings::apply throws.
    void writeSampleSettings(const SampleParameterValues& values, std::optional<std::int64_t> channel,
                             const std::filesystem::path& to, FileSystemCalls& calls) const;
    void writeSampleSettings(const SampleParameterValues& values, std::optional<std::int64_t> channel,
                             const std::filesystem::path& to) const;

    // Whether the device reads a drive whose file system the system describes
    // so; a bare "FAT" counts as FAT32.
    bool reads(std::string_view fileSystem) const;
    // The device root on a mounted volume.
    std::filesystem::path rootURL(const std::filesystem::path& volume) const;

    // Every rule the profile breaks, as user sentences in a fixed order;
    // empty for a profile that may be used.
    std::vector<std::string> problems() const;
    bool isUsable() const;
    // A plain name for one file or folder on a drive; prefixes such as "Bank "
    // need their trailing space allowed.
    static bool isSafeName(std::string_view text, bool allowTrailingSpace);
    // A relative path of plain names, "/" between them.
    static bool isSafePath(std::string_view text);
    // The set-up file to write: the first marker when it is a plain file name.
    static std::optional<std::string> setUpFileName(const std::vector<std::string>& markers);

    // Drive set-up (Setup/DeviceProfileSetUp.cpp): the folders or the small
    // file that make a blank card recognisable as this device.
    struct SetUpFile {
        std::string name;
        std::string text;
        bool operator==(const SetUpFile&) const = default;
    };
    bool canRememberBlankDrive() const;
    std::vector<std::string> setUpFolders() const;
    std::optional<SetUpFile> setUpFile() const;
    bool canSetUpDrive() const;

    // What the user is told before a send.
    std::string formatSummary() const;
    std::string conversionNote(bool joined, bool matchLevels) const;
    std::optional<std::string> cardNote() const;
    std::string collectionConversionNote(bool matchLevels) const;
    std::string joinedArrangementNote() const;
    std::string keptFilesNote(bool matchLevels) const;

    // The custom-profile file format. fromJson throws DeviceProfileError;
    // toJson writes sorted keys, two spaces of indentation.
    static DeviceProfile fromJson(std::string_view json);
    std::string toJson() const;

    // The built-in samplers, each built once.
    static const DeviceProfile& squidSalmple();
    static const DeviceProfile& queenOfPentacles();
    static const DeviceProfile& distingSD();
    static const DeviceProfile& distingNT();
    static const DeviceProfile& sampleDrum();
    static const DeviceProfile& nebulae();
    static const DeviceProfile& morphagene();
    static const DeviceProfile& er301();
    static const DeviceProfile& octatrack();
    static const DeviceProfile& arbhar();
    static const DeviceProfile& radioMusic();
    static const DeviceProfile& rample();
    // The twelve, Squid Salmple first.
    static const std::vector<DeviceProfile>& builtIn();
    // Used where a device is needed and none is chosen or connected.
    static const DeviceProfile& defaultDevice();
};

std::string_view toString(DeviceProfile::Recognition::Structure structure);
std::optional<DeviceProfile::Recognition::Structure> deviceStructureFrom(std::string_view raw);
std::string_view toString(DeviceProfile::Banks::SlotKind kind);
std::optional<DeviceProfile::Banks::SlotKind> deviceSlotKindFrom(std::string_view raw);
std::string_view toString(DeviceProfile::Banks::BankNaming naming);
std::optional<DeviceProfile::Banks::BankNaming> deviceBankNamingFrom(std::string_view raw);

}  // namespace velk
