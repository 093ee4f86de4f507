#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "VelkCore/Support/Concurrency/CancelToken.hpp"
#include "VelkCore/Support/Network/DownloadFailure.hpp"
#include "VelkCore/Support/Network/HTTPTransport.hpp"

namespace velk {

// Streams one address into a file, resuming from an offset with a range
// request, and returns only when the file has exactly `size` bytes and, when
// given, the SHA-256, and its bytes are on disk (unless `syncs` is false).
// https only (with `allowLocal` also file addresses and
// loopback http); redirects only to https on the same host (or where
// `redirectAllowed` allows), at most `mostRedirects` of them.
struct VerifiedFileDownloader {
    std::int64_t size = 0;
    std::optional<std::string> sha256;
    // Nothing: the live transport. A file in slices asks it for a kept
    // connection for each of its threads.
    HTTPTransport* transport = nullptr;
    bool allowLocal = false;
    std::optional<std::string> userAgent;
    // Where a redirect may lead, given the original address and the new one;
    // nothing: allowsRedirect.
    std::function<bool(std::string_view original, std::string_view location)> redirectAllowed;
    // Time without a byte before the transfer counts as broken.
    std::chrono::seconds idleTimeout = defaultIdleTimeout;
    // False: the file's write-out is started but not waited for; the caller
    // syncs it (with syncToDisk), as one install does for all its files at
    // once: each sync of a file on its own commits the file system's journal.
    bool syncs = true;
    // Connections a file of more than one slice is fetched over at once, in
    // slices of at most `sliceBytes` taken in order, each a range request: a
    // single stream from the hub's servers is slower than the line and the
    // disk. One: a single stream.
    int connections = 1;
    std::int64_t sliceBytes = defaultSliceBytes;

    static constexpr std::chrono::seconds defaultIdleTimeout{60};
    static constexpr int mostRedirects = 5;
    static constexpr std::int64_t defaultSliceBytes = 32LL << 20;

    // Waits until the files' bytes are on disk; throws DownloadFailure
    // (cannotWrite) when one cannot be synced.
    static void syncToDisk(const std::vector<std::filesystem::path>& files);

    using Progress = DownloadProgressCall;

    // Throws DownloadFailure, or CancellationError once `cancel` is set. The
    // file keeps what arrived on every failure; one this call made that
    // received nothing is removed.
    void download(const std::string& url, const std::filesystem::path& destination, std::int64_t resumingFrom,
                  const Progress& progress, const CancelToken* cancel = nullptr) const;

    // Where a download into `file` goes on: the bytes it holds, or those it
    // holds in order when a download over several connections was stopped
    // with slices finished past a gap.
    static std::int64_t resumeOffset(const std::filesystem::path& file);

    // Whether a download resumed from `resumingFrom` comes in slices over
    // several connections.
    bool comesInSlices(std::int64_t resumingFrom) const {
        return connections > 1 && sliceBytes > 0 && size - resumingFrom > sliceBytes;
    }

    // By `redirectAllowed`, else allowsRedirect.
    bool redirectIsAllowed(std::string_view original, std::string_view location) const;

    static bool isAllowed(std::string_view url, bool allowLocal);

private:
    // The transfer into the open file `fd` (named `file`).
    void receive(const std::string& url, int fd, const std::filesystem::path& file, std::int64_t resumingFrom,
                 const Progress& progress, const CancelToken* cancel) const;

public:
    // A redirect is followed only to https on the original address's host.
    static bool allowsRedirect(std::string_view original, std::string_view location);
};

}  // namespace velk
