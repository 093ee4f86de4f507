#include "VelkCore/Features/Music/Effects/Host/VST3HostRequest.hpp"

#include <algorithm>
#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "VelkCore/Features/Music/Effects/EffectsJson.hpp"
#include "VelkCore/Features/Music/Effects/VST3Error.hpp"
#include "VelkCore/Features/Music/Effects/Host/VST3Process.hpp"
#include "VelkCore/Support/Files/FileBytes.hpp"
#include "VelkCore/Support/Files/PosixError.hpp"
#include "VelkCore/Support/Files/TempDirectory.hpp"
#include "VelkCore/Support/Logging/Log.hpp"
#include "VelkCore/Support/Text/RandomUUID.hpp"

namespace velk {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void tooMuchData() { throw VST3Error::message("The plug-in returned too much data."); }

// Removes the job folder with everything in it however the job ends; a
// failure to remove is gone past.
class HostJobFolder {
public:
    HostJobFolder() : path_(TempDirectory::root() / (std::string(VST3HostJob::folderPrefix) + randomUUIDString())) {
        // Owner only, and no parents made: the root is the temporary folder's.
        if (::mkdir(path_.c_str(), 0700) != 0) throw PosixError("mkdir", errno);
    }
    ~HostJobFolder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    HostJobFolder(const HostJobFolder&) = delete;
    HostJobFolder& operator=(const HostJobFolder&) = delete;

    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

class ReplyDescriptor {
public:
    explicit ReplyDescriptor(int value) : value_(value) {}
    ~ReplyDescriptor() {
        if (value_ >= 0) ::close(value_);
    }
    ReplyDescriptor(const ReplyDescriptor&) = delete;
    ReplyDescriptor& operator=(const ReplyDescriptor&) = delete;
    int get() const { return value_; }

private:
    int value_;
};

bool carriesHeartbeat(VST3HostRequest::Operation operation) {
    return operation == VST3HostRequest::Operation::render || operation == VST3HostRequest::Operation::editor ||
           operation == VST3HostRequest::Operation::live;
}

}  // namespace

namespace VST3HostJob {

std::string readReply(const fs::path& file) {
    // The folder holds plug-in code's writes: a link to a device or a FIFO
    // must neither hang the program nor fill its memory.
    const ReplyDescriptor reply(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (reply.get() < 0) throw PosixError("open", errno);
    struct stat info {};
    if (::fstat(reply.get(), &info) != 0) throw PosixError("fstat", errno);
    if (!S_ISREG(info.st_mode))
        throw EffectsJsonError(EffectsJsonError::Case::unreadable, "The plug-in's reply is not a regular file.");
    if (static_cast<std::uint64_t>(info.st_size) > largestReply) tooMuchData();

    std::string text;
    text.resize(static_cast<std::size_t>(info.st_size) + 1);
    std::size_t filled = 0;
    // One byte past the limit tells a file that grew after fstat.
    const std::size_t cap = static_cast<std::size_t>(largestReply) + 1;
    for (;;) {
        if (filled == text.size()) text.resize(std::min(cap, text.size() * 2 + 4096));
        if (filled == cap) break;
        const ssize_t got = ::read(reply.get(), text.data() + filled, text.size() - filled);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw PosixError("read", errno);
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
    }
    if (filled > largestReply) tooMuchData();
    text.resize(filled);
    return text;
}

}  // namespace VST3HostJob

VST3HostReply VST3HostRequest::send(const VST3HostRequest& request, double timeout,
                                    const std::optional<fs::path>& helper, const CancelToken* cancel) {
    const HostJobFolder folder;
    const fs::path requestFile = folder.path() / VST3HostJob::requestName;
    const fs::path replyFile = folder.path() / VST3HostJob::replyName;
    VST3HostRequest job = request;
    if (carriesHeartbeat(job.operation)) job.heartbeat = folder.path() / VST3HostJob::heartbeatName;
    FileBytes::writeNew(requestFile, job.encoded());

    const fs::path executable = helper ? *helper : VST3Process::helperURL();
    const std::optional<double> startup =
            job.operation == Operation::editor ? std::optional(VST3HostJob::editorStartupTimeout) : std::nullopt;
    VST3Process::run(executable, {requestFile.string(), replyFile.string()}, timeout, job.heartbeat, startup, cancel);

    // The host writes its reply whole before it exits: a plug-in that ended
    // the process early, even with status 0, left none.
    std::string replyText;
    try {
        replyText = VST3HostJob::readReply(replyFile);
    } catch (const PosixError& error) {
        if (error.code() != ENOENT) throw;
    }
    if (replyText.empty()) {
        Log::vst3().error("The plug-in helper ended with status 0 (exit) without a reply");
        throw VST3Error::message(VST3Process::stoppedUnexpectedly);
    }
    VST3HostReply reply = VST3HostReply::decoded(replyText);
    if (reply.error) throw VST3Error::message(*reply.error);
    return reply;
}

}  // namespace velk
