#include "VelkCore/Features/Updates/ZipUnpacker.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>
#include <system_error>

#include "VelkCore/Support/Files/FileName.hpp"
#include "VelkCore/Support/Libraries/OnUseLibrary.hpp"

namespace velk::libarchive {

// Opened at the first archive unpacked: linked, it and what it brings were
// four shared objects at every start.
#define VELK_LIBARCHIVE_FUNCTIONS(X)                                                                                \
    X(archive_entry_filetype) X(archive_entry_hardlink) X(archive_entry_mode) X(archive_entry_pathname)            \
    X(archive_entry_symlink) X(archive_error_string) X(archive_read_data_block) X(archive_read_free)               \
    X(archive_read_new) X(archive_read_next_header) X(archive_read_open_filename)                                  \
    X(archive_read_support_format_zip_seekable)

namespace {

VELK_ON_USE_LIBRARY(VELK_LIBARCHIVE_FUNCTIONS, "libarchive.so.13", "The archive library")

}  // namespace

}  // namespace velk::libarchive

namespace velk::ZipUnpacker {

namespace fs = std::filesystem;

namespace {

// Large reads: a stored model file of hundreds of megabytes passes through in
// a few hundred reads and writes instead of thousands.
constexpr int blockBytes = 1 << 20;

struct ReadFree {
    void operator()(archive* a) const { libarchive::archive_read_free(a); }
};

[[noreturn]] void fail(archive* a) {
    const char* reason = a ? libarchive::archive_error_string(a) : nullptr;
    throw UnpackError(std::string("The archive could not be unpacked: ") + (reason ? reason : "unknown error") + ".");
}

// The entry's path inside `folder`; every component must be a plain name, so
// nothing lands outside it (a trailing "/" marks a folder).
fs::path inside(const fs::path& folder, std::string_view name) {
    if (name.ends_with('/')) name.remove_suffix(1);
    fs::path path = folder;
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = name.find('/', start);
        const std::string_view piece = name.substr(start, slash == std::string_view::npos ? name.npos : slash - start);
        if (!FileName::isPlainName(piece)) throw UnpackError("The archive holds an entry without a safe name.");
        path /= std::string(piece);
        if (slash == std::string_view::npos) return path;
        start = slash + 1;
    }
}

// Only two modes ever land: a program (any execute bit stored) gets 0755,
// everything else 0644; set-id bits and odd permissions never come through.
mode_t landedMode(archive_entry* entry) { return (libarchive::archive_entry_mode(entry) & 0111) != 0 ? 0755 : 0644; }

// Writes one file that must not exist yet; links are never followed.
void writeFile(archive* reader, const fs::path& path, mode_t mode) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) throw UnpackError("A file of the archive could not be written.");
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    // fchmod, not the open's mode, so the process's umask changes nothing.
    if (::fchmod(fd, mode) != 0) throw UnpackError("A file of the archive could not be written.");
    const void* block = nullptr;
    std::size_t size = 0;
    la_int64_t offset = 0;
    while (true) {
        const int r = libarchive::archive_read_data_block(reader, &block, &size, &offset);
        if (r == ARCHIVE_EOF) return;
        if (r != ARCHIVE_OK) fail(reader);
        std::size_t done = 0;
        while (done < size) {
            const ssize_t wrote = ::pwrite(fd, static_cast<const char*>(block) + done, size - done,
                                           static_cast<off_t>(offset) + static_cast<off_t>(done));
            if (wrote < 0 && errno == EINTR) continue;
            if (wrote <= 0) throw UnpackError("A file of the archive could not be written.");
            done += static_cast<std::size_t>(wrote);
        }
    }
}

}  // namespace

void unpack(const fs::path& file, const fs::path& folder) {
    if (!libarchive::calls()) throw UnpackError(libarchive::library().problem);
    std::unique_ptr<archive, ReadFree> reader(libarchive::archive_read_new());
    if (!reader) fail(nullptr);
    libarchive::archive_read_support_format_zip_seekable(reader.get());
    if (libarchive::archive_read_open_filename(reader.get(), file.c_str(), blockBytes) != ARCHIVE_OK) fail(reader.get());
    archive_entry* entry = nullptr;
    while (true) {
        const int r = libarchive::archive_read_next_header(reader.get(), &entry);
        if (r == ARCHIVE_EOF) return;
        if (r != ARCHIVE_OK) fail(reader.get());
        const auto type = libarchive::archive_entry_filetype(entry);
        if ((type != AE_IFREG && type != AE_IFDIR) || libarchive::archive_entry_hardlink(entry) || libarchive::archive_entry_symlink(entry))
            throw UnpackError("The archive holds something other than folders and files.");
        const char* name = libarchive::archive_entry_pathname(entry);
        if (!name || name[0] == '/') throw UnpackError("The archive holds an entry without a safe name.");
        const fs::path target = inside(folder, name);
        if (type == AE_IFDIR) {
            std::error_code ec;
            fs::create_directories(target, ec);
            if (ec || fs::is_symlink(fs::symlink_status(target, ec))) throw UnpackError("A folder of the archive could not be made.");
        } else {
            writeFile(reader.get(), target, landedMode(entry));
        }
    }
}

}  // namespace velk::ZipUnpacker
