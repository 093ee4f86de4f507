/*
 * Joins several sounds into one or more files with silence between them. All sources are checked
 * first, then each is rendered to a file in a temporary work folder, and the measured lengths
 * decide the plan. The joined files are written, given cues and verified in that folder, and only
 * when all of them are done are they moved to the destination. A cleanup object removes the work
 * folder on every exit, and on failure also the files already moved.
 */
#include "VelkCore/Features/Music/Join/JoinExporter.hpp"

#include <sndfile.h>

#include <algorithm>
#include <cmath>

#include "VelkCore/Features/Audio/Decoding/AudioDecoder.hpp"
#include "VelkCore/Features/Audio/Decoding/AudioFile.hpp"
#include "VelkCore/Features/Library/Export/ExportFormat.hpp"
#include "VelkCore/Features/Library/Export/SampleExporter.hpp"
#include "VelkCore/Features/Library/Export/SndfileSampleWriter.hpp"
#include "VelkCore/Features/Music/Join/JoinSourceRenderer.hpp"
#include "VelkCore/Features/Music/Join/JoinedCueWriter.hpp"
#include "VelkCore/Features/Music/Trim/EditRender.hpp"
#include "VelkCore/Support/Concurrency/CancelToken.hpp"
#include "VelkCore/Support/Files/FileName.hpp"
#include "VelkCore/Support/Files/PosixError.hpp"
#include "VelkCore/Support/Text/RandomUUID.hpp"

