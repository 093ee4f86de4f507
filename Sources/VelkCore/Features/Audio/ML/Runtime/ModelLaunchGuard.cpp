/*
 * Keeps small JSON marker files that tell a load in progress from one that killed its process. A
 * load calls begin() before it touches the model and end() once it has an outcome, so a marker
 * that stays behind points to a process that died in between. isSkipped() makes that judgement
 * from the marker's session, program, pid and source time. The folder is the only shared state, so
 * several processes may read and write it at once. Failures to write or delete a marker never stop
 * a load.
 */
#include "VelkCore/Features/Audio/ML/Runtime/ModelLaunchGuard.hpp"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <system_error>

#include <nlohmann/json.hpp>

#include "VelkCore/Features/Audio/ML/Runtime/ModelLocator.hpp"
#include "VelkCore/Support/Files/AtomicFileReplace.hpp"
#include "VelkCore/Support/Files/FileName.hpp"
#include "VelkCore/Support/Files/ResourceFolder.hpp"
#include "VelkCore/Support/Text/RandomUUID.hpp"
#include "VelkCore/Support/Logging/Log.hpp"

namespace velk {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view markerSuffix = ".loading";
// A source whose time moved by less than this is the file that crashed.
constexpr double sameTimeTolerance = 0.001;

// The name goes into the file name unchanged, and loadingNames() gets it back by cutting the
// suffix off.
fs::path markerPath(const fs::path& folder, std::string_view name) {
    return folder / (std::string(name) + std::string(markerSuffix));
}

// Signal 0 delivers nothing and only checks that the process can be signalled. EPERM means it
// exists but belongs to another user, so it counts as alive.
bool processExists(std::int32_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

// Leftovers of a marker write cut short: AtomicFileReplace's temporary names.
bool isWriteLeftover(const std::string& name) {
    return name.starts_with(".velk-") && name.ends_with(".tmp");
}

// A marker only has to outlive its process, which the page cache does: a
// marker lost with the whole system costs one unguarded retry, so loads
// skip the flushes of a durable replace.
class UnflushedCalls final : public FileSystemCalls {
public:
    // Both overrides do nothing, so the replace keeps its order of steps but does not wait for the
    // disk.
    void syncFile(const fs::path&) override {}
    void syncDirectory(const fs::path&) override {}
};

}  // namespace

ModelLaunchGuard ModelLaunchGuard::standard() {
    // An empty variable counts as unset and falls through to the models folder.
    if (const char* value = std::getenv("TESSMERE_LAUNCH_GUARD_DIR"); value && *value) {
        return ModelLaunchGuard{fs::path(filesystemPath(std::string_view(value)))};
    }
    return ModelLaunchGuard{ModelLocator::modelsDirectory() / "Launch guard"};
}

const std::string& ModelLaunchGuard::currentSession() {
    // A function-local static is initialised once even when several threads get here first, so all
    // markers of one process carry the same session.
    static const std::string session = randomUUIDString();
    return session;
}

std::string ModelLaunchGuard::currentProgram() { return ResourceFolder::currentProgram(); }

std::optional<double> ModelLaunchGuard::modified(const fs::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    return static_cast<double>(info.st_mtim.tv_sec) + static_cast<double>(info.st_mtim.tv_nsec) / 1e9;
}

// Gives nothing for a missing file and for a malformed one alike, so a damaged marker never blocks
// a model. "program" and "pid" may be absent, but one of the wrong type rejects the whole marker.
std::optional<ModelLaunchGuard::Marker> ModelLaunchGuard::marker(std::string_view name) const {
    std::ifstream in(markerPath(folder, name), std::ios::binary);
    if (!in) return std::nullopt;
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The false turns parse exceptions off; broken text comes back as a discarded value, tested
    // next.
    const auto json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_object()) return std::nullopt;
    auto session = json.find("session");
    auto source = json.find("source");
    auto sourceModified = json.find("sourceModified");
    if (session == json.end() || !session->is_string() || source == json.end() || !source->is_string() ||
        sourceModified == json.end() || !sourceModified->is_number()) {
        return std::nullopt;
    }
    Marker marker;
    marker.session = session->get<std::string>();
    marker.source = source->get<std::string>();
    marker.sourceModified = sourceModified->get<double>();
    if (auto program = json.find("program"); program != json.end()) {
        if (!program->is_string()) return std::nullopt;
        marker.program = program->get<std::string>();
    }
    if (auto pid = json.find("pid"); pid != json.end()) {
        if (!pid->is_number_integer()) return std::nullopt;
        const auto value = pid->get<std::int64_t>();
        // Checked in 64 bits before narrowing: a pid of 4294967297 would otherwise be cut down to
        // 1 and name a real process.
        if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max()) {
            return std::nullopt;
        }
        marker.pid = static_cast<std::int32_t>(value);
    }
    return marker;
}

