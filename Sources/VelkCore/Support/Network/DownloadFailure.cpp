#include "VelkCore/Support/Network/DownloadFailure.hpp"

#include <string>

#include "VelkCore/Support/Text/NumberText.hpp"

namespace velk {

namespace {

std::string caseName(DownloadFailure::Case c, int status) {
    using Case = DownloadFailure::Case;
    switch (c) {
        case Case::serverRefused: return "The server refused the download (status " + NumberText::integer(status) + ").";
        case Case::notOffered: return "The download address is not allowed.";
        case Case::offline: return "The server could not be reached.";
        case Case::sizeMismatch: return "The download was not the expected size.";
        case Case::checksumMismatch: return "The download did not match its checksum.";
        case Case::cannotWrite: return "The downloaded file could not be written.";
    }
    return {};
}

}  // namespace

DownloadFailure::DownloadFailure(Case c, int status) : Error(caseName(c, status)), case_(c), status_(status) {}
DownloadFailure::DownloadFailure(Case c) : DownloadFailure(c, 0) {}
DownloadFailure DownloadFailure::serverRefused(int status) { return DownloadFailure(Case::serverRefused, status); }

}  // namespace velk
