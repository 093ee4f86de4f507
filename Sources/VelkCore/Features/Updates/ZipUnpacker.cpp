#include "VelkCore/Features/Updates/ZipUnpacker.hpp"

#include <archive.h>
#include <archive_entry.h>

#include <memory>
#include <string>

namespace velk::ZipUnpacker {

namespace {

constexpr int blockBytes = 1 << 16;

struct ReadFree {
    void operator()(archive* a) const { archive_read_free(a); }
};
struct WriteFree {
    void operator()(archive* a) const { archive_write_free(a); }
};

[[noreturn]] void fail(archive* a) {
    const char* reason = a ? archive_error_string(a) : nullptr;
    throw UnpackError(std::string("The archive could not be unpacked: ") + (reason ? reason : "unknown error") + ".");
}

void copyData(archive* reader, archive* writer) {
    const void* block = nullptr;
    std::size_t size = 0;
    la_int64_t offset = 0;
    while (true) {
        const int r = archive_read_data_block(reader, &block, &size, &offset);
        if (r == ARCHIVE_EOF) return;
        if (r != ARCHIVE_OK) fail(reader);
        if (archive_write_data_block(writer, block, size, offset) != ARCHIVE_OK) fail(writer);
    }
}

}  // namespace

void unpack(const std::filesystem::path& file, const std::filesystem::path& folder) {
    std::unique_ptr<archive, ReadFree> reader(archive_read_new());
    std::unique_ptr<archive, WriteFree> writer(archive_write_disk_new());
    if (!reader || !writer) fail(nullptr);
    archive_read_support_format_zip_seekable(reader.get());
    archive_write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                                     ARCHIVE_EXTRACT_SECURE_NOABSOLUTEPATHS |
                                                     ARCHIVE_EXTRACT_NO_OVERWRITE | ARCHIVE_EXTRACT_TIME);
    if (archive_read_open_filename(reader.get(), file.c_str(), blockBytes) != ARCHIVE_OK) fail(reader.get());
    archive_entry* entry = nullptr;
    while (true) {
        const int r = archive_read_next_header(reader.get(), &entry);
        if (r == ARCHIVE_EOF) break;
        if (r != ARCHIVE_OK) fail(reader.get());
        const auto type = archive_entry_filetype(entry);
        if ((type != AE_IFREG && type != AE_IFDIR) || archive_entry_hardlink(entry) || archive_entry_symlink(entry))
            throw UnpackError("The archive holds something other than folders and files.");
        const char* name = archive_entry_pathname(entry);
        if (!name || !*name || name[0] == '/') throw UnpackError("The archive holds an entry without a safe name.");
        const std::string target = (folder / name).string();
        archive_entry_set_pathname(entry, target.c_str());
        archive_entry_set_perm(entry, type == AE_IFDIR ? 0755 : 0644);
        if (archive_write_header(writer.get(), entry) != ARCHIVE_OK) fail(writer.get());
        if (type == AE_IFREG) copyData(reader.get(), writer.get());
        if (archive_write_finish_entry(writer.get()) != ARCHIVE_OK) fail(writer.get());
    }
    if (archive_write_close(writer.get()) != ARCHIVE_OK) fail(writer.get());
}

}  // namespace velk::ZipUnpacker
