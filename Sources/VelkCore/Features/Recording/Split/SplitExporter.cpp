/*
 * Writes the pieces of several recordings as numbered WAV files and puts them in a destination
 * folder as one operation that succeeds whole or is undone. Each source is first opened and
 * planned, then the pieces are written and checked in a work folder inside the destination, and
 * only when the last one is done are they moved to free names. An exception during writing or
 * moving runs the cleanup and is passed on. A separate helper at the end tells whether a
 * destination lies within one of the library's root folders.
 */
#include "VelkCore/Features/Recording/Split/SplitExporter.hpp"

#include <sndfile.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <memory>
#include <optional>
#include <utility>

#include "VelkCore/Features/Audio/Decoding/AudioDecoder.hpp"
#include "VelkCore/Features/Audio/Decoding/AudioFile.hpp"
#include "VelkCore/Features/Library/Export/ExportFormat.hpp"
#include "VelkCore/Features/Library/Export/SampleExporter.hpp"
#include "VelkCore/Features/Library/Export/SndfileSampleWriter.hpp"
#include "VelkCore/Support/Concurrency/CancelToken.hpp"
#include "VelkCore/Support/Files/FileName.hpp"
#include "VelkCore/Support/Files/PosixError.hpp"
#include "VelkCore/Support/Text/RandomUUID.hpp"

