/*
 * Parses Standard MIDI File bytes into tracks of notes measured in steps, plus one tempo for the
 * song. The header fixes the steps per tick, then each track chunk goes through an event loop that
 * pairs note-ons with note-offs, and the result is sorted and, where asked, split by channel. A
 * single note budget runs across the chunks. A bad header throws, while damage inside a track ends
 * only that track and keeps the notes read so far.
 */
#include "VelkCore/Features/Music/MIDI/MidiFile.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

#include "VelkCore/Features/Music/MIDI/MidiText.hpp"
#include "VelkCore/Model/Product/ProductIdentity.hpp"
#include "VelkCore/Support/Text/ASCIICase.hpp"
#include "VelkCore/Support/Text/UnicodeText.hpp"

namespace velk {

// Looks at every note because the one that starts last need not end last. Gives 0 for a track
// without notes.
double MidiTrack::endStep() const {
    double end = 0;
    for (const MidiNote& note : notes) end = std::max(end, note.start + note.length);
    return end;
}

MidiError MidiError::notMidi() {
    return MidiError(Case::notMidi, MidiText::filled("This is not a MIDI file %@ can read.", {ProductIdentity::name}));
}

MidiError MidiError::unsupportedTiming() {
    return MidiError(Case::unsupportedTiming,
                     MidiText::filled("This MIDI file keeps time in frames rather than beats, which %@ cannot place "
                                      "on a grid.",
                                      {ProductIdentity::name}));
}

MidiError MidiError::tooLarge() { return MidiError(Case::tooLarge, "This MIDI file is too large to open here."); }

namespace {

// A cursor over bytes from outside: every read checks what is left and
// returns none without moving when it would run past the end.
class ByteReader {
public:
    explicit ByteReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::int64_t position() const { return position_; }
    std::int64_t remaining() const { return size() - position_; }
    std::int64_t size() const { return static_cast<std::int64_t>(bytes_.size()); }
    bool atEnd() const { return position_ >= size(); }
    // Clamped, so a chunk length that runs past the file puts the cursor at the end, which stops
    // the chunk loop.
    void moveTo(std::int64_t position) { position_ = std::clamp<std::int64_t>(position, 0, size()); }

