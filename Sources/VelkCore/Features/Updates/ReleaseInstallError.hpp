#pragma once

#include <string>

#include "VelkCore/Support/Error.hpp"

namespace velk {

// Errors of installing a release, and of checking any downloaded archive.
class ReleaseInstallError : public Error {
public:
    enum class Case { notInApplications, downloadFailed, checksumMismatch, invalidArchive, invalidBundle, installFailed };

    // `appFileName` is the running application's file name.
    static ReleaseInstallError notInApplications(const std::string& appFileName);
    // Any case but notInApplications.
    explicit ReleaseInstallError(Case c);

    Case errorCase() const { return case_; }
    const std::string& appFileName() const { return appFileName_; }
    bool operator==(const ReleaseInstallError& other) const {
        return case_ == other.case_ && appFileName_ == other.appFileName_;
    }

private:
    ReleaseInstallError(Case c, std::string appFileName);
    Case case_;
    std::string appFileName_;
};

}  // namespace velk
