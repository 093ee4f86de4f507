#pragma once

#include <string>
#include <string_view>

#include "VelkCore/Features/App/Diagnostics/SystemDescription.hpp"

namespace velk {

// Every address here is a setting of the build and empty unless it was set;
// an address made from an empty setting is empty, and nothing opens or posts
// to it (ServiceSettings says what a build offers).

// The maker's public website (a setting of the build).
namespace PublicWebsite {
const std::string& home();
// "<name>/" resolved against the website; the website itself when that
// fails; empty when there is no website.
std::string page(std::string_view name);
// The same against another website address (empty: empty).
std::string page(std::string_view name, const std::string& website);
}  // namespace PublicWebsite

// The public support repository (a setting of the build: "owner/name").
namespace PublicRepository {
const std::string& slug();
// GitHub's page of the repository; empty when there is none.
std::string page();
std::string page(std::string_view slug);
}  // namespace PublicRepository

// The two upload services' hosts (settings of the build).
namespace ServiceAddresses {
const std::string& crashReportsHost();
const std::string& contributionHost();
// "https://" + host + path; no user, port, query or fragment. Empty for an
// empty host.
std::string url(std::string_view host, std::string_view path);
}  // namespace ServiceAddresses

// Who answers for the user's data (settings of the build): the maker's name
// and postal address, and the data-protection authority of its country.
namespace MakerIdentity {
const std::string& name();
const std::string& postalAddress();
const std::string& privacyAuthority();
}  // namespace MakerIdentity

namespace SupportContacts {
const std::string& supportEmail();
const std::string& privacyEmail();
const std::string& securityEmail();
// The report server's "/v1/reports".
const std::string& crashReportEndpoint();
// The label service's "/v1/contributions".
std::string contributionEndpoint();
}  // namespace SupportContacts

// The addresses the Help menu and the support flows open.
namespace HelpLinks {
const std::string& guide();
const std::string& privacy();
// The repository's new discussion form in the "q-a" category.
const std::string& askQuestion();
// The repository's problem form, filled in with the running system.
std::string reportProblem(const SystemDescription& system);
std::string reportProblem(const SystemDescription& system, std::string_view slug);
// A new mail to support that ends with the running system.
std::string emailSupport(const SystemDescription& system);
std::string emailSupport(const SystemDescription& system, std::string_view supportEmail);
// The discussion form of the repository `slug`; empty for no repository.
std::string askQuestion(std::string_view slug);
std::string mail(std::string_view to, std::string_view subject, std::string_view body);

// Every byte but the unreserved ones (letters, digits, "-", ".", "_", "~")
// percent-encoded, so a value never changes the address around it.
std::string queryValue(std::string_view text);
}  // namespace HelpLinks

}  // namespace velk
