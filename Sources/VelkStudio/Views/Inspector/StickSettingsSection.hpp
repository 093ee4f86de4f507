#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VelkCore/Features/Devices/Profiles/DeviceProfile.hpp"
#include "VelkCore/Features/Devices/Settings/SquidWavSettings.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkStudio/Composition/Devices/DeviceSettingsValues.hpp"

class QWidget;

namespace velk {

class MainQueue;

// The settings stored in a sample file on a connected card, read-only. The
// file is read off the main queue at each new sample, only its chunk
// headers and the settings chunk (never mapped, never whole); only the read
// of the sample shown now lands.
class StickSettingsSection {
public:
    // Reads one file's settings for a profile; the default asks the profile.
    using Reader = std::function<SampleSettingsReading(const DeviceProfile&, const std::filesystem::path&)>;
    static SampleSettingsReading readFile(const DeviceProfile& device, const std::filesystem::path& file);

    StickSettingsSection(MainQueue& queue, QWidget* parent, Reader reader = readFile);
    ~StickSettingsSection();
    StickSettingsSection(const StickSettingsSection&) = delete;
    StickSettingsSection& operator=(const StickSettingsSection&) = delete;

    QWidget* widget() const;
    // Another sample (or device) starts a new read, the spinner showing until it lands.
    void show(const SampleRecord& sample, const DeviceProfile& device);
    // None while the read runs.
    const std::optional<SampleSettingsReading>& reading() const;
    bool isReading() const;
    // Blocks until the latest read has returned (tests, shutdown).
    void waitForRead() const;

    struct Shown {
        std::string title;
        bool spinner = false;
        std::optional<std::string> line;  // the no-settings or unreadable sentence
        bool lineIsWarning = false;       // orange
        std::vector<DeviceSettings::CardGroup> groups;
        bool operator==(const Shown&) const = default;
    };
    Shown shown() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace velk
