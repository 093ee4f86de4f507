#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "VelkCore/Features/Devices/Cards/DevicePlaces.hpp"
#include "VelkCore/Features/Devices/Profiles/DeviceNameChecks.hpp"
#include "VelkCore/Features/Devices/Profiles/DeviceProfile.hpp"

namespace velk {

class CardLister;
struct ExportFormat;
struct JoinSettings;

// A half-open range of bank or slot numbers; empty as 1..<1.
struct DeviceNumberRange {
    std::int64_t lowerBound = 1;
    std::int64_t upperBound = 1;

    bool contains(std::int64_t n) const { return n >= lowerBound && n < upperBound; }
    bool isEmpty() const { return upperBound <= lowerBound; }
    bool operator==(const DeviceNumberRange&) const = default;
};

// The bank facts of a device in one record.
struct DeviceBankLayout {
    DeviceNumberRange bankNumbers;
    DeviceNumberRange slotNumbers;
    std::string infoFile;  // the bank name file; empty without banks
    bool isFileSlots = false;
    bool isNamedFiles = false;
    bool isRootFiles = false;  // reel files lie in the device root
    bool isVoiceFiles = false;

    bool operator==(const DeviceBankLayout&) const = default;
};

// How a sampler's drive names and numbers its banks, sets and slots, and how
// a sample name becomes a name the module shows. An immutable copy of the
// profile's parts; nothing here touches the file system. Made from any
// profile: numbers outside the validated ranges give empty ranges or absent
// results, never overflow.
class DeviceLayout {
public:
    using Banks = DeviceProfile::Banks;

    explicit DeviceLayout(const DeviceProfile& profile);

    // The nine characters no folder name may hold, in this order.
    static constexpr std::string_view forbiddenFolderCharacters = "\\/:*?\"<>|";
    static constexpr std::string_view bankLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";

    const DeviceProfile::Recognition& recognition() const { return recognition_; }
    const DeviceProfile::Audio& audio() const { return audio_; }
    const DeviceProfile::Names& names() const { return names_; }
    const std::optional<DeviceProfile::Cues>& cues() const { return cues_; }
    const std::optional<Banks>& banks() const { return banks_; }
    const std::optional<DeviceProfile::Pool>& pool() const { return pool_; }
    const std::optional<SampleParameterSpec>& sampleParameters() const { return sampleParameters_; }
    const std::string& name() const { return name_; }
    const std::string& shortName() const { return shortName_; }
    // As the profile's: nothing without per-sample settings or values.
    std::optional<SampleSettingsReading> readSampleSettings(const std::filesystem::path& at) const;
    void writeSampleSettings(const SampleParameterValues& values, std::optional<std::int64_t> channel,
                             const std::filesystem::path& to, FileSystemCalls& calls) const;
    void writeSampleSettings(const SampleParameterValues& values, std::optional<std::int64_t> channel,
                             const std::filesystem::path& to) const;

    bool supportsBanks() const { return banks_.has_value(); }
    bool supportsSets() const { return banks_ && banks_->maxSets > 0; }
    bool supportsBankNames() const { return banks_ && !banks_->infoFile.empty(); }
    bool usesLetterNumberBanks() const { return banks_ && banks_->bankNaming == Banks::BankNaming::letterNumber; }
    std::int64_t slotsPerBank() const { return banks_ ? banks_->slotsPerBank : 0; }
    std::int64_t maxBanksPerSet() const { return banks_ ? banks_->maxBanksPerSet : 0; }
    std::int64_t maxSets() const { return banks_ ? banks_->maxSets : 0; }
    std::int64_t maxNameLength() const { return banks_ ? banks_->bankNameLength : 0; }
    std::int64_t maxSetNameLength() const { return banks_ ? banks_->setNameLength : 0; }
    std::optional<std::int64_t> maxTotalFiles() const { return banks_ ? banks_->maxTotalFiles : std::nullopt; }
    std::string bankPrefix() const { return banks_ ? banks_->bankFolderPrefix : std::string(); }
    std::string setPrefix() const { return banks_ ? banks_->setFolderPrefix : std::string(); }
    std::int64_t maxFileStemLength() const { return names_.fileStemMaxLength; }
    std::optional<double> maxSeconds() const { return audio_.maxSeconds; }
    ExportFormat exportFormat() const;
    // The device's join preset; absent without cues.
    std::optional<JoinSettings> joinSettings() const;
    // The device root on a mounted volume.
    std::filesystem::path rootURL(const std::filesystem::path& volume) const;

