/*
 * Fetches a file of known size to a path and returns only once its length, and its SHA-256 where
 * one is given, have been checked. download opens the file and hands it to receive, which cuts it
 * to the resume offset, starts the hash, and fetches the bytes in slices or on one stream, or in
 * slices first and then on a stream for the rest. On the stream, Receiver writes each piece at the
 * descriptor's current position and then tells the hash how far the file reaches. The order
 * matters: the hash reads the same file from a thread of its own, so cuts and writes must come
 * before the lengths announced to it.
 */
#include "VelkCore/Support/Network/VerifiedFileDownloader.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <vector>

#include "VelkCore/Support/Files/FileName.hpp"
#include "VelkCore/Support/Network/SlicedDownload.hpp"
#include "VelkCore/Support/Network/TrailingHash.hpp"
#include "VelkCore/Support/Text/NumberText.hpp"
#include "VelkCore/Support/Text/UnicodeText.hpp"
#include "VelkCore/Support/Text/WebAddress.hpp"

namespace velk {

namespace {

constexpr auto progressInterval = std::chrono::milliseconds(100);

// Receives one transfer into the open file.
class Receiver final : public HTTPResponseHandler {
public:
    // The descriptor must already stand at `offset`, since data() writes at the current position.
    // `downloader`, `progress` and `hash` are kept without a copy and must outlive the transfer.
    Receiver(int fd, std::int64_t total, std::int64_t offset, std::string original,
             const VerifiedFileDownloader& downloader, const VerifiedFileDownloader::Progress& progress,
             TrailingHash* hash)
        : fd_(fd),
          total_(total),
          written_(offset),
          original_(std::move(original)),
          downloader_(downloader),
          progress_(progress),
          hash_(hash) {}

    const std::optional<DownloadFailure>& failure() const { return failure_; }

    // Each hop is judged against the first address, not the one before it. The count goes up
    // before the comparison, so with a limit of 5 the sixth redirect is refused.
    bool redirect(const std::string& location, int status) override {
        if (++redirects_ <= VerifiedFileDownloader::mostRedirects && downloader_.redirectIsAllowed(original_, location))
            return true;
        failure_ = DownloadFailure::redirectRefused(status);
        return false;
    }

    // The length test spares lowercasing every header name. The value is of use only if it arrives
    // before response() builds its refusal.
    void header(std::string_view name, std::string_view value) override {
        if (name.size() == 11 && UnicodeText::lowercased(std::string(name)) == "retry-after")
            retryAfter_ = retryAfterSeconds(value);
    }

    // 206 continues at the offset asked for. 200 or 0 is taken as the whole file from byte 0, even
    // when a range was requested, so what was resumed is dropped.
    bool response(int status, std::int64_t contentLength) override {
        if (status == 206) return true;
        if (status != 0 && status != 200) {
            failure_ = DownloadFailure::serverRefused(status, retryAfter_);
            return false;
        }
        // Restart comes before the cut: a hashing thread that met the emptied file in its old
        // generation would read nothing and end as unreadable.
        if (hash_) hash_->restart();
        // Cutting does not move the write position; without the seek the new bytes would land
        // behind a hole.
        if (written_ >= 1 && (::ftruncate(fd_, 0) != 0 || ::lseek(fd_, 0, SEEK_SET) != 0))
            failure_ = DownloadFailure(DownloadFailure::Case::cannotWrite);
        written_ = 0;
        // Only a length that is too large is refused here; a short body is found by checkFile.
        if (contentLength > total_) failure_ = DownloadFailure(DownloadFailure::Case::sizeMismatch);
        return !failure_;
    }