namespace velk {

namespace fs = std::filesystem;

namespace SplitExporter {

namespace {

// Free names tried after the one picked turned out taken at the move.
constexpr int maxMoveAttempts = 1000;

// What is needed to write one recording's pieces. It owns the open source, which every piece of
// that recording reads through in turn.
struct Plan {
    std::unique_ptr<AudioFile> input;
    std::vector<SplitPiece> pieces;
    double rate = 0;
    int channels = 0;
    ExportFormat::SampleFormat format;
};

Plan planOf(const SplitRecording& recording, FileSystemCalls& calls) {
    // All spans are checked before the source is opened, since a NaN or infinite time has no frame
    // number.
    for (const auto& span : recording.spans)
        if (!std::isfinite(span.start) || !std::isfinite(span.end)) throw SplitError::invalidSpan();
    calls.step("open source");
    Plan plan;
    plan.input = AudioFile::open(recording.url);
    plan.rate = plan.input->sampleRate();
    plan.channels = plan.input->channels();
    const std::int64_t total = plan.input->length();
    // A span for which no frame range comes back is left out instead of failing the export.
    for (const auto& span : recording.spans)
        if (auto piece = SplitPiece::frames(span, plan.rate, total)) plan.pieces.push_back(*piece);
    plan.format =
        ExportFormat::keptSampleFormat(AudioFileSettings::read(recording.url).value_or(AudioFileSettings{}));
    // WAV stores whole bytes: 12 bits go in 16, 20 in 24.
    if (!plan.format.isFloat) plan.format.depth = plan.format.depth <= 8 ? 8 : (plan.format.depth <= 16 ? 16 : 24);
    return plan;
}

// Reopens the finished file and compares its header with the plan: frames, rate, channels, then
// bit depth and float or integer. The samples themselves are not compared.
void verify(const fs::path& path, const Plan& plan, const SplitPiece& piece) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) throw SplitError::verificationFailed();
    // Closed before the comparison so that a throw cannot leak the handle; `info` is already
    // filled.
    sf_close(file);
    if (info.frames != piece.length() || double(info.samplerate) != plan.rate || info.channels != plan.channels)
        throw SplitError::verificationFailed();
    const auto settings = AudioFileSettings::read(path);
    if (!settings || settings->linearPCMBitDepth != std::optional<std::int64_t>(plan.format.depth) ||
        settings->linearPCMIsFloat.value_or(false) != plan.format.isFloat)
        throw SplitError::verificationFailed();
}

void writePiece(const fs::path& path, Plan& plan, const SplitPiece& piece, AudioPCMBuffer& buffer,
                const CancelToken* cancel, FileSystemCalls& calls) {
    calls.step("write piece");
    SndfileSampleWriter writer(path, SF_FORMAT_WAV, plan.format, plan.channels, plan.rate);
    // Pieces share one input, so each must seek to its own start.
    plan.input->setFramePosition(piece.startFrame);
    std::int64_t position = piece.startFrame;
    while (position < piece.endFrame) {
        checkCancelled(cancel);
        // Reset so that a read which leaves the buffer alone counts as the end of the source.
        buffer.frameLength = 0;
        plan.input->read(buffer, std::min(piece.endFrame - position, chunkFrames));
        if (buffer.frameLength <= 0) break;
        // The fade needs the place within the piece, not within the chunk. For a piece from frame
        // 1000 to 5000, a chunk read at 3000 passes offset 2000 and length 4000.
        SplitEdgeFade::apply(buffer, position - piece.startFrame, piece.length());
        writer.write(buffer);
        position += buffer.frameLength;
    }
    // The source ended before the piece did; a shortened piece is treated as a failure.
    if (position < piece.endFrame) throw SplitError::verificationFailed();
    // Must come before the check, which opens the same path for reading.
    writer.close();
    calls.step("verify piece");
    verify(path, plan, piece);
}

// A file the export put in the destination, known by the identity it had
// right after the move: the name alone may meanwhile be another program's.
struct MovedFile {
    fs::path path;
    // Empty when the file could not be examined after the move; cleanup then leaves it in place.
    std::optional<std::pair<dev_t, ino_t>> identity;
};

// An inode number is unique only within its device, so both are kept. lstat looks at a symbolic
// link itself, so a link put at the name does not pass for the file it points to.
std::optional<std::pair<dev_t, ino_t>> movedIdentity(const fs::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
    return std::pair(info.st_dev, info.st_ino);
}

// Moves a written piece to a free name; a file that appears at the name
// picked is left alone and the next free name is taken.
MovedFile moveIntoPlace(const fs::path& written, const fs::path& folder, FileSystemCalls& calls) {
    const std::string name = written.filename().string();
    for (int attempt = 0;; ++attempt) {
        const fs::path target = SampleExporter::uniqueURL(folder, name);
        try {
            calls.step("move piece");
            AtomicFileReplace::moveNoReplace(written, target, calls);
            return {target, movedIdentity(target)};
        } catch (const PosixError& error) {
            // Only a name that was taken meanwhile leads to another try. The 1000th such failure,
            // at attempt 999, is passed on like any other error.
            if (error.code() != EEXIST || attempt + 1 >= maxMoveAttempts) throw;
        }
    }
}

// Undoes what a failed export did: the work folder, every piece already
// moved that is still the file it moved, and the destination when the export
// made it and left it empty.
struct Cleanup {
    fs::path folder;
    fs::path workFolder;
    bool folderExisted = true;
    bool finished = false;
    std::vector<MovedFile> moved;

    // Errors go into `ec` and are ignored, so one failed removal does not stop the rest or hide
    // the exception being handled. The work folder and the moved pieces go first, because the
    // destination is removed only if nothing is left in it.
    void run() noexcept {
        std::error_code ec;
        if (!workFolder.empty()) fs::remove_all(workFolder, ec);
        // After a success only the work folder is removed.
        if (finished) return;
        for (const auto& file : moved) {
            if (file.identity && movedIdentity(file.path) == file.identity) fs::remove(file.path, ec);
        }
        if (!folderExisted) {
            ec.clear();
            const bool empty = fs::is_empty(folder, ec);
            if (!ec && empty) fs::remove(folder, ec);
        }
    }
};

}  // namespace

