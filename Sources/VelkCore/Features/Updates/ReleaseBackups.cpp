/*
 * Names the hidden folders that hold replaced copies, records an owning process for each, and
 * deletes those whose owner has ended. A record beside the backup holds the owner's pid and start
 * time, and the backup stays while a live process matches both. A backup without a readable record
 * counts as finished, so its record must be in place before removeFinished() may run over that
 * folder.
 */
#include "VelkCore/Features/Updates/ReleaseBackups.hpp"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <fstream>
#include <sstream>
#include <system_error>

#include "VelkCore/Model/Product/ProductIdentity.hpp"
#include "VelkCore/Support/Files/AtomicFileReplace.hpp"
#include "VelkCore/Support/Files/FileBytes.hpp"
#include "VelkCore/Support/Files/PosixError.hpp"
#include "VelkCore/Support/Logging/Log.hpp"
#include "VelkCore/Support/Text/RandomUUID.hpp"

namespace velk::ReleaseBackups {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view backupMark = "-backup-";
constexpr std::size_t uuidLength = 36;
// Field 22 of /proc/<pid>/stat, counted after the command's closing ")".
constexpr int startTimeFieldAfterCommand = 20;

bool isUUIDText(std::string_view text) {
    if (text.size() != uuidLength) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        const char c = text[i];
        // Only uppercase hex digits pass, so the UUIDs used by newBackupName() must be uppercase
        // for their backups to be found again.
        if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
    }
    return true;
}

// ".<name>-backup-<UUID>", the only names this code ever removes.
bool isBackupName(std::string_view name) {
    // The shortest name is 1 + 1 + 8 + 36 = 46 characters: the dot, one character of name, the
    // mark and the UUID. This test also keeps the substr offsets below from wrapping.
    if (name.size() < 1 + 1 + backupMark.size() + uuidLength || name.front() != '.') return false;
    const auto uuid = name.substr(name.size() - uuidLength);
    const auto mark = name.substr(name.size() - uuidLength - backupMark.size(), backupMark.size());
    return mark == backupMark && isUUIDText(uuid);
}

std::optional<std::uint64_t> number(std::string_view text) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Trailing characters, a minus sign and values too large for 64 bits all give none.
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

std::optional<ProcessStamp> recorded(const fs::path& backup) {
    const auto text = FileBytes::read(recordOf(backup));
    if (!text) return std::nullopt;
    std::istringstream words(*text);
    std::string pid, start;
    if (!(words >> pid >> start)) return std::nullopt;
    const auto pidValue = number(pid), startValue = number(start);
    if (!pidValue || !startValue || *pidValue == 0) return std::nullopt;
    return ProcessStamp{static_cast<pid_t>(*pidValue), *startValue};
}

}  // namespace

std::optional<ProcessStamp> stampOf(pid_t pid) {
    const auto text = FileBytes::read("/proc/" + std::to_string(pid) + "/stat");
    if (!text) return std::nullopt;
    // The command may itself contain spaces and brackets, as in "12 (a) b) S 1", so only the last
    // ")" marks its end.
    const std::size_t close = text->rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream fields(text->substr(close + 1));
    std::string field;
    // The first word after the command is field 3, the state, so field 22 is the 20th word read
    // here.
    for (int i = 0; i < startTimeFieldAfterCommand && fields >> field; ++i) {
    }
    const auto start = number(field);
    // A zombie has ended as far as its files go.
    std::istringstream state(text->substr(close + 1));
    std::string status;
    state >> status;
    if (!start || status == "Z" || status == "X") return std::nullopt;
    return ProcessStamp{pid, *start};
}

ProcessStamp current() { return stampOf(::getpid()).value_or(ProcessStamp{::getpid(), 0}); }

std::string newBackupName(const AppIdentity& identity) {
    return "." + identity.appFolderName() + std::string(backupMark) + randomUUIDString();
}

fs::path recordOf(const fs::path& backup) {
    fs::path record = backup;
    // Appends to the file name itself. removeFinished() undoes this with replace_extension, so
    // recordSuffix has to be one extension with a single leading dot.
    record += std::string(recordSuffix);
    return record;
}

void writeRecord(const fs::path& backup, const ProcessStamp& owner) {
    const std::string text = std::to_string(owner.pid) + " " + std::to_string(owner.startTime) + "\n";
    AtomicFileReplace::replace(recordOf(backup), [&](const fs::path& temporary) {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        // Flushing first brings a failed write of buffered text to light, so that the test below
        // sees it and throws before the replacement is completed.
        out.flush();
        if (!out) throw PosixError("write", EIO);
    });
}

std::vector<fs::path> removeFinished(const fs::path& applications) {
    std::vector<fs::path> removed;
    std::error_code ec;
    std::vector<fs::path> backups, records;
    // Paths are gathered first and deleted afterwards, so the folder isn't changed while it is
    // being read. A folder that can't be opened leaves both lists empty.
    for (fs::directory_iterator it(applications, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (isBackupName(name)) {
            // symlink_status doesn't follow links, so a symbolic link with a backup's name is left
            // alone.
            if (fs::is_directory(it->symlink_status(ec))) backups.push_back(it->path());
        } else if (name.ends_with(recordSuffix) && isBackupName(name.substr(0, name.size() - recordSuffix.size()))) {
            records.push_back(it->path());
        }
    }
    for (const auto& backup : backups) {
        const auto owner = recorded(backup);
        // The start time tells a reused pid apart: a record of "4100 88213" doesn't match a live
        // process 4100 that started at 95010. An ended owner has no stamp, which never equals a
        // recorded one.
        if (owner && stampOf(owner->pid) == owner) continue;
        fs::remove_all(backup, ec);
        if (ec) {
            Log::goingPast(Log::updates(), "A replaced copy could not be removed; the next start tries again");
            continue;
        }
        // The record goes after the folder, so a backup that couldn't be removed keeps its record.
        // A failure here is ignored, as the pass below tries again.
        fs::remove(recordOf(backup), ec);
        removed.push_back(backup);
    }
    // Records whose backup is gone (a removal cut short).
    for (const auto& record : records) {
        fs::path backup = record;
        backup.replace_extension();
        if (!fs::exists(fs::symlink_status(backup, ec))) fs::remove(record, ec);
    }
    return removed;
}

}  // namespace velk::ReleaseBackups