    std::optional<std::span<const std::uint8_t>> take(std::int64_t n) {
        if (n < 0 || remaining() < n) return std::nullopt;
        const auto out = bytes_.subspan(static_cast<std::size_t>(position_), static_cast<std::size_t>(n));
        position_ += n;
        return out;
    }
    std::optional<std::uint8_t> peek() const {
        if (atEnd()) return std::nullopt;
        return bytes_[static_cast<std::size_t>(position_)];
    }
    std::optional<std::uint8_t> u8() {
        const auto byte = peek();
        if (byte) ++position_;
        return byte;
    }
    std::optional<std::int64_t> u16() {
        const auto b = take(2);
        if (!b) return std::nullopt;
        return (std::int64_t{(*b)[0]} << 8) | (*b)[1];
    }
    std::optional<std::int64_t> u32() {
        const auto b = take(4);
        if (!b) return std::nullopt;
        return (std::int64_t{(*b)[0]} << 24) | (std::int64_t{(*b)[1]} << 16) | (std::int64_t{(*b)[2]} << 8) |
               (*b)[3];
    }
    // A variable-length quantity of at most four bytes; none when the bytes
    // end inside it or a fourth byte still says another follows.
    std::optional<std::int64_t> quantity() {
        std::int64_t value = 0;
        for (int i = 0; i < 4; ++i) {
            const auto byte = u8();
            if (!byte) return std::nullopt;
            // Seven bits per byte, highest first: 0x81 0x48 gives (1 << 7) | 72 = 200. Four bytes
            // hold at most 28 bits, so the value cannot overflow.
            value = (value << 7) | (*byte & 0x7F);
            if ((*byte & 0x80) == 0) return value;
        }
        return std::nullopt;
    }

private:
    std::span<const std::uint8_t> bytes_;
    std::int64_t position_ = 0;
};

// A finished note with its channel kept beside it, so that a track can still be split by channel
// after reading.
struct MidiPlayed {
    std::int64_t channel = 0;
    MidiNote note;
};

struct MidiTrackRead {
    std::string name;
    std::vector<MidiPlayed> played;
    struct Tempo {
        std::int64_t tick = 0;
        std::int64_t micros = 0;
    };
    // The first non-zero tempo in the track, with its tick so that parseSong can compare it with
    // those of other tracks.
    std::optional<Tempo> tempo;
    // The song's note cap was reached inside this track.
    bool capped = false;
};

// A note-on still waiting for its note-off.
struct MidiOpenNote {
    std::int64_t tick = 0;
    float velocity = 0;
};

// Oldest first; the consumed front is kept as an index so a long run of
// ons and offs of one key reuses the same storage.
struct MidiOpenNotes {
    std::vector<MidiOpenNote> items;
    std::size_t head = 0;
    bool empty() const { return head == items.size(); }
    // Call only when not empty. Taking the oldest means overlapping notes of one key are closed in
    // the order they began. Clearing once all are consumed keeps the capacity and brings the index
    // back to the front.
    MidiOpenNote pop() {
        const MidiOpenNote oldest = items[head++];
        if (empty()) {
            items.clear();
            head = 0;
        }
        return oldest;
    }
};

// Channel and pitch are packed into one map key: channel 9 with pitch 36 gives 9 * 128 + 36 =
// 1188, and dividing by 128 gives both back.
constexpr std::int64_t midiChannelKeys = 128;

MidiPlayed midiFinished(std::int64_t key, const MidiOpenNote& open, std::int64_t tick, double stepsPerTick) {
    const double start = stepsPerTick * static_cast<double>(open.tick);
    // At least a quarter of a step, so a note closed on its own tick still has a length. At 480
    // ticks per beat a step is 120 ticks: 480 ticks last 4 steps, while 12 ticks would be 0.1 and
    // become 0.25.
    const double length = std::max(stepsPerTick * static_cast<double>(tick - open.tick), 0.25);
    return MidiPlayed{key / midiChannelKeys, MidiNote{key % midiChannelKeys, start, length, open.velocity}};
}

// One track chunk's body. Every pass of the loop consumes at least one byte
// or stops, and nothing recurses.
MidiTrackRead readTrack(std::span<const std::uint8_t> body, double stepsPerTick, std::int64_t& noteBudget) {
    MidiTrackRead out;
    ByteReader reader(body);
    std::int64_t tick = 0;
    std::optional<std::uint8_t> running;
    std::map<std::int64_t, MidiOpenNotes> open;
    // Each break leads to the closing loop after it, so a truncated or damaged body still yields
    // what was read before.
    while (!reader.atEnd()) {
        const auto delta = reader.quantity();
        if (!delta) break;
        tick += *delta;
        const auto next = reader.peek();
        if (!next) break;
        // Running status: a byte without the high bit is already data for the previous status, so
        // it is only peeked at and left for the event. In 90 3C 64 00 40 64 the second note, after
        // its delta of 00, reuses 0x90.
        if (*next & 0x80) {
            running = *next;
            reader.u8();
        } else if (!running) {
            break;
        }
        const std::uint8_t status = *running;
        // System exclusive data is skipped by its length. Like meta events, it cancels running
        // status, so the next event must bring its own.
        if (status == 0xF0 || status == 0xF7) {
            const auto length = reader.quantity();
            if (!length || !reader.take(*length)) break;
            running.reset();
            continue;
        }
        if (status == 0xFF) {
            const auto type = reader.u8();
            if (!type) break;
            const auto length = reader.quantity();
            if (!length) break;
            const auto data = reader.take(*length);
            if (!data) break;
            if (*type == 0x51 && data->size() == 3) {
                const std::int64_t micros =
                    (std::int64_t{(*data)[0]} << 16) | (std::int64_t{(*data)[1]} << 8) | (*data)[2];
                // Zero is refused because midiBPM divides by this value. The bytes 07 A1 20 make
                // 500000 microseconds per beat, which is 120 BPM.
                if (!out.tempo && micros != 0) out.tempo = MidiTrackRead::Tempo{tick, micros};
            } else if (*type == 0x03) {
                const std::string_view text(reinterpret_cast<const char*>(data->data()), data->size());
                // A later name event replaces an earlier one, even with an empty name when its
                // bytes are not valid UTF-8.
                out.name = UnicodeText::isValidUTF8(text) ? std::string(text) : std::string();
            }
            running.reset();
            if (*type == 0x2F) break;
            continue;
        }
        const std::uint8_t kind = status & 0xF0;
        // Program change and channel pressure carry one data byte. Taking two would throw every
        // later event out of step.
        if (kind == 0xC0 || kind == 0xD0) {
            if (!reader.u8()) break;
            continue;
        }
        if (kind == 0x80 || kind == 0x90) {
            const auto bytes = reader.take(2);
            if (!bytes) break;
            const std::int64_t channel = status & 0x0F;
            const std::int64_t pitch = (*bytes)[0] & 0x7F;
            const std::uint8_t velocity = (*bytes)[1];
            const std::int64_t key = channel * midiChannelKeys + pitch;
            // A note-on with velocity 0 is a note-off by the MIDI standard, so it falls to the
            // branch below.
            if (kind == 0x90 && velocity > 0) {
                // The budget belongs to the whole song. The note-on that finds it spent ends the
                // track, and the flag tells parseSong to read no more chunks.
                if (noteBudget <= 0) {
                    out.capped = true;
                    break;
                }
                --noteBudget;
                // The velocity byte is not masked, so it is limited to 127 to keep the result
                // within 1.
                open[key].items.push_back(
                    MidiOpenNote{tick, static_cast<float>(std::min<int>(velocity, 127)) / 127.0f});
            } else if (auto found = open.find(key); found != open.end() && !found->second.empty()) {
                out.played.push_back(midiFinished(key, found->second.pop(), tick, stepsPerTick));
            }
            continue;
        }
        if (!reader.take(2)) break;
    }
    // Notes that never got their note-off end at the last tick reached.
    for (auto& [key, notes] : open)
        while (!notes.empty()) out.played.push_back(midiFinished(key, notes.pop(), tick, stepsPerTick));
    return out;
}

// Notes arrive in the order they were closed, so they need sorting by start, then pitch. The sort
// is stable, so full ties keep that order.
void sortMidiNotes(std::vector<MidiNote>& notes) {
    std::stable_sort(notes.begin(), notes.end(), [](const MidiNote& a, const MidiNote& b) {
        return a.start != b.start ? a.start < b.start : a.pitch < b.pitch;
    });
}

void addMidiTracks(MidiTrackRead&& track, bool split, std::vector<MidiTrack>& tracks) {
    // A track without notes, such as one holding only tempo, makes no row. Its tempo was already
    // taken by parseSong.
    if (track.played.empty()) return;
    if (!split) {
        MidiTrack made{std::move(track.name), {}};
        made.notes.reserve(track.played.size());
        for (const MidiPlayed& p : track.played) made.notes.push_back(p.note);
        sortMidiNotes(made.notes);
        tracks.push_back(std::move(made));
        return;
    }
    std::array<std::vector<MidiNote>, 16> byChannel;
    for (const MidiPlayed& p : track.played) byChannel[static_cast<std::size_t>(p.channel)].push_back(p.note);
    // Releases the first copy of the notes before the sorted tracks are made.
    track.played = {};
    for (std::size_t channel = 0; channel < byChannel.size(); ++channel) {
        if (byChannel[channel].empty()) continue;
        sortMidiNotes(byChannel[channel]);
        // Channels count from 0 in the bytes and from 1 in the name, so 9 becomes "Channel 10".
        // The track's own name is not used when splitting.
        tracks.push_back(MidiTrack{MidiText::filledCounts("Channel %lld", {static_cast<std::int64_t>(channel) + 1}),
                                   std::move(byChannel[channel])});
    }
}

std::optional<double> midiBPM(std::int64_t micros) {
    // Rounded to one decimal, since whole microseconds rarely give an exact tempo: 461538 works
    // out at about 130.0001 and becomes 130.
    const double bpm = std::round(60000000.0 / static_cast<double>(micros) * 10) / 10;
    return std::clamp(bpm, MidiFile::minBPM, MidiFile::maxBPM);
}

}  // namespace

namespace MidiFile {

MidiSong parseSong(std::span<const std::uint8_t> bytes, bool splitChannels) {
    ByteReader reader(bytes);
    const auto magic = reader.take(4);
    if (!magic || !std::equal(magic->begin(), magic->end(), "MThd")) throw MidiError::notMidi();
    const auto headerLength = reader.u32();
    if (!headerLength || *headerLength < 6) throw MidiError::notMidi();
    const auto format = reader.u16();
    const auto trackCount = reader.u16();
    const auto division = reader.u16();
    if (!format || !trackCount || !division) throw MidiError::notMidi();
    // The top bit marks frame-based time. Zero would divide by zero in the step size below.
    if (*division == 0 || (*division & 0x8000) != 0) throw MidiError::unsupportedTiming();
    // Six header bytes are already read, so a longer header has its extra bytes skipped here.
    reader.moveTo(reader.position() + *headerLength - 6);
    // The division is ticks per quarter note, and a quarter note is four steps.
    const double stepsPerTick = 4.0 / static_cast<double>(*division);
    const bool split = *format == 0 && splitChannels;

    MidiSong song;
    std::optional<MidiTrackRead::Tempo> tempo;
    std::int64_t noteBudget = maxNotes;
    std::int64_t tracksRead = 0;
    // Four bytes must remain for the chunk id to be read, which is why `id` is used below without
    // a check.
    while (reader.remaining() >= 4 && tracksRead < maxTracks) {
        const auto id = reader.take(4);
        const auto length = reader.u32();
        if (!length) break;
        // Cut to the bytes that are left, so a last track whose stated length is too long is still
        // read.
        const auto body = bytes.subspan(static_cast<std::size_t>(reader.position()),
                                        static_cast<std::size_t>(std::min(*length, reader.remaining())));
        reader.moveTo(reader.position() + *length);
        // Chunks of other kinds are stepped over and do not count towards maxTracks.
        if (!std::equal(id->begin(), id->end(), "MTrk")) continue;
        ++tracksRead;
        MidiTrackRead track = readTrack(body, stepsPerTick, noteBudget);
        // The earliest tempo by tick wins over file order. On a tie the track read first keeps it.
        if (track.tempo && (!tempo || track.tempo->tick < tempo->tick)) tempo = track.tempo;
        // Copied first because the track is moved from on the next line.
        const bool capped = track.capped;
        addMidiTracks(std::move(track), split, song.tracks);
        if (capped) break;
    }
    if (tempo) song.bpm = midiBPM(tempo->micros);
    return song;
}

std::vector<MidiTrack> parse(std::span<const std::uint8_t> bytes) { return parseSong(bytes, true).tracks; }

bool isMidiFile(const std::filesystem::path& file) {
    const std::string extension = file.extension().string();
    return equalsIgnoringASCIICase(extension, ".mid") || equalsIgnoringASCIICase(extension, ".midi");
}

}  // namespace MidiFile

}  // namespace velk
