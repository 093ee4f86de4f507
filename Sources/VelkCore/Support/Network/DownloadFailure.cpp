/*
 * Turns a failure case, with its status or answer fault, into the sentence handed to the Error
 * base, and parses Retry-After values. The factories and the public constructor all end in the
 * private constructor, which gets the text from caseName, and from faultName for badAnswer. The
 * raw values stay in fields, so callers can branch without reading the text.
 */
#include "VelkCore/Support/Network/DownloadFailure.hpp"

#include <charconv>
#include <string>

#include "VelkCore/Support/Text/NumberText.hpp"

namespace velk {

namespace {

std::string faultName(AnswerFault fault) {
    switch (fault) {
        case AnswerFault::cutShort: return "The server's answer was cut short.";
        case AnswerFault::notHTTP: return "The server's answer was not HTTP.";
        case AnswerFault::tooManyHeaders: return "The server's answer had too many header lines.";
        case AnswerFault::headerTooLong: return "The server's answer had a header line too long to read.";
        case AnswerFault::noAnswer: return "The server closed the connection without answering.";
        // Leaves the switch for the general sentence below, which also covers a value outside the
        // enumerators.
        case AnswerFault::unreadable: break;
    }
    return "The server's answer could not be read.";
}

std::string caseName(DownloadFailure::Case c, int status, AnswerFault fault) {
    using Case = DownloadFailure::Case;
    switch (c) {
        case Case::serverRefused: return "The server refused the download (status " + NumberText::integer(status) + ").";
        case Case::notOffered: return "The download address is not allowed.";
        case Case::offline: return "The server could not be reached.";
        case Case::sizeMismatch: return "The download was not the expected size.";
        case Case::checksumMismatch: return "The download did not match its checksum.";
        case Case::cannotWrite: return "The downloaded file could not be written.";
        case Case::redirectRefused:
            return "The server sent the download elsewhere (status " + NumberText::integer(status) + ").";
        case Case::untrustedCertificate: return "The server's certificate could not be checked.";
        case Case::badAnswer: return faultName(fault);
    }
    // Reached only by a value outside the enumerators; without a default label, compilers can warn
    // when a new case lacks its sentence.
    return {};
}

}  // namespace

DownloadFailure::DownloadFailure(Case c, int status, AnswerFault fault)
    : Error(caseName(c, status, fault)), case_(c), status_(status), fault_(fault) {}
DownloadFailure::DownloadFailure(Case c) : DownloadFailure(c, 0) {}
DownloadFailure DownloadFailure::serverRefused(int status, std::optional<std::chrono::seconds> retryAfter) {
    DownloadFailure failure(Case::serverRefused, status);
    // Set after construction, so the delay is not in the message; operator== ignores it too.
    failure.retryAfter_ = retryAfter;
    return failure;
}
DownloadFailure DownloadFailure::redirectRefused(int status) { return DownloadFailure(Case::redirectRefused, status); }
DownloadFailure DownloadFailure::badAnswer(AnswerFault fault) { return DownloadFailure(Case::badAnswer, 0, fault); }

std::optional<std::chrono::seconds> retryAfterSeconds(std::string_view value) {
    long long seconds = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), seconds);
    // The whole value must be digits: "120" gives 120 s, while "120s", "+5", " 5", "-1" and a
    // number too large for long long give nothing.
    if (error != std::errc() || end != value.data() + value.size() || value.empty() || seconds < 0)
        return std::nullopt;
    return std::chrono::seconds(seconds);
}

}  // namespace velk
