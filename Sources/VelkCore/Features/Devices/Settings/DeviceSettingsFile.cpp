// The device profile's and layout's reads and writes of the settings inside
// sample files, which all go through SquidWavSettings.

#include "VelkCore/Features/Devices/Profiles/DeviceLayout.hpp"
#include "VelkCore/Features/Devices/Profiles/DeviceProfile.hpp"
#include "VelkCore/Features/Devices/Settings/SquidWavSettings.hpp"
#include "VelkCore/Support/Files/AtomicFileReplace.hpp"

namespace velk {

namespace {

// A device without a parameter table has no settings to read: the result is empty and
// SquidWavSettings is not called.
std::optional<SampleSettingsReading> readSettingsWith(const std::optional<SampleParameterSpec>& spec,
                                              const std::filesystem::path& at) {
    if (!spec) return std::nullopt;
    return SquidWavSettings::read(at, *spec);
}

// The shared gate for the four writers below. Without a table, or with no values, it returns
// before SquidWavSettings is called, so the sample file stays as it was and a channel given on its
// own has no effect.
void writeSettingsWith(const std::optional<SampleParameterSpec>& spec, const SampleParameterValues& values,
               std::optional<std::int64_t> channel, const std::filesystem::path& to, FileSystemCalls& calls) {
    if (!spec || values.isEmpty()) return;
    SquidWavSettings::apply(values, channel, to, *spec, calls);
}

}  // namespace

std::optional<SampleSettingsReading> DeviceProfile::readSampleSettings(const std::filesystem::path& at) const {
    return readSettingsWith(sampleParameters, at);
}

// Hands the caller's `calls` on by reference, so they must stay alive until this returns.
void DeviceProfile::writeSampleSettings(const SampleParameterValues& values, std::optional<std::int64_t> channel,
                                        const std::filesystem::path& to, FileSystemCalls& calls) const {
    writeSettingsWith(sampleParameters, values, channel, to, calls);
}

// The same write through the live file system calls. Both overloads end in writeSettingsWith, so
// they skip the same cases.
void DeviceProfile::writeSampleSettings(const SampleParameterValues& values, std::optional<std::int64_t> channel,
                                        const std::filesystem::path& to) const {
    writeSettingsWith(sampleParameters, values, channel, to, FileSystemCalls::live());
}

// Reads by the layout's own table, not the profile's, so the two interpret a file alike only while
// their tables are equal.
std::optional<SampleSettingsReading> DeviceLayout::readSampleSettings(const std::filesystem::path& at) const {
    return readSettingsWith(sampleParameters_, at);
}

void DeviceLayout::writeSampleSettings(const SampleParameterValues& values, std::optional<std::int64_t> channel,
                                       const std::filesystem::path& to, FileSystemCalls& calls) const {
    writeSettingsWith(sampleParameters_, values, channel, to, calls);
}

void DeviceLayout::writeSampleSettings(const SampleParameterValues& values, std::optional<std::int64_t> channel,
                                       const std::filesystem::path& to) const {
    writeSettingsWith(sampleParameters_, values, channel, to, FileSystemCalls::live());
}

}  // namespace velk