    bool data(std::span<const std::uint8_t> bytes) override {
        std::size_t done = 0;
        while (done < bytes.size()) {
            // A write may take only part of the bytes, so the loop goes on from `done`.
            const ssize_t wrote = ::write(fd_, bytes.data() + done, bytes.size() - done);
            if (wrote < 0 && errno == EINTR) continue;
            if (wrote <= 0) {
                failure_ = DownloadFailure(DownloadFailure::Case::cannotWrite);
                return false;
            }
            done += static_cast<std::size_t>(wrote);
        }
        written_ += static_cast<std::int64_t>(bytes.size());
        if (written_ > total_) {
            failure_ = DownloadFailure(DownloadFailure::Case::sizeMismatch);
            return false;
        }
        // Announced only after the write, because the hash may read up to this length at once.
        if (hash_) hash_->written(written_);
        const auto now = std::chrono::steady_clock::now();
        // The first piece and the one that completes the file are reported whatever the interval.
        if (!lastReport_ || now - *lastReport_ > progressInterval || written_ == total_) {
            lastReport_ = now;
            if (progress_) progress_(written_);
        }
        return true;
    }

private:
    int fd_;
    std::int64_t total_;
    // Counts from the start of the file, resumed bytes included, so progress does too.
    std::int64_t written_;
    std::string original_;
    const VerifiedFileDownloader& downloader_;
    const VerifiedFileDownloader::Progress& progress_;
    TrailingHash* hash_;
    std::optional<DownloadFailure> failure_;
    std::optional<std::chrono::steady_clock::time_point> lastReport_;
    int redirects_ = 0;
    std::optional<std::chrono::seconds> retryAfter_;
};

struct FileCloser {
    int fd;
    ~FileCloser() { ::close(fd); }
};

void syncData(int fd) {
    int synced;
    do {
        synced = ::fdatasync(fd);
    } while (synced != 0 && errno == EINTR);
    if (synced != 0) throw DownloadFailure(DownloadFailure::Case::cannotWrite);
}

// `hash` must be set whenever `sha256` is. The length is compared first, so a short file is
// reported as a wrong size and not as a wrong checksum; a failed fstat gives -1 and ends the same
// way. Without `syncs` the write-out is only started, not waited for.
void checkFile(int fd, std::int64_t size, const std::optional<std::string>& sha256, TrailingHash* hash, bool syncs) {
    struct stat facts{};
    const std::int64_t actual = ::fstat(fd, &facts) == 0 ? facts.st_size : -1;
    if (actual != size) throw DownloadFailure(DownloadFailure::Case::sizeMismatch);
    if (sha256 && hash->finish(size) != UnicodeText::lowercased(*sha256))
        throw DownloadFailure(DownloadFailure::Case::checksumMismatch);
    // What is handed on is placed or unpacked next: it must survive a power
    // cut that the placement after it survives.
    if (syncs) {
        syncData(fd);
    } else {
        ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    }
}

}  // namespace

// Makes files durable that were downloaded with `syncs` off. It stops at the first that cannot be
// opened or synced.
void VerifiedFileDownloader::syncToDisk(const std::vector<std::filesystem::path>& files) {
    for (const auto& file : files) {
        int fd;
        do {
            fd = ::open(filesystemPath(file).c_str(), O_RDONLY | O_CLOEXEC);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0) throw DownloadFailure(DownloadFailure::Case::cannotWrite);
        const FileCloser closer{fd};
        syncData(fd);
    }
}

// A file 900 bytes long with 300 kept in order resumes at 300, since a gap may follow. The smaller
// value wins, so the offset never passes the file's end. A missing file starts at 0.
std::int64_t VerifiedFileDownloader::resumeOffset(const std::filesystem::path& file) {
    struct stat facts{};
    if (::stat(filesystemPath(file).c_str(), &facts) != 0) return 0;
    const std::int64_t size = facts.st_size;
    const auto inOrder = SlicedDownload::keptInOrder(file);
    return inOrder ? std::min(*inOrder, size) : size;
}

// A rule set by the caller replaces the default one; it is not added to it.
bool VerifiedFileDownloader::redirectIsAllowed(std::string_view original, std::string_view location) const {
    return redirectAllowed ? redirectAllowed(original, location) : allowsRedirect(original, location);
}

bool VerifiedFileDownloader::isAllowed(std::string_view url, bool allowLocal) {
    return WebAddress::isAllowed(url, allowLocal);
}

// The scheme of the original does not count: http to https on the same host passes, https to http
// does not. An address that cannot be parsed is refused.
bool VerifiedFileDownloader::allowsRedirect(std::string_view original, std::string_view location) {
    const auto from = WebAddress::parse(original);
    const auto to = WebAddress::parse(location);
    return from && to && to->scheme == "https" && to->host() == from->host();
}

void VerifiedFileDownloader::download(const std::string& url, const std::filesystem::path& destination,
                                      std::int64_t resumingFrom, const Progress& progress,
                                      const CancelToken* cancel) const {
    if (!isAllowed(url, allowLocal)) throw DownloadFailure(DownloadFailure::Case::notOffered);
    const std::filesystem::path file = filesystemPath(destination);
    struct stat before {};
    // Looked up before the open below, which would create the file. lstat also counts a dangling
    // link as existing.
    const bool existed = ::lstat(file.c_str(), &before) == 0;
    int fd;
    do {
        // No O_TRUNC, for the bytes of an interrupted download are still needed; receive cuts the
        // file itself.
        fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) throw DownloadFailure(DownloadFailure::Case::cannotWrite);
    const FileCloser closer{fd};
    try {
        receive(url, fd, file, resumingFrom, progress, cancel);
    } catch (...) {
        // A refusal before the first byte (a certificate, a redirect, an
        // answer that is no download) leaves no empty file of its own behind.
        struct stat now {};
        if (!existed && ::fstat(fd, &now) == 0 && now.st_size == 0) ::unlink(file.c_str());
        throw;
    }
}

void VerifiedFileDownloader::receive(const std::string& url, int fd, const std::filesystem::path& file,
                                     std::int64_t resumingFrom, const Progress& progress,
                                     const CancelToken* cancel) const {
    // `resumingFrom` must not exceed what the file holds: ftruncate would fill the difference with
    // zeros, and they would count as downloaded.
    if (::ftruncate(fd, resumingFrom) != 0) throw DownloadFailure(DownloadFailure::Case::cannotWrite);
    // What an interrupted download in slices kept with the file is answered
    // by the cut above.
    SlicedDownload::forgetInOrder(fd);

    std::optional<TrailingHash> hash;
    // Created after the cut, with the resumed bytes announced as available, so the digest covers
    // them too.
    if (sha256) hash.emplace(file, resumingFrom, cancel);
    TrailingHash* hashing = hash ? &*hash : nullptr;
    HTTPTransport& http = transport ? *transport : HTTPTransport::live();

    if (comesInSlices(resumingFrom)) {
        // Filled by position, so the order must match the fields of SliceTerms.
        const SliceTerms terms{size, connections, sliceBytes, idleTimeout, userAgent,
                               [this](std::string_view original, std::string_view location) {
                                   return redirectIsAllowed(original, location);
                               },
                               mostRedirects};
        const auto inOrder = SlicedDownload::fetch(fd, url, resumingFrom, terms, http, hashing, progress, cancel);
        // No value means complete, and the stream below is skipped. With 64 returned, the stream
        // asks for bytes from 64 on; if the server answers 200 instead, Receiver starts again from
        // 0.
        resumingFrom = inOrder.value_or(size);
    }
    if (::lseek(fd, resumingFrom, SEEK_SET) != resumingFrom) throw DownloadFailure(DownloadFailure::Case::cannotWrite);

    // A file already complete makes no request and is only checked.
    if (resumingFrom < size) {
        HTTPRequest request;
        request.url = url;
        request.idleTimeout = idleTimeout;
        if (userAgent) request.headers.emplace_back("User-Agent", *userAgent);
        if (resumingFrom > 0) request.headers.emplace_back("Range", "bytes=" + NumberText::integer(resumingFrom) + "-");
        Receiver receiver(fd, size, resumingFrom, url, *this, progress, hashing);
        try {
            http.perform(request, receiver, cancel);
        } catch (const TransportFailure& failure) {
            // When Receiver stopped the transfer, its own failure is the cause, and it goes before
            // whatever the transport made of the stop, be it an error, a cancellation or a plain
            // return.
            if (receiver.failure()) throw *receiver.failure();
            switch (failure.kind()) {
                case TransportFailure::Kind::certificate:
                    throw DownloadFailure(DownloadFailure::Case::untrustedCertificate);
                case TransportFailure::Kind::badAnswer: throw DownloadFailure::badAnswer(failure.fault());
                case TransportFailure::Kind::connection: break;
            }
            throw DownloadFailure(DownloadFailure::Case::offline);
        } catch (const CancellationError&) {
            if (receiver.failure()) throw *receiver.failure();
            throw;
        }
        if (receiver.failure()) throw *receiver.failure();
    }
    // Catches a cancellation that came too late for the transfer to notice; without a hash,
    // checkFile would not look for one.
    checkCancelled(cancel);
    checkFile(fd, size, sha256, hashing, syncs);
}

}  // namespace velk
