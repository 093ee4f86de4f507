/*
 * Renders a sample through an effect chain into a new stereo float WAV. When an effect is active,
 * write works in three passes: it renders the trimmed source to a private folder, has a host
 * process apply the chain to that file, then checks the host's output and copies it to the
 * destination. writeInProcess runs the chain in the calling process instead. Both go through
 * renderInProcess, which reads, processes and saves, and the destination changes only in the last
 * step of the save. Failures and cancellation leave as exceptions, and the temporaries are removed
 * by their owners' destructors.
 */
#include "VelkCore/Features/Music/Effects/EffectBounce.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include "VelkCore/Features/Audio/Decoding/AudioDecoder.hpp"
#include "VelkCore/Features/Audio/Decoding/AudioFile.hpp"
#include "VelkCore/Features/Audio/Decoding/SndfileDescriptor.hpp"
#include "VelkCore/Features/Music/Effects/FiniteSamples.hpp"
#include "VelkCore/Features/Music/Effects/VST3Error.hpp"
#include "VelkCore/Features/Music/Effects/Host/VST3HostRequest.hpp"
#include "VelkCore/Features/Music/Effects/VST3Instance.hpp"
#include "VelkCore/Features/Music/Trim/AudioConvert.hpp"
#include "VelkCore/Features/Music/Trim/EditRender.hpp"
#include "VelkCore/Features/Music/Trim/TrimRender.hpp"
#include "VelkCore/Support/Concurrency/CancelToken.hpp"
#include "VelkCore/Support/Files/AtomicFileReplace.hpp"
#include "VelkCore/Support/Files/Locks/HeartbeatFile.hpp"
#include "VelkCore/Support/Files/PosixError.hpp"
#include "VelkCore/Support/Files/TempDirectory.hpp"
#include "VelkCore/Support/Text/RandomUUID.hpp"

namespace velk::EffectBounce {

namespace fs = std::filesystem;

namespace {

constexpr const char* notVerified = "The bounce could not be verified. Nothing was saved.";
constexpr const char* protectedDestination = "Choose a new file name. Original samples are only read, never changed.";
constexpr std::int64_t writeChunkFrames = 16'384;

// Both channels in one block, as the readers deliver them: the left channel's
// frames from `first`, the right's `stride` later. Dropping frames at either
// end moves nothing.
struct StereoAudio {
    std::vector<float> samples;
    // The distance between the channels, fixed when the block is made. It stays put when first or
    // count changes, so trimming never has to move the right channel.
    std::size_t stride = 0;
    std::size_t first = 0;
    std::size_t count = 0;
    double rate = 0;

