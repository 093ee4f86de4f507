/*
 * Renders a drum pattern and a melody into one loop that joins its own start, and saves it as a
 * tagged 24-bit WAV file. write settles tempo and length, then render decodes the sounds, asks the
 * sequencer for one pass of events, mixes them with wrap-around and limits the sum. The samples
 * and then the tags go into a temporary file beside the destination, and publish puts it in place
 * as the last step, so a failure before that leaves an existing file at the destination untouched.
 */
#include "VelkCore/Features/Music/Loops/LoopExporter.hpp"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>
#include <numeric>
#include <set>
#include <unordered_set>

#include "VelkCore/Features/Library/Export/SndfileSampleWriter.hpp"
#include "VelkCore/Features/Library/Metadata/WavMetadataWriter.hpp"
#include "VelkCore/Features/Music/Melody/MelodyVoice.hpp"
#include "VelkCore/Features/Music/Playback/AudioBufferCache.hpp"
#include "VelkCore/Features/Music/Playback/OutputLimiter.hpp"
#include "VelkCore/Features/Music/Sequencing/DrumSequencer.hpp"
#include "VelkCore/Features/Music/Trim/EditRender.hpp"
#include "VelkCore/Features/Music/Trim/TrimRender.hpp"
#include "VelkCore/Model/Editing/SampleEdit.hpp"
#include "VelkCore/Support/Audio/AudioTime.hpp"
#include "VelkCore/Support/Audio/ID3Writer.hpp"
#include "VelkCore/Support/Files/AtomicFileReplace.hpp"
#include "VelkCore/Support/Files/PosixError.hpp"
#include "VelkCore/Support/Text/NumberText.hpp"
#include "VelkCore/Support/Text/Plural.hpp"
#include "VelkCore/Support/Text/RandomUUID.hpp"
#include "VelkCore/Support/Text/UnicodeText.hpp"
#include "VelkCore/Support/Logging/Log.hpp"

