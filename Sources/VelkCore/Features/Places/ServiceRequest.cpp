/*
 * Checks address templates, fills them in and fetches the result into memory. A template passes
 * when its placeholders and braces add up and a sample filled with "0" parses as an allowed
 * address. The fetch hands the transport a body handler that can stop the transfer at a redirect,
 * at the response head or during the data, and the handler's final flag decides whether the caller
 * gets the body or nothing.
 */
#include "VelkCore/Features/Places/ServiceRequest.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <span>
#include <utility>

#include "VelkCore/Features/Audio/ML/Hub/ModelDownloader.hpp"
#include "VelkCore/Support/Logging/Log.hpp"
#include "VelkCore/Support/Network/HTTPTransport.hpp"
#include "VelkCore/Support/Network/VerifiedFileDownloader.hpp"
#include "VelkCore/Support/Text/WebAddress.hpp"
#include "VelkCore/Support/Text/TechnicalText.hpp"

namespace velk::ServiceRequest {

namespace {

// Resumes after each match, so matches do not overlap.
std::size_t placeholderCount(std::string_view text, std::string_view part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

bool isLoopbackHost(const std::string& host) { return host == "127.0.0.1" || host == "localhost"; }

// Keeps the body while it stays under the cap.
class CappedServiceBody final : public HTTPResponseHandler {
public:
    CappedServiceBody(std::string original, std::size_t limit) : original_(std::move(original)), limit_(limit) {}

    bool redirect(const std::string& location, int) override {
        // Each hop is compared with the address first asked for, not with the hop before it.
        ok_ = VerifiedFileDownloader::allowsRedirect(original_, location);
        return ok_;
    }
    bool response(int status, std::int64_t contentLength) override {
        // A negative length passes this test, so data() has to count the bytes itself.
        ok_ = status == 200 && contentLength <= static_cast<std::int64_t>(limit_);
        return ok_;
    }
    bool data(std::span<const std::uint8_t> bytes) override {
        // Tested before appending, so the buffer does not exceed the cap; a body of exactly
        // `limit` bytes is kept.
        if (body_.size() + bytes.size() > limit_) {
            ok_ = false;
            body_.clear();
            return false;
        }
        body_.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return true;
    }

    bool ok() const { return ok_; }
    std::string& body() { return body_; }

private:
    std::string original_;
    std::size_t limit_;
    bool ok_ = false;
    std::string body_;
};

}  // namespace

bool acceptsTemplate(std::string_view address, std::initializer_list<std::string_view> placeholders,
                     bool allowLocal) {
    std::size_t braces = 0;
    for (std::string_view placeholder : placeholders) {
        if (placeholderCount(address, placeholder) != 1) return false;
        braces += 2;
    }
    // One placeholder accounts for two braces: "{query}" passes, while "{query}{x}" has four and
    // is refused.
    if (static_cast<std::size_t>(std::count(address.begin(), address.end(), '{') +
                                 std::count(address.begin(), address.end(), '}')) != braces)
        return false;
    // The address is parsed with its placeholders filled, so that braces do not reach the parser.
    std::string sample(address);
    for (std::string_view placeholder : placeholders) sample = filled(sample, {{placeholder, "0"}});
    const auto parsed = WebAddress::parse(sample);
    if (!parsed || parsed->host().empty()) return false;
    if (parsed->scheme == "https") return true;
    return allowLocal && parsed->scheme == "http" && isLoopbackHost(parsed->host());
}

std::string filled(std::string_view address,
                   std::initializer_list<std::pair<std::string_view, std::string_view>> values) {
    std::string out(address);
    for (const auto& [placeholder, text] : values) {
        // The search goes on behind the inserted text, so a value that contains its own
        // placeholder is not expanded again and the loop ends.
        for (std::size_t at = out.find(placeholder); at != std::string::npos;
             at = out.find(placeholder, at + text.size()))
            out.replace(at, placeholder.size(), text);
    }
    return out;
}

std::optional<std::string> get(HTTPTransport& transport, const std::string& url, std::size_t limit,
                               const CancelToken* cancel) {
    HTTPRequest request;
    request.url = url;
    request.headers.emplace_back("User-Agent", ModelDownloader::userAgent());
    request.idleTimeout = std::chrono::seconds(20);
    CappedServiceBody body(url, limit);
    try {
        // Only a transport failure becomes an empty result; a cancellation passes through to the
        // caller.
        transport.perform(request, body, cancel);
    } catch (const TransportFailure& failure) {
        // The address is not logged: a search's holds what the user typed.
        Log::errors().info("A map service request failed: " + technicalDescription(failure));
        return std::nullopt;
    }
    // The flag starts out false, so a transfer that brought no response head also gives nothing.
    if (!body.ok()) return std::nullopt;
    return std::move(body.body());
}

}  // namespace velk::ServiceRequest
