#include "VelkCore/Features/Music/Effects/Live/VST3LiveChannel.hpp"

#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include "VelkCore/Support/Files/PosixError.hpp"

namespace velk {

namespace {

// The most one read takes from the connection.
constexpr std::size_t largestRead = 65536;

std::string liveConnectionFailure(std::string_view call, int code) {
    return std::string("The live connection failed (") + PosixError(call, code).what() + ").";
}

}  // namespace

struct VST3LiveChannel::State {
    VST3LiveConnection connection;
    std::string label;
    OnMessage onMessage;
    OnEnd onEnd;
    Limits limits;
    Writer writer;
    int wake = -1;
    std::atomic<bool> cancelled{false};
    std::atomic<bool> dropped{false};
    std::atomic<bool> ended{false};
    std::thread thread;

    // Under the lock: the frames queued by send, how far the first has been
    // written, and whether the connection is up. Unless the channel's thread
    // writes everything, a sender writes straight to the connection when
    // nothing waits before its frame, so a command does not wait for the
    // channel's thread to wake; the thread writes the rest.
    // A frame in parts is copied out a stretch at a time into `staging`, so
    // megabytes of state go out as Base64 made piece by piece, never as one
    // text; a frame already whole is written from its own text.
    std::mutex outgoingLock;
    std::deque<VST3LiveWire::Parts> pending;
    std::size_t sent = 0;
    std::vector<char> staging = std::vector<char>(largestRead);
    std::size_t staged = 0;
    std::size_t stagedAt = 0;
    bool writable = false;

    // The thread's own. Each read lands in `reading`, which is never
    // cleared, and is appended to what it belongs to: the buffer of small
    // frames, or the string that becomes a large frame's message, made with
    // room for the whole frame and filled only by what arrives.
    std::unique_ptr<char[]> reading = std::make_unique_for_overwrite<char[]>(largestRead);
    std::string buffer;
    bool anyMessage = false;
    std::string large;
    std::size_t largeSize = 0;
    bool receivingLarge = false;

    State(VST3LiveConnection given, std::string name, OnMessage message, OnEnd end, Limits bounds, Writer who)
        : connection(std::move(given)),
          label(std::move(name)),
          onMessage(std::move(message)),
          onEnd(std::move(end)),
          limits(bounds),
          writer(who) {}
    ~State() {
        if (wake >= 0) ::close(wake);
    }

    void wakeUp() const {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(wake, &one, sizeof one);
    }

    void end(const std::optional<std::string>& error) {
        if (ended.exchange(true)) return;
        if (connection.descriptor() >= 0) ::shutdown(connection.descriptor(), SHUT_RDWR);
        if (!dropped.load()) onEnd(error);
    }

    void deliver(std::vector<std::string>& messages) {
        for (std::string& message : messages) {
            if (dropped.load()) return;
            onMessage(std::move(message));
        }
    }

    enum class Written { all, blocked, failed };

