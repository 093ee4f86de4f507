#pragma once

#include <string>

namespace velk {

// The addresses and names a published build is set up with; every one is
// empty unless whoever publishes the build sets it. What the program offers
// follows from them: with an empty setting nothing that needs it is offered,
// so nothing goes to an address nobody set up and no text names a maker
// that was never named.
struct ServiceSettings {
    std::string releases;          // the release server's base address
    bool selfUpdating = false;     // this copy installs newer releases of itself
    bool demoArchivePinned = false;  // the build names a published demo archive's digest
    std::string website;
    std::string repository;        // "owner/name" on GitHub
    std::string supportEmail;
    std::string privacyEmail;
    std::string crashReportsHost;
    std::string contributionHost;
    std::string makerName;
    std::string makerAddress;
    std::string privacyAuthority;

    // This build's settings.
    static const ServiceSettings& build();

    bool checksForUpdates() const { return selfUpdating && !releases.empty(); }
    bool fetchesFromReleaseServer() const { return !releases.empty(); }
    // Otherwise the demo sounds come with the program.
    bool downloadsDemo() const { return demoArchivePinned && !releases.empty(); }
    bool sendsCrashReports() const { return !crashReportsHost.empty(); }
    bool sharesLabels() const { return !contributionHost.empty(); }
    bool hasWebsite() const { return !website.empty(); }
    bool hasRepository() const { return !repository.empty(); }
    bool hasSupportEmail() const { return !supportEmail.empty(); }
    // Who answers for the user's data: all four are needed to say so.
    bool namesMaker() const {
        return !makerName.empty() && !makerAddress.empty() && !privacyEmail.empty() && !privacyAuthority.empty();
    }

    bool operator==(const ServiceSettings&) const = default;
};

}  // namespace velk
