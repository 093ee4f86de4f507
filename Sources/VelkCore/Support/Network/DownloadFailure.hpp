#pragma once

#include <cstdint>
#include <functional>

#include "VelkCore/Support/Error.hpp"

namespace velk {

// Why a verified download failed; each caller words it in its own error.
class DownloadFailure : public Error {
public:
    enum class Case { serverRefused, notOffered, offline, sizeMismatch, checksumMismatch, cannotWrite };

    static DownloadFailure serverRefused(int status);
    explicit DownloadFailure(Case c);

    Case errorCase() const { return case_; }
    int status() const { return status_; }
    bool operator==(const DownloadFailure& other) const { return case_ == other.case_ && status_ == other.status_; }

private:
    DownloadFailure(Case c, int status);
    Case case_;
    int status_ = 0;
};

// Told the bytes a file holds while it downloads.
using DownloadProgressCall = std::function<void(std::int64_t bytesInFile)>;

}  // namespace velk
