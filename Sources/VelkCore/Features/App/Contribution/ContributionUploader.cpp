/*
 * Turns one batch into an HTTP POST and the service's answer into counts or a typed error. The
 * batch is encoded first and the address checked next, so neither a batch that cannot be encoded
 * nor a refused address gets as far as the transport. A status from 200 to 299 is success whatever
 * the body holds; any other status is mapped to an error whose sentence can be shown to the user.
 */
#include "VelkCore/Features/App/Contribution/ContributionUploader.hpp"

#include <limits>
#include <optional>
#include <utility>

#include <nlohmann/json.hpp>

#include "VelkCore/Features/App/Contribution/ModelContribution.hpp"
#include "VelkCore/Support/Logging/Log.hpp"
#include "VelkCore/Support/Network/HTTPAnswer.hpp"
#include "VelkCore/Support/Text/JsonWhole.hpp"
#include "VelkCore/Support/Text/WebAddress.hpp"

namespace velk {

// Clamping each count keeps a strange answer from lowering a running total: (-3, 5) becomes 0 and
// 5.
ContributionUploadResult::ContributionUploadResult(std::int64_t accepted, std::int64_t duplicates)
    : accepted(std::max<std::int64_t>(accepted, 0)), duplicates(std::max<std::int64_t>(duplicates, 0)) {}

std::int64_t ContributionUploadResult::total() const {
    std::int64_t sum = 0;
    // Both counts are at least 0 when built by the constructor above, so an overflow can only be
    // upwards and the largest integer is the right end to stop at.
    if (__builtin_add_overflow(accepted, duplicates, &sum)) return std::numeric_limits<std::int64_t>::max();
    return sum;
}

ContributionUploadError ContributionUploadError::rejected(std::int64_t status) {
    return ContributionUploadError(
        Kind::rejected,
        "The sharing server refused the labels (error " + std::to_string(status) + "). Nothing was sent.",
        status);
}

ContributionUploadError ContributionUploadError::invalidRequest() {
    return ContributionUploadError(Kind::invalidRequest,
                                   "The labels could not be prepared for sharing. Nothing was sent.");
}

ContributionUploadError ContributionUploadError::tooLarge() {
    return ContributionUploadError(Kind::tooLarge,
                                   "There are too many labels to share at once. Try again after changing a few.");
}

ContributionUploadError ContributionUploadError::busy() {
    return ContributionUploadError(
        Kind::busy, "The sharing server has had too many shares from your network. Try again in an hour.");
}

ContributionUploadError ContributionUploadError::unreachable() {
    return ContributionUploadError(Kind::unreachable, "Nothing was shared. Check your connection and try again.");
}

namespace {

// {"accepted": n, "duplicates": n}, both whole numbers; nothing otherwise.
std::optional<std::pair<std::int64_t, std::int64_t>> answeredCounts(const HTTPAnswer& answer) {
    if (answer.bodyTooLong()) return std::nullopt;
    const auto object = nlohmann::json::parse(answer.body(), nullptr, false);
    // The keys must be known to exist before the lookups below, because operator[] on a const JSON
    // object requires the key to be present.
    if (!object.is_object() || !object.contains("accepted") || !object.contains("duplicates")) return std::nullopt;
    const auto accepted = strictJsonWhole(object["accepted"]);
    const auto duplicates = strictJsonWhole(object["duplicates"]);
    if (!accepted || !duplicates) return std::nullopt;
    return std::pair(*accepted, *duplicates);
}

// Labels travel encrypted, except to a server on this machine (tests,
// a developer's own service).
bool mayCarryLabels(const std::string& address) {
    // An address that cannot be parsed is refused, and file addresses are ruled out here before
    // the general check is asked.
    const auto parsed = WebAddress::parse(address);
    return parsed && parsed->scheme != "file" && WebAddress::isAllowed(address, true);
}

}  // namespace

ContributionUploadResult ContributionUploader::upload(const ContributionBatch& batch, const std::string& address,
                                                      HTTPTransport& transport) {
    HTTPRequest request;
    try {
        request.body = ModelContribution::encode(batch);
    } catch (const ContributionEncodingError&) {
        // Only the encoding error is translated here; the caller sees the same kind as for a 400
        // answer.
        throw ContributionUploadError::invalidRequest();
    }
    if (!mayCarryLabels(address)) {
        Log::contributions().error("Sharing labels failed: the server could not be reached");
        // A refused address is reported just like a failed connection.
        throw ContributionUploadError::unreachable();
    }
    request.url = address;
    request.method = "POST";
    request.idleTimeout = std::chrono::seconds(timeoutSeconds);
    request.totalTimeout = std::chrono::seconds(timeoutSeconds);
    request.headers = {{"Content-Type", "application/json"},
                       {"User-Agent", "Tessmere/" + batch.appVersion},
                       {"X-Product", "tessmere"}};
    HTTPAnswer answer(answerLimit);
    try {
        transport.perform(request, answer, nullptr);
    } catch (const TransportFailure&) {
        Log::contributions().error("Sharing labels failed: the server could not be reached");
        throw ContributionUploadError::unreachable();
    }
    if (answer.status() >= 200 && answer.status() <= 299) {
        Log::contributions().info("Shared a batch of labels: HTTP " + std::to_string(answer.status()));
        // Unreadable counts do not undo a success. A 204 with an empty body gives 0 and 0, so the
        // share's total stays put while its samples are still recorded as sent.
        const auto counts = answeredCounts(answer).value_or(std::pair<std::int64_t, std::int64_t>(0, 0));
        return ContributionUploadResult(counts.first, counts.second);
    }
    Log::contributions().error("Sharing labels failed: HTTP " + std::to_string(answer.status()));
    // Statuses without a sentence of their own, such as 302 or 500, end in the default and carry
    // their number in the message.
    switch (answer.status()) {
        case 400: throw ContributionUploadError::invalidRequest();
        case 413: throw ContributionUploadError::tooLarge();
        case 429: throw ContributionUploadError::busy();
        default: throw ContributionUploadError::rejected(answer.status());
    }
}

}  // namespace velk