namespace velk {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using Sound = std::shared_ptr<const AudioPCMBuffer>;

LoopExportError LoopExportError::tooLong(double minutes) {
    return LoopExportError(Case::tooLong, "This loop is " + Plural::decimal(minutes, 1) +
                                              " minutes long. Export loops up to 10 minutes.");
}

LoopExportError LoopExportError::cannotWrite(const std::string& detail) {
    return LoopExportError(Case::cannotWrite, "The loop could not be saved: " + detail);
}

LoopExportError LoopExportError::nothingToPlay() {
    return LoopExportError(Case::nothingToPlay, "The drum machine and the melody have nothing to play yet.");
}

namespace {

// The sample ids the loop plays, drums first, each once; ids below 1 are no sound.
std::vector<std::int64_t> usedIDs(const LoopExportRequest& request) {
    std::vector<std::int64_t> ids;
    const auto take = [&](std::int64_t id) {
        if (id >= 1 && std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
    };
    for (const auto& track : request.drums.tracks) take(track.sampleID);
    for (const auto& track : request.melody.tracks)
        if (track.sampleID) take(*track.sampleID);
    return ids;
}

// The result keeps the order of the request's sources, not that of the tracks, and leaves out
// sources without an id. tagsFor relies on this order when it picks the first category.
std::vector<LoopExportSource> usedSources(const LoopExportRequest& request) {
    const auto ids = usedIDs(request);
    std::vector<LoopExportSource> used;
    for (const auto& source : request.sources)
        if (source.sampleID && std::find(ids.begin(), ids.end(), *source.sampleID) != ids.end())
            used.push_back(source);
    return used;
}

// One active drum step makes the category "Drum Loop"; otherwise the first source with a category
// decides, and "Keys" fills in. Keywords are lowercased before they are compared, so "Warm" and
// "warm" give a single "warm", kept at its first place.
std::pair<std::string, std::vector<std::string>> tagsFor(const LoopExportRequest& request,
                                                         const std::vector<LoopExportSource>& sources) {
    std::string category;
    if (LoopExporter::anyStepOn(request.drums)) {
        category = "Drum Loop";
    } else {
        for (const auto& source : sources)
            if (!source.category.empty()) {
                category = source.category;
                break;
            }
        if (category.empty()) category = "Keys";
    }
    std::vector<std::string> keywords;
    std::unordered_set<std::string> seen;
    const auto add = [&](const std::string& word) {
        if (word.empty()) return;
        std::string lower = UnicodeText::lowercased(word);
        if (seen.insert(lower).second) keywords.push_back(std::move(lower));
    };
    for (const auto& source : sources) {
        add(source.category);
        for (const auto& tag : source.tags) add(tag);
        for (const auto& mood : source.moods) add(mood);
    }
    return {category, keywords};
}

// A sound in the loop's format; nothing when it cannot be read.
Sound read(const SampleSource& source, const AudioBufferFormat& format) {
    try {
        if (!source.trim) return AudioBufferCache::decode(source.url, format);
        const SampleTrim& trim = *source.trim;
        // The cut edges get at least the shortest fade, so that a trim in mid-wave does not click;
        // a longer fade-out set by the user is kept.
        return TrimRender::read(source.url, trim.start, trim.end, LoopExporter::shortestFade,
                                std::max(trim.fadeOut, LoopExporter::shortestFade), trim.edit,
                                DenoiseSource::standard(), format, LoopExporter::longestTrimmedSound);
    } catch (const std::exception& error) {
        // The caller reports the sound as unreadable.
        Log::goingPast(Log::playback(), "A loop's sound could not be read", error);
        return nullptr;
    }
}

// Adds `frames` frames of `sound` × gain from frame `start` on, wrapping at
// the loop's end; a mono sound feeds both sides.
void addWrapped(AudioPCMBuffer& loop, const AudioPCMBuffer& sound, std::int64_t start, std::int64_t frames,
                float gain) {
    // The loop must have two channels, since both are written whatever the sound has.
    const std::int64_t length = loop.frameLength;
    if (frames <= 0 || length <= 0 || sound.channels < 1) return;
    const float* sources[2] = {sound.floatChannel(0), sound.floatChannel(sound.channels > 1 ? 1 : 0)};
    float* targets[2] = {loop.floatChannel(0), loop.floatChannel(1)};
    // The second modulo brings negative starts into range: with a length of 10, -3 becomes 7. A
    // start rounded up to the loop's end becomes frame 0.
    std::int64_t position = ((start % length) + length) % length;
    std::int64_t done = 0;
    while (done < frames) {
        // A run stops at the loop's end and the rest carries on from frame 0. In a loop of 100
        // frames, 25 frames from 90 on are added as 10 and then 15; a sound longer than the loop
        // goes round again over itself.
        const std::int64_t run = std::min(frames - done, length - position);
        for (int c = 0; c < 2; ++c) {
            const float* from = sources[c] + done;
            float* to = targets[c] + position;
            for (std::int64_t f = 0; f < run; ++f) to[f] += gain * from[f];
        }
        done += run;
        position = 0;
    }
}

// Each start is rounded from its own time in seconds, so rounding errors do not add up along the
// loop.
std::int64_t startFrame(double seconds) {
    return AudioTime::frameCount(seconds, LoopExporter::sampleRate, RoundingRule::toNearestOrAwayFromZero);
}

// Gathers the hit times of each track first, because how long a hit sounds depends on the next hit
// of the same track. Tracks whose sound could not be decoded are passed over.
void mixDrums(const std::vector<DrumEvent>& events, const DrumPattern& pattern,
              const std::map<std::int64_t, Sound>& decoded, double seconds, float gain, AudioPCMBuffer& loop) {
    std::vector<std::vector<double>> hits(pattern.tracks.size());
    for (const auto& event : events) {
        // Written as a negated comparison, the test also drops a time that is not a number.
        if (!(event.time < seconds)) continue;
        for (const auto index : event.tracks)
            if (index >= 0 && index < std::int64_t(hits.size())) hits[std::size_t(index)].push_back(event.time);
    }
    for (std::size_t t = 0; t < pattern.tracks.size(); ++t) {
        auto& times = hits[t];
        const auto found = decoded.find(pattern.tracks[t].sampleID);
        if (times.empty() || found == decoded.end()) continue;
        const AudioPCMBuffer& sound = *found->second;
        // The lookup of the next hit and of the first one needs the times in order. Of two hits at
        // the same time the earlier gets a span of 0 and adds nothing, so the sound is not
        // doubled.
        std::sort(times.begin(), times.end());
        const float trackGain = gain * pattern.tracks[t].volume;
        for (std::size_t i = 0; i < times.size(); ++i) {
            // A hit sounds until the track's next one, the first of the next pass included.
            const double next = i + 1 < times.size() ? times[i + 1] : seconds + times.front();
            // In a loop of 8 seconds with hits at 1 and 6, the first sounds for at most 5 seconds
            // and the second for 3, up to the repeat at 9. A lone hit may fill the whole loop but
            // never overlaps itself.
            const double span = std::max(std::min(seconds, next - times[i]), 0.0);
            const auto frames = std::min(std::int64_t(span * LoopExporter::sampleRate), sound.frameLength);
            addWrapped(loop, sound, startFrame(times[i]), frames, trackGain);
        }
    }
}

// Notes are not cut by the next note of their track as drum hits are: each is added at its full
// shaped length, and overlapping notes sum.
void mixMelody(const std::vector<DrumEvent>& events, const MelodyPattern& melody,
               const std::map<std::int64_t, Sound>& decoded, float gain, AudioPCMBuffer& loop) {
    // Transposed sounds are kept by sample and distance in semitones, so repeated notes, also on
    // other tracks with the same sample, are rendered once.
    std::map<std::pair<std::int64_t, std::int64_t>, Sound> pitched;
    for (const auto& event : events) {
        for (const NoteHit& note : event.notes) {
            if (note.track < 0 || note.track >= std::int64_t(melody.tracks.size())) continue;
            const MelodyTrack& track = melody.tracks[std::size_t(note.track)];
            if (!track.sampleID) continue;
            const auto found = decoded.find(*track.sampleID);
            if (found == decoded.end()) continue;
            const std::int64_t semitones = MelodyVoice::semitones(note.pitch, track.rootNote);
            const auto key = std::make_pair(*track.sampleID, semitones);
            auto at = pitched.find(key);
            if (at == pitched.end()) {
                Sound sound = found->second;
                if (semitones != 0) {
                    SampleEdit edit;
                    edit.speedSemitones = double(semitones);
                    try {
                        sound = EditRender::apply(sound, edit, EditRender::exportFrameLimit);
                    } catch (const std::exception& error) {
                        Log::goingPast(Log::playback(), "A loop's sound could not be transposed", error);
                        // The null is stored like a result, so a transposition that fails is tried
                        // and logged once and the notes that need it stay silent.
                        sound = nullptr;
                    }
                }
                at = pitched.emplace(key, std::move(sound)).first;
            }
            if (!at->second) continue;
            const auto shaped = MelodyVoice::shaped(*at->second, note.duration, note.velocity);
            if (!shaped) continue;
            // Velocity has already gone into the shaped sound, which leaves the track's volume and
            // the overall gain to apply.
            addWrapped(loop, *shaped, startFrame(note.time), shaped->frameLength, gain * track.volume);
        }
    }
}

AudioPCMBuffer render(const LoopExportRequest& request, double bpm, double seconds) {
    // At least one frame, so that the buffer and the wrap-around have a length to work with.
    const std::int64_t frames = std::max<std::int64_t>(startFrame(seconds), 1);
    const auto format = AudioBufferFormat::processing(LoopExporter::sampleRate, LoopExporter::channels);
    if (!format.isValid()) throw LoopExportError::cannotWrite("the audio format is not supported");
    auto made = AudioPCMBuffer::makeProcessing(LoopExporter::sampleRate, LoopExporter::channels, frames);
    if (!made) throw LoopExportError::cannotWrite("not enough memory");
    AudioPCMBuffer loop = std::move(*made);
    // Must be set before mixing, since addWrapped takes the loop's length from it.
    loop.frameLength = frames;

    std::map<std::int64_t, Sound> decoded;
    // A sound that is missing or unreadable does not stop the export: its id stays out of the map
    // and both mixers skip the tracks that use it.
    for (const auto id : usedIDs(request)) {
        const auto source = request.audio.find(id);
        if (source == request.audio.end()) continue;
        if (auto sound = read(source->second, format); sound && sound->isPlanarFloat() && sound->channels >= 1)
            decoded.emplace(id, std::move(sound));
    }

    // A fresh sequencer advanced once over the whole length gives the events of a single pass,
    // drums and melody together.
    DrumSequencer sequencer(0);
    const std::vector<DrumEvent> events = sequencer.advance(0, seconds, bpm, request.drums, request.melody);
    const auto gain = float(std::clamp(request.volume, 0.0, 1.0));
    mixDrums(events, request.drums, decoded, seconds, gain, loop);
    mixMelody(events, request.melody, decoded, gain, loop);
    // The live output's limiter, so the file sounds as the loop did: turned
    // down where it sums past full scale rather than clipped; a loop that
    // stays under the ceiling is written as mixed, to the bit. One pass only
    // follows, so the start is limited as every repeat after the first is
    // heard, and the file joins itself without a jump in level.
    OutputLimiter limiter(LoopExporter::sampleRate);
    limiter.follow(loop.floatChannel(0), loop.floatChannel(1), frames);
    limiter.process(loop.floatChannel(0), loop.floatChannel(1), frames);
    for (int c = 0; c < LoopExporter::channels; ++c) {
        float* samples = loop.floatChannel(c);
        // Bounds whatever the limiter lets through, so that no sample lies beyond full scale when
        // it is turned into 24-bit integers.
        for (std::int64_t f = 0; f < frames; ++f) samples[f] = std::clamp(samples[f], -1.0f, 1.0f);
    }
    return loop;
}

void writeWav(const AudioPCMBuffer& loop, const fs::path& to) {
    SndfileSampleWriter writer(to, SF_FORMAT_WAV, ExportFormat::SampleFormat{24, false}, LoopExporter::channels,
                               LoopExporter::sampleRate);
    // The last piece is cut to what is left: 150,000 frames go out as 65,536, 65,536 and 18,928.
    constexpr std::int64_t chunk = 65'536;
    for (std::int64_t at = 0; at < loop.frameLength; at += chunk)
        writer.write(loop, at, std::min(chunk, loop.frameLength - at));
    writer.close();
}

// The id must be four characters long. The size leaves out the pad byte, so a payload of 5 bytes
// says 5 but takes up 8 + 5 + 1 = 14.
Bytes riffChunk(std::string_view id, const Bytes& payload) {
    Bytes out(id.begin(), id.end());
    appendLE32(out, std::uint32_t(payload.size()));
    out.insert(out.end(), payload.begin(), payload.end());
    if (payload.size() & 1) out.push_back(0);
    return out;
}

void publish(const fs::path& temporary, const fs::path& destination) {
    std::error_code ec;
    // The link itself is looked at, not its target, so a link to a folder is not taken for a
    // folder.
    const auto status = fs::symlink_status(destination, ec);
    // A swap would put the loop in place of a whole folder and remove the folder.
    if (fs::is_directory(status)) throw LoopExportError::cannotWrite("a folder of that name is in the way");
    try {
        if (fs::exists(status))
            AtomicFileReplace::replaceItem(destination, temporary);
        else
            AtomicFileReplace::moveNoReplace(temporary, destination);
    } catch (const std::exception& failure) {
        // Failures of either move reach the caller as the exporter's own error, with the cause in
        // its text.
        throw LoopExportError::cannotWrite(failure.what());
    }
}

// The destination as a file path: a trailing "/" is no part of its name.
fs::path destinationPath(const fs::path& to) {
    // With the slash left on, the parent of "/a/loop.wav/" would be "/a/loop.wav", and write would
    // create a folder of that name. The size test keeps a lone "/" whole.
    std::string text = to.string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return fs::path(text);
}

}  // namespace

namespace LoopExporter {

bool anyStepOn(const DrumPattern& drums) {
    return std::any_of(drums.tracks.begin(), drums.tracks.end(), [](const DrumTrack& track) { return track.anyHit(); });
}

bool anyNote(const MelodyPattern& melody) {
    return std::any_of(melody.tracks.begin(), melody.tracks.end(),
                       [](const MelodyTrack& track) { return !track.notes.empty(); });
}

// A part with nothing to play counts as 0 bars, so the result is 0 only when both are silent.
// Otherwise the loop runs until both patterns end together: 4 bars of drums and 3 of melody give
// 12, while 2 and 8 give 8.
std::int64_t loopBars(const DrumPattern& drums, const MelodyPattern& melody) {
    const std::int64_t drumBars = LoopExporter::anyStepOn(drums) ? std::max<std::int64_t>(drums.bars, 1) : 0;
    if (!LoopExporter::anyNote(melody)) return drumBars;
    const std::int64_t melodyBars = std::max<std::int64_t>(melody.bars, 1);
    return drumBars == 0 ? melodyBars : std::lcm(drumBars, melodyBars);
}

std::vector<std::uint8_t> acidChunk(std::int64_t beats, double bpm) {
    Bytes out;
    appendLE32(out, 0u);  // a loop: no one-shot, root or stretch flags
    out.insert(out.end(), {0, 0, 0, 0});  // root note, then unused
    appendLE32(out, 0u);  // unused float
    appendLE32(out, std::uint32_t(std::clamp<std::int64_t>(beats, 0, 0xFFFFFFFFll)));
    // Four quarter notes to the bar, in keeping with the four beats per bar that write counts.
    out.insert(out.end(), {4, 0, 4, 0});  // meter denominator, numerator
    const float tempo = float(bpm);
    std::uint32_t bits = 0;
    // Copies the float's bit pattern, which a conversion to an integer would not keep.
    std::memcpy(&bits, &tempo, sizeof bits);
    appendLE32(out, bits);
    return out;
}

// The ordered type keeps the keys in the order they are set here. dump throws on text that is not
// valid UTF-8, so a caller must be ready to go on without the result.
std::string sourcesJSON(const std::vector<LoopExportSource>& sources) {
    auto list = nlohmann::ordered_json::array();
    for (const auto& source : sources) {
        nlohmann::ordered_json item;
        if (source.sampleID) item["sampleID"] = *source.sampleID;
        item["name"] = source.name;
        item["path"] = source.path;
        item["category"] = source.category;
        item["tags"] = source.tags;
        item["moods"] = source.moods;
        list.push_back(std::move(item));
    }
    return list.dump();
}

LoopExportResult write(const LoopExportRequest& request, const fs::path& to) {
    const std::int64_t bars = loopBars(request.drums, request.melody);
    if (bars == 0) throw LoopExportError::nothingToPlay();
    // clamp would hand a NaN straight through, so it is replaced by the slowest tempo first.
    const double bpm = std::isnan(request.bpm) ? minimumBPM : std::clamp(request.bpm, minimumBPM, maximumBPM);
    // Four beats to the bar: 8 bars at 120 BPM last 8 * 4 * 60 / 120 = 16 seconds. The limit is
    // tested before a folder is created or a sound decoded.
    const double seconds = double(bars) * 4 * 60 / bpm;
    if (seconds > longestSeconds) throw LoopExportError::tooLong(seconds / 60);

    const fs::path destination = destinationPath(to);
    const fs::path folder = destination.parent_path();
    if (!folder.empty()) {
        std::error_code ec;
        fs::create_directories(folder, ec);
        if (ec) throw PosixError("mkdir", ec.value());
    }
    // The random part keeps exports into the same folder apart, and sharing the destination's
    // folder lets the final move stay within one file system.
    const fs::path temporary = folder / (".loop-" + randomUUIDString() + ".wav");
    // Removes the temporary file on every way out, exceptions included. Once it has been moved
    // into place there is nothing left under its name, and that is ignored.
    struct Remove {
        fs::path path;
        ~Remove() {
            std::error_code ignored;
            fs::remove(path, ignored);
        }
    } cleanup{temporary};

    const auto sources = usedSources(request);
    auto [category, keywords] = tagsFor(request, sources);
    std::int64_t frames = 0;
    {
        // The block releases the rendered samples before the tags are built; only the frame count
        // is needed afterwards.
        const AudioPCMBuffer loop = render(request, bpm, seconds);
        frames = loop.frameLength;
        writeWav(loop, temporary);
    }

    const std::string name = destination.stem().string();
    std::string comment;
    if (!sources.empty()) {
        comment = "Tessmere loop sources:";
        for (const auto& source : sources) {
            comment += "\n" + source.name;
            if (source.sampleID) comment += " [" + NumberText::integer(*source.sampleID) + "]";
            comment += " - " + source.path;
        }
    }
    std::optional<std::string> json;
    try {
        json = sourcesJSON(sources);
    } catch (const std::exception& error) {
        // Text that is not UTF-8 cannot be written as JSON; the tag goes without it.
        Log::goingPast(Log::playback(), "A loop's sources were left out of its tag", error);
    }
    const Bytes tag = ID3Writer::tag(name, category, bpm, request.key, comment, json);
    // The tags go in while the file still has its temporary name, so the loop appears at its
    // destination complete. The chunk for tempo and beats gets bars * 4, the same count that gave
    // the length.
    WavMetadataWriter::write(category, keywords, {{"INAM", name}, {"ICMT", comment}, {"ISFT", "Tessmere"}},
                             {riffChunk("id3 ", tag), riffChunk("acid", acidChunk(bars * 4, bpm))}, temporary,
                             false);
    publish(temporary, destination);
    return LoopExportResult{destination, bars, seconds, frames, category, keywords, sources};
}

}  // namespace LoopExporter

}  // namespace velk