    std::int64_t frames() const { return static_cast<std::int64_t>(count); }
    float* left() { return samples.data() + first; }
    float* right() { return samples.data() + stride + first; }
    const float* left() const { return samples.data() + first; }
    const float* right() const { return samples.data() + stride + first; }
};

// What a save put on disk.
struct SavedAudio {
    std::int64_t frames = 0;
    double rate = 0;
};

// The callback runs before the cancel check, so a token cancelled inside the callback takes effect
// at that same checkpoint.
void reach(const Watch& watch, std::string_view checkpoint, const CancelToken* cancel) {
    if (watch.checkpoint) watch.checkpoint(checkpoint);
    checkCancelled(cancel);
}

// A path as given with one trailing "/" dropped (not from "/" itself).
fs::path withoutTrailingSlash(const fs::path& path) {
    std::string text = path.native();
    if (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

// lstat makes a dangling link count as existing. The trailing "/" has to go first, since it would
// make lstat follow the link.
bool itemExists(const fs::path& path) {
    struct stat info {};
    return ::lstat(withoutTrailingSlash(path).c_str(), &info) == 0;
}

// Device and inode together name the file itself, so two hard links, or a link and its target,
// compare equal. A path that cannot be looked up has no identity.
std::optional<std::pair<dev_t, ino_t>> fileIdentity(const fs::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    return std::pair{info.st_dev, info.st_ino};
}

fs::path standardized(const fs::path& path) { return AtomicFileReplace::resolvedTarget(path).lexically_normal(); }

// Refuses a destination that is the source or one of the originals, by resolved path or by
// identity. The identity test catches what paths cannot: "/a/kick.wav" and "/b/copy.wav" are one
// file if they are hard links to each other.
void protect(const fs::path& source, const fs::path& destination, const std::vector<fs::path>& originals,
             const CancelToken* cancel, const Watch& watch) {
    const fs::path target = standardized(destination);
    const auto targetIdentity = fileIdentity(target);
    // Nothing at the target means nothing to overwrite. An item that exists but has no identity
    // still goes on to the comparison by path.
    if (!targetIdentity && !itemExists(target)) return;
    std::vector<fs::path> guarded{source};
    guarded.insert(guarded.end(), originals.begin(), originals.end());
    for (const fs::path& original : guarded) {
        reach(watch, "protect", cancel);
        const auto identity = fileIdentity(original);
        if (standardized(original) == target || (identity && targetIdentity && identity == targetIdentity))
            throw VST3Error::message(protectedDestination);
    }
}

// Returns two channels at the file's own rate, whatever the source was. The destination is checked
// before the source is opened, so a refused bounce costs no decoding.
StereoAudio readRegion(const fs::path& source, const std::optional<SampleTrim>& trim, const fs::path& destination,
                       const std::vector<fs::path>& protectedSources, const CancelToken* cancel, const Watch& watch) {
    reach(watch, "read", cancel);
    protect(source, destination, protectedSources, cancel, watch);
    auto file = AudioFile::open(source);
    std::shared_ptr<const AudioPCMBuffer> buffer;
    // A trimmed region gets at least the declick length at both ends, and a longer fade-out is
    // kept. Without a trim the whole file is read with no fades, edits or denoising, which is what
    // the later passes over already rendered audio need.
    if (trim) {
        buffer = TrimRender::read(*file, source, trim->start, trim->end, SampleTrim::declick,
                                  std::max(trim->fadeOut, SampleTrim::declick), trim->edit, DenoiseSource::standard(),
                                  std::nullopt, EditRender::exportFrameLimit);
    } else {
        buffer = TrimRender::read(*file, source, 0, std::nullopt, 0, 0, std::nullopt, DenoiseSource::none(),
                                  std::nullopt, EditRender::exportFrameLimit);
    }
    if (buffer->channels > 2) throw VST3Error::message("Effects currently support mono and stereo samples.");
    const auto stereo = AudioBufferFormat::processing(buffer->sampleRate, 2);
    if (!stereo.isValid()) throw AudioDecodeError::empty();
    if (buffer->channels == 1) buffer = AudioConvert::convert(buffer, stereo, true);
    // From here on the code relies on at least one frame and exactly two planar float channels.
    if (buffer->frameLength < 1 || !buffer->isPlanarFloat() || buffer->channels != 2) throw AudioDecodeError::empty();
    StereoAudio audio;
    audio.rate = buffer->sampleRate;
    // The right channel starts after the buffer's capacity, not after its used length, so the
    // stride must come from the capacity.
    audio.stride = static_cast<std::size_t>(buffer->frameCapacity);
    audio.count = static_cast<std::size_t>(buffer->frameLength);
    // A buffer held only here (the read's or the conversion's own) gives up
    // its samples rather than being copied.
    if (buffer.use_count() == 1) {
        audio.samples = std::move(std::const_pointer_cast<AudioPCMBuffer>(buffer)->floats);
    } else {
        audio.samples = buffer->floats;
    }
    return audio;
}

// A rate that is zero, negative, infinite or NaN gives 0, and the ceiling bounds the rest, so the
// frame counts derived from it stay small enough to convert to integers.
double safeTailRate(double rate) { return rate > 0 && std::isfinite(rate) ? std::min(rate, tailRateCeiling) : 0; }

// One effect over the whole sound: blocks of 512 frames through two reused
// work buffers into output channels allocated once, silence fed for the
// latency and the tail, and the latency's frames dropped at the end.
StereoAudio processEffect(const StereoAudio& audio, VST3Instance& instance, const std::vector<VST3Parameter>& parameters,
                          std::int64_t latency, std::int64_t tail, const std::optional<fs::path>& heartbeat,
                          const CancelToken* cancel, const Watch& watch) {
    const PluginBridge& bridge = PluginBridge::current();
    const std::int64_t inputFrames = audio.frames();
    // For 1000 input frames, a latency of 64 and a tail of 500 this is 1564 frames, processed as
    // blocks of 512, 512, 512 and 28.
    const std::int64_t total = inputFrames + latency + tail;
    StereoAudio out;
    out.rate = audio.rate;
    out.stride = static_cast<std::size_t>(total);
    out.count = static_cast<std::size_t>(total);
    out.samples.assign(2 * out.stride, 0.0f);
    std::vector<float> workLeft(blockFrames), workRight(blockFrames);
    std::vector<std::uint32_t> ids;
    std::vector<double> values;
    // The ids and values are parallel arrays, so both must be filled in the same order.
    for (const VST3Parameter& parameter : parameters) {
        ids.push_back(parameter.id);
        values.push_back(sanitizedParameterValue(parameter.value));
    }
    // The watch may supply its own clock, so the heartbeat timing does not have to depend on real
    // time.
    const auto now = [&] { return watch.clock ? watch.clock() : std::chrono::steady_clock::now(); };
    std::optional<std::chrono::steady_clock::time_point> lastBeat;

    for (std::int64_t p = 0; p < total; p += static_cast<std::int64_t>(blockFrames)) {
        reach(watch, "block", cancel);
        const std::int64_t count = std::min<std::int64_t>(static_cast<std::int64_t>(blockFrames), total - p);
        // Input frames in this block. With 1000 input frames the blocks at 0, 512 and 1024 are fed
        // 512, 488 and 0, and the rest of each block is silence.
        const std::int64_t fed = std::max<std::int64_t>(0, std::min(inputFrames - p, count));
        // Past the input the effect is fed silence (its latency and tail).
        if (fed > 0) {
            std::copy_n(audio.left() + p, fed, workLeft.begin());
            std::copy_n(audio.right() + p, fed, workRight.begin());
        }
        // The work buffers still hold the previous block's output, so the part without input has
        // to be cleared each time.
        std::fill(workLeft.begin() + fed, workLeft.begin() + count, 0.0f);
        std::fill(workRight.begin() + fed, workRight.begin() + count, 0.0f);
        // Parameter values go in with the first block only; later blocks pass a change count of 0.
        const auto changes = p == 0 ? static_cast<std::int32_t>(ids.size()) : 0;
        if (bridge.process(instance.effect(), workLeft.data(), workRight.data(), static_cast<std::int32_t>(count),
                           ids.data(), values.data(), changes) == 0)
            throw VST3Error::message("The effect could not process this sample. The original file is unchanged.");
        // Checked before copying, so a NaN or an infinity never reaches the output or the next
        // effect.
        if (!allFiniteSamples(workLeft.data(), static_cast<std::size_t>(count)) ||
            !allFiniteSamples(workRight.data(), static_cast<std::size_t>(count)))
            throw VST3Error::message("The effect produced invalid audio. Nothing was saved.");
        std::copy_n(workLeft.begin(), count, out.left() + p);
        std::copy_n(workRight.begin(), count, out.right() + p);
        if (heartbeat) {
            const auto time = now();
            // The first block touches the file at once because lastBeat is empty; after that it is
            // touched only when the interval has passed, not at every block.
            if (!lastBeat || time - *lastBeat >= std::chrono::duration<double>(heartbeatInterval)) {
                HeartbeatFile::touch(*heartbeat);
                lastBeat = time;
            }
        }
    }
    // An effect with a latency of 64 delivers its first real frame at index 64. Moving the start
    // there lines the sound up with the input: of the 1564 frames above, 1500 remain, the input's
    // length plus the tail.
    out.first = static_cast<std::size_t>(latency);
    out.count -= static_cast<std::size_t>(latency);
    return out;
}

// Replaces the audio with one effect's output. Latency and tail are asked for after prepare, which
// is given the sample rate.
void renderEffect(StereoAudio& audio, const EffectSlot& slot, double tailSeconds,
                  const std::optional<fs::path>& heartbeat, const CancelToken* cancel, const Watch& watch) {
    reach(watch, "effect", cancel);
    VST3Instance instance(slot);
    instance.prepare(audio.rate, false);
    const PluginBridge& bridge = PluginBridge::current();
    const std::int64_t latency = bridge.latency(instance.effect());
    // Refused before processEffect, which would allocate and render that many extra frames.
    if (latency > static_cast<std::int64_t>(audio.rate * latencyLimitSeconds)) {
        instance.close();
        throw VST3Error::message("This effect reports more than 30 seconds of latency.");
    }
    // The effect's own tail passes through tailFrames, so a huge reported value cannot set the
    // length of the render.
    const std::int64_t tail = tailFrames(audio.rate, tailSeconds, bridge.tail(instance.effect()));
    // The instance closes however this ends, before the next effect loads.
    audio = processEffect(audio, instance, slot.parameters, latency, tail, heartbeat, cancel, watch);
    instance.close();
}

// Cuts a silent end to 5 ms after its last sound; an all-silent sound keeps
// one frame, so the result is never an empty file.
void removeSilentTail(StereoAudio& audio, const CancelToken* cancel, const Watch& watch) {
    std::int64_t end = audio.frames();
    const float* left = audio.left();
    const float* right = audio.right();
    const auto silent = [&](std::int64_t frame) {
        // A frame is silent only when both channels are at or below the threshold; sound in one
        // channel is enough to keep it.
        return std::fabs(left[frame]) <= silenceThreshold && std::fabs(right[frame]) <= silenceThreshold;
    };
    while (end > 0 && silent(end - 1)) {
        // The cancel check runs only on frames divisible by the stride, which keeps a long silent
        // scan both cheap and possible to stop.
        if ((end - 1) % silenceScanStride == 0) reach(watch, "silence", cancel);
        --end;
    }
    const std::int64_t margin = static_cast<std::int64_t>(safeTailRate(audio.rate) * tailMarginSeconds);
    // The margin never reaches past the audio there is: with sound up to frame 1000 of 1100 and a
    // margin of 240, 1100 frames are kept, not 1240.
    const std::int64_t keep = end > 0 ? std::min(end + margin, audio.frames()) : std::min<std::int64_t>(1, audio.frames());
    audio.count = static_cast<std::size_t>(keep);
}

// Owns a libsndfile handle, which may be null after a failed open. The destructor closes without
// reporting errors, so code that writes must call close itself to learn whether the file was
// finished.
class SoundFileHandle {
public:
    explicit SoundFileHandle(SNDFILE* file) : file_(file) {}
    ~SoundFileHandle() {
        if (file_) sf_close(file_);
    }
    SoundFileHandle(const SoundFileHandle&) = delete;
    SoundFileHandle& operator=(const SoundFileHandle&) = delete;
    SNDFILE* get() const { return file_; }
    void close() {
        if (file_ && sf_close(file_) != 0) {
            // Cleared before the throw, because the handle is gone even when closing fails and the
            // destructor must not close it again.
            file_ = nullptr;
            throw AudioFileError(AudioFileError::Case::read, "the bounce could not be finished");
        }
        file_ = nullptr;
    }

private:
    SNDFILE* file_;
};

// Removes the save temporary however the save ends.
class BounceTemporary {
public:
    explicit BounceTemporary(fs::path path) : path_(std::move(path)) {}
    ~BounceTemporary() {
        std::error_code ignored;
        // After a successful save the temporary has already been moved away, and removing a
        // missing path does nothing. Errors are ignored because a destructor must not throw.
        fs::remove(path_, ignored);
    }
    BounceTemporary(const BounceTemporary&) = delete;
    BounceTemporary& operator=(const BounceTemporary&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// Interleaves the two planar channels through one reused buffer, so the extra memory does not grow
// with the sound. 40000 frames are written as 16384, 16384 and 7232.
void writeFloatWav(const fs::path& file, const StereoAudio& audio) {
    SF_INFO format{};
    format.samplerate = static_cast<int>(audio.rate);
    format.channels = 2;
    format.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT | SF_ENDIAN_LITTLE;
    SoundFileHandle written(sf_open(file.c_str(), SFM_WRITE, &format));
    if (!written.get())
        throw AudioFileError(AudioFileError::Case::open, "the bounce could not be written: " + std::string(sf_strerror(nullptr)));
    std::vector<float> interleaved(static_cast<std::size_t>(writeChunkFrames) * 2);
    const float* left = audio.left();
    const float* right = audio.right();
    for (std::int64_t start = 0; start < audio.frames(); start += writeChunkFrames) {
        const std::int64_t count = std::min(writeChunkFrames, audio.frames() - start);
        for (std::int64_t i = 0; i < count; ++i) {
            interleaved[static_cast<std::size_t>(2 * i)] = left[start + i];
            interleaved[static_cast<std::size_t>(2 * i + 1)] = right[start + i];
        }
        // Fewer frames than asked for means the write failed, for example on a full disk.
        if (sf_writef_float(written.get(), interleaved.data(), count) != count)
            throw AudioFileError(AudioFileError::Case::read,
                                 "the bounce could not be written: " + std::string(sf_strerror(written.get())));
    }
    // Closing explicitly turns a failure to finish the file into an exception; the destructor
    // would hide it.
    written.close();
}

// The file's frames, channels and rate as libsndfile reads its header.
std::optional<SF_INFO> soundFileInfo(int descriptor) {
    SF_INFO info{};
    SoundFileHandle file(openSndfileOnCopy(descriptor, SFM_READ, info));
    if (!file.get()) return std::nullopt;
    return info;
}

// Writes a temporary beside the destination, reads its header back, and only then puts it in
// place. Being in the same folder, the temporary can be renamed into place instead of copied, so a
// half-written file never appears under the final name.
SavedAudio save(const StereoAudio& audio, const fs::path& destination, const CancelToken* cancel, const Watch& watch) {
    const BounceTemporary temporary(destination.parent_path() /
                                    (std::string(temporaryPrefix) + randomUUIDString() + ".wav"));
    // The frame count must stay below 2^32 and the rate must fit the int that the WAV writer
    // takes. Writing the test as !(rate >= 1) also rejects NaN.
    if (audio.frames() >= (std::int64_t(1) << 32) || !(audio.rate >= 1) || audio.rate > std::numeric_limits<int>::max())
        throw AudioDecodeError::empty();
    writeFloatWav(temporary.path(), audio);
    {
        const int descriptor = ::open(temporary.path().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (descriptor < 0) throw PosixError("open", errno);
        const auto info = soundFileInfo(descriptor);
        ::close(descriptor);
        // Compares what is really on disk with what was meant to be written, and throws before the
        // destination has been touched.
        if (!info || info->frames != audio.frames() || info->channels != 2) throw VST3Error::message(notVerified);
    }
    // The last point at which a cancel leaves the destination as it was.
    reach(watch, "replace", cancel);
    const fs::path target = withoutTrailingSlash(destination);
    if (itemExists(target)) {
        AtomicFileReplace::replaceItem(target, temporary.path());
    } else {
        // Never over a file that appeared after the check: another bounce
        // may have been given the same free name.
        AtomicFileReplace::moveNoReplace(temporary.path(), target);
    }
    return {audio.frames(), audio.rate};
}

// False for an empty chain and for one whose slots are all bypassed; both need no plug-in at all.
bool hasActiveEffect(const EffectChain& chain) {
    return std::any_of(chain.begin(), chain.end(), [](const EffectSlot& slot) { return !slot.bypass; });
}

// Applies the active effects in chain order, each working on the output of the one before, so the
// tails add up along the chain. With an empty chain it is a plain read and save.
SavedAudio renderInProcess(const fs::path& source, const std::optional<SampleTrim>& trim, const EffectChain& chain,
                           const fs::path& destination, double tailSeconds, const std::vector<fs::path>& protectedSources,
                           const std::optional<fs::path>& heartbeat, const CancelToken* cancel, const Watch& watch) {
    StereoAudio audio = readRegion(source, trim, destination, protectedSources, cancel, watch);
    for (const EffectSlot& slot : chain)
        if (!slot.bypass) renderEffect(audio, slot, tailSeconds, heartbeat, cancel, watch);
    reach(watch, "rendered", cancel);
    // Only audio that went through an effect loses its silent end; a plain copy keeps the silence
    // that belongs to the sample.
    if (hasActiveEffect(chain)) removeSilentTail(audio, cancel, watch);
    return save(audio, destination, cancel, watch);
}

// The private folder of one render job; gone however the bounce ends.
class BounceJobFolder {
public:
    BounceJobFolder() : path_(TempDirectory::root() / (std::string(jobFolderPrefix) + randomUUIDString())) {
        // mkdir fails if the name already exists, so the folder is always a new one, and mode 0700
        // keeps other users out. If this throws, the destructor does not run and nothing is
        // removed.
        if (::mkdir(path_.c_str(), 0700) != 0) throw PosixError("mkdir", errno);
    }
    ~BounceJobFolder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    BounceJobFolder(const BounceJobFolder&) = delete;
    BounceJobFolder& operator=(const BounceJobFolder&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// The host runs plug-in code of other makers: its output is read only when
// it is a regular file of two channels at the input's rate, no longer than
// the input and the longest tails the effects may add.
void checkHostOutput(const fs::path& output, const SavedAudio& input, std::size_t effects) {
    // O_NONBLOCK keeps the open from hanging if a named pipe lies at this path, and O_NOFOLLOW
    // refuses a link.
    const int descriptor = ::open(output.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) throw VST3Error::message(notVerified);
    struct stat info {};
    // The type is asked of the open descriptor, not the path, so the file checked is the file
    // whose header is read next.
    const bool regular = ::fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode);
    const auto sound = regular ? soundFileInfo(descriptor) : std::nullopt;
    ::close(descriptor);
    // Each active effect may add up to the cap that tailFrames applies. If that cap came to 100
    // frames, an input of 1000 frames through two effects could return at most 1200.
    const std::int64_t most =
            input.frames + static_cast<std::int64_t>(effects) *
                                   static_cast<std::int64_t>(safeTailRate(input.rate) * maximumTailSeconds);
    if (!sound || sound->channels != 2 || static_cast<double>(sound->samplerate) != input.rate || sound->frames > most)
        throw VST3Error::message(notVerified);
}

}  // namespace

// Takes the longer of the effect's tail and the user's, then caps it. At a safe rate of 48000, 2
// seconds from the user make 96000 frames; an effect reporting 120000 wins if the cap allows it,
// and one reporting the largest 32-bit value gets exactly the cap.
std::int64_t tailFrames(double rate, double tailSeconds, std::uint32_t pluginTail) {
    const double safeRate = safeTailRate(rate);
    // NaN and infinity are sorted out before the clamp and give the default; a negative length
    // becomes 0.
    const double userSeconds = std::isfinite(tailSeconds) ? std::clamp(tailSeconds, 0.0, maximumTailSeconds)
                                                          : defaultTailSeconds;
    const auto userTail = static_cast<std::int64_t>(safeRate * userSeconds);
    const auto most = static_cast<std::int64_t>(safeRate * maximumTailSeconds);
    return std::min(std::max<std::int64_t>(pluginTail, userTail), most);
}

// Loads the effects into the calling process, so a crash in a plug-in ends that process too. The
// heartbeat file, when given, is touched while blocks are being processed.
void writeInProcess(const fs::path& source, const std::optional<SampleTrim>& trim, const EffectChain& chain,
                    const fs::path& destination, double tailSeconds, const std::vector<fs::path>& protectedSources,
                    const std::optional<fs::path>& heartbeat, const CancelToken* cancel, const Watch& watch) {
    renderInProcess(source, trim, chain, destination, tailSeconds, protectedSources, heartbeat, cancel, watch);
}

void write(const fs::path& source, const std::optional<SampleTrim>& trim, const EffectChain& chain,
           const fs::path& destination, double tailSeconds, const std::vector<fs::path>& protectedSources,
           const CancelToken* cancel, const Watch& watch) {
    // Nothing has to be loaded here, so no host is started and no job folder is made.
    if (!hasActiveEffect(chain)) {
        renderInProcess(source, trim, {}, destination, tailSeconds, protectedSources, std::nullopt, cancel, watch);
        return;
    }
    // The first pass writes into the job folder and so cannot notice a protected destination.
    // Checking now refuses it before any rendering is done.
    protect(source, destination, protectedSources, cancel, watch);
    const BounceJobFolder folder;
    const fs::path input = folder.path() / inputName;
    const fs::path output = folder.path() / outputName;
    // Trim, fades and edits are applied in this pass, so the host receives finished stereo audio
    // and no trim. The frames and rate it returns are the measure for the host's output later.
    const SavedAudio prepared = renderInProcess(source, trim, {}, input, tailSeconds, {}, std::nullopt, cancel, watch);

    EffectChain sanitized;
    for (const EffectSlot& slot : chain) sanitized.push_back(slot.sanitized());
    VST3HostRequest request;
    request.operation = VST3HostRequest::Operation::render;
    request.chain = sanitized;
    request.source = input;
    request.destination = output;
    // A tail that is not finite is replaced before it goes into the request; the range is applied
    // by tailFrames.
    request.tailSeconds = std::isfinite(tailSeconds) ? tailSeconds : defaultTailSeconds;
    VST3HostRequest::send(request, hostJobTimeout, std::nullopt, cancel);
    reach(watch, "job", cancel);

    // Bypassed slots are sent along with the chain but add no tail, so they must not raise the
    // length allowed for the output.
    const auto active = static_cast<std::size_t>(
            std::count_if(chain.begin(), chain.end(), [](const EffectSlot& slot) { return !slot.bypass; }));
    // Has to come before the last pass, which decodes the whole output into memory.
    checkHostOutput(output, prepared, active);
    std::vector<fs::path> guarded{source};
    guarded.insert(guarded.end(), protectedSources.begin(), protectedSources.end());
    // No trim and no chain, since both have been applied by now. The source of this pass is the
    // host's output, so the real source has to be added to the guarded files for the destination
    // check to cover it again.
    renderInProcess(output, std::nullopt, {}, destination, tailSeconds, guarded, std::nullopt, cancel, watch);
}

}  // namespace velk::EffectBounce
