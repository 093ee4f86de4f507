#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace velk {

class DeviceExporter;
struct DeviceSource;

// The private folder on the computer where a bank send prepares each sample
// before anything goes to the card: copied or rendered, tagged, given its
// device settings and measured. The folder ("velk-squid-" and a new UUID in
// the temporary root) is made on first use and removed with this value,
// whatever way the send ends. A sample the device takes byte for byte as the
// user's file is (a plain copy, untagged, without settings) is not copied
// there: its staged path only names it, and the card copy reads the user's
// file (`readFrom`).
class SendStaging {
public:
    // Which of the device's file-type lists says a file is read as it is.
    enum class Reads { banks, pool };

    explicit SendStaging(const DeviceExporter& exporter, Reads reads = Reads::banks);
    ~SendStaging();
    SendStaging(const SendStaging&) = delete;
    SendStaging& operator=(const SendStaging&) = delete;

    const std::filesystem::path& folder() const { return folder_; }
    // Bytes the staged files need on the card: each file's size plus 4096.
    std::int64_t bytes() const { return bytes_; }

    // Stages one sample in its own numbered folder and answers the staged
    // file. `wavDestination`: the name on the card ends in ".wav", so a body
    // of another type is rendered as WAV rather than copied under that name.
    // Failures are DeviceExportError ("Kick.aif: <reason>").
    std::filesystem::path stage(const DeviceSource& source, std::int64_t channel, const std::string& subfolder,
                                bool wavDestination);

    // Whether the sample is copied as it is (else rendered).
    bool copies(const DeviceSource& source, bool wavDestination) const;

    // The file whose bytes go to the card for a path `stage` answered.
    const std::filesystem::path& readFrom(const std::filesystem::path& staged) const;

private:
    const DeviceExporter& exporter_;
    Reads reads_;
    std::filesystem::path folder_;
    std::int64_t bytes_ = 0;
    std::map<std::filesystem::path, std::filesystem::path> unstaged_;  // staged path → the user's file
    std::vector<std::filesystem::path> made_;  // the staged files, each in its own folder
};

}  // namespace velk