std::vector<fs::path> exportRecordings(const std::vector<SplitRecording>& recordings, const std::string& name,
                                       const fs::path& folder, const Progress& progress, const CancelToken* cancel,
                                       FileSystemCalls& calls) {
    checkCancelled(cancel);
    std::vector<Plan> plans;
    // Planning everything before the destination is touched means an unreadable source or a bad
    // span fails without leaving a folder behind.
    for (const auto& recording : recordings) {
        auto plan = planOf(recording, calls);
        if (!plan.pieces.empty()) plans.push_back(std::move(plan));
    }
    std::int64_t total = 0;
    for (const auto& plan : plans) total += std::int64_t(plan.pieces.size());
    if (total == 0) throw SplitError::nothingToSplit();

    Cleanup cleanup;
    cleanup.folder = fs::path(filesystemPath(folder));
    std::error_code ec;
    // Has to be asked before the folder is created, or cleanup could not tell whether this export
    // made it.
    cleanup.folderExisted = fs::exists(cleanup.folder, ec);
    calls.step("create folder");
    fs::create_directories(cleanup.folder);

    try {
        calls.step("create work folder");
        const fs::path work = cleanup.folder / (std::string(workFolderPrefix) + randomUUIDString());
        if (!fs::create_directory(work)) throw PosixError("mkdir", EEXIST);
        // Recorded only once the folder has been created here, so cleanup cannot delete one that
        // was already there.
        cleanup.workFolder = work;
        const std::string base = SplitNaming::baseName(name);
        if (progress) progress(0, total);
        std::vector<fs::path> written;
        for (auto& plan : plans) {
            // One buffer per recording is enough: its pieces share rate and channel count, and no
            // read asks for more than chunkFrames.
            auto buffer = AudioPCMBuffer::makeProcessing(plan.rate, plan.channels, chunkFrames);
            if (!buffer) throw AudioDecodeError::empty();
            for (const auto& piece : plan.pieces) {
                checkCancelled(cancel);
                const auto path =
                    cleanup.workFolder / SplitNaming::fileName(base, std::int64_t(written.size()) + 1);
                writePiece(path, plan, piece, *buffer, cancel, calls);
                written.push_back(path);
                // Progress counts written pieces, so it reaches the total before the moves begin.
                if (progress) progress(std::int64_t(written.size()), total);
            }
        }
        for (const auto& path : written) {
            checkCancelled(cancel);
            // Noted after each move, so that a failure or cancellation partway can take back the
            // earlier ones.
            cleanup.moved.push_back(moveIntoPlace(path, cleanup.folder, calls));
        }
    } catch (...) {
        cleanup.run();
        throw;
    }
    cleanup.finished = true;
    cleanup.run();
    std::vector<fs::path> paths;
    for (const auto& file : cleanup.moved) paths.push_back(file.path);
    return paths;
}

}  // namespace SplitExporter

namespace SplitDestination {

namespace {

// Resolves links and relative parts as far as the path exists, which lets a folder not yet created
// be compared. A trailing slash yields an empty last part, which is dropped so that "/a/b/" equals
// "/a/b".
std::vector<std::string> componentsOf(const fs::path& path) {
    std::error_code ec;
    fs::path resolved = fs::weakly_canonical(fs::absolute(path, ec), ec);
    if (ec) resolved = path.lexically_normal();
    std::vector<std::string> components;
    for (const auto& part : resolved)
        if (!part.empty()) components.push_back(part.string());
    return components;
}

}  // namespace

bool isInLibrary(const fs::path& folder, const std::vector<std::string>& roots) {
    const auto target = componentsOf(folder);
    for (const auto& root : roots) {
        // An empty root names no folder; it must not claim every destination.
        if (root.empty()) continue;
        const auto prefix = componentsOf(root);
        if (prefix.empty()) continue;
        // Whole components are compared, so "/music" contains "/music/new" but not "/music2". A
        // root counts as inside itself.
        if (prefix.size() <= target.size() && std::equal(prefix.begin(), prefix.end(), target.begin())) return true;
    }
    return false;
}

}  // namespace SplitDestination

}  // namespace velk
