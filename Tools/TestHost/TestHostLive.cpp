/*
 * Plays the host's side of one live session over a loopback socket, with a scripted set of
 * deviations. The channel's callbacks push messages and the final end into an inbox, and the loop
 * in answerLiveJob takes them out one at a time, so session state is touched by that loop alone.
 * Each message goes to LiveSessionPeer, which decodes, logs and answers it and then says whether
 * the session goes on. A hello must be sent on a connection before any status, and the first
 * status carries the chain. Each inbox is declared before its channel, because the callbacks keep
 * a reference to it.
 */
#include "TestHostLive.hpp"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sndfile.h>

#include "TestSupport/FakePluginBridge.hpp"
#include "VelkCore/Features/Music/Effects/EffectsJson.hpp"
#include "VelkCore/Features/Music/Effects/Live/LiveAudioRate.hpp"
#include "VelkCore/Features/Music/Effects/VST3Error.hpp"
#include "VelkCore/Features/Music/Effects/Live/VST3LiveChannel.hpp"
#include "VelkCore/Features/Music/Effects/Live/VST3LiveCommand.hpp"
#include "VelkCore/Features/Music/Effects/Live/VST3LiveProcessor.hpp"
#include "VelkCore/Features/Music/Effects/Live/VST3LiveStatus.hpp"
#include "VelkCore/Support/Text/RandomUUID.hpp"

namespace velk::test {

namespace {

namespace fs = std::filesystem;
using Operation = VST3LiveCommand::Operation;

constexpr double liveOutputRate = 48000;
constexpr double longestLivePlay = 300;

// The script's words, with the number after a colon where one is given.
struct LiveScript {
    std::vector<std::string> words;