namespace velk {

namespace fs = std::filesystem;

namespace JoinExporter {

namespace {

// Checks one source before anything is made and hands it back with its
// trim fitted to the file.
JoinSource preflight(const JoinSource& source, const CancelToken* cancel) {
    checkCancelled(cancel);
    auto file = AudioFile::open(source.url);
    if (file->channels() > 2) throw JoinError::unsupportedChannels(source.name);
    const double rate = file->sampleRate();
    // A rate of 0 makes this infinite or NaN rather than stopping the program; the tests below
    // catch both.
    const double duration = double(file->length()) / rate;
    if (source.trim) {
        const SampleTrim& trim = *source.trim;
        // Checked before clamping, so a NaN or infinite time is reported as a bad setting and not
        // as an empty sound.
        if (!std::isfinite(trim.start) || !std::isfinite(trim.end) || !std::isfinite(trim.fadeOut) ||
            !trim.edit.renderValues().isValid())
            throw JoinError::invalidSettings();
    } else if (!std::isfinite(duration)) {
        throw JoinError::invalidSettings();
    }
    // Written as !(x > 0) so that NaN is refused as well.
    if (!(rate > 0) || !std::isfinite(rate) || !(duration > 0)) throw AudioDecodeError::empty();
    JoinSource prepared = source;
    if (!source.trim) return prepared;
    // Fits the trim to the file's real duration. Nothing left after that counts as an empty sound.
    prepared.trim = source.trim->clamped(duration);
    if (!prepared.trim) throw AudioDecodeError::empty();
    const SampleTrim& trim = *prepared.trim;
    if (!trim.edit.isNeutral()) {
        // An edited sound is rendered whole in memory: bound it as a trimmed export is.
        const double frames = rate * (trim.end - trim.start);
        // Twelve semitones double the speed and halve the frames; -12 gives 0.5, so 480000 frames
        // become 960000.
        const double speed = std::pow(2.0, trim.edit.speedSemitones / 12);
        const auto limit = double(EditRender::exportFrameLimit);
        // Bounds three sizes: the frames read, the frames after the speed change, and those frames
        // at the join's sample rate. The negated form also refuses NaN.
        if (!(frames <= limit && frames / speed <= limit && frames / rate / speed * JoinPlanner::sampleRate <= limit))
            throw JoinError::tooLarge(source.name);
    }
    return prepared;
}

// A source after rendering. Its place in the list is the source index the plan's regions use, and
// a gain of exactly 0 selects the direct copy.
struct Rendered {
    fs::path path;
    std::int64_t frames = 0;
    float gainDB = 0;
};

// Read back from the finished file, so the plan is built on the frames that are really there.
std::int64_t lengthOf(const fs::path& path) { return AudioFile::open(path)->length(); }

// A region of a rendered source without gain: its 16-bit frames as they are
// (what a float round trip at 2^15 gives too, only without the work).
std::int64_t copyFrames(const fs::path& path, const JoinedRegion& region, int channels, SndfileSampleWriter& writer,
                        const CancelToken* cancel) {
    // libsndfile expects the format field to be zero when opening a file for reading.
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    // With no handle to ask, a null argument gives the error of the failed open.
    if (!file) throw AudioFileError(AudioFileError::Case::open, sf_strerror(nullptr));
    // Closes the file on every way out, including the throws below.
    const std::unique_ptr<SNDFILE, int (*)(SNDFILE*)> closing(file, sf_close);
    // The block is sized for the output's channels, so a different count would make the reads
    // overrun it.
    if (info.channels != channels) throw JoinError::verificationFailed();
    if (sf_seek(file, region.sourceStartFrame, SEEK_SET) != region.sourceStartFrame)
        throw JoinError::verificationFailed();
    std::vector<std::int16_t> block(std::size_t(chunkFrames * channels));
    std::int64_t copied = 0;
    while (copied < region.length()) {
        checkCancelled(cancel);
        // Counted in frames, not samples: a stereo frame fills two entries of the block. The
        // minimum keeps the last read inside the region.
        const sf_count_t got = sf_readf_short(file, block.data(), std::min(region.length() - copied, chunkFrames));
        // A file that ends before the region does is an error; without this the loop would never
        // finish.
        if (got <= 0) throw JoinError::verificationFailed();
        writer.writeShorts(block.data(), got);
        copied += got;
    }
    return copied;
}

// One joined file from its plan: silence between the regions, each region
// read from its rendered source with the source's gain.
void writeJoined(const JoinedFilePlan& plan, const std::vector<Rendered>& sources, const AudioBufferFormat& format,
                 const fs::path& to, const CancelToken* cancel) {
    // Both buffers are reused for the whole file. Nothing here stores sound in the silence buffer,
    // so it can be written as often as a gap needs.
    auto silence = AudioPCMBuffer::makeProcessing(format.sampleRate, format.channels, chunkFrames);
    auto buffer = AudioPCMBuffer::makeProcessing(format.sampleRate, format.channels, chunkFrames);
    if (!silence || !buffer || silence->floats.empty()) throw AudioDecodeError::empty();
    auto writer = create(to, settings(format));
    std::int64_t written = 0;
    for (const auto& region : plan.regions) {
        // written is the position in the output. If it stands at 1000 and the next region starts
        // at 1500, 500 silent frames are added. Regions must come in ascending order, since a
        // start already passed adds no silence and cannot move back.
        while (written < region.startFrame) {
            checkCancelled(cancel);
            const std::int64_t frames = std::min(region.startFrame - written, chunkFrames);
            writer->write(*silence, 0, frames);
            written += frames;
        }
        const Rendered& source = sources.at(std::size_t(region.sourceIndex));
        if (source.gainDB == 0) {
            written += copyFrames(source.path, region, format.channels, *writer, cancel);
            continue;
        }
        auto input = AudioFile::open(source.path);
        if (input->channels() != format.channels) throw JoinError::verificationFailed();
        input->setFramePosition(region.sourceStartFrame);
        // Decibels to a factor: -6 dB gives about 0.501 and +6 dB about 1.995.
        const float scale = source.gainDB != 0 ? float(std::pow(10.0, double(source.gainDB) / 20)) : 1.0f;
        const std::int64_t end = region.sourceStartFrame + region.length();
        for (std::int64_t position = region.sourceStartFrame; position < end;) {
            checkCancelled(cancel);
            // Reset so that the length from the previous pass cannot be mistaken for newly read
            // frames.
            buffer->frameLength = 0;
            input->read(*buffer, std::min(end - position, chunkFrames));
            if (buffer->frameLength <= 0) throw JoinError::verificationFailed();
            if (source.gainDB != 0)
                for (int c = 0; c < buffer->channels; ++c) {
                    float* x = buffer->floatChannel(c);
                    for (std::int64_t f = 0; f < buffer->frameLength; ++f) x[f] *= scale;
                }
            writer->write(*buffer);
            // Advances by what was read, not by what was asked for, so a short read is continued
            // on the next pass.
            position += buffer->frameLength;
            written += buffer->frameLength;
        }
    }
    // Closed here so that the file is complete before cues are added and it is opened again.
    writer->close();
}

// Runs after the cues are added, so it also catches damage done by that step. The reopened file
// must have the planned frame count, the join's rate, the expected channels and 16-bit samples.
void verifyJoined(const fs::path& path, const JoinedFilePlan& plan, const AudioBufferFormat& format) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) throw JoinError::verificationFailed();
    sf_close(file);
    const auto stored = AudioFileSettings::read(path);
    if (info.frames != plan.frameCount() || info.samplerate != int(JoinPlanner::sampleRate) ||
        info.channels != format.channels || !stored || stored->linearPCMBitDepth != std::optional<std::int64_t>(16))
        throw JoinError::verificationFailed();
}

// The calls for files inside the work folder: steps and renames as the
// caller's, without flushing to disk what is only ever read back from the
// page cache and then moved out (as a split export does).
class WorkFolderCalls : public FileSystemCalls {
public:
    // Holds a reference only, so the outer calls must outlive this object.
    explicit WorkFolderCalls(FileSystemCalls& outer) : outer_(outer) {}
    void syncFile(const fs::path&) override {}
    void syncDirectory(const fs::path&) override {}
    int renameAt(const fs::path& from, const fs::path& to, unsigned flags) override {
        return outer_.renameAt(from, to, flags);
    }
    void step(std::string_view name) override { outer_.step(name); }

private:
    FileSystemCalls& outer_;
};

// What a failed export must undo: the work folder always, the files already
// moved out when it did not finish.
struct Cleanup {
    // Stays empty until the folder has been created, so an earlier failure deletes nothing.
    fs::path workFolder;
    std::vector<fs::path> moved;
    bool finished = false;

