#pragma once

#include <string>
#include <string_view>

#include "VelkCore/Features/Updates/HostingURLs.hpp"

namespace velk {

// The fixed paths below the release server's base address. Each text is
// added as one path component.
namespace ReleaseHost {

// The base the update check uses: the release server.
std::string url();
// The base's host, not percent-encoded; empty when it has none.
std::string host();
std::string feedURL(const std::string& base = HostingURLs::releases());
// base / tag / name: one release archive.
std::string assetURL(std::string_view tag, std::string_view name, const std::string& base = HostingURLs::releases());
// base / "demo" / "DemoSounds-v<version>.zip".
std::string demoArchiveURL(int version, const std::string& base = HostingURLs::releases());
// base / "latest" / "Tessmere-linux-<machine>.zip": the newest build's archive.
std::string latestDownloadURL(const std::string& base = HostingURLs::releases());

// Whether `candidate` is exactly base / tag / name over https: the same host
// (in any case), the same port (absent only matching absent), the same
// percent-encoded path, and no user, password, query or fragment.
bool isAsset(std::string_view candidate, std::string_view tag, std::string_view name,
             const std::string& base = HostingURLs::releases());

// `base` with `component` appended as one path segment, percent-encoded
// where a path segment may not hold a byte.
std::string appendingPathComponent(std::string_view base, std::string_view component);

}  // namespace ReleaseHost

}  // namespace velk
