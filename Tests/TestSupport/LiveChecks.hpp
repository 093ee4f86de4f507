#pragma once

// What the live wire's reader and the three record decoders must do with
// any bytes from another process: shared by the mutation test and the fuzz
// target. Each check returns the first fault found as a sentence, or an
// empty text.

#include <cstdint>
#include <exception>
#include <span>
#include <string>
#include <vector>

#include "VelkCore/Features/Music/Effects/EffectsJson.hpp"
#include "VelkCore/Features/Music/Effects/Live/VST3LiveCommand.hpp"
#include "VelkCore/Features/Music/Effects/Live/VST3LiveStatus.hpp"
#include "VelkCore/Features/Music/Effects/Live/VST3LiveWire.hpp"

namespace velk::test {

// A message either is unreadable (EffectsJsonError and nothing else) or
// reads as a record that, written again, reads back as itself.
template <class Record>
std::string liveRecordFault(const std::string& message, const char* name) {
    Record first = [&] {
        if constexpr (std::is_same_v<Record, VST3LiveCommand>) {
            return VST3LiveCommand(VST3LiveCommand::Operation::stop);
        } else {
            return Record{};
        }
    }();
    try {
        first = Record::decoded(message);
    } catch (const EffectsJsonError&) {
        return {};
    } catch (const std::exception& error) {
        return std::string(name) + " threw another error: " + error.what();
    }
    std::string again;
    try {
        again = first.encoded();
    } catch (const EffectsJsonError&) {
        return {};  // read, but holds what cannot be written (a path JSON cannot name)
    } catch (const std::exception& error) {
        return std::string(name) + " could not be written again: " + error.what();
    }
    try {
        if (!(Record::decoded(again) == first)) return std::string(name) + " changed on its way back";
    } catch (const std::exception& error) {
        return std::string(name) + " written again did not read: " + error.what();
    }
    return {};
}

// The reader takes exactly whole frames, in order, and refuses only a
// length above its bound; every message goes through every decoder.
inline std::string liveBytesFault(std::span<const std::uint8_t> bytes) {
    const std::string input(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    for (const std::uint64_t bound : {VST3LiveWire::largestGreeting, VST3LiveWire::largestMessage}) {
        std::string buffer = input;
        std::vector<std::string> messages;
        bool refused = false;
        try {
            VST3LiveWire::takeMessages(buffer, messages, bound);
        } catch (const VST3LiveWireError&) {
            refused = true;
        }
        std::string rebuilt;
        for (const std::string& message : messages) rebuilt += VST3LiveWire::framed(message);
        if (rebuilt + buffer != input) return "the reader lost or changed bytes";
        if (!refused && buffer.size() >= VST3LiveWire::lengthBytes) {
            const auto length = static_cast<std::uint64_t>(static_cast<unsigned char>(buffer[0])) << 24 |
                                static_cast<std::uint64_t>(static_cast<unsigned char>(buffer[1])) << 16 |
                                static_cast<std::uint64_t>(static_cast<unsigned char>(buffer[2])) << 8 |
                                static_cast<unsigned char>(buffer[3]);
            if (length <= buffer.size() - VST3LiveWire::lengthBytes) return "the reader left a whole frame";
            if (length > bound) return "the reader kept a frame above its bound";
        }
        if (refused && buffer.size() < VST3LiveWire::lengthBytes) return "the reader refused without a length";
        for (const std::string& message : messages) {
            for (const std::string& fault : {liveRecordFault<VST3LiveHello>(message, "hello"),
                                             liveRecordFault<VST3LiveCommand>(message, "command"),
                                             liveRecordFault<VST3LiveStatus>(message, "status")})
                if (!fault.empty()) return fault;
        }
    }
    // The bytes themselves, as one message.
    for (const std::string& fault : {liveRecordFault<VST3LiveHello>(input, "hello"),
                                     liveRecordFault<VST3LiveCommand>(input, "command"),
                                     liveRecordFault<VST3LiveStatus>(input, "status")})
        if (!fault.empty()) return fault;
    return {};
}

}  // namespace velk::test