    // Uses the forms that report through an error code, because an exception from a destructor
    // during unwinding would end the program. The work folder goes after a success too.
    ~Cleanup() {
        std::error_code ignored;
        if (!workFolder.empty()) fs::remove_all(workFolder, ignored);
        if (finished) return;
        for (const auto& path : moved) fs::remove(path, ignored);
    }
};

}  // namespace

AudioBufferFormat outputFormat(bool mono) {
    return AudioBufferFormat::processing(JoinPlanner::sampleRate, mono ? 1 : 2);
}

JoinWriteSettings settings(const AudioBufferFormat& format) {
    JoinWriteSettings settings;
    settings.sampleRate = format.sampleRate;
    settings.channels = format.channels;
    return settings;
}

// Only the exact extension ".wav" chooses WAV; everything else, including ".WAV", becomes CAF.
std::unique_ptr<SndfileSampleWriter> create(const fs::path& path, const JoinWriteSettings& settings) {
    // Little-endian in either container, as the settings say.
    const int container = (path.extension() == ".wav" ? SF_FORMAT_WAV : SF_FORMAT_CAF) | SF_ENDIAN_LITTLE;
    return std::make_unique<SndfileSampleWriter>(path, container,
                                                 ExportFormat::SampleFormat{settings.bitDepth, settings.isFloat},
                                                 settings.channels, settings.sampleRate);
}

