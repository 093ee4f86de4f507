/*
 * Provides both ends of a TCP connection confined to the loopback interface. A connection owns one
 * descriptor, either adopted from an accept or made by open() from a stored port. The listener
 * binds and listens in its constructor, then start() runs an accept loop on its own thread, which
 * hands each connection to a callback. Listener and thread share one state object holding the
 * descriptors and the cancel flag, and cancel() ends the loop through an event descriptor that
 * poll watches beside the socket.
 */
#include "VelkCore/Features/Music/Effects/Live/VST3Loopback.hpp"

#include <atomic>
#include <cerrno>
#include <thread>
#include <utility>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include "VelkCore/Support/Files/PosixError.hpp"

namespace velk {

namespace {

// The loop accepts nothing while a callback runs, so peers arriving meanwhile wait in this queue.
constexpr int listenBacklog = 4;

// Port and address are stored in network byte order. Port 0 in a bind lets the system choose a
// free one.
sockaddr_in loopbackAddress(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// Congestion control that paces (BBR, where it is the system's default)
// holds each burst of a large frame back behind a timer, which on the
// loopback interface, with no queue to spare, only costs time; Reno never
// paces and every user may choose it. A socket that refuses keeps its own.
void withoutPacing(int socket) noexcept {
    // The length passed leaves out the terminating zero. The result is ignored because the
    // connection works with any algorithm.
    constexpr char reno[] = "reno";
    ::setsockopt(socket, IPPROTO_TCP, TCP_CONGESTION, reno, sizeof reno - 1);
}

// Resetting the caller's variable to -1 makes a second close do nothing, rather than hit a number
// the system may have reused.
void closeDescriptor(int& descriptor) noexcept {
    if (descriptor >= 0) ::close(descriptor);
    descriptor = -1;
}

}  // namespace

// MARK: VST3LiveConnection

VST3LiveConnection VST3LiveConnection::adopting(int descriptor) { return VST3LiveConnection(descriptor, 0); }

// No socket exists yet; open() makes it and reports failures.
VST3LiveConnection VST3LiveConnection::connectingTo(std::uint16_t port) { return VST3LiveConnection(-1, port); }

VST3LiveConnection::VST3LiveConnection(VST3LiveConnection&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)), port_(other.port_) {}

VST3LiveConnection& VST3LiveConnection::operator=(VST3LiveConnection&& other) noexcept {
    // Without this test, a self-move would close the descriptor it is meant to keep.
    if (this != &other) {
        closeDescriptor(descriptor_);
        descriptor_ = std::exchange(other.descriptor_, -1);
        port_ = other.port_;
    }
    return *this;
}

VST3LiveConnection::~VST3LiveConnection() { closeDescriptor(descriptor_); }

void VST3LiveConnection::open() {
    // An adopted or already opened connection returns here, so calling open() again is harmless.
    if (descriptor_ >= 0) return;
    const int made = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (made < 0) throw PosixError("socket", errno);
    withoutPacing(made);
    const sockaddr_in address = loopbackAddress(port_);
    int result;
    do {
        result = ::connect(made, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        // Saved first, since close may overwrite errno.
        const int error = errno;
        ::close(made);
        throw PosixError("connect", error);
    }
    // Stored only after connecting, so a failed open() leaves the object unopened and it can be
    // tried again.
    descriptor_ = made;
}

// MARK: VST3LiveListener

struct VST3LiveListener::State {
    int socket = -1;
    int wake = -1;
    std::atomic<bool> cancelled{false};
    std::thread thread;

    // Runs when the last owner lets go, so the descriptors stay open for as long as the thread may
    // poll them.
    ~State() {
        closeDescriptor(socket);
        closeDescriptor(wake);
    }

    void accepting(const OnConnection& onConnection, const OnFailure& onFailure) const {
        for (;;) {
            // There is no timeout; only a peer, the wake descriptor or a signal ends the wait. The
            // event counter is never read, so once written it keeps waking poll.
            pollfd waits[2] = {{socket, POLLIN, 0}, {wake, POLLIN, 0}};
            if (::poll(waits, 2, -1) < 0) {
                if (errno == EINTR) continue;
                onFailure(PosixError("poll", errno).what());
                return;
            }
            if (cancelled.load()) return;
            if (!(waits[0].revents & POLLIN)) continue;
            const int accepted = ::accept4(socket, nullptr, nullptr, SOCK_CLOEXEC);
            if (accepted < 0) {
                // A peer that gave up before it was accepted changes nothing.
                if (errno == EINTR || errno == ECONNABORTED || errno == EAGAIN || errno == EPROTO) continue;
                onFailure(PosixError("accept", errno).what());
                return;
            }
            // cancel() may have come between the check above and the accept; such a connection is
            // closed instead of delivered.
            if (cancelled.load()) {
                ::close(accepted);
                return;
            }
            withoutPacing(accepted);
            // The callback runs on this thread and receives ownership of the descriptor.
            onConnection(VST3LiveConnection::adopting(accepted));
        }
    }
};

// If a step throws, the state's destructor closes whatever was opened. Peers can connect as soon
// as this returns, and they queue until start().
VST3LiveListener::VST3LiveListener() : state_(std::make_shared<State>()) {
    state_->socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (state_->socket < 0) throw PosixError("socket", errno);
    const sockaddr_in address = loopbackAddress(0);
    if (::bind(state_->socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        throw PosixError("bind", errno);
    if (::listen(state_->socket, listenBacklog) != 0) throw PosixError("listen", errno);
    state_->wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (state_->wake < 0) throw PosixError("eventfd", errno);
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    if (::getsockname(state_->socket, reinterpret_cast<sockaddr*>(&bound), &length) == 0 && ntohs(bound.sin_port) != 0)
        port_ = ntohs(bound.sin_port);
}

VST3LiveListener::~VST3LiveListener() { cancel(); }

void VST3LiveListener::start(OnConnection onConnection, OnFailure onFailure) {
    // A listener starts once: a second call, or one after cancel(), does nothing and drops its
    // callbacks.
    if (state_->thread.joinable() || state_->cancelled.load()) return;
    state_->thread = std::thread([state = state_, onConnection = std::move(onConnection),
                                  onFailure = std::move(onFailure)] { state->accepting(onConnection, onFailure); });
}

void VST3LiveListener::cancel() {
    // Set before the wake, so that the woken thread finds it.
    state_->cancelled.store(true);
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(state_->wake, &one, sizeof one);
    if (state_->thread.joinable()) {
        // When a callback calls cancel(), a join would have the thread wait for itself. It is
        // detached instead, and its own reference keeps the state alive until the loop returns.
        if (state_->thread.get_id() == std::this_thread::get_id()) {
            state_->thread.detach();
        } else {
            state_->thread.join();
        }
    }
}

namespace VST3Loopback {

// Port 0 names no listener and gives an empty result. Otherwise nothing is contacted until open().
std::optional<VST3LiveConnection> connection(std::uint16_t port) {
    if (port == 0) return std::nullopt;
    return VST3LiveConnection::connectingTo(port);
}

}  // namespace VST3Loopback

}  // namespace velk
