#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "VelkCore/Support/Concurrency/CancelToken.hpp"
#include "VelkCore/Support/Error.hpp"
#include "VelkCore/Support/Network/AnswerFault.hpp"

namespace velk {

struct HTTPRequest {
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    // Time without a byte before the transfer counts as failed; never a cap
    // on the whole transfer.
    std::chrono::seconds idleTimeout{60};
    // "POST" sends `body`; anything else is a GET.
    std::string method = "GET";
    std::string body;
    // A cap on the whole transfer, where the caller wants one.
    std::optional<std::chrono::seconds> totalTimeout;
};

// What a transport reports while one request runs; false stops the transfer.
class HTTPResponseHandler {
public:
    virtual ~HTTPResponseHandler() = default;
    // The server redirects to `location` (absolute); true follows it.
    virtual bool redirect(const std::string& location, int status) = 0;
    // A header of the final response, before `response`.
    virtual void header(std::string_view /*name*/, std::string_view /*value*/) {}
    // The final response: its status (0 when not HTTP) and announced length
    // (-1 when not announced).
    virtual bool response(int status, std::int64_t contentLength) = 0;
    virtual bool data(std::span<const std::uint8_t> bytes) = 0;
};

// The connection could not be made or broke (no network, time-out, TLS).
class TransportFailure : public Error {
public:
    // `certificate`: the server's certificate could not be checked against
    // the trusted ones, or names another host. `badAnswer`: the server was
    // reached but its answer was faulty in the way `fault()` says.
    enum class Kind { connection, certificate, badAnswer };

    explicit TransportFailure(const std::string& message, Kind kind = Kind::connection,
                              AnswerFault fault = AnswerFault::unreadable)
        : Error(message), kind_(kind), fault_(fault) {}
    Kind kind() const noexcept { return kind_; }
    // Meaningful for badAnswer only.
    AnswerFault fault() const noexcept { return fault_; }

private:
    Kind kind_;
    AnswerFault fault_;
};

// What only tests and the developer's tools give a live transport; the
// program uses `HTTPTransport::live()`, and nothing of its environment
// reaches these.
struct LiveTransportSettings {
    // Certificates trusted instead of the system's (a PEM file).
    std::filesystem::path caFile;
    // Host names answered by given addresses, as "host:port:address".
    std::vector<std::string> resolve;
};

// Runs HTTP requests; tests put a double of their own in its place.
class HTTPTransport {
public:
    virtual ~HTTPTransport() = default;
    // libcurl, certificates checked; a redirect is followed when the
    // handler's `redirect` allows it, with the same method, headers and body
    // (but a POST answered by 301, 302 or 303 goes on as a GET), for at most
    // `mostRedirects` hops.
    static HTTPTransport& live();
    static std::unique_ptr<HTTPTransport> live(const LiveTransportSettings& settings);
    static constexpr int mostRedirects = 10;

    // Returns when the transfer ended, also when the handler stopped it;
    // throws TransportFailure, or CancellationError once `cancel` is set.
    virtual void perform(const HTTPRequest& request, HTTPResponseHandler& handler, const CancelToken* cancel) = 0;

    // A transport for a run of requests, used from one thread, that keeps
    // the connections it opens for the next request to the same host (a new
    // TLS handshake costs more than a small file's whole transfer); they
    // close when it is destroyed. Asked of such a transport, another one
    // beside it, with connections of its own. The default forwards to this
    // transport.
    virtual std::unique_ptr<HTTPTransport> keepingConnections();
};

}  // namespace velk
