#include "VelkCore/Support/Files/TempDirectory.hpp"
#include "VelkCore/Support/Text/TechnicalText.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <system_error>
#include <vector>

namespace velk::TempDirectory {

namespace fs = std::filesystem;

namespace {
std::optional<std::string> environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

constexpr const char* folderPrefix = "tessmere-";

// The process's start time in clock ticks after boot (field 22 of
// /proc/PID/stat), which tells a process from a later one given the same id;
// none when no such process runs.
std::optional<std::string> startTimeOf(long pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    // The command name, in parentheses, may itself hold spaces and ")".
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream fields(text.substr(close + 1));
    std::string field;
    for (int index = 3; index <= 22 && (fields >> field); ++index)
        if (index == 22) return field;
    return std::nullopt;
}

// Whether the process that wrote `record` ("PID START") still runs.
bool ownerRuns(const std::string& record) {
    std::istringstream fields(record);
    long pid = 0;
    std::string start;
    if (!(fields >> pid >> start) || pid <= 0) return true;  // unreadable: not ours to judge
    const auto now = startTimeOf(pid);
    return now && *now == start;
}

// Private folders of this user's processes that no longer run. Only folders
// with an owner record are judged; a folder of a running process, one
// without a record, or another user's is left alone.
void removeAbandoned(const fs::path& base) {
    std::error_code ec;
    for (fs::directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path folder = it->path();
        if (!folder.filename().string().starts_with(folderPrefix)) continue;
        struct stat info {};
        if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) continue;
        std::ifstream owner(folder / ownerRecordName);
        if (!owner) continue;
        const std::string record((std::istreambuf_iterator<char>(owner)), {});
        if (ownerRuns(record)) continue;
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
}

std::mutex rootLock;
std::optional<fs::path> madeRoot;
bool madeRootIsPrivate = false;

void removePrivateRootAtExit() {
    std::lock_guard guard(rootLock);
    if (madeRoot && madeRootIsPrivate) {
        std::error_code ignored;
        fs::remove_all(*madeRoot, ignored);
    }
    madeRoot.reset();
}
}  // namespace

fs::path makeRoot(const std::optional<std::string>& override, const std::optional<std::string>& systemTemp) {
    if (override && !override->empty()) {
        std::error_code ignored;
        fs::path folder = fs::absolute(*override, ignored);
        if (folder.empty()) folder = *override;
        fs::create_directories(folder, ignored);
        return folder;
    }
    fs::path base = systemTemp && !systemTemp->empty() ? fs::path(*systemTemp) : fs::path("/tmp");
    std::error_code ec;
    fs::path absoluteBase = fs::absolute(base, ec);
    removeAbandoned(ec ? base : absoluteBase);
    std::string pattern = ((ec ? base : absoluteBase) / (std::string(folderPrefix) + "XXXXXX")).string();
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) {
        int error = errno;
        throw FolderError(FolderError::Case::cannotCreate, "A private temporary folder could not be created in " +
                                                               quotedPath(base) + ": " + std::strerror(error) + ".");
    }
    const fs::path folder(buf.data());
    // Who made it, so that a later start can tell it was left behind.
    std::ofstream(folder / ownerRecordName) << ::getpid() << ' ' << startTimeOf(::getpid()).value_or("0") << '\n';
    return folder;
}

fs::path root() {
    std::lock_guard guard(rootLock);
    if (!madeRoot) {
        const auto override = environment("TESSMERE_TEST_TMPDIR");
        madeRoot = makeRoot(override, environment("TMPDIR"));
        madeRootIsPrivate = !override || override->empty();
        // Also at a quick end, which runs no atexit work (ProcessEnd::finish).
        static const bool registered =
                (std::atexit(removePrivateRootAtExit), std::at_quick_exit(removePrivateRootAtExit), true);
        (void)registered;
    }
    return *madeRoot;
}

}  // namespace velk::TempDirectory
