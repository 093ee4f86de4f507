#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace velk {

// One TCP stream of a live session on the loopback interface: a socket the
// listener accepted, or a port the host connects to when its channel starts.
// Owns its socket and closes it when destroyed.
class VST3LiveConnection {
public:
    static VST3LiveConnection adopting(int descriptor);
    static VST3LiveConnection connectingTo(std::uint16_t port);
    VST3LiveConnection(VST3LiveConnection&& other) noexcept;
    VST3LiveConnection& operator=(VST3LiveConnection&& other) noexcept;
    VST3LiveConnection(const VST3LiveConnection&) = delete;
    VST3LiveConnection& operator=(const VST3LiveConnection&) = delete;
    ~VST3LiveConnection();

    // Connects to 127.0.0.1 when not connected yet; throws PosixError.
    void open();
    // The socket, -1 before open() of a connection that was not accepted.
    int descriptor() const noexcept { return descriptor_; }

private:
    VST3LiveConnection(int descriptor, std::uint16_t port) : descriptor_(descriptor), port_(port) {}
    int descriptor_ = -1;
    std::uint16_t port_ = 0;
};

// The application's listener: bound to 127.0.0.1 only, on a port the system
// picks, so only this computer's programs can reach it (the token decides
// which of them is heard). Accepts on a thread of its own once started.
class VST3LiveListener {
public:
    using OnConnection = std::function<void(VST3LiveConnection)>;
    using OnFailure = std::function<void(const std::string&)>;

    // Bound and listening; throws PosixError.
    VST3LiveListener();
    // Cancels and waits for the accepting thread.
    ~VST3LiveListener();
    VST3LiveListener(const VST3LiveListener&) = delete;
    VST3LiveListener& operator=(const VST3LiveListener&) = delete;

    // The bound port; nothing when the system does not tell it.
    std::optional<std::uint16_t> port() const { return port_; }
    // Each accepted connection goes to `onConnection`, in order, on the
    // accepting thread; a failure that stops accepting to `onFailure`, once.
    void start(OnConnection onConnection, OnFailure onFailure);
    // Stops accepting and closes the socket; no callback runs afterwards.
    void cancel();

private:
    struct State;
    std::shared_ptr<State> state_;
    std::optional<std::uint16_t> port_;
};

namespace VST3Loopback {

// A connection to 127.0.0.1 on `port`, not yet opened; nothing for port 0,
// which no listener has.
std::optional<VST3LiveConnection> connection(std::uint16_t port);

}  // namespace VST3Loopback

}  // namespace velk