    static LiveScript fromEnvironment() {
        LiveScript script;
        const char* given = std::getenv("VELK_TEST_HOST_LIVE");
        std::string text = given ? given : "";
        // The end of the text counts as a last comma. "a,b" gives "a" from 0 to 1 and "b" from 2
        // to 3, then start is 4 and the loop stops. A trailing comma adds no word, a doubled one
        // adds an empty word.
        for (std::size_t start = 0; start < text.size();) {
            const std::size_t comma = std::min(text.find(',', start), text.size());
            script.words.push_back(text.substr(start, comma - start));
            start = comma + 1;
        }
        return script;
    }
    bool has(std::string_view word) const {
        for (const std::string& each : words)
            if (each == word) return true;
        return false;
    }
    // For "close-after:3" and the word "close-after" the number starts at character 12 and gives
    // 3. The first match wins, and std::stol throws when no number follows the colon.
    std::optional<long> count(std::string_view word) const {
        for (const std::string& each : words)
            if (each.starts_with(std::string(word) + ":")) return std::stol(each.substr(word.size() + 1));
        return std::nullopt;
    }
};

// Opens, appends and closes for every line, with no buffer in the process, so lines already noted
// survive the SIGKILL of "die-after".
void noteLive(const std::string& line) {
    const char* log = std::getenv("VELK_TEST_HOST_LIVE_LOG");
    if (!log) return;
    const int file = ::open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (file < 0) return;
    const std::string text = line + "\n";
    // Line and newline go out in one append, which keeps them together when other writers use the
    // same log.
    [[maybe_unused]] const ssize_t written = ::write(file, text.data(), text.size());
    ::close(file);
}

// Null times make futimens set the file's times to now. The content is left alone, and a missing
// file is created empty.
void touchHeartbeat(const std::optional<fs::path>& heartbeat) {
    if (!heartbeat) return;
    const int file = ::open(heartbeat->c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (file < 0) return;
    ::futimens(file, nullptr);
    ::close(file);
}

// What the channel's thread hands to the main loop.
struct LiveEvent {
    std::optional<std::string> message;  // none: the end
    std::optional<std::string> error;
};

// Queue from the channel's callbacks to the main loop, in order of arrival.
class LiveInbox {
public:
    void push(LiveEvent event) {
        {
            const std::lock_guard lock(lock_);
            events_.push_back(std::move(event));
        }
        changed_.notify_one();
    }
    // The next event, or nothing after `wait`.
    std::optional<LiveEvent> next(std::chrono::milliseconds wait) {
        std::unique_lock lock(lock_);
        // The predicate is checked before sleeping, so an event pushed earlier is not missed, and
        // a wait of 0 is a plain poll.
        if (!changed_.wait_for(lock, wait, [&] { return !events_.empty(); })) return std::nullopt;
        LiveEvent event = std::move(events_.front());
        events_.pop_front();
        return event;
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<LiveEvent> events_;
};

// The inbox must outlive the returned channel, since both callbacks hold it by reference. An end
// is pushed as an event without a message, with or without an error.
std::unique_ptr<VST3LiveChannel> openLiveChannel(std::uint16_t port, LiveInbox& inbox) {
    auto connection = VST3Loopback::connection(port);
    if (!connection) throw VST3Error::message("Missing live session.");
    auto channel = std::make_unique<VST3LiveChannel>(
            std::move(*connection), "velk.vst3.helper",
            [&inbox](std::string message) { inbox.push(LiveEvent{std::move(message), {}}); },
            [&inbox](const std::optional<std::string>& error) { inbox.push(LiveEvent{{}, error}); });
    channel->start();
    return channel;
}

// Waits until the application ends this connection.
bool endsSoon(LiveInbox& inbox) {
    // Up to 200 waits of 100 ms, about 20 seconds when nothing arrives. Messages that come before
    // the end are dropped, each using up one try.
    for (int tries = 0; tries < 200; ++tries) {
        const auto event = inbox.next(std::chrono::milliseconds(100));
        if (event && !event->message) return true;
    }
    return false;
}

// The running session: what plays, and the chain.
class LiveSessionPeer {
public:
    LiveSessionPeer(VST3LiveProcessor& processor, VST3LiveChannel& channel, const LiveScript& script)
        : processor_(processor), channel_(channel), script_(script) {}

    // Nothing to go on: the job ends with this error, or without one.
    std::optional<std::optional<std::string>> handle(const std::string& message) {
        // Counted before decoding, so the N of the script's words covers every message received,
        // also those that get no answer.
        ++commands_;
        VST3LiveCommand command(Operation::stop);
        try {
            command = VST3LiveCommand::decoded(message);
        } catch (const EffectsJsonError& error) {
            return fail(error.what());
        }
        noteLive(std::string(toString(command.operation)) +
                 (command.sampleID ? " " + std::to_string(*command.sampleID) : ""));
        try {
            answer(command);
        } catch (const VST3Error& error) {
            return fail(error.what());
        }
        // The three counts are compared after the command was handled: with "die-after:2" the
        // second command is still logged and answered before the kill. An absent word gives an
        // empty optional, which equals no number.
        if (script_.count("die-after") == commands_) ::kill(::getpid(), SIGKILL);
        if (script_.count("fail-after") == commands_) return fail("The test host failed on purpose.");
        if (script_.count("close-after") == commands_) return std::optional<std::string>();
        return std::nullopt;
    }

private:
    // Tells the application over the channel first, then hands the same sentence back so that it
    // also becomes the job's reply.
    std::optional<std::optional<std::string>> fail(const std::string& sentence) {
        VST3LiveStatus failure;
        failure.error = sentence;
        channel_.send(failure);
        return std::optional<std::string>(sentence);
    }

    // Token and sample id are filled in only while something sounds; after a stop the duration is
    // 0 and both stay unset.
    VST3LiveStatus playing() const {
        VST3LiveStatus status;
        status.duration = duration_;
        if (sounding_) {
            status.playbackToken = playbackToken_;
            status.sampleID = sampleID_;
        }
        return status;
    }

    void play(const VST3LiveCommand& command) {
        if (!command.source) return;
        SF_INFO info{};
        SNDFILE* file = sf_open(command.source->c_str(), SFM_READ, &info);
        // An unreadable sample fails only this play: the status names the sample, and the session
        // goes on with nothing sounding.
        if (!file) {
            VST3LiveStatus failed;
            failed.sampleID = command.sampleID;
            failed.error = "The sample could not be read.";
            channel_.send(failed);
            return;
        }
        sf_close(file);
        double seconds = static_cast<double>(info.frames) / info.samplerate;
        // A trim is cut to the file's bounds, and one that ends before it starts gives 0. For a 10
        // s file trimmed from 2 to 5 this is 5 - 2 = 3 s.
        if (command.trim) seconds = std::max(0.0, std::min(seconds, command.trim->end) - std::max(0.0, command.trim->start));
        seconds = std::min(seconds, longestLivePlay);
        // A loop has no tail. Otherwise the longer of the chain's own tail and the requested one,
        // held to 0 to 10 s, counts: 24000 frames are 0.5 s, so a requested 1 s wins. With 3 s of
        // sound at playback rate 2 the duration is (3 + 1) / 2 = 2 s.
        const double tail = command.loops ? 0 : std::max(static_cast<double>(processor_.tailFrames()) / liveOutputRate,
                                                         std::clamp(command.tailSeconds, 0.0, 10.0));
        duration_ = (seconds + tail) / command.playbackRate();
        // One block through the chain, so a chain that cannot process fails here.
        std::vector<float> left(VST3LiveProcessor::largestBlock), right(VST3LiveProcessor::largestBlock);
        // Runs before sounding_ is set, so a VST3Error from here reaches handle and ends the job
        // without a playing status.
        processor_.process(left, right);
        sampleID_ = command.sampleID;
        sounding_ = true;
        channel_.send(playing());
    }

    void answer(const VST3LiveCommand& command) {
        switch (command.operation) {
            case Operation::play:
                // A new token and cleared state come before the sample is opened, so a failed play
                // leaves nothing of the previous one behind.
                playbackToken_ = randomUUIDString();
                sampleID_.reset();
                sounding_ = false;
                duration_ = 0;
                play(command);
                break;
            case Operation::stop: {
                playbackToken_ = randomUUIDString();
                sampleID_.reset();
                sounding_ = false;
                duration_ = 0;
                channel_.send(VST3LiveStatus{});
                break;
            }
            case Operation::edit: {
                VST3LiveStatus status;
                status.sampleID = sampleID_;
                status.error = "The test host opens no editors.";
                channel_.send(status);
                break;
            }
            case Operation::update:
                if (command.chain) processor_.update(*command.chain);
                break;
            case Operation::snapshot: {
                // Checked ahead of the script's words, so a request without an id ends the session
                // even under "silent-snapshot".
                if (!command.requestID) throw VST3Error::message("The snapshot request carries no id.");
                if (script_.has("silent-snapshot")) break;
                VST3LiveStatus status = playing();
                status.requestID = command.requestID;
                if (!script_.has("bare-snapshot")) status.chain = processor_.snapshot();
                channel_.send(status);
                break;
            }
            // Accepted without an answer, yet logged and counted like the others.
            case Operation::volume:
            case Operation::closeEditor:
                break;
        }
    }

    VST3LiveProcessor& processor_;
    VST3LiveChannel& channel_;
    const LiveScript& script_;
    long commands_ = 0;
    std::string playbackToken_ = randomUUIDString();
    std::optional<std::int64_t> sampleID_;
    bool sounding_ = false;
    double duration_ = 0;
};

}  // namespace

VST3HostReply answerLiveJob(const VST3HostRequest& request) {
    if (!request.socketPort || !request.socketToken) return VST3HostReply{{}, {}, {}, "Missing live session."};
    const LiveScript script = LiveScript::fromEnvironment();
    PluginBridge::install(&FakePluginBridge::table());
    touchHeartbeat(request.heartbeat);

    // The refused attempt has its own inbox and channel, both gone at the end of this block, so
    // its end cannot be mistaken for that of the real session. If both words are given, the
    // garbage is sent.
    if (script.has("wrong-token-first") || script.has("garbage-first")) {
        LiveInbox refused;
        const auto first = openLiveChannel(*request.socketPort, refused);
        if (script.has("garbage-first")) {
            first->sendFrame(VST3LiveWire::framed("not a hello"));
        } else {
            first->send(VST3LiveHello{randomUUIDString()});
        }
        if (!endsSoon(refused)) return VST3HostReply{{}, {}, {}, "The wrong hello was not refused."};
        noteLive("first refused");
    }

    LiveInbox inbox;
    const auto channel = openLiveChannel(*request.socketPort, inbox);
    channel->send(VST3LiveHello{*request.socketToken});
    // Optional so that it can be built inside the try and still live through the loop; a job
    // without a chain gets an empty one.
    std::optional<VST3LiveProcessor> processor;
    try {
        processor.emplace(request.chain.value_or(EffectChain{}), LiveAudioRate::choose(liveOutputRate));
    } catch (const VST3Error& error) {
        // A chain that cannot be built is reported twice, as a status on the channel and as the
        // reply's error.
        VST3LiveStatus failure;
        failure.error = error.what();
        channel->send(failure);
        return VST3HostReply{{}, {}, {}, error.what()};
    }
    VST3LiveStatus initial;
    initial.chain = processor->snapshot();
    channel->send(initial);

    LiveInbox secondInbox;
    std::unique_ptr<VST3LiveChannel> second;
    bool secondOpened = false;

    // The peer keeps references to the processor, the channel and the script, so it is declared
    // after them and destroyed first.
    LiveSessionPeer peer(*processor, *channel, script);
    for (;;) {
        if (second) {
            // Polled without waiting, so the real session is not held up. Messages on the second
            // connection are discarded; only its end is noted.
            if (const auto event = secondInbox.next(std::chrono::milliseconds(0)); event && !event->message) {
                noteLive("second closed");
                second.reset();
            }
        }
        // The wait bounds how late the heartbeat and the second connection are looked at: 500 ms
        // when idle, 20 ms while a second connection is open.
        const auto event = inbox.next(std::chrono::milliseconds(second ? 20 : 500));
        touchHeartbeat(request.heartbeat);
        if (!event) continue;
        if (!event->message) break;
        // Commands come only once the application has admitted this
        // connection: the second one is then surely the second.
        if (script.has("second-connection") && !secondOpened) {
            secondOpened = true;
            second = openLiveChannel(*request.socketPort, secondInbox);
        }
        if (const auto ending = peer.handle(*event->message)) {
            // A sentence goes into the reply as its error; without one, as after "close-after",
            // the loop ends and the reply is empty.
            if (*ending) return VST3HostReply{{}, {}, {}, **ending};
            break;
        }
    }
    return VST3HostReply{};
}

}  // namespace velk::test
