#pragma once

// A loopback HTTP server for tests (cpp-httplib, header-only: a test program
// that includes this links PkgConfig::HTTPLIB).

#include <httplib.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace velk::test {

// Polls `done` until it holds, for twenty seconds at most.
inline bool eventually(const std::function<bool()>& done) {
    const auto give = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= give) return false;
        std::this_thread::yield();
    }
    return true;
}

// An HTTP server on 127.0.0.1 with the routes a test sets up, on a port of
// its own; stopped when the object goes away.
class LoopbackServer {
public:
    explicit LoopbackServer(const std::function<void(httplib::Server&)>& routes) {
        routes(server_);
        // A response's header and body leave at once, as a real server sends
        // them: otherwise the body waits out the client's delayed ack on every
        // request after the first on a kept connection.
        server_.set_tcp_nodelay(true);
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        eventually([this] { return server_.is_running(); });
    }
    ~LoopbackServer() { stop(); }
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    void stop() {
        server_.stop();
        if (thread_.joinable()) thread_.join();
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

private:
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
};

}  // namespace velk::test
