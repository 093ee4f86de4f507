#pragma once

// A TCP server on 127.0.0.1 that answers every connection with whatever
// bytes a test writes, HTTP or not: for answers no HTTP server library would
// send (no status line, a flood of header lines).

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

namespace velk::test {

class RawLoopbackServer {
public:
    // Writes part of an answer; false once the client has gone.
    using Send = std::function<bool(std::string_view bytes)>;
    // Called per connection once the request's head has arrived; the
    // connection closes when it returns.
    using Answer = std::function<void(const Send& send)>;

    explicit RawLoopbackServer(Answer answer) : answer_(std::move(answer)) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 16) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("the raw test server could not listen");
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~RawLoopbackServer() {
        stopping_ = true;
        ::shutdown(listener_, SHUT_RDWR);
        thread_.join();
        ::close(listener_);
    }
    RawLoopbackServer(const RawLoopbackServer&) = delete;
    RawLoopbackServer& operator=(const RawLoopbackServer&) = delete;

    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    int connections() const { return connections_; }

private:
    void serve() {
        for (;;) {
            pollfd wait{listener_, POLLIN, 0};
            if (::poll(&wait, 1, -1) < 0 || stopping_) return;
            const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) {
                if (stopping_) return;
                continue;
            }
            ++connections_;
            readHead(client);
            answer_([client](std::string_view bytes) {
                while (!bytes.empty()) {
                    const ssize_t sent = ::send(client, bytes.data(), bytes.size(), MSG_NOSIGNAL);
                    if (sent <= 0) return false;
                    bytes.remove_prefix(static_cast<std::size_t>(sent));
                }
                return true;
            });
            ::shutdown(client, SHUT_WR);
            ::close(client);
        }
    }
    // Up to the blank line that ends the request's headers.
    static void readHead(int client) {
        std::string head;
        char buffer[4096];
        while (head.find("\r\n\r\n") == std::string::npos && head.size() < (1 << 20)) {
            const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
            if (got <= 0) return;
            head.append(buffer, static_cast<std::size_t>(got));
        }
    }

    Answer answer_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> connections_{0};
    std::thread thread_;
};

}  // namespace velk::test