// The tests run from "not a crash" to "crash": a marker of this session, of another program or of
// a process still running is left alone and does not skip. Only after those does the source's time
// decide.
bool ModelLaunchGuard::isSkipped(std::string_view name) const {
    const auto found = marker(name);
    if (!found) return false;
    if (found->session == currentSession()) return false;
    if (found->program.value_or(currentProgram()) != currentProgram()) return false;
    // A missing pid becomes 0, which must not reach kill(): there 0 and negative numbers address
    // process groups, not one process.
    const std::int32_t pid = found->pid.value_or(0);
    if (pid >= 1 && processExists(pid)) return false;
    // With 1000.0 recorded, a file still at 1000.0 is skipped, while one now at 1002.0 has been
    // replaced and is tried again. A source that is gone gives no time and also falls through.
    if (const auto now = modified(found->source); now && std::fabs(*now - found->sourceModified) < sameTimeTolerance) {
        return true;
    }
    // The marker is out of date, so removing it here spares later calls the same checks.
    end(name);
    return false;
}

bool ModelLaunchGuard::isLoading(std::string_view name) const {
    const auto found = marker(name);
    return found && found->session == currentSession();
}

std::vector<std::string> ModelLaunchGuard::skippedModels() const {
    std::vector<std::string> skipped;
    // loadingNames() returns a finished list, so isSkipped() may delete markers without disturbing
    // a directory walk.
    for (const auto& name : loadingNames()) {
        if (isSkipped(name)) skipped.push_back(name);
    }
    std::sort(skipped.begin(), skipped.end());
    return skipped;
}

void ModelLaunchGuard::begin(std::string_view name, const fs::path& source) const {
    std::error_code ec;
    // The error is not looked at here; if the folder is missing, the write below fails and is
    // logged.
    fs::create_directories(folder, ec);
    const std::string sourcePath = filesystemPath(source);
    const nlohmann::json json{
        {"session", currentSession()},
        {"program", currentProgram()},
        {"pid", static_cast<std::int32_t>(::getpid())},
        {"source", sourcePath},
        {"sourceModified", modified(sourcePath).value_or(0)},
    };
    static UnflushedCalls unflushed;
    std::string text;
    try {
        // dump() throws on text that is not valid UTF-8, which a file path may be, so it has to
        // stay inside the try.
        text = json.dump();
        AtomicFileReplace::replace(markerPath(folder, name), [&](const fs::path& temporary) {
            std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
            out << text;
            // Closing first flushes the buffer, so a full disk shows up in the stream state before
            // the temporary file takes the marker's place.
            out.close();
            if (!out) throw std::system_error(std::make_error_code(std::errc::io_error));
        }, {}, unflushed);
    } catch (const std::exception& error) {
        Log::goingPast(Log::models(), "The launch marker could not be written; the load goes on unguarded", error);
    }
}

void ModelLaunchGuard::end(std::string_view name) const {
    std::error_code ec;
    // Removing a marker that does not exist is not an error, so end() may be called twice or
    // without begin().
    fs::remove(markerPath(folder, name), ec);
}

void ModelLaunchGuard::endLoading() const {
    for (const auto& name : loadingNames()) {
        // Markers of other sessions stay, since they may belong to a running process or record a
        // crash.
        if (isLoading(name)) end(name);
    }
}

void ModelLaunchGuard::tryAgain() const {
    // The folder may be one the user named for other things too: only what
    // the guard itself writes goes, and the folder only when that leaves it empty.
    std::error_code ec;
    // Paths are gathered first and deleted afterwards, because changing a folder during its
    // listing leaves open what the iterator still reports.
    std::vector<fs::path> ours;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.ends_with(markerSuffix) || isWriteLeftover(name)) ours.push_back(it->path());
    }
    for (const auto& path : ours) fs::remove(path, ec);
    // Refused while anything else is in it; a link the user made stays.
    if (fs::is_directory(fs::symlink_status(folder, ec))) fs::remove(folder, ec);
}

std::vector<std::string> ModelLaunchGuard::loadingNames() const {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // The size test drops a file called just ".loading", which would give an empty name.
        // "clap.loading" has 12 characters, less 8 for the suffix, which leaves "clap".
        if (name.size() > markerSuffix.size() && name.ends_with(markerSuffix)) {
            names.push_back(name.substr(0, name.size() - markerSuffix.size()));
        }
    }
    return names;
}

}  // namespace velk
