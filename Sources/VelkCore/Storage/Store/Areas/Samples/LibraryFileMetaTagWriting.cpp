// The user's category and keywords written into a sample's WAV file, and the
// library brought level with the rewritten file.

#include "VelkCore/Storage/Store/Areas/Samples/LibraryFileMeta.hpp"

#include <sys/stat.h>

#include <cerrno>

#include "VelkCore/Features/Library/Metadata/FileMetadataReader.hpp"
#include "VelkCore/Features/Library/Metadata/WavMetadataWriter.hpp"
#include "VelkCore/Support/Files/FileFingerprint.hpp"
#include "VelkCore/Support/Files/PosixError.hpp"
#include "VelkCore/Storage/Store/Areas/Samples/LibrarySamples.hpp"
#include "VelkCore/Storage/Store/Areas/Samples/LibrarySnapshotReads.hpp"

namespace velk {

std::optional<std::filesystem::path> LibraryFileMeta::writeTagsToFile(const SampleRecord& sample, bool keepBackup) {
    const std::filesystem::path url = sample.url();
    auto backup = WavMetadataWriter::write(sample.effectiveCategory(), keywords(sample), url, keepBackup);

    std::string path = url.native();
    if (path.size() > 1 && path.back() == '/') path.pop_back();
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) throw PosixError("stat", errno);
    const double mtime = static_cast<double>(info.st_mtim.tv_sec) + static_cast<double>(info.st_mtim.tv_nsec) * 1e-9;
    // Size and time as the file now has them, so the next folder scan does
    // not take the rewrite for a change and send the sample back to indexing.
    samples_.updateFileAttributes(sample.id, static_cast<std::int64_t>(info.st_size), mtime, FileFingerprint::compute(path));
    saveFileMetadata({{sample.id, FileMetadataReader::read(url)}});
    return backup;
}

}  // namespace velk
