/*
 * Assembles Standard MIDI File bytes by appending to strings. A track builder collects events,
 * each after its delta time, and a file builder wraps such bodies in chunks behind the header.
 * Values are written as given and not checked, so a malformed file is built the same way as a
 * valid one. The header is made only when the finished bytes are asked for, so the track count may
 * be set before or after the chunks.
 */
#include "TestSupport/MidiBuilder.hpp"

namespace velk::test {

namespace {
// Big-endian, keeping the low `bytes` bytes: 500000 in three bytes gives 07 A1 20.
std::string midiBE(std::uint32_t value, int bytes) {
    std::string out;
    for (int i = bytes - 1; i >= 0; --i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
    return out;
}
}  // namespace

// Built from the last byte backwards, seven bits at a time; every byte but the last has its top
// bit set. 200 gives 81 48, and 0 still gives one byte, 00.
std::string MidiBuilder::quantity(std::uint32_t value) {
    std::string out(1, static_cast<char>(value & 0x7F));
    for (value >>= 7; value != 0; value >>= 7) out.insert(out.begin(), static_cast<char>(0x80 | (value & 0x7F)));
    return out;
}

MidiTrackBuilder& MidiTrackBuilder::event(std::uint32_t delta, int status, std::string_view data) {
    body_ += MidiBuilder::quantity(delta);
    body_ += static_cast<char>(status);
    body_ += data;
    return *this;
}

MidiTrackBuilder& MidiTrackBuilder::data(std::uint32_t delta, std::string_view data) {
    body_ += MidiBuilder::quantity(delta);
    body_ += data;
    return *this;
}

// The channel is not masked: above 15 it would change the status itself.
MidiTrackBuilder& MidiTrackBuilder::on(std::uint32_t delta, int channel, int note, int velocity) {
    return event(delta, 0x90 | channel, std::string{static_cast<char>(note), static_cast<char>(velocity)});
}

MidiTrackBuilder& MidiTrackBuilder::off(std::uint32_t delta, int channel, int note, int velocity) {
    return event(delta, 0x80 | channel, std::string{static_cast<char>(note), static_cast<char>(velocity)});
}

// The length is taken from `data`, so it always matches: a tempo of 500000 at delta 0 becomes 00
// FF 51 03 07 A1 20.
MidiTrackBuilder& MidiTrackBuilder::meta(std::uint32_t delta, int type, std::string_view data) {
    std::string payload(1, static_cast<char>(type));
    payload += MidiBuilder::quantity(static_cast<std::uint32_t>(data.size()));
    payload += data;
    return event(delta, 0xFF, payload);
}

MidiTrackBuilder& MidiTrackBuilder::tempo(std::uint32_t delta, std::uint32_t microsPerQuarter) {
    return meta(delta, 0x51, midiBE(microsPerQuarter, 3));
}

MidiTrackBuilder& MidiTrackBuilder::sysex(std::uint32_t delta, std::string_view data) {
    return event(delta, 0xF0, MidiBuilder::quantity(static_cast<std::uint32_t>(data.size())) + std::string(data));
}

MidiTrackBuilder& MidiTrackBuilder::raw(std::string_view bytes) {
    body_ += bytes;
    return *this;
}

MidiBuilder::MidiBuilder(int format, int division, std::uint32_t headerLength)
    : format_(format), division_(division), headerLength_(headerLength) {}

MidiBuilder& MidiBuilder::chunk(std::string_view id, std::string_view body) {
    // Only chunks added here are counted; an MTrk written through rawChunk or raw needs trackCount
    // to appear in the header.
    if (id == "MTrk") ++tracks_;
    return rawChunk(id, static_cast<std::uint32_t>(body.size()), body);
}

MidiBuilder& MidiBuilder::rawChunk(std::string_view id, std::uint32_t declaredLength, std::string_view body) {
    body_ += id;
    body_ += midiBE(declaredLength, 4);
    body_ += body;
    return *this;
}

MidiBuilder& MidiBuilder::raw(std::string_view bytes) {
    body_ += bytes;
    return *this;
}

MidiBuilder& MidiBuilder::trackCount(int count) {
    trackCount_ = count;
    return *this;
}

std::string MidiBuilder::bytes() const {
    std::string out = "MThd" + midiBE(headerLength_, 4);
    std::string header = midiBE(static_cast<std::uint32_t>(format_), 2) +
                         midiBE(static_cast<std::uint32_t>(trackCount_.value_or(tracks_)), 2) +
                         midiBE(static_cast<std::uint32_t>(division_), 2);
    // Padded first, then cut: a length of 8 adds two zeros, a length of 4 drops the division.
    header.resize(std::max<std::size_t>(header.size(), headerLength_), '\0');
    header.resize(std::min<std::size_t>(header.size(), headerLength_));
    return out + header + body_;
}

}  // namespace velk::test
