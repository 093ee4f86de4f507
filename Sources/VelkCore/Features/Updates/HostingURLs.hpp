#pragma once

#include <string>

namespace velk {

// Addresses of the servers the program fetches from; settings of the build.
namespace HostingURLs {

// The release server's base address: https, a host and no path
// (VELK_RELEASES_URL at configure time).
const std::string& releases();

}  // namespace HostingURLs

}  // namespace velk
