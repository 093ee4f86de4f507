/*
 * Drives a VST3LiveChannel from the far end of its socket and checks what it reports: the messages
 * in order, then a single end, with or without an error. Most tests give the channel one side of a
 * local socket pair and handle raw bytes on the other; those that need a refused or reset
 * connection use TCP on the loopback. The channel's callbacks fill a ChannelRecord under its lock
 * while the test polls it with waitFor. The record must outlive the channel, so it is declared
 * first, and a test destroys the channel before it reads the record's error.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>

#include "../HostJobFixture.hpp"
#include "VelkCore/Features/Music/Effects/EffectsJson.hpp"
#include "VelkCore/Features/Music/Effects/Live/VST3LiveChannel.hpp"
#include "VelkCore/Features/Music/Effects/Live/VST3LiveCommand.hpp"
#include "VelkCore/Features/Music/Effects/Live/VST3LiveStatus.hpp"
#include "VelkCore/Features/Music/Effects/Live/VST3Loopback.hpp"

namespace velk {
namespace {

using test::waitFor;

// What a channel reported, in the order it reported it.
struct ChannelRecord {
    // Guards the members below, which the callbacks change while the test thread polls. The tests
    // read `error` without it, but not before the channel has been destroyed.
    std::mutex lock;
    std::vector<std::string> events;  // "message TEXT" or "end" / "end error"
    int ends = 0;
    std::optional<std::string> error;

    VST3LiveChannel::OnMessage onMessage() {
        // The callback keeps a pointer to this record, so the record must stay in place for as
        // long as the channel can call it.
        return [this](std::string message) {
            const std::lock_guard guard(lock);
            events.push_back("message " + message);
        };
    }
    VST3LiveChannel::OnEnd onEnd() {
        return [this](const std::optional<std::string>& given) {
            const std::lock_guard guard(lock);
            ++ends;
            error = given;
            // Whether an error was given decides the event; its text is kept in `error` alone, so
            // the expected lists need no wording.
            events.push_back(given ? "end error" : "end");
        };
    }
    int endCount() {
        const std::lock_guard guard(lock);
        return ends;
    }
    std::vector<std::string> seen() {
        const std::lock_guard guard(lock);
        return events;
    }
};

// A connected pair of sockets: the channel's end and the raw peer's.
struct SocketPair {
    // Handed over to the channel's connection by channelOn, which is why the destructor closes the
    // peer's side alone.
    int channelSide = -1;
    int peer = -1;
    SocketPair() {
        int sockets[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0) throw std::runtime_error("socketpair");
        channelSide = sockets[0];
        peer = sockets[1];
    }
    ~SocketPair() { closePeer(); }
    void closePeer() {
        if (peer >= 0) ::close(peer);
        // Makes a second call harmless: the tests close the peer early and the destructor calls
        // this again, when the number may already belong to another descriptor.
        peer = -1;
    }
    void write(const std::string& bytes) const {
        // The socket blocks, so a write of megabytes finishes only because the channel reads at
        // the other side meanwhile. MSG_NOSIGNAL turns a write to a closed socket into an error
        // instead of SIGPIPE.
        ASSERT_EQ(::send(peer, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
    }
};

std::unique_ptr<VST3LiveChannel> channelOn(int descriptor, ChannelRecord& record, VST3LiveChannel::Limits limits = {}) {
    auto channel = std::make_unique<VST3LiveChannel>(VST3LiveConnection::adopting(descriptor), "live-test",
                                                     record.onMessage(), record.onEnd(), limits);
    channel->start();
    return channel;
}

// Reads what the peer got until `count` messages are whole.
std::vector<std::string> peerMessages(int peer, std::size_t count) {
    // Outlives the single read: a frame cut by the 4096-byte reads waits here until its remaining
    // bytes have come.
    std::string buffer;
    std::vector<std::string> messages;
    while (messages.size() < count) {
        char bytes[4096];
        const ssize_t got = ::recv(peer, bytes, sizeof bytes, 0);
        // A closed connection or an error gives fewer messages than asked for, so the callers
        // check the size before they index.
        if (got <= 0) break;
        buffer.append(bytes, static_cast<std::size_t>(got));
        VST3LiveWire::takeMessages(buffer, messages);
    }
    return messages;
}

TEST(LiveChannel, TheEndComesOnceWhicheverComesFirstAndAfterTheMessagesOfItsRead) {
    struct Case {
        const char* name;
        std::function<void(SocketPair&, VST3LiveChannel&, ChannelRecord&)> cause;
        std::vector<std::string> events;
        bool failed;
    };
    const Case cases[] = {
        {"the peer's close",
         [](SocketPair& pair, VST3LiveChannel&, ChannelRecord&) {
             // Both frames are in the socket before it closes, so the channel can meet the data
             // and the end of the stream together and must still report the messages first.
             pair.write(VST3LiveWire::framed("one") + VST3LiveWire::framed("two"));
             pair.closePeer();
         },
         {"message one", "message two", "end"}, false},
        {"cancel",
         [](SocketPair& pair, VST3LiveChannel& channel, ChannelRecord& record) {
             pair.write(VST3LiveWire::framed("one"));
             ASSERT_EQ(peerMessages(pair.peer, 1).size(), 1u);  // the channel's echo below has arrived
             // The echo can leave before "one" is read; a cancel drops what is still unread.
             ASSERT_TRUE(waitFor([&] { return record.seen().size() == 1; }));
             channel.cancel();
         },
         {"message one", "end"}, false},
        {"a send error",
         [](SocketPair& pair, VST3LiveChannel& channel, ChannelRecord&) {
             // The peer reads no more: what the channel writes fails.
             ::shutdown(pair.peer, SHUT_RD);
             // The peer can still write, so the channel sees no end of stream; the failed write is
             // the one thing that can end it here.
             channel.send(VST3LiveCommand(VST3LiveCommand::Operation::stop));
         },
         {"end error"}, true},
        {"the peer's close inside a frame of megabytes",
         [](SocketPair& pair, VST3LiveChannel&, ChannelRecord&) {
             // Half of a 3145728-byte message arrives before the close. The part is dropped
             // without a message, and the end counts as an ordinary one, without an error.
             const std::string large = VST3LiveWire::framed(std::string(3 << 20, 'x'));
             pair.write(VST3LiveWire::framed("one") + large.substr(0, large.size() / 2));
             pair.closePeer();
         },
         {"message one", "end"}, false},
        {"an oversized frame",
         [](SocketPair& pair, VST3LiveChannel&, ChannelRecord&) {
             // Read as a length, these four bytes give 4294967295 in either byte order. The
             // channel must refuse that at once instead of waiting for the content, yet still
             // report the message ahead of it.
             pair.write(VST3LiveWire::framed("one") + std::string("\xFF\xFF\xFF\xFF", 4) + "more");
         },
         {"message one", "end error"}, true},
    };
    for (const Case& c : cases) {
        SocketPair pair;
        ChannelRecord record;
        auto channel = channelOn(pair.channelSide, record);
        // Sent by the test itself and not caused by "one", so its arrival at the peer says nothing
        // about what the channel has read.
        if (std::string(c.name) == "cancel") channel->sendFrame(VST3LiveWire::framed("echo"));
        c.cause(pair, *channel, record);
        ASSERT_TRUE(waitFor([&] { return record.endCount() > 0; })) << c.name;
        // Whatever else happens now is after the end.
        channel->cancel();
        pair.closePeer();
        // The cancel and the close above were further reasons to end. With the channel gone, the
        // exact comparison below shows whether one of them was reported as a second end.
        channel.reset();
        EXPECT_EQ(record.seen(), c.events) << c.name;
        EXPECT_EQ(record.error.has_value(), c.failed) << c.name;
    }
}

TEST(LiveChannel, AMessageOfMegabytesComesWholeBetweenSmallOnes) {
    // A frame too large for one read is received into its own message; the
    // bytes after it, in the same write or cut anywhere, are the next frames.
    std::string large(3 << 20, '\0');
    // Runs a, h, o, v, c and so on, repeating after 26 letters. Since 26 divides no power of two,
    // a lost or doubled block of 4096 or 65536 bytes shifts the letters and shows up in the
    // comparison.
    for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>('a' + i * 7 % 26);
    const std::string bytes = VST3LiveWire::framed("one") + VST3LiveWire::framed(large) + VST3LiveWire::framed("two") +
                              VST3LiveWire::framed(large.substr(0, 70000)) + VST3LiveWire::framed("three");
    // A cut at 2 splits the first small frame, 65536 falls inside the large one, and the last cut
    // leaves the five letters of "three" for the second write.
    for (const std::size_t cut : {std::size_t{2}, std::size_t{9}, std::size_t{65536}, bytes.size() - 5}) {
        SocketPair pair;
        ChannelRecord record;
        auto channel = channelOn(pair.channelSide, record);
        pair.write(bytes.substr(0, cut));
        pair.write(bytes.substr(cut));
        ASSERT_TRUE(waitFor([&] { return record.seen().size() == 5; })) << cut;
        EXPECT_EQ(record.seen(), (std::vector<std::string>{"message one", "message " + large, "message two",
                                                            "message " + large.substr(0, 70000), "message three"}))
                << cut;
        // The peer is still open, so a complete set of messages must not be taken for the end.
        EXPECT_EQ(record.endCount(), 0) << cut;
    }
}

TEST(LiveChannel, AConnectionThatCannotBeMadeEndsWithAnError) {
    std::uint16_t unused;
    {
        VST3LiveListener listener;  // its port is free again once it is gone
        unused = *listener.port();
    }
    ChannelRecord record;
    // A port with no listener still gives a connection object. The failure comes after start,
    // through the end callback, and is not thrown here.
    auto channel = std::make_unique<VST3LiveChannel>(*VST3Loopback::connection(unused), "live-test", record.onMessage(),
                                                     record.onEnd());
    channel->start();
    ASSERT_TRUE(waitFor([&] { return record.endCount() > 0; }));
    channel.reset();
    EXPECT_EQ(record.seen(), std::vector<std::string>{"end error"});
    // Port 0 is refused up front with no connection at all, so the result has to be checked
    // wherever the port may be 0.
    EXPECT_EQ(VST3Loopback::connection(0), std::nullopt);
}

TEST(LiveChannel, TheFirstMessageMayHoldOnlyTheGreetingsBound) {
    const VST3LiveChannel::Limits greeting{VST3LiveWire::largestGreeting, VST3LiveWire::largestMessage, {}};
    // A greeting of exactly the bound passes, and one byte more is refused.
    for (const std::size_t first : {VST3LiveWire::largestGreeting, VST3LiveWire::largestGreeting + 1}) {
        SocketPair pair;
        ChannelRecord record;
        auto channel = channelOn(pair.channelSide, record, greeting);
        // Later messages may be large; both frames come in one write (the
        // refused greeting alone: nothing reads past it).
        const std::string later = first == VST3LiveWire::largestGreeting ? VST3LiveWire::framed(std::string(100000, 's')) : "";
        pair.write(VST3LiveWire::framed(std::string(first, 'h')) + later);
        pair.closePeer();
        ASSERT_TRUE(waitFor([&] { return record.endCount() > 0; }));
        channel.reset();
        // Accepted, the record holds the greeting, the later message and the plain end from the
        // peer's close, which makes 3. Refused, it holds the error end alone, which makes 1: the
        // long greeting is not reported.
        EXPECT_EQ(record.seen().size(), first == VST3LiveWire::largestGreeting ? 3u : 1u) << first;
        EXPECT_EQ(record.error.has_value(), first != VST3LiveWire::largestGreeting) << first;
    }
}

TEST(LiveChannel, SendsArriveInOrderAndAnUnwritableRecordSendsNothing) {
    SocketPair pair;
    ChannelRecord record;
    auto channel = channelOn(pair.channelSide, record);
    VST3LiveCommand loud(VST3LiveCommand::Operation::play);
    // JSON has no number for NaN, so the record cannot be encoded and send throws to its caller.
    loud.gainDB = std::nanf("");
    EXPECT_THROW(channel->send(loud), EffectsJsonError);
    for (const auto operation : {VST3LiveCommand::Operation::play, VST3LiveCommand::Operation::stop})
        channel->send(VST3LiveCommand(operation));
    const auto messages = peerMessages(pair.peer, 2);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(VST3LiveCommand::decoded(messages[0]).operation, VST3LiveCommand::Operation::play);
    // Also proves that the refused record did not go out: it was a play too, so the peer would
    // have read play, play and this would not be a stop.
    EXPECT_EQ(VST3LiveCommand::decoded(messages[1]).operation, VST3LiveCommand::Operation::stop);
}

TEST(LiveChannel, ARecordGivenOverGoesAsItsFrameInOrderWithTheOthers) {
    // Megabytes of state, more than the connection takes at once: the
    // channel makes their Base64 as it writes, and the peer reads the frame
    // the record writes whole, between the small ones around it.
    SocketPair pair;
    ChannelRecord record;
    auto channel = channelOn(pair.channelSide, record);
    EffectSlot slot;
    slot.id = "0F8FAD5B-D9CB-469F-A165-70867728950E";
    slot.plugin = {"/p/Echo.vst3", "ABCD", "Echo", PluginKind::effect};
    // 3145729 bytes, one more than a multiple of three, so the Base64 ends in a group padded with
    // two equals signs and the channel has to get its last, partial piece right.
    std::vector<std::uint8_t> state((3 << 20) + 1);
    // i * 131 alone repeats every 256 bytes. The added i >> 9 changes the values every 512 bytes,
    // so neighbouring blocks differ and a swapped one is noticed.
    for (std::size_t i = 0; i < state.size(); ++i) state[i] = static_cast<std::uint8_t>(i * 131 + (i >> 9));
    slot.componentState = std::move(state);
    VST3LiveStatus status;
    status.duration = 2;
    status.chain = EffectChain{slot};
    // Taken before the status is moved into the channel below, after which its content can no
    // longer be relied on.
    const std::string expected = status.encoded();
    channel->send(VST3LiveCommand(VST3LiveCommand::Operation::play));
    channel->send(std::move(status));
    channel->send(VST3LiveCommand(VST3LiveCommand::Operation::stop));
    // The peer starts reading only now, so the three sends above must have returned without
    // waiting for it, although the state alone makes 4194308 characters of Base64.
    const auto messages = peerMessages(pair.peer, 3);
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(VST3LiveCommand::decoded(messages[0]).operation, VST3LiveCommand::Operation::play);
    EXPECT_EQ(messages[1], expected);
    EXPECT_EQ(VST3LiveCommand::decoded(messages[2]).operation, VST3LiveCommand::Operation::stop);
}

// A channel on a TCP connection and the peer's end of it, accepted here.
struct LoopbackPair {
    // Members are destroyed from the last to the first, so the channel goes before the record its
    // callbacks write to. `lock` guards `accepted`, which the listener's callback fills in.
    VST3LiveListener listener;
    std::mutex lock;
    std::optional<VST3LiveConnection> accepted;
    ChannelRecord record;
    std::unique_ptr<VST3LiveChannel> channel;

    LoopbackPair() {
        listener.start(
                [this](VST3LiveConnection connection) {
                    const std::lock_guard guard(lock);
                    accepted.emplace(std::move(connection));
                },
                [](const std::string&) {});
        channel = std::make_unique<VST3LiveChannel>(*VST3Loopback::connection(*listener.port()), "live-test",
                                                    record.onMessage(), record.onEnd());
        channel->start();
        // The tests use `accepted` without asking whether it is there, so the constructor waits
        // for it. EXPECT is used because ASSERT returns from its function, which a constructor
        // does not allow.
        EXPECT_TRUE(waitFor([&] {
            const std::lock_guard guard(lock);
            return accepted.has_value();
        }));
    }
    // The peer goes as a killed process does when data waits for it unread:
    // the kernel resets the connection.
    void resetPeer() {
        const std::lock_guard guard(lock);
        // Lingering switched on with a time of 0 makes the close below drop the connection with a
        // reset instead of the usual orderly end.
        const linger reset{1, 0};
        ::setsockopt(accepted->descriptor(), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        accepted.reset();
    }
};

TEST(LiveChannel, AResetWhileOnlyReceivingEndsWithAnError) {
    LoopbackPair pair;
    {
        const std::lock_guard guard(pair.lock);
        const std::string frame = VST3LiveWire::framed("last");
        ASSERT_EQ(::send(pair.accepted->descriptor(), frame.data(), frame.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(frame.size()));
    }
    // The message must be reported before the reset, because a reset can discard data that was
    // received but not yet read.
    ASSERT_TRUE(waitFor([&] { return pair.record.seen().size() == 1; }));
    pair.resetPeer();
    ASSERT_TRUE(waitFor([&] { return pair.record.endCount() > 0; }));
    pair.channel.reset();
    // An orderly close would give a plain "end" here; the reset has to be told apart from it even
    // though the channel has sent nothing.
    EXPECT_EQ(pair.record.seen(), (std::vector<std::string>{"message last", "end error"}));
}

TEST(LiveChannel, APeerKilledWhileTheApplicationSendsEndsTheChannelAndNothingElse) {
    // The peer reads nothing and then goes: every later send fails. A send
    // that raised SIGPIPE would end this test program here.
    LoopbackPair pair;
    const std::string chunk = VST3LiveWire::framed(std::string(1 << 20, 'x'));
    for (int i = 0; i < 4; ++i) pair.channel->sendFrame(chunk);
    pair.resetPeer();
    // The condition does work of its own: it sends another 1 MiB frame on each round until the end
    // is reported. Such a send may also fall after the end, and must then neither throw nor cause
    // a second one.
    ASSERT_TRUE(waitFor([&] {
        pair.channel->sendFrame(chunk);
        return pair.record.endCount() > 0;
    }));
    pair.channel.reset();
    EXPECT_EQ(pair.record.endCount(), 1);
    EXPECT_TRUE(pair.record.error.has_value());
}

}  // namespace
}  // namespace velk