    // Under the lock: the first pending frame written on from `sent` as far
    // as the connection takes it now, and dropped once whole; the error's
    // code in `code` when failed.
    Written writeFirst(int& code) {
        const VST3LiveWire::Parts& frame = pending.front();
        while (sent < frame.size()) {
            const std::string* whole = frame.whole();
            if (!whole && stagedAt == staged) {
                staged = frame.copy(sent, staging.data(), staging.size());
                stagedAt = 0;
            }
            const char* from = whole ? whole->data() + sent : staging.data() + stagedAt;
            const std::size_t count = whole ? whole->size() - sent : staged - stagedAt;
            // MSG_NOSIGNAL: a peer that has gone must never raise SIGPIPE here.
            const ssize_t written = ::send(connection.descriptor(), from, count, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (written < 0) {
                code = errno;
                if (code == EINTR) continue;
                return code == EAGAIN || code == EWOULDBLOCK ? Written::blocked : Written::failed;
            }
            sent += static_cast<std::size_t>(written);
            if (!whole) stagedAt += static_cast<std::size_t>(written);
        }
        pending.pop_front();
        sent = staged = stagedAt = 0;
        return Written::all;
    }

    // False once the channel has ended.
    bool flush() {
        std::unique_lock lock(outgoingLock);
        while (!pending.empty()) {
            int code = 0;
            const Written written = writeFirst(code);
            if (written == Written::blocked) return true;
            if (written == Written::failed) {
                lock.unlock();
                end(liveConnectionFailure("send", code));
                return false;
            }
        }
        return true;
    }

    // From a sender's thread: the frame written as far as the connection
    // takes it now when nothing waits before it and the sender writes, else
    // queued (a whole text
    // joins the frame before it, so a run of small frames goes in one
    // write). True when some is left for the channel's thread. Errors are
    // left to that thread too, which meets them again and ends the channel
    // with them.
    bool queue(VST3LiveWire::Parts frame) {
        const std::lock_guard lock(outgoingLock);
        if (!pending.empty() && frame.whole()) {
            pending.back().appendText(std::move(frame).joined());
            return true;
        }
        pending.push_back(std::move(frame));
        if (!writable || pending.size() > 1 || writer == Writer::channelThread) return true;
        int code = 0;
        return writeFirst(code) != Written::all;
    }

    // Reads the rest of the large frame, as far as the connection has it.
    bool receiveLarge() {
        for (;;) {
            const ssize_t got = ::recv(connection.descriptor(), reading.get(),
                                       std::min(largestRead, largeSize - large.size()), MSG_DONTWAIT);
            if (got < 0) {
                const int code = errno;
                if (code == EINTR) continue;
                if (code == EAGAIN || code == EWOULDBLOCK) return true;
                end(liveConnectionFailure("recv", code));
                return false;
            }
            if (got == 0) {
                end(std::nullopt);
                return false;
            }
            large.append(reading.get(), static_cast<std::size_t>(got));
            if (large.size() == largeSize) {
                receivingLarge = false;
                anyMessage = true;
                std::vector<std::string> messages;
                messages.push_back(std::move(large));
                large = std::string();
                deliver(messages);
                return true;
            }
        }
    }

    // When the buffer holds the start of a frame too large for one read, it
    // and the rest go into the frame's own string, so a message of megabytes
    // is neither cleared first nor moved as it grows.
    void beginLargeWhenDue() {
        if (buffer.size() < VST3LiveWire::lengthBytes) return;
        std::uint64_t length = 0;
        for (std::size_t i = 0; i < VST3LiveWire::lengthBytes; ++i)
            length = length << 8 | static_cast<unsigned char>(buffer[i]);
        // takeMessages has refused a frame above the limit already.
        if (length < largestRead || buffer.size() - VST3LiveWire::lengthBytes >= length) return;
        largeSize = static_cast<std::size_t>(length);
        large.reserve(largeSize);
        large.append(buffer, VST3LiveWire::lengthBytes);
        buffer.clear();
        receivingLarge = true;
    }

    bool receive() {
        if (receivingLarge) return receiveLarge();
        const ssize_t got = ::recv(connection.descriptor(), reading.get(), largestRead, MSG_DONTWAIT);
        if (got < 0) {
            const int code = errno;
            if (code == EINTR || code == EAGAIN || code == EWOULDBLOCK) return true;
            end(liveConnectionFailure("recv", code));
            return false;
        }
        buffer.append(reading.get(), static_cast<std::size_t>(got));
        std::vector<std::string> messages;
        try {
            if (!anyMessage) VST3LiveWire::takeMessages(buffer, messages, limits.firstMessage, 1);
            anyMessage = anyMessage || !messages.empty();
            if (anyMessage) VST3LiveWire::takeMessages(buffer, messages, limits.message);
        } catch (const VST3LiveWireError& error) {
            deliver(messages);
            end(std::string(error.what()));
            return false;
        }
        deliver(messages);
        if (got == 0) {
            end(std::nullopt);
            return false;
        }
        beginLargeWhenDue();
        return !receivingLarge || receiveLarge();
    }

    // What was queued before a cancel still goes, as far as the connection
    // takes it now: a last status before a close must not be lost.
    void endCancelled() {
        flush();
        end(std::nullopt);
    }

    void run() {
        ::pthread_setname_np(::pthread_self(), label.substr(0, 15).c_str());
        try {
            connection.open();
        } catch (const PosixError& error) {
            end(std::string("The live connection could not be made (") + error.what() + ").");
            return;
        }
        const int socket = connection.descriptor();
        ::fcntl(socket, F_SETFL, ::fcntl(socket, F_GETFL) | O_NONBLOCK);
        {
            const std::lock_guard lock(outgoingLock);
            writable = true;
        }
        const auto greetingDue = std::chrono::steady_clock::now() + limits.firstMessageWithin.value_or(std::chrono::milliseconds(0));
        for (;;) {
            if (cancelled.load()) return endCancelled();
            bool wantsWrite = false;
            {
                const std::lock_guard lock(outgoingLock);
                wantsWrite = !pending.empty();
            }
            pollfd waits[2] = {{socket, static_cast<short>(POLLIN | (wantsWrite ? POLLOUT : 0)), 0},
                               {wake, POLLIN, 0}};
            int timeout = -1;
            if (limits.firstMessageWithin && !anyMessage) {
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(greetingDue - std::chrono::steady_clock::now());
                if (left.count() <= 0) return end(std::string("The live connection sent no first message in time."));
                timeout = static_cast<int>(left.count());
            }
            if (::poll(waits, 2, timeout) < 0) {
                if (errno == EINTR) continue;
                return end(liveConnectionFailure("poll", errno));
            }
            if (waits[1].revents & POLLIN) {
                std::uint64_t count = 0;
                [[maybe_unused]] const ssize_t drained = ::read(wake, &count, sizeof count);
            }
            if (cancelled.load()) return endCancelled();
            if ((waits[0].revents & POLLOUT) && !flush()) return;
            if ((waits[0].revents & (POLLIN | POLLHUP | POLLERR)) && !receive()) return;
        }
    }
};

VST3LiveChannel::VST3LiveChannel(VST3LiveConnection connection, std::string label, OnMessage onMessage, OnEnd onEnd,
                                 Limits limits, Writer writer)
    : state_(std::make_shared<State>(std::move(connection), std::move(label), std::move(onMessage), std::move(onEnd),
                                     limits, writer)) {
    state_->wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (state_->wake < 0) throw PosixError("eventfd", errno);
}

VST3LiveChannel::~VST3LiveChannel() {
    state_->dropped.store(true);
    cancel();
    if (!state_->thread.joinable()) return;
    if (state_->thread.get_id() == std::this_thread::get_id()) {
        state_->thread.detach();
    } else {
        state_->thread.join();
    }
}

void VST3LiveChannel::start() {
    if (state_->thread.joinable()) return;
    state_->thread = std::thread([state = state_] { state->run(); });
}

void VST3LiveChannel::sendFrame(std::string frame) { sendParts(VST3LiveWire::Parts(std::move(frame))); }

void VST3LiveChannel::sendParts(VST3LiveWire::Parts frame) {
    if (state_->ended.load()) return;
    if (state_->queue(std::move(frame))) state_->wakeUp();
}

bool VST3LiveChannel::hasEnded() const { return state_->ended.load(); }

void VST3LiveChannel::cancel() {
    state_->cancelled.store(true);
    state_->wakeUp();
}

}  // namespace velk
