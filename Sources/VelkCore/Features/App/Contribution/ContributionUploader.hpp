#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "VelkCore/Support/Error.hpp"

namespace velk {

class HTTPTransport;
struct ContributionBatch;

// What the contribution service said of one batch.
struct ContributionUploadResult {
    std::int64_t accepted = 0;
    std::int64_t duplicates = 0;

    ContributionUploadResult() = default;
    // Negative counts become 0.
    ContributionUploadResult(std::int64_t accepted, std::int64_t duplicates);

    // The sum, or the largest integer when it would overflow.
    std::int64_t total() const;

    bool operator==(const ContributionUploadResult&) const = default;
};

// Why a batch was not shared; what() is the user's sentence.
class ContributionUploadError : public Error {
public:
    enum class Kind { rejected, invalidRequest, tooLarge, busy, unreachable };

    // `status`: the HTTP status, 0 when the answer was not HTTP.
    static ContributionUploadError rejected(std::int64_t status);
    static ContributionUploadError invalidRequest();
    static ContributionUploadError tooLarge();
    static ContributionUploadError busy();
    static ContributionUploadError unreachable();

    Kind kind() const noexcept { return kind_; }
    std::int64_t status() const noexcept { return status_; }
    bool operator==(const ContributionUploadError& other) const {
        return kind_ == other.kind_ && status_ == other.status_;
    }

private:
    ContributionUploadError(Kind kind, const std::string& sentence, std::int64_t status = 0)
        : Error(sentence), kind_(kind), status_(status) {}
    Kind kind_;
    std::int64_t status_;
};

// Sends one batch of labels. Nothing here sends anything by itself: the
// address is always the caller's.
namespace ContributionUploader {

inline constexpr int timeoutSeconds = 60;
// The most of the service's answer that is read; a longer one counts as no answer.
inline constexpr std::size_t answerLimit = 64 * 1024;

// POSTs the encoded batch to `address` (https, or http on this machine) and
// returns the service's counts; redirects are not followed. Throws
// ContributionUploadError only. Blocking: never on the main queue.
ContributionUploadResult upload(const ContributionBatch& batch, const std::string& address, HTTPTransport& transport);

}  // namespace ContributionUploader

}  // namespace velk
