// Fetching the signed model list and installing packs from it.

#include "VelkCore/Features/Audio/ML/Hub/ModelDownloader.hpp"

#include <set>
#include <system_error>

#include "VelkCore/Features/Updates/ReleaseArchive.hpp"
#include "VelkCore/Features/Updates/ZipUnpacker.hpp"
#include "VelkCore/Support/Files/PosixError.hpp"
#include "VelkCore/Support/Logging/Log.hpp"
#include "VelkCore/Support/Network/HTTPTransport.hpp"
#include "VelkCore/Support/Network/VerifiedFileDownloader.hpp"
#include "VelkCore/Support/Text/RandomUUID.hpp"

namespace velk {

namespace fs = std::filesystem;

namespace {

// Given to get() requests only; the archive download in install() passes the downloader's own
// default instead.
constexpr std::chrono::seconds requestIdleTimeout{60};

// One small response read whole, stopping past the limit.
class BodyReader final : public HTTPResponseHandler {
public:
    explicit BodyReader(std::string url) : url_(std::move(url)) {}

    // Stays 0 until response() or a refused redirect sets it, so get()'s callers can test for 200
    // alone.
    int status = 0;
    std::string body;
    // Records that the reader itself ended the transfer, which get() needs to report
    // listUnavailable.
    bool tooLong = false;

