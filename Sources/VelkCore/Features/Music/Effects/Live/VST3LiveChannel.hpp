#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

#include "VelkCore/Features/Music/Effects/Live/VST3LiveWire.hpp"
#include "VelkCore/Features/Music/Effects/Live/VST3Loopback.hpp"

namespace velk {

// The most each message of a live connection may announce, the first apart,
// and how long the first may take to come whole (none: no limit), so a peer
// that has not shown its token yet can neither make the reader hold much nor
// hold the one connection a session admits.
struct VST3LiveChannelLimits {
    std::uint64_t firstMessage = VST3LiveWire::largestMessage;
    std::uint64_t message = VST3LiveWire::largestMessage;
    std::optional<std::chrono::milliseconds> firstMessageWithin;
};

// One live connection as whole messages. A thread of the channel's own runs
// every callback in order: each message as it completes, then the end,
// exactly once, whichever of a failed connect, cancel(), a receive or send
// error, an oversized or late first frame or the peer's close comes first; the messages of
// the read that brought the end come before it. Nothing is called after the
// end, nor once the channel is destroyed.
class VST3LiveChannel {
public:
    using OnMessage = std::function<void(std::string message)>;
    // The end's sentence, or nothing when cancelled or closed cleanly.
    using OnEnd = std::function<void(const std::optional<std::string>& error)>;

    using Limits = VST3LiveChannelLimits;
    // Who writes a frame that has nothing waiting before it: the sender, as
    // far as the connection takes it at once (a command goes without waking
    // the channel's thread), or always the channel's thread (a sender that
    // also drives audio never spends its turn in the socket).
    enum class Writer { sender, channelThread };

    // `label` names the thread (at most 15 bytes are kept). Does not start.
    VST3LiveChannel(VST3LiveConnection connection, std::string label, OnMessage onMessage, OnEnd onEnd,
                    Limits limits = {}, Writer writer = Writer::sender);
    // Drops the callbacks, stops the thread and waits for it (unless called
    // from it), then closes the connection.
    ~VST3LiveChannel();
    VST3LiveChannel(const VST3LiveChannel&) = delete;
    VST3LiveChannel& operator=(const VST3LiveChannel&) = delete;

    // Connects when needed and starts receiving; a second call does nothing.
    void start();
    // Frames the record and queues it for sending, from any thread; only
    // an encoding error is thrown (and then nothing is queued). A frame with
    // none waiting before it is written as the channel's Writer says. Frames
    // sent before the connection is up go once it is; a failed send ends the
    // channel with its error.
    template <class Record>
    void send(const Record& record) {
        sendFrame(VST3LiveWire::frame(record));
    }
    // A record given over: kept until sent, its states' Base64 made as the
    // connection takes the frame.
    template <class Record>
        requires(!std::is_lvalue_reference_v<Record>)
    void send(Record&& record) {
        sendParts(VST3LiveWire::frameParts(std::move(record)));
    }
    void sendFrame(std::string frame);
    void sendParts(VST3LiveWire::Parts frame);
    // Ends the channel after one last try at sending what is queued: the end
    // comes without an error, unless it came already.
    void cancel();
    // True from the moment the channel ends, before its end is reported and
    // before the peer can see the connection close.
    bool hasEnded() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace velk