    // Where on a drive the device keeps its things (Cards/DeviceLayoutPlaces.cpp).
    using Location = DeviceLocation;
    const std::string& rootFolder() const { return recognition_.root; }
    std::optional<DeviceProfile::Recognition::Structure> recognitionStructure() const { return recognition_.structure; }
    bool supportsPool() const { return pool_.has_value(); }
    std::string poolFolder() const { return pool_ ? pool_->folder : std::string(); }
    bool poolIsLooseFiles() const { return pool_ && pool_->folder.empty() && pool_->looseFiles; }
    std::int64_t maxPoolDepth() const { return pool_ && !poolIsLooseFiles() ? pool_->maxDepth : 0; }
    std::int64_t maxEntriesPerFolder() const { return pool_ ? pool_->maxEntriesPerFolder : 0; }
    DevicePoolLayout poolLayout() const;
    bool hasRecognitionMarker(const std::filesystem::path& folder, CardLister& lister) const;
    bool isDeviceFolder(std::string_view name) const;
    std::optional<std::string> fixedPoolFolder(std::string_view name) const;
    bool isFixedPoolFolder(std::string_view name) const { return fixedPoolFolder(name).has_value(); }
    bool isFileTypeRead(std::string_view name) const;
    std::string poolDisplayPath(const std::vector<std::string>& components) const;
    std::string poolDisplayPath(const std::optional<std::string>& set,
                                const std::vector<std::string>& components) const;
    static bool sameSet(const std::optional<std::string>& a, const std::optional<std::string>& b);
    Location location(std::string_view relativePath) const;
    std::optional<std::string> loadWarning(std::int64_t existingBytes, std::int64_t addedBytes) const;
    static std::int64_t addedBytesEstimate(std::int64_t fileSize, std::string_view pathExtension, bool rewritten);
    std::vector<std::string> poolPath(std::string_view typed) const;
    static bool locationIsInPoolFolder(const Location& location, const std::optional<std::string>& inSet,
                                       const std::vector<std::string>& folder);
    static bool locationIsInPoolFolder(const Location& location, const std::vector<std::string>& folder);

    DeviceBankLayout bankLayout() const;
    std::string bankFolder(std::int64_t number) const;
    std::string bankDisplayName(std::int64_t number) const;
    std::optional<std::int64_t> bankNumber(std::string_view folder) const;
    std::optional<std::string> setName(std::string_view folder) const;
    // Absent for a name that gets a blocker when no sets exist yet.
    std::optional<std::string> setFolder(std::string_view name) const;
    std::optional<std::string> bankPath(const std::optional<std::string>& set, std::int64_t number) const;
    std::string slotFileName(std::int64_t slot) const;
    std::string slotFileName(std::int64_t slot, std::string_view sampleName) const;
    std::optional<std::int64_t> fileSlot(std::string_view fileName) const;
    // The slot named in the older firmware's naming.
    std::optional<std::int64_t> legacySlot(std::string_view fileName) const;
    bool isBankFileTypeRead(std::string_view fileName) const;
    // A file or folder stem of the allowed characters only; never empty, never
    // hidden (leading dots go), else the fallback.
    std::string cleanFileStem(std::string_view name, std::string_view fallback) const;
    static std::string infoContents(std::string_view name);
    bool keepsFiles() const { return !audio_.convert; }

    // The naming rules in one sentence each, and the checks of a proposed name.
    std::string setRule() const;
    std::string bankRule() const;
    std::string moduleShows(std::string_view bankName) const;
    DeviceNameReport checkSetName(std::string_view name, const std::vector<std::string>& existing,
                                  const std::optional<std::string>& renaming) const;
    DeviceNameReport checkBankName(std::string_view name) const;
    // The blockers of a set name that do not depend on the sets already made;
    // setFolder refuses exactly these.
    static std::vector<std::string> folderNameBlockers(std::string_view name);

private:
    DeviceProfile::Recognition recognition_;
    DeviceProfile::Audio audio_;
    DeviceProfile::Names names_;
    std::optional<DeviceProfile::Cues> cues_;
    std::optional<Banks> banks_;
    std::optional<DeviceProfile::Pool> pool_;
    std::optional<SampleParameterSpec> sampleParameters_;
    std::string name_;
    std::string shortName_;
};

}  // namespace velk
