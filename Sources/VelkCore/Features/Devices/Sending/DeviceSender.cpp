/*
 * Holds the checks and small steps that writers to a card share. The require functions return
 * quietly or throw, so a writer calls them before it changes the card. The two steps that alter a
 * sample file treat failure differently: a category that cannot be written becomes a note and the
 * send goes on, while settings that cannot be written end it. Paths lose a trailing "/" before
 * they are used.
 */
#include "VelkCore/Features/Devices/Sending/DeviceSender.hpp"

#include <system_error>
#include <utility>

#include "VelkCore/Features/Devices/Drives/DeviceSendError.hpp"
#include "VelkCore/Features/Devices/Sending/DeviceSource.hpp"
#include "VelkCore/Features/Devices/Settings/SquidWavSettings.hpp"
#include "VelkCore/Features/Devices/Volumes/UsbDrive.hpp"
#include "VelkCore/Features/Library/Metadata/WavMetadataWriter.hpp"
#include "VelkCore/Support/Files/Cards/CardFileManager.hpp"
#include "VelkCore/Support/Logging/Log.hpp"
#include "VelkCore/Support/Text/UnicodeText.hpp"

namespace velk {

namespace fs = std::filesystem;

namespace {

// The path as the file system takes it: one trailing "/" dropped.
fs::path senderPlainPath(const fs::path& path) {
    std::string text = path.string();
    if (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

}  // namespace

DeviceSender::DeviceSender(DeviceLayout layout, std::shared_ptr<DeviceSendNotes> notes)
    : layout_(std::move(layout)), notes_(std::move(notes)) {}

void DeviceSender::requireVolume(const fs::path& volume, CardFileManager& files) {
    // A plain file at that path is refused just like a missing one.
    if (files.kind(senderPlainPath(volume)) != CardFileManager::Kind::folder)
        throw DeviceSendError::invalid("The USB stick is not available.");
}

// The error code form does not throw, so an unreadable file counts as 0 bytes in a writer's sum.
std::int64_t DeviceSender::fileSize(const fs::path& file) {
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(senderPlainPath(file), ec);
    return ec ? 0 : static_cast<std::int64_t>(size);
}

void DeviceSender::requireSpace(std::int64_t bytes, const fs::path& volume, CardFileManager& files) {
    const std::optional<std::int64_t> available = files.availableCapacity(senderPlainPath(volume));
    // An exact fit passes: 100 bytes wanted with 100 free is enough.
    if (!available || *available >= bytes) return;
    throw DeviceSendError::notEnoughSpace(bytes, *available);
}

void DeviceSender::requireRealFolders(const fs::path& folder, const fs::path& volume) {
    if (!UsbDrive::staysInside(senderPlainPath(volume), senderPlainPath(folder)))
        throw DeviceSendError::invalid(
            "A folder on this drive points somewhere else on this computer, so nothing was written. Format the "
            "drive or choose another one.");
}

std::vector<std::string> DeviceSender::existingNames(const fs::path& folder, CardFileManager& files) {
    std::vector<std::string> names;
    const auto listed = files.contents(senderPlainPath(folder));
    if (!listed) return names;
    for (const std::string& name : *listed) {
        // Names starting with "." are left out, which also hides the ".velk-new-" and ".velk-old-"
        // items of DeviceOverwrite.
        if (!name.starts_with('.')) names.push_back(name);
    }
    return names;
}

// Compares in lower case but answers in the stem's own case. With "kick" and "kick 2" used, "Kick"
// gives "Kick 3" and adds "kick 3". Passing the same set for a whole batch keeps its names
// distinct.
std::string DeviceSender::uniqueStem(const std::string& stem, std::set<std::string>& used) {
    std::string candidate = stem;
    for (std::int64_t counter = 2; used.contains(UnicodeText::lowercased(candidate)); ++counter)
        candidate = stem + " " + std::to_string(counter);
    used.insert(UnicodeText::lowercased(candidate));
    return candidate;
}

void DeviceSender::tag(const fs::path& file, const std::optional<std::string>& category) const {
    if (!tags(category)) return;
    const fs::path plain = senderPlainPath(file);
    try {
        WavInfo::appendGenre(*category, plain);
    } catch (const Error& error) {
        const std::string name = plain.filename().string();
        Log::squid().error("Could not write the category into " + name + ": " + error.what());
        // The log gets the error's own words, while the note tells the user only that the category
        // is missing.
        notes_->add(name + ": the category could not be written into the file. The sample was still sent.");
    }
}

// Settings must be present and not empty, and the device must have sample parameters.
// writeSettings reads both optionals without a further check, so it depends on this answer.
bool DeviceSender::writesSettings(const DeviceSource& source) const {
    return source.settings && !source.settings->isEmpty() && layout_.sampleParameters();
}

void DeviceSender::writeSettings(const DeviceSource& source, std::int64_t channel, const fs::path& file) const {
    if (!writesSettings(source)) return;
    try {
        SquidWavSettings::apply(*source.settings, channel, senderPlainPath(file), *layout_.sampleParameters());
    } catch (const Error& error) {
        // The message names the source's file and not the staged copy, whose name the user may not
        // know.
        throw DeviceSendError::failed(source.file.filename().string() + ": " + error.what());
    }
}

}  // namespace velk
