#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "VelkCore/Support/Error.hpp"
#include "VelkCore/Support/Network/AnswerFault.hpp"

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
        badAnswer,
        endpointRefused,
        folderNotAFolder,
    };

    static ModelInstallError serverRefused(int statusCode);
    // The bytes the install needs and those free where `folder` is.
    static ModelInstallError noSpace(std::int64_t needed, std::int64_t free, const std::filesystem::path& folder);
    static ModelInstallError folderNotWritable(const std::filesystem::path& folder);
    // The download address the hub's files would come from (HF_ENDPOINT) is
    // not one the program fetches from; `address` is shown as it was set.
    static ModelInstallError endpointRefused(std::string_view address);
    // Something that is not a folder stands at `path`, where the models
    // folder (`models`) or a folder in it must be.
    static ModelInstallError folderNotAFolder(const std::filesystem::path& path);
    // The website answered, faultily as `fault` says.
    static ModelInstallError badAnswer(AnswerFault fault);
    // Any case but serverRefused, noSpace, folderNotWritable, endpointRefused
    // and folderNotAFolder.
    explicit ModelInstallError(Case c);

    Case errorCase() const { return case_; }
    // The HTTP status of serverRefused, else 0.
    int statusCode() const { return statusCode_; }
    // How the answer of badAnswer was faulty.
    AnswerFault answerFault() const { return fault_; }

    bool operator==(const ModelInstallError& other) const {
        return case_ == other.case_ && statusCode_ == other.statusCode_ && fault_ == other.fault_;
    }

private:
    ModelInstallError(Case c, int statusCode, AnswerFault fault = AnswerFault::unreadable);
    ModelInstallError(Case c, const std::string& sentence);

    Case case_;
    int statusCode_ = 0;
    AnswerFault fault_ = AnswerFault::unreadable;
};

}  // namespace velk
