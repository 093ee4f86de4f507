#pragma once

#include <cstdint>
#include <string>

#include "VelkCore/Features/Updates/ReleaseChannel.hpp"
#include "VelkCore/Model/Product/ReleaseVersion.hpp"
#include "VelkCore/Support/Error.hpp"

namespace velk {

// The archive of an offered build, as the downloader takes it.
struct ReleaseDownload {
    std::string archiveURL;
    std::string sha256;
    std::int64_t size = 0;

    bool operator==(const ReleaseDownload&) const = default;
};

// The build offered to the user.
struct ReleaseUpdate {
    std::string tag;
    ReleaseVersion version;
    ReleaseDownload download;
    // The entry's notes without surrounding white space and line breaks.
    std::string releaseNotes;
    ReleaseChannel channel = ReleaseChannel::stable;

    bool operator==(const ReleaseUpdate&) const = default;
};

// Why a check for updates gave no answer. A broken connection is not one of
// these: it reaches the caller as the transport's own failure.
class ReleaseCheckError : public Error {
public:
    enum class Case { requestFailed, invalidRelease, noPublicRelease };

    explicit ReleaseCheckError(Case c);
    Case errorCase() const { return case_; }
    bool operator==(const ReleaseCheckError& other) const { return case_ == other.case_; }

private:
    Case case_;
};

}  // namespace velk
