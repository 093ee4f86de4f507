#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace velk {

class DeviceExporter;
struct DeviceSource;

// The private folder on the computer where a bank send prepares each sample
// before anything goes to the card: copied or rendered, tagged, given its
// device settings and measured. The folder ("velk-squid-" and a new UUID in
// the temporary root) is made on first use and removed with this value,
// whatever way the send ends.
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

private:
    const DeviceExporter& exporter_;
    Reads reads_;
    std::filesystem::path folder_;
    std::int64_t bytes_ = 0;
};

}  // namespace velk
