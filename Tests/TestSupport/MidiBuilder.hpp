#pragma once

// Builds the bytes of Standard MIDI Files for tests, beside the RIFF builder:
//
//   using velk::test::MidiBuilder;
//   using velk::test::MidiTrackBuilder;
//   std::string smf = MidiBuilder(1, 96)
//       .track(MidiTrackBuilder().name(0, "Kick").on(96, 0, 36, 100).off(96, 0, 36).end())
//       .rawChunk("MTrk", 1000, "\x00\x90")    // claims more than follows
//       .bytes();
//
// Events are written in call order, each after its delta time as a
// variable-length quantity. `data` writes bytes without a status (running
// status); `raw` writes bytes exactly as given (broken quantities, stray bytes).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velk::test {

class MidiTrackBuilder {
public:
    MidiTrackBuilder& on(std::uint32_t delta, int channel, int note, int velocity);
    MidiTrackBuilder& off(std::uint32_t delta, int channel, int note, int velocity = 0);
    // A status byte and its data bytes.
    MidiTrackBuilder& event(std::uint32_t delta, int status, std::string_view data);
    // Data bytes only: the running status applies.
    MidiTrackBuilder& data(std::uint32_t delta, std::string_view data);
    MidiTrackBuilder& meta(std::uint32_t delta, int type, std::string_view data);
    MidiTrackBuilder& tempo(std::uint32_t delta, std::uint32_t microsPerQuarter);
    MidiTrackBuilder& name(std::uint32_t delta, std::string_view text) { return meta(delta, 0x03, text); }
    MidiTrackBuilder& sysex(std::uint32_t delta, std::string_view data);
    MidiTrackBuilder& end(std::uint32_t delta = 0) { return meta(delta, 0x2F, {}); }
    MidiTrackBuilder& raw(std::string_view bytes);

    const std::string& bytes() const { return body_; }

private:
    std::string body_;
};

class MidiBuilder {
public:
    // "MThd" of `headerLength` bytes (extra bytes are zeros); the track count
    // is the number of tracks added unless `trackCount` sets it.
    explicit MidiBuilder(int format = 1, int division = 96, std::uint32_t headerLength = 6);

    MidiBuilder& track(const MidiTrackBuilder& track) { return chunk("MTrk", track.bytes()); }
    MidiBuilder& chunk(std::string_view id, std::string_view body);
    // A chunk header declaring `declaredLength`, then `body` as given.
    MidiBuilder& rawChunk(std::string_view id, std::uint32_t declaredLength, std::string_view body = {});
    MidiBuilder& raw(std::string_view bytes);
    MidiBuilder& trackCount(int count);

    std::string bytes() const;

    // A variable-length quantity (at most four bytes for values below 2^28).
    static std::string quantity(std::uint32_t value);

private:
    int format_;
    int division_;
    std::uint32_t headerLength_;
    std::optional<int> trackCount_;
    int tracks_ = 0;
    std::string body_;
};

}  // namespace velk::test
