#include "VelkCore/Features/Devices/Sending/SendStaging.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <system_error>
#include <vector>

#include "VelkCore/Features/Devices/Drives/DeviceExportError.hpp"
#include "VelkCore/Features/Devices/Sending/DeviceExporter.hpp"
#include "VelkCore/Features/Devices/Sending/DeviceSource.hpp"
#include "VelkCore/Features/Library/Export/ExportFormat.hpp"
#include "VelkCore/Features/Music/Trim/TrimExporter.hpp"
#include "VelkCore/Support/Files/TempDirectory.hpp"
#include "VelkCore/Support/Logging/Log.hpp"
#include "VelkCore/Support/Text/RandomUUID.hpp"
#include "VelkCore/Support/Text/UnicodeText.hpp"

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

SendStaging::SendStaging(const DeviceExporter& exporter, Reads reads)
    : exporter_(exporter), reads_(reads), folder_(TempDirectory::root() / ("velk-squid-" + randomUUIDString())) {}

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
    const DeviceLayout& layout = exporter_.layout();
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

fs::path SendStaging::stage(const DeviceSource& source, std::int64_t channel, const std::string& subfolder,
                            bool wavDestination) {
    const DeviceLayout& layout = exporter_.layout();
    const fs::path folder = folder_ / subfolder;
    const bool copy = copies(source, wavDestination);
    const std::string extension = copy ? stagedExtension(source.file) : "wav";
    const std::string stem = layout.cleanFileStem(source.name, "Sample");
    const fs::path staged = folder / (extension.empty() ? stem : stem + "." + extension);

    // Nothing changes the user's bytes on the way: the card copy reads them
    // where they are (a library file is only ever read).
    const bool changed = !copy || (source.keepAudio && DeviceExporter::tags(source.category)) ||
                         exporter_.writesSettings(source);
    if (!changed) {
        if (const auto size = stagedReadableSize(source.file)) {
            unstaged_.insert_or_assign(staged, source.file);
            bytes_ += *size + 4096;
            return staged;
        }
    }

    std::error_code madeError;
    fs::create_directories(folder, madeError);
    if (madeError) throw DeviceExportError::failed(folder.filename().string() + ": " + madeError.message());
    made_.push_back(staged);
    const std::string libraryName = source.file.filename().string();
    try {
        if (copy) {
            fs::copy_file(source.file, staged);
        } else if (source.keepAudio) {
            // Only the container changes: no trim, no conversion, no fades.
            TrimExporter::write(source.file, std::nullopt, ExportFormat{}, staged, std::nullopt, false, false);
        } else {
            TrimExporter::write(source.file, source.trim, layout.exportFormat(), staged, layout.maxSeconds(), true,
                                source.matchLevel);
        }
    } catch (const fs::filesystem_error& error) {
        throw DeviceExportError::failed(libraryName + ": " + error.code().message());
    } catch (const Error& error) {
        throw DeviceExportError::failed(libraryName + ": " + error.what());
    }
    // A plain copy the device takes as it is stays byte for byte the user's.
    if (!copy || source.keepAudio) exporter_.tag(staged, source.category);
    exporter_.writeSettings(source, channel, staged);
    bytes_ += DeviceExporter::fileSize(staged) + 4096;
    return staged;
}

}  // namespace velk
