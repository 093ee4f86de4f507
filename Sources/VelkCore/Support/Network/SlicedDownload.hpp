#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "VelkCore/Support/Concurrency/CancelToken.hpp"
#include "VelkCore/Support/Network/DownloadFailure.hpp"
#include "VelkCore/Support/Network/HTTPTransport.hpp"

namespace velk {

class TrailingHash;

// What a download in slices takes from the download it is part of.
struct SliceTerms {
    std::int64_t size = 0;
    int connections = 1;
    std::int64_t sliceBytes = 0;
    std::chrono::seconds idleTimeout{60};
    std::optional<std::string> userAgent;
    // Whether a redirect from the file's address to `location` is followed,
    // and how many a slice's request follows at most.
    std::function<bool(std::string_view original, std::string_view location)> redirectAllowed;
    int mostRedirects = 5;
};

// A large file fetched over several connections at once: slices of at most
// `terms.sliceBytes` handed out in order to `terms.connections`
// range requests, each written where it belongs. The bytes finished in order
// from the start go to the hash as they grow, so the digest is still taken
// in one pass in order, only behind the furthest slice instead of behind the
// stream. A slice whose answer is late is asked for again on a connection of
// its own; the first answer writes it.
namespace SlicedDownload {

// Fetches bytes [from, size) of `url` into the open file `fd`, over
// connections it asks `transport` for. Returns
// nullopt when the file is complete; the bytes it holds in order when the
// server does not answer ranges (the file is cut to them; the caller goes on
// with one stream). Throws DownloadFailure or CancellationError; the file
// then holds exactly the bytes finished in order, so a resume goes on from
// its end.
std::optional<std::int64_t> fetch(int fd, const std::string& url, std::int64_t from,
                                  const SliceTerms& terms, HTTPTransport& transport, TrailingHash* hash,
                                  const DownloadProgressCall& progress,
                                  const CancelToken* cancel);

// While slices arrive the file holds bytes past a gap; how far it holds
// them in order is kept with the file (an extended attribute), so a process
// killed meanwhile resumes from there. Nothing kept: the file's size.
std::optional<std::int64_t> keptInOrder(const std::filesystem::path& file);
void forgetInOrder(int fd);

}  // namespace SlicedDownload

}  // namespace velk
