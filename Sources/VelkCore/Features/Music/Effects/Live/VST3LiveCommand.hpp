#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "VelkCore/Features/Music/Effects/EffectSlot.hpp"
#include "VelkCore/Features/Music/Effects/Live/VST3LiveWire.hpp"
#include "VelkCore/Model/Editing/SampleEdit.hpp"

namespace velk {

// A message from the application to the plug-in host's live session. Every
// command is written with its operation and the six values that have
// defaults, so a command made for one operation with one more field set is
// always readable on the other side.
struct VST3LiveCommand {
    enum class Operation { play, stop, edit, update, volume, snapshot, closeEditor };

    Operation operation;
    std::optional<std::string> requestID;         // UUID: "snapshot", echoed in its answer
    std::optional<std::filesystem::path> source;  // "play"
    std::optional<SampleTrim> trim;               // "play": region and sound edit
    std::optional<std::int64_t> sampleID;         // "play", echoed in statuses
    std::optional<std::string> effectID;          // UUID: "edit"
    std::optional<EffectChain> chain;             // "update"
    float rate = 1;
    float pitchCents = 0;
    float gainDB = 0;
    float volume = 1;
    double tailSeconds = 2;
    bool loops = false;
    std::optional<double> startAt;  // seconds within the file

    explicit VST3LiveCommand(Operation given) : operation(given) {}

    // 1 for a rate that is zero, negative or not finite; else within 1/32...32.
    static float usableRate(float rate);
    float playbackRate() const { return usableRate(rate); }
    // Where playback starts, measured from the start of the trimmed region
    // (a trim with a negative start is ignored); 0 when `startAt` is absent
    // or not finite, or falls before the region.
    double startOffsetSeconds() const;

    // Compact JSON; a value JSON cannot hold (not finite, a text that is
    // not a UUID where one belongs) throws EffectsJsonError and gives nothing.
    std::string encoded() const;
    // The same text behind its length, as VST3LiveWire::frame sends it.
    std::string encodedFrame() const;
    // The same frame in parts, the states' Base64 made as it is copied out;
    // they read this record's states, so it must outlive them.
    VST3LiveWire::Parts encodedParts() const;
    // Throws EffectsJsonError: a missing required key, an unknown operation,
    // a mistyped value.
    static VST3LiveCommand decoded(std::string_view text);

    bool operator==(const VST3LiveCommand&) const = default;
};

std::string_view toString(VST3LiveCommand::Operation operation);
std::optional<VST3LiveCommand::Operation> liveOperationFrom(std::string_view text);

}  // namespace velk
