/*
 * Hands out the build's release address as one shared string, constructed on first call.
 */
#include "VelkCore/Features/Updates/HostingURLs.hpp"

#ifndef VELK_RELEASES_URL
#error "VELK_RELEASES_URL is set by the build"
#endif

namespace velk::HostingURLs {

const std::string& releases() {
    static const std::string address = VELK_RELEASES_URL;
    return address;
}

}  // namespace velk::HostingURLs
