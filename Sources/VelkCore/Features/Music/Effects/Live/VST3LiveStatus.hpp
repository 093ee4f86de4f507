#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "VelkCore/Features/Music/Effects/EffectSlot.hpp"
#include "VelkCore/Features/Music/Effects/Live/VST3LiveWire.hpp"

namespace velk {

// The plug-in host's first message on a live connection: the one-time token
// the application put into the live job.
struct VST3LiveHello {
    std::string token;  // UUID; read in either case, kept and written in upper case

    std::string encoded() const;
    static VST3LiveHello decoded(std::string_view text);

    bool operator==(const VST3LiveHello&) const = default;
};

// A message from the plug-in host's live session: what plays, the chain's
// settings, or what went wrong. Only `duration` is required.
struct VST3LiveStatus {
    std::optional<std::string> requestID;      // UUID: the answer to a "snapshot"
    std::optional<std::string> playbackToken;  // UUID: new for every "play" and "stop"
    std::optional<std::int64_t> sampleID;
    double duration = 0;  // seconds of the current playback
    std::optional<EffectChain> chain;
    std::optional<std::string> error;  // a user sentence

    // Both throw EffectsJsonError, as the command's do.
    std::string encoded() const;
    // The same text behind its length, as VST3LiveWire::frame sends it.
    std::string encodedFrame() const;
    // The same frame in parts, the states' Base64 made as it is copied out;
    // they read this record's states, so it must outlive them.
    VST3LiveWire::Parts encodedParts() const;
    static VST3LiveStatus decoded(std::string_view text);

    bool operator==(const VST3LiveStatus&) const = default;
};

}  // namespace velk
