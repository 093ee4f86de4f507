#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "VelkCore/Features/Updates/VerifiedFileDownloader.hpp"

namespace velk {

class TrailingHash;

// A large file fetched over several connections at once: slices of
// `downloader.sliceBytes` handed out in order to `downloader.connections`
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
                                  const VerifiedFileDownloader& downloader, HTTPTransport& transport,
                                  TrailingHash* hash, const VerifiedFileDownloader::Progress& progress,
                                  const CancelToken* cancel);

// While slices arrive the file holds bytes past a gap; how far it holds
// them in order is kept with the file (an extended attribute), so a process
// killed meanwhile resumes from there. Nothing kept: the file's size.
std::optional<std::int64_t> keptInOrder(const std::filesystem::path& file);
void forgetInOrder(int fd);

}  // namespace SlicedDownload

}  // namespace velk
