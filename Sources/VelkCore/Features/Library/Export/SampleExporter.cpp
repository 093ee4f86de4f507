#include "VelkCore/Features/Library/Export/SampleExporter.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "VelkCore/Support/Files/AtomicFileReplace.hpp"
#include "VelkCore/Support/Files/PosixError.hpp"

namespace velk::SampleExporter {

namespace fs = std::filesystem;

namespace {

// Bytes read and written at a time; the write step is offered to the calls
// object before each block.
constexpr std::size_t copyBlockBytes = 256 * 1024;
constexpr std::size_t rangeBlockBytes = 16 * 1024 * 1024;
// Names a copy moves on to when each picked one is taken meanwhile.
constexpr int publishAttempts = 100;

bool taken(const fs::path& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

// The system's sentence for a failed file operation, without its paths.
std::string describe(const std::error_code& ec) { return ec.message(); }
std::string describeCode(int code) { return std::system_category().message(code); }

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    // Closes now, reporting a failed close (some file systems report write
    // errors only here).
    void close() {
        const int fd = fd_;
        fd_ = -1;
        if (fd >= 0 && ::close(fd) != 0) throw PosixError("close", errno);
    }

private:
    int fd_;
};

void writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw PosixError("write", errno);
        }
        data += n;
        size -= std::size_t(n);
    }
}

// Copies in the kernel (no trip through user memory), a block at a time so
// the write step is still offered before each block. False when the file
// systems cannot (nothing copied then).
bool copyInKernel(int in, int out, FileSystemCalls& calls) {
    bool first = true;
    while (true) {
        calls.step("write");
        const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, rangeBlockBytes, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (first && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) return false;
            throw PosixError("write", errno);
        }
        if (n == 0) return true;
        first = false;
    }
}

// The source's contents into `temporary`, flushed when asked.
void copyContents(const fs::path& source, const fs::path& temporary, FileSystemCalls& calls, Flush flush) {
    // Non-blocking open so a FIFO put in a file's place never hangs the copy.
    Descriptor in(::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (in.get() < 0) throw PosixError("open", errno);
    struct stat facts {};
    if (::fstat(in.get(), &facts) != 0) throw PosixError("stat", errno);
    if (!S_ISREG(facts.st_mode)) throw PosixError("open", S_ISDIR(facts.st_mode) ? EISDIR : EINVAL);
    Descriptor out(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (out.get() < 0) throw PosixError("open", errno);
    if (!copyInKernel(in.get(), out.get(), calls)) {
        std::string block(copyBlockBytes, '\0');
        while (true) {
            const ssize_t n = ::read(in.get(), block.data(), block.size());
            if (n < 0) {
                if (errno == EINTR || errno == EAGAIN) continue;
                throw PosixError("read", errno);
            }
            if (n == 0) break;
            calls.step("write");
            writeAll(out.get(), block.data(), std::size_t(n));
        }
    }
    out.close();
    if (flush == Flush::eachFile) calls.syncFile(temporary);
}

// The copy moved to the first free name; a name taken after it was picked
// moves it on to the next.
fs::path publish(const fs::path& temporary, const fs::path& folder, const std::string& fileName,
                 FileSystemCalls& calls) {
    for (int attempt = 1;; ++attempt) {
        const fs::path destination = uniqueURL(folder, fileName);
        try {
            AtomicFileReplace::moveNoReplace(temporary, destination, calls);
            return destination;
        } catch (const PosixError& error) {
            if (error.code() != EEXIST || attempt == publishAttempts) throw;
        }
    }
}

}  // namespace

fs::path uniqueURL(const fs::path& folder, const std::string& fileName) {
    fs::path candidate = folder / fileName;
    const auto dot = fileName.rfind('.');
    const bool hasExtension = dot != std::string::npos;
    const std::string stem = hasExtension ? fileName.substr(0, dot) : fileName;
    const std::string extension = hasExtension ? fileName.substr(dot + 1) : std::string();
    for (long long counter = 2; taken(candidate); ++counter) {
        std::string name = stem + " " + std::to_string(counter);
        if (hasExtension) name += "." + extension;
        candidate = folder / name;
    }
    return candidate;
}

Report copy(const std::vector<fs::path>& sources, const fs::path& folder) {
    return copy(sources, folder, FileSystemCalls::live());
}

Report copy(const std::vector<fs::path>& sources, const fs::path& folder, FileSystemCalls& calls) {
    std::vector<CopyItem> items;
    items.reserve(sources.size());
    for (const auto& source : sources) items.push_back({source, source.filename().string()});
    return copy(items, folder, calls);
}

Report copy(const std::vector<CopyItem>& items, const fs::path& folder) {
    return copy(items, folder, FileSystemCalls::live());
}

Report copy(const std::vector<CopyItem>& items, const fs::path& folder, FileSystemCalls& calls, Flush flush) {
    Report report;
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
        for (const auto& item : items) report.failures.push_back({item.source, describe(ec)});
        return report;
    }
    for (const auto& item : items) {
        const fs::path temporary = folder / AtomicFileReplace::temporaryName();
        try {
            copyContents(item.source, temporary, calls, flush);
            report.copied.push_back(publish(temporary, folder, item.fileName, calls));
        } catch (const PosixError& error) {
            std::error_code ignored;
            fs::remove(temporary, ignored);
            report.failures.push_back({item.source, describeCode(error.code())});
        }
    }
    return report;
}

}  // namespace velk::SampleExporter
