#pragma once

#include "VelkCore/Features/App/Support/ServiceSettings.hpp"

namespace velk::test {

// A build with every service and the maker's details set up (reserved
// example names), for the tests of what such a build offers and says.
inline ServiceSettings everyServiceSetUp() {
    ServiceSettings s;
    s.releases = "https://releases.example.org";
    s.selfUpdating = true;
    s.demoArchivePinned = true;
    s.website = "https://www.example.org/";
    s.repository = "example/support";
    s.supportEmail = "support@example.org";
    s.privacyEmail = "privacy@example.org";
    s.crashReportsHost = "reports.example.org";
    s.contributionHost = "labels.example.org";
    s.makerName = "Example Maker";
    s.makerAddress = "1 Example Street, Exampletown";
    s.privacyAuthority = "the example data-protection office";
    return s;
}

}  // namespace velk::test
