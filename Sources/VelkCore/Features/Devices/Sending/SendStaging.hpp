#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace velk {

class DeviceSender;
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

    explicit SendStaging(const DeviceSender& sender, Reads reads = Reads::banks);
    ~SendStaging();
    SendStaging(const SendStaging&) = delete;
    SendStaging& operator=(const SendStaging&) = delete;

    const std::filesystem::path& folder() const { return folder_; }
    // Bytes the staged files need on the card: each file's size plus 4096.
    std::int64_t bytes() const { return bytes_; }

    // Stages one sample in its own numbered folder and answers the staged
    // file. `wavDestination`: the name on the card ends in ".wav", so a body
    // of another type is rendered as WAV rather than copied under that name.
    // Failures are DeviceSendError ("Kick.aif: <reason>").
    std::filesystem::path stage(const DeviceSource& source, std::int64_t channel, const std::string& subfolder,
                                bool wavDestination);

    // One sample to stage, as `stage` takes it.
    struct Request {
        const DeviceSource* source = nullptr;
        std::int64_t channel = 0;
        std::string subfolder;
        bool wavDestination = false;
    };
    // Stages every request as `stage` would one after another, the copies
    // and renders side by side; the first failure in the requests' order is
    // thrown.
    std::vector<std::filesystem::path> stageAll(const std::vector<Request>& requests);

    // Whether the sample is copied as it is (else rendered).
    bool copies(const DeviceSource& source, bool wavDestination) const;

    // The file whose bytes go to the card for a path `stage` answered.
    const std::filesystem::path& readFrom(const std::filesystem::path& staged) const;

private:
    // Where a sample goes and how it gets there; `unstagedSize` when the card
    // copy reads the user's file itself.
    struct Plan {
        std::filesystem::path folder;
        std::filesystem::path staged;
        bool copy = false;
        std::optional<std::int64_t> unstagedSize;
    };
    Plan plan(const DeviceSource& source, const std::string& subfolder, bool wavDestination) const;
    // Copies or renders the staged file; safe to run for several samples at once.
    void produce(const DeviceSource& source, const Plan& planned) const;
    std::filesystem::path finish(const DeviceSource& source, std::int64_t channel, const Plan& planned);

    const DeviceSender& sender_;
    Reads reads_;
    std::filesystem::path folder_;
    std::int64_t bytes_ = 0;
    std::map<std::filesystem::path, std::filesystem::path> unstaged_;  // staged path → the user's file
    std::vector<std::filesystem::path> made_;  // the staged files, each in its own folder
};

}  // namespace velk
