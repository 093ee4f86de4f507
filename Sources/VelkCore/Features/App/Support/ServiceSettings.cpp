/*
 * Gathers the build's addresses, names and two flags into one ServiceSettings value that lasts for
 * the whole run.
 */
#include "VelkCore/Features/App/Support/ServiceSettings.hpp"

#include "VelkCore/Features/App/Support/HelpLinks.hpp"
#include "VelkCore/Features/Demo/DemoSounds.hpp"
#include "VelkCore/Features/Updates/HostingURLs.hpp"
#include "VelkCore/Model/Product/InstalledBuild.hpp"

namespace velk {

const ServiceSettings& ServiceSettings::build() {
    // The lambda runs on the first call, and C++ makes concurrent first callers wait for it. Later
    // calls return the same object, so a source that changed afterwards would not show here.
    static const ServiceSettings settings = [] {
        ServiceSettings s;
        s.releases = HostingURLs::releases();
        s.selfUpdating = InstalledBuild::current().selfUpdating;
        // Keeps whether a digest is set, not the digest itself.
        s.demoArchivePinned = !DemoSounds::archiveSHA256().empty();
        s.website = PublicWebsite::home();
        s.repository = PublicRepository::slug();
        s.supportEmail = SupportContacts::supportEmail();
        s.privacyEmail = SupportContacts::privacyEmail();
        s.crashReportsHost = ServiceAddresses::crashReportsHost();
        s.contributionHost = ServiceAddresses::contributionHost();
        s.makerName = MakerIdentity::name();
        s.makerAddress = MakerIdentity::postalAddress();
        s.privacyAuthority = MakerIdentity::privacyAuthority();
        return s;
    }();
    return settings;
}

}  // namespace velk