std::vector<JoinedOutput> exportWithRegions(const std::vector<JoinSource>& given, const JoinSettings& joinSettings,
                                            const std::string& name, const fs::path& folder, bool matchLevels,
                                            const CancelToken* cancel, FileSystemCalls& calls) {
    checkCancelled(cancel);
    if (!joinSettings.isValid() || given.empty()) throw JoinError::invalidSettings();
    std::vector<JoinSource> sources;
    sources.reserve(given.size());
    // All sources are checked before the first folder is made, so one bad source leaves nothing on
    // disk.
    for (const auto& source : given) sources.push_back(preflight(source, cancel));

    const fs::path destination(filesystemPath(folder));
    calls.step("create folder");
    fs::create_directories(destination);
    Cleanup cleanup;
    calls.step("create work folder");
    // Placed inside the destination, so the final moves are renames within one folder tree and
    // need no copying.
    const fs::path work = destination / (std::string(workFolderPrefix) + randomUUIDString());
    // create_directory returns false when the folder already exists. That is an error, because
    // Cleanup would later delete a folder this export did not make.
    if (!fs::create_directory(work)) throw PosixError("mkdir", EEXIST);
    cleanup.workFolder = work;

    const AudioBufferFormat format = outputFormat(joinSettings.mono);
    std::vector<Rendered> rendered;
    std::vector<std::int64_t> lengths;
    std::vector<std::string> names;
    // lengths, names and rendered are filled in step, one entry per source in the given order, and
    // must stay so for the plan's indexes to fit.
    for (std::size_t i = 0; i < sources.size(); ++i) {
        calls.step("render source");
        checkCancelled(cancel);
        Rendered r;
        r.path = work / ("source-" + std::to_string(i) + ".caf");
        JoinSourceRenderer::write(sources[i], format, r.path, cancel);
        r.frames = lengthOf(r.path);
        // Measured on the rendered file, so trims and edits count. Without level matching the gain
        // stays 0 and the frames are copied unchanged.
        if (matchLevels) r.gainDB = JoinLevelMatcher::gainDB(r.path, cancel);
        lengths.push_back(r.frames);
        names.push_back(sources[i].name);
        rendered.push_back(std::move(r));
    }

    const auto plans = JoinPlanner::plan(lengths, joinSettings);
    const std::string base = JoinNaming::baseName(name);
    std::vector<fs::path> written;
    WorkFolderCalls workCalls(calls);
    for (std::size_t n = 0; n < plans.size(); ++n) {
        calls.step("write file");
        checkCancelled(cancel);
        // File numbers start at 1 while the plan's index starts at 0.
        const fs::path path = work / JoinNaming::fileName(base, std::int64_t(n) + 1);
        writeJoined(plans[n], rendered, format, path, cancel);
        calls.step("add cues");
        // Takes the work folder's calls, which skip the flushing; the final move below uses the
        // caller's own.
        JoinedCueWriter::write(plans[n].regions, names, path, workCalls);
        calls.step("verify file");
        verifyJoined(path, plans[n], format);
        written.push_back(path);
    }

    // Moving starts only when every file has been written and verified, so a failure until now
    // leaves no output behind.
    std::vector<JoinedOutput> outputs;
    for (std::size_t n = 0; n < written.size(); ++n) {
        calls.step("move file");
        checkCancelled(cancel);
        // A name taken after this look fails the move: nothing is replaced.
        const fs::path target = SampleExporter::uniqueURL(destination, written[n].filename().string());
        AtomicFileReplace::moveNoReplace(written[n], target, calls);
        // Recorded after the move has succeeded, so Cleanup never removes a file that someone else
        // put under this name. A cancel between two moves takes back the earlier ones.
        cleanup.moved.push_back(target);
        outputs.push_back({target, plans[n].regions});
    }
    // From here Cleanup keeps the moved files and removes only the work folder.
    cleanup.finished = true;
    return outputs;
}

// The same export for callers that need only the paths; the regions are dropped.
std::vector<fs::path> exportFiles(const std::vector<JoinSource>& sources, const JoinSettings& settings,
                                  const std::string& name, const fs::path& folder, bool matchLevels,
                                  const CancelToken* cancel) {
    std::vector<fs::path> urls;
    for (auto& output : exportWithRegions(sources, settings, name, folder, matchLevels, cancel))
        urls.push_back(std::move(output.url));
    return urls;
}

}  // namespace JoinExporter

}  // namespace velk
