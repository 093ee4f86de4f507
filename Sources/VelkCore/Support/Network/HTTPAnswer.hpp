#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "VelkCore/Support/Network/HTTPTransport.hpp"

namespace velk {

// The final status of a request that follows no redirect (a redirect ends
// the transfer with its own status), and the start of the answer's body: at
// most `bodyLimit` bytes are kept, and a longer body stops the transfer and
// counts as too long. With a limit of 0 the body is read and dropped.
class HTTPAnswer final : public HTTPResponseHandler {
public:
    explicit HTTPAnswer(std::size_t bodyLimit = 0) : bodyLimit_(bodyLimit) {}

    bool redirect(const std::string&, int status) override {
        status_ = status;
        return false;
    }
    bool response(int status, std::int64_t) override {
        status_ = status;
        return true;
    }
    bool data(std::span<const std::uint8_t> bytes) override {
        if (bodyLimit_ == 0) return true;
        if (body_.size() + bytes.size() > bodyLimit_) {
            tooLong_ = true;
            return false;
        }
        body_.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return true;
    }

    // 0 when the answer was not HTTP.
    int status() const noexcept { return status_; }
    const std::string& body() const noexcept { return body_; }
    bool bodyTooLong() const noexcept { return tooLong_; }

private:
    std::size_t bodyLimit_;
    int status_ = 0;
    std::string body_;
    bool tooLong_ = false;
};

}  // namespace velk
