#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "VelkCore/Support/Error.hpp"
#include "VelkCore/Support/Network/AnswerFault.hpp"

namespace velk {

// Why a verified download failed; each caller words it in its own error.
class DownloadFailure : public Error {
public:
    // redirectRefused: the server sent the download to an address the
    // download's rules do not allow, or redirected too often.
    // untrustedCertificate: the server's certificate could not be checked.
    // badAnswer: the server answered, but faultily (`answerFault()` says how).
    enum class Case {
        serverRefused,
        notOffered,
        offline,
        sizeMismatch,
        checksumMismatch,
        cannotWrite,
        redirectRefused,
        untrustedCertificate,
        badAnswer,
    };

    // `retryAfter`: what the answer's Retry-After asked for, in seconds.
    static DownloadFailure serverRefused(int status, std::optional<std::chrono::seconds> retryAfter = std::nullopt);
    static DownloadFailure redirectRefused(int status);
    static DownloadFailure badAnswer(AnswerFault fault);
    explicit DownloadFailure(Case c);

    Case errorCase() const { return case_; }
    int status() const { return status_; }
    std::optional<std::chrono::seconds> retryAfter() const { return retryAfter_; }
    // How the answer of badAnswer was faulty.
    AnswerFault answerFault() const { return fault_; }
    bool operator==(const DownloadFailure& other) const {
        return case_ == other.case_ && status_ == other.status_ && fault_ == other.fault_;
    }

private:
    DownloadFailure(Case c, int status, AnswerFault fault = AnswerFault::unreadable);
    Case case_;
    int status_ = 0;
    AnswerFault fault_ = AnswerFault::unreadable;
    std::optional<std::chrono::seconds> retryAfter_;
};

// The seconds a Retry-After header asks for; nothing for a date or a value
// that is not a number of seconds.
std::optional<std::chrono::seconds> retryAfterSeconds(std::string_view value);

// Told the bytes a file holds while it downloads.
using DownloadProgressCall = std::function<void(std::int64_t bytesInFile)>;

}  // namespace velk
