#include "VelkCore/Features/Devices/Sending/SendStaging.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <exception>
#include <cerrno>
#include <optional>
#include <system_error>
#include <vector>

#include <tbb/parallel_for.h>

#include "VelkCore/Features/Devices/Drives/DeviceSendError.hpp"
#include "VelkCore/Features/Devices/Sending/DeviceSender.hpp"
#include "VelkCore/Features/Devices/Sending/DeviceSource.hpp"
#include "VelkCore/Features/Library/Export/ExportFormat.hpp"
#include "VelkCore/Features/Music/Trim/TrimExporter.hpp"
#include "VelkCore/Support/Files/TempDirectory.hpp"
#include "VelkCore/Support/Logging/Log.hpp"
#include "VelkCore/Support/Text/RandomUUID.hpp"
#include "VelkCore/Support/Text/UnicodeText.hpp"
#include "VelkCore/Support/Concurrency/HandOff.hpp"

namespace velk {

namespace fs = std::filesystem;

namespace {

std::string stagedExtension(const fs::path& file) {
    const std::string extension = file.extension().string();
    return extension.empty() ? std::string() : UnicodeText::lowercased(std::string_view(extension).substr(1));
}

bool stagedIsWav(const fs::path& file) {
    const std::string extension = stagedExtension(file);
    return extension == "wav" || extension == "wave";
}

// The size of a regular file (not a link) this process can open for
// reading; nothing for anything else, which is staged and fails there as it
// always did.
std::optional<std::int64_t> stagedReadableSize(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    ::close(fd);
    if (!regular) return std::nullopt;
    return static_cast<std::int64_t>(st.st_size);
}

}  // namespace

SendStaging::SendStaging(const DeviceSender& sender, Reads reads)
    : sender_(sender), reads_(reads), folder_(TempDirectory::root() / ("velk-squid-" + randomUUIDString())) {}

SendStaging::~SendStaging() {
    // What this value made, by name; a walk of the folder only for anything
    // else left in it.
    for (const fs::path& file : made_) {
        ::unlink(file.c_str());
        ::rmdir(file.parent_path().c_str());
    }
    if (::rmdir(folder_.c_str()) == 0 || errno == ENOENT) return;
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
}

bool SendStaging::copies(const DeviceSource& source, bool wavDestination) const {
    const DeviceLayout& layout = sender_.layout();
    // A device reads a ".wav" name as WAV, whatever the profile keeps.
    if (wavDestination && !stagedIsWav(source.file)) return false;
    if (source.keepAudio) return true;
    if (source.trim || layout.audio().convert || source.matchLevel) return false;
    // Bank sends go by what the banks read, Pool sends by what the Pool
    // reads; an empty list reads any.
    const std::vector<std::string>* listed = nullptr;
    if (reads_ == Reads::banks && layout.banks()) listed = &layout.banks()->fileTypes;
    if (reads_ == Reads::pool && layout.pool()) listed = &layout.pool()->fileTypes;
    if (!listed || listed->empty()) return true;
    const auto& types = *listed;
    return std::find(types.begin(), types.end(), stagedExtension(source.file)) != types.end();
}

const fs::path& SendStaging::readFrom(const fs::path& staged) const {
    const auto found = unstaged_.find(staged);
    return found == unstaged_.end() ? staged : found->second;
}

SendStaging::Plan SendStaging::plan(const DeviceSource& source, const std::string& subfolder,
                                    bool wavDestination) const {
    const DeviceLayout& layout = sender_.layout();
    Plan planned;
    planned.folder = folder_ / subfolder;
    planned.copy = copies(source, wavDestination);
    const std::string extension = planned.copy ? stagedExtension(source.file) : "wav";
    const std::string stem = layout.cleanFileStem(source.name, "Sample");
    planned.staged = planned.folder / (extension.empty() ? stem : stem + "." + extension);
    // Nothing changes the user's bytes on the way: the card copy reads them
    // where they are (a library file is only ever read).
    const bool changed = !planned.copy || (source.keepAudio && DeviceSender::tags(source.category)) ||
                         sender_.writesSettings(source);
    if (!changed) planned.unstagedSize = stagedReadableSize(source.file);
    return planned;
}

void SendStaging::produce(const DeviceSource& source, const Plan& planned) const {
    const DeviceLayout& layout = sender_.layout();
    std::error_code madeError;
    fs::create_directories(planned.folder, madeError);
    if (madeError) throw DeviceSendError::failed(planned.folder.filename().string() + ": " + madeError.message());
    const std::string libraryName = source.file.filename().string();
    try {
        if (planned.copy) {
            fs::copy_file(source.file, planned.staged);
        } else if (source.keepAudio) {
            // Only the container changes: no trim, no conversion, no fades.
            TrimExporter::write(source.file, std::nullopt, ExportFormat{}, planned.staged, std::nullopt, false, false);
        } else {
            TrimExporter::write(source.file, source.trim, layout.exportFormat(), planned.staged, layout.maxSeconds(),
                                true, source.matchLevel);
        }
    } catch (const fs::filesystem_error& error) {
        throw DeviceSendError::failed(libraryName + ": " + error.code().message());
    } catch (const Error& error) {
        throw DeviceSendError::failed(libraryName + ": " + error.what());
    }
}

fs::path SendStaging::finish(const DeviceSource& source, std::int64_t channel, const Plan& planned) {
    // A plain copy the device takes as it is stays byte for byte the user's.
    if (!planned.copy || source.keepAudio) sender_.tag(planned.staged, source.category);
    sender_.writeSettings(source, channel, planned.staged);
    bytes_ += DeviceSender::fileSize(planned.staged) + 4096;
    return planned.staged;
}

fs::path SendStaging::stage(const DeviceSource& source, std::int64_t channel, const std::string& subfolder,
                            bool wavDestination) {
    const Plan planned = plan(source, subfolder, wavDestination);
    if (planned.unstagedSize) {
        unstaged_.insert_or_assign(planned.staged, source.file);
        bytes_ += *planned.unstagedSize + 4096;
        return planned.staged;
    }
    made_.push_back(planned.staged);
    produce(source, planned);
    return finish(source, channel, planned);
}

std::vector<fs::path> SendStaging::stageAll(const std::vector<Request>& requests) {
    std::vector<Plan> plans;
    plans.reserve(requests.size());
    for (const Request& request : requests)
        plans.push_back(plan(*request.source, request.subfolder, request.wavDestination));
    // The copies and renders, each into its own folder, side by side; what
    // follows them (tags, settings, notes, the first failure) goes in order,
    // as `stage` one at a time would.
    std::vector<std::exception_ptr> failures(requests.size());
    std::size_t producing = 0;
    for (std::size_t i = 0; i < plans.size(); ++i) {
        if (plans[i].unstagedSize) continue;
        made_.push_back(plans[i].staged);
        ++producing;
    }
    if (producing > 1) {
        // Made once here rather than raced for by every sample; a failure
        // shows again, and is reported, where the first sample makes its own.
        std::error_code ignored;
        fs::create_directories(folder_, ignored);
    }
    tbb::parallel_for(std::size_t{0}, plans.size(), HandOff::spread([&](std::size_t i) {
        if (plans[i].unstagedSize) return;
        try {
            produce(*requests[i].source, plans[i]);
        } catch (const DeviceSendError&) {
            failures[i] = std::current_exception();
        }
    }));
    std::vector<fs::path> staged;
    staged.reserve(requests.size());
    for (std::size_t i = 0; i < plans.size(); ++i) {
        const Request& request = requests[i];
        if (plans[i].unstagedSize) {
            unstaged_.insert_or_assign(plans[i].staged, request.source->file);
            bytes_ += *plans[i].unstagedSize + 4096;
            staged.push_back(plans[i].staged);
            continue;
        }
        if (failures[i]) std::rethrow_exception(failures[i]);
        staged.push_back(finish(*request.source, request.channel, plans[i]));
    }
    return staged;
}

}  // namespace velk
