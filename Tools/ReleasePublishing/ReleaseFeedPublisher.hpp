#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "VelkCore/Features/Updates/ReleaseFeed.hpp"

namespace velk {

// Making what the feed reader accepts: the signed envelope, a feed with one
// more build, and the entry that describes an archive.
namespace ReleaseFeedPublisher {

// The envelope of `feed`, signed with Ed25519 and, when any are given, each
// ML-DSA-65 key. Throws PostQuantumSignatureError(unavailable) when a
// post-quantum key is given and this system cannot sign with it.
std::string signedFeed(const ReleaseFeed& feed, const Ed25519PrivateKey& key,
                       const std::vector<PostQuantumPrivateKey>& postQuantum);

// The envelope around a payload and its signatures as given, for feeds
// whose signatures were made elsewhere; "postQuantumSignatures" is left out
// when there are none.
std::string envelope(std::string_view payload, std::span<const std::uint8_t> signature,
                     const std::vector<std::string>& postQuantumSignaturesBase64);

// `feed` with `entry` in it: the entry replaces the builds of its channel (a
// stable one also the betas it is not older than); with `keepingNewer` the
// feed stays as it is when it already holds a build at least as new.
ReleaseFeed adding(const ReleaseFeed& feed, const ReleaseFeedEntry& entry, bool keepingNewer);

// The entry of an archive named for `tag` (the current product's asset
// name), its size and lower-case SHA-256 read from the file. Throws
// ReleaseCheckError(invalidRelease) for a bad tag, name or minimum version,
// and the file's own errors.
ReleaseFeedEntry entry(const std::filesystem::path& archive, std::string_view tag, std::string notes,
                       ReleaseChannel channel, std::string minimumSystemVersion, double published,
                       const std::string& base);

}  // namespace ReleaseFeedPublisher

}  // namespace velk
