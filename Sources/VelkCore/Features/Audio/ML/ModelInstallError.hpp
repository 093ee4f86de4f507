#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "VelkCore/Support/Error.hpp"

namespace velk {

// The phases a pack install reports progress in, in order.
enum class ModelInstallPhase { downloading, verifying, installing };

// Why fetching the model list, downloading or installing a pack failed.
class ModelInstallError : public Error {
public:
    enum class Case {
        serverRefused,
        offline,
        sizeMismatch,
        checksumMismatch,
        invalidArchive,
        installFailed,
        notOffered,
        listUnavailable,
        listNotVerified,
        noKeyPinned,
        redirectRefused,
        untrustedCertificate,
        noSpace,
        folderNotWritable,
    };

    static ModelInstallError serverRefused(int statusCode);
    // The bytes the install needs and those free where `folder` is.
    static ModelInstallError noSpace(std::int64_t needed, std::int64_t free, const std::filesystem::path& folder);
    static ModelInstallError folderNotWritable(const std::filesystem::path& folder);
    // Any case but serverRefused, noSpace and folderNotWritable.
    explicit ModelInstallError(Case c);

    Case errorCase() const { return case_; }
    // The HTTP status of serverRefused, else 0.
    int statusCode() const { return statusCode_; }

    bool operator==(const ModelInstallError& other) const {
        return case_ == other.case_ && statusCode_ == other.statusCode_;
    }

private:
    ModelInstallError(Case c, int statusCode);
    ModelInstallError(Case c, const std::string& sentence);

    Case case_;
    int statusCode_ = 0;
};

}  // namespace velk