    // Each hop is judged against the address first asked for, since url_ is not updated on the
    // way. A refused hop leaves its own status behind, such as 302, so a caller that wants 200
    // treats it as a failure.
    bool redirect(const std::string& location, int redirectStatus) override {
        if (VerifiedFileDownloader::allowsRedirect(url_, location)) return true;
        status = redirectStatus;
        return false;
    }
    bool response(int responseStatus, std::int64_t) override {
        // An answer that carries no status arrives as 0 and is counted as a success, because the
        // callers accept nothing but 200.
        status = responseStatus == 0 ? 200 : responseStatus;
        return true;
    }
    bool data(std::span<const std::uint8_t> bytes) override {
        body.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        // The chunk is added before the test, so the body can pass the limit by at most one chunk.
        // Exactly 1,048,576 bytes are accepted; one byte more sets the flag and returns false to
        // stop the transfer.
        tooLong = body.size() > ModelDownloader::responseLimit;
        return !tooLong;
    }

private:
    std::string url_;
};

// The body and status of a small request; throws offline, listUnavailable
// (over the limit) or CancellationError.
BodyReader get(HTTPTransport& transport, const std::string& url, const CancelToken* cancel) {
    BodyReader reader(url);
    HTTPRequest request;
    request.url = url;
    request.headers = {{"User-Agent", ModelDownloader::userAgent()}};
    request.idleTimeout = requestIdleTimeout;
    try {
        transport.perform(request, reader, cancel);
    } catch (const TransportFailure& failure) {
        // A malformed answer keeps its fault so the message can name it; every other transport
        // failure is reported as offline. Exceptions of other types, such as a cancellation, pass
        // through unchanged.
        if (failure.kind() == TransportFailure::Kind::badAnswer) throw ModelInstallError::badAnswer(failure.fault());
        throw ModelInstallError(ModelInstallError::Case::offline);
    }
    // Needed after perform() returns normally too: a body cut off at the limit must not reach the
    // decoder or the signature check as if it were whole.
    if (reader.tooLong) throw ModelInstallError(ModelInstallError::Case::listUnavailable);
    return reader;
}

// The error code overload keeps clean-up from throwing on a file system error, which matters in
// StagingRemover's destructor and inside catch blocks. A missing path counts as nothing to remove.
void removeQuietly(const fs::path& path) {
    std::error_code ec;
    fs::remove_all(path, ec);
}

// The bytes already downloaded; a file larger than the archive is deleted.
std::int64_t resumeOffset(const fs::path& partFile, std::int64_t size) {
    std::error_code ec;
    const auto onDisk = fs::file_size(partFile, ec);
    // A part file that does not exist yet ends here, so a first download starts at byte 0.
    if (ec) return 0;
    // With an archive of 1000 bytes, a part file of 400 resumes at 400 and one of 1000 gives 1000,
    // as it is already full. One of 1200 cannot be the start of this archive, so it is deleted and
    // the download begins at 0.
    if (static_cast<std::int64_t>(onDisk) > size) {
        removeQuietly(partFile);
        return 0;
    }
    return static_cast<std::int64_t>(onDisk);
}

void createFolder(const fs::path& folder) {
    std::error_code ec;
    // A folder that already exists is not an error, so this can run before each install.
    fs::create_directories(folder, ec);
    if (ec) throw PosixError("mkdir", ec.value());
}

}  // namespace

std::string ModelDownloader::userAgent() { return std::string("Tessmere/") + TESSMERE_VERSION; }

// The digest in the name ties the part file to one exact archive: when the list offers a new build
// of the same pack, its digest differs and the download does not resume on top of the old build's
// bytes.
std::string ModelDownloader::partFileName(const ModelManifest::Entry& entry) {
    return entry.id + "-" + entry.sha256.substr(0, 12) + ".part";
}

ModelManifest ModelDownloader::fetchManifest(const std::string& url, const CancelToken* cancel) const {
    // Both refusals come before the first request, so a disallowed address or a setup without keys
    // causes no network traffic.
    if (!VerifiedFileDownloader::isAllowed(url, allowLocal)) throw ModelInstallError(ModelInstallError::Case::notOffered);
    if (trustedKeys.empty() && !allowUnsigned) throw ModelInstallError(ModelInstallError::Case::noKeyPinned);
    HTTPTransport& http = transport ? *transport : HTTPTransport::live();

    const BodyReader list = get(http, url, cancel);
    if (list.status != 200) throw ModelInstallError(ModelInstallError::Case::listUnavailable);
    // With allowUnsigned set, the ".sig" file is not even requested, and the trusted keys play no
    // part.
    if (allowUnsigned) return ModelManifest::decode(list.body, url, allowLocal);

    bool verified = false;
    try {
        // The signature covers the list's bytes exactly as received, so the body is checked as it
        // came and parsed only afterwards. A status other than 200 leaves `verified` false without
        // looking at the signature's body.
        const BodyReader signature = get(http, url + ".sig", cancel);
        verified = signature.status == 200 &&
                   ModelManifestSignature::isValid(signature.body, list.body, trustedKeys, trustedPostQuantumKeys);
    } catch (const CancellationError&) {
        // The user cancelled: no signature was judged.
        throw;
    } catch (const std::exception& error) {
        // An unreadable signature is an unverified list: refused below.
        Log::goingPast(Log::models(), "The model list's signature could not be read", error);
        verified = false;
    }
    if (!verified) {
        Log::models().error("The model list has no valid signature");
        throw ModelInstallError(ModelInstallError::Case::listNotVerified);
    }
    return ModelManifest::decode(list.body, url, allowLocal);
}

// Control runs from matching the entry, through the download into the part file and the unpacking
// into staging, to place(). What a failure leaves behind depends on the step: the part file stays
// when its bytes can still be of use and goes when they are known to be bad.
void ModelDownloader::install(const ModelPack& pack, const ModelManifest::Entry& entry, const Progress& progress,
                              const CancelToken* cancel, FileSystemCalls& calls) const {
    using Case = ModelInstallError::Case;
    // The file lists are compared as sets, so order and repeats do not matter: {a, b} matches {b,
    // a, a}, while a missing or extra name refuses the entry before anything is written.
    if (entry.id != pack.id ||
        std::set<std::string>(entry.files.begin(), entry.files.end()) !=
            std::set<std::string>(pack.files.begin(), pack.files.end()) ||
        !VerifiedFileDownloader::isAllowed(entry.url, allowLocal))
        throw ModelInstallError(Case::notOffered);

    const fs::path downloads = store.downloadsDirectory();
    createFolder(downloads);
    const fs::path partFile = downloads / partFileName(entry);
    const VerifiedFileDownloader downloader{entry.size, entry.sha256, transport, allowLocal, userAgent(), {}, VerifiedFileDownloader::defaultIdleTimeout};
    auto report = [&](ModelInstallPhase phase, std::int64_t bytes) {
        // The callback may be empty, and calling an empty std::function would throw.
        if (progress) progress(DownloadProgress<ModelInstallPhase>{phase, bytes, entry.size});
    };
    // Runs at most twice; the second pass is reached only through the 416 case below.
    for (bool retried = false;; retried = true) {
        try {
            downloader.download(entry.url, partFile, resumeOffset(partFile, entry.size),
                                [&](std::int64_t bytes) { report(ModelInstallPhase::downloading, bytes); }, cancel);
            break;
        } catch (const DownloadFailure& failure) {
            switch (failure.errorCase()) {
                case DownloadFailure::Case::serverRefused:
                    // 416 means the server cannot serve the range asked for, so the part file is
                    // dropped and `continue`, which acts on the loop and not the switch, tries
                    // again. resumeOffset() then returns 0. A second 416 is reported as a refusal.
                    if (failure.status() == 416 && !retried) {
                        removeQuietly(partFile);
                        continue;
                    }
                    throw ModelInstallError::serverRefused(failure.status());
                case DownloadFailure::Case::notOffered: throw ModelInstallError(Case::notOffered);
                case DownloadFailure::Case::offline: throw ModelInstallError(Case::offline);
                case DownloadFailure::Case::badAnswer: throw ModelInstallError::badAnswer(failure.answerFault());
                // Here and for a wrong checksum the part file must go, or the next install would
                // resume from the same bad bytes. The refused, offline and cannotWrite cases leave
                // it in place for resuming.
                case DownloadFailure::Case::sizeMismatch:
                    removeQuietly(partFile);
                    throw ModelInstallError(Case::sizeMismatch);
                case DownloadFailure::Case::checksumMismatch:
                    removeQuietly(partFile);
                    Log::models().error("A model download did not match its checksum");
                    throw ModelInstallError(Case::checksumMismatch);
                case DownloadFailure::Case::cannotWrite: throw ModelInstallError(Case::installFailed);
                case DownloadFailure::Case::redirectRefused: throw ModelInstallError(Case::redirectRefused);
                case DownloadFailure::Case::untrustedCertificate: throw ModelInstallError(Case::untrustedCertificate);
            }
            throw;
        }
    }
    checkCancelled(cancel);
    report(ModelInstallPhase::verifying, entry.size);

    // Made directly in the models folder because place() insists on it and the journal stores just
    // the last path component. The random part keeps this attempt apart from leftovers of earlier
    // ones.
    const fs::path staging = store.folder / (".installing-" + randomUUIDString());
    calls.step("make staging folder");
    createFolder(staging);
    // Clears the staging folder on each way out from here, whether by exception or after place()
    // has moved the pack's files away.
    struct StagingRemover {
        fs::path folder;
        ~StagingRemover() { removeQuietly(folder); }
    } remover{staging};
    try {
        // The archive is checked against the pack's file names before anything is unpacked.
        ReleaseArchive::validate(partFile, pack.files, cancel);
        ZipUnpacker::unpack(partFile, staging);
    } catch (const CancellationError&) {
        throw;
    } catch (const std::exception&) {
        // Deleting the archive makes the next install fetch it again rather than fail on the same
        // file. A cancellation, caught above, keeps it.
        removeQuietly(partFile);
        throw ModelInstallError(Case::invalidArchive);
    }
    // Archives made on macOS can carry this extra folder of metadata, which is not part of the
    // pack.
    removeQuietly(staging / "__MACOSX");
    report(ModelInstallPhase::installing, entry.size);
    place(pack, entry.version, staging, store, calls);
    // Reached only when place() succeeded. If it throws, the full archive stays and the next
    // install can start from it.
    removeQuietly(partFile);
    Log::models().info("Installed " + pack.id + " " + entry.version);
}

}  // namespace velk
