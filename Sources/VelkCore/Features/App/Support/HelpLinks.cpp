/*
 * Turns the build's settings into the texts and addresses that help and support use. Single
 * settings sit in function-local statics handed out by reference; longer addresses are put
 * together from them, with withQuery adding the encoded fields. Several builders come in pairs,
 * where the short form passes the build's own setting to one that takes it as an argument, so the
 * same rules can run on another value. Emptiness travels along that path: a form given an empty
 * setting returns an empty string before adding anything. The preprocessor check stops a build
 * that leaves a setting undefined, but accepts one defined as empty.
 */
#include "VelkCore/Features/App/Support/HelpLinks.hpp"

#include <initializer_list>
#include <utility>

#include "VelkCore/Support/Text/PercentEncoding.hpp"
#include "VelkCore/Support/Text/WebAddress.hpp"

#if !defined(VELK_WEBSITE_URL) || !defined(VELK_SUPPORT_REPOSITORY) || !defined(VELK_SUPPORT_EMAIL) || \
    !defined(VELK_PRIVACY_EMAIL) || !defined(VELK_SECURITY_EMAIL) || !defined(VELK_CRASH_REPORTS_HOST) ||  \
    !defined(VELK_CONTRIBUTION_HOST) || !defined(VELK_MAKER_NAME) || !defined(VELK_MAKER_ADDRESS) ||         \
    !defined(VELK_PRIVACY_AUTHORITY)
#error "The support addresses are set by the build"
#endif

namespace velk {

namespace {

using Items = std::initializer_list<std::pair<std::string_view, std::string_view>>;

// The first field gets "?" and later ones "&", so `address` must not carry a query yet. Keys are
// added as they stand and only values are encoded, so a key has to be text that needs no encoding.
// The items are views: their strings must live until the call returns, as temporaries in the
// caller's argument list do.
std::string withQuery(std::string address, Items items) {
    char separator = '?';
    for (const auto& [key, value] : items) {
        address += separator;
        address += key;
        address += '=';
        address += HelpLinks::queryValue(value);
        separator = '&';
    }
    return address;
}

}  // namespace

// Made on the first call and kept until the program ends, so callers may hold the reference. The
// other getters with a local static work the same way.
const std::string& PublicWebsite::home() {
    static const std::string address = VELK_WEBSITE_URL;
    return address;
}

std::string PublicWebsite::page(std::string_view name) { return page(name, home()); }

std::string PublicWebsite::page(std::string_view name, const std::string& website) {
    if (website.empty()) return {};
    const auto resolved = WebAddress::resolved(std::string(name) + "/", website);
    return resolved ? resolved->text() : website;
}

const std::string& PublicRepository::slug() {
    static const std::string value = VELK_SUPPORT_REPOSITORY;
    return value;
}

std::string PublicRepository::page() { return page(slug()); }

std::string PublicRepository::page(std::string_view slug) {
    return slug.empty() ? std::string() : "https://github.com/" + std::string(slug);
}

const std::string& ServiceAddresses::crashReportsHost() {
    static const std::string host = VELK_CRASH_REPORTS_HOST;
    return host;
}

const std::string& ServiceAddresses::contributionHost() {
    static const std::string host = VELK_CONTRIBUTION_HOST;
    return host;
}

// Nothing is put between host and path, so `path` has to bring its own leading slash, as
// "/v1/reports" does.
std::string ServiceAddresses::url(std::string_view host, std::string_view path) {
    if (host.empty()) return {};
    return "https://" + std::string(host) + std::string(path);
}

const std::string& MakerIdentity::name() {
    static const std::string value = VELK_MAKER_NAME;
    return value;
}

const std::string& MakerIdentity::postalAddress() {
    static const std::string value = VELK_MAKER_ADDRESS;
    return value;
}

const std::string& MakerIdentity::privacyAuthority() {
    static const std::string value = VELK_PRIVACY_AUTHORITY;
    return value;
}

const std::string& SupportContacts::supportEmail() {
    static const std::string address = VELK_SUPPORT_EMAIL;
    return address;
}

const std::string& SupportContacts::privacyEmail() {
    static const std::string address = VELK_PRIVACY_EMAIL;
    return address;
}

const std::string& SupportContacts::securityEmail() {
    static const std::string address = VELK_SECURITY_EMAIL;
    return address;
}

const std::string& SupportContacts::crashReportEndpoint() {
    static const std::string address = ServiceAddresses::url(ServiceAddresses::crashReportsHost(), "/v1/reports");
    return address;
}

std::string SupportContacts::contributionEndpoint() {
    return ServiceAddresses::url(ServiceAddresses::contributionHost(), "/v1/contributions");
}

const std::string& HelpLinks::guide() {
    static const std::string address = PublicWebsite::page("guide");
    return address;
}

const std::string& HelpLinks::privacy() {
    static const std::string address = PublicWebsite::page("privacy");
    return address;
}

const std::string& HelpLinks::askQuestion() {
    static const std::string address = askQuestion(PublicRepository::slug());
    return address;
}

std::string HelpLinks::askQuestion(std::string_view slug) {
    // Without this test an empty slug would give "/discussions/new?category=q-a", because page()
    // returns an empty string and the rest would still be added.
    if (slug.empty()) return {};
    return withQuery(PublicRepository::page(slug) + "/discussions/new", {{"category", "q-a"}});
}

std::string HelpLinks::reportProblem(const SystemDescription& system) {
    return reportProblem(system, PublicRepository::slug());
}

std::string HelpLinks::reportProblem(const SystemDescription& system, std::string_view slug) {
    if (slug.empty()) return {};
    // The line breaks reach the form because withQuery encodes them, each "\n" as "%0A".
    const std::string body =
        "**What happened?**\n\n\n**What did you expect?**\n\n\n**Steps to make it happen again**\n1.\n\n" +
        system.summary();
    const std::string version = system.appVersionText();
    // The first key picks the form by its file name. The three after it fill the form fields whose
    // ids are the same words, so an id renamed in that form has to be renamed here too.
    return withQuery(PublicRepository::page(slug) + "/issues/new", {{"template", "bug_report.yml"},
                                                                 {"app-version", version},
                                                                 {"system-version", system.systemText()},
                                                                 {"machine-model", system.machineModel},
                                                                 {"body", body}});
}

std::string HelpLinks::emailSupport(const SystemDescription& system) {
    return emailSupport(system, SupportContacts::supportEmail());
}

std::string HelpLinks::emailSupport(const SystemDescription& system, std::string_view supportEmail) {
    if (supportEmail.empty()) return {};
    // The draft starts with two empty lines above the "---", which leaves the user room to write
    // before the system summary.
    return mail(supportEmail, "Tessmere support", "\n\n---\n" + system.summary());
}

// `to` goes in unencoded, so it must already be a valid mail address. A space in a value becomes
// "%20", which a mailto address needs, as mail programs read "+" as a plain plus sign.
std::string HelpLinks::mail(std::string_view to, std::string_view subject, std::string_view body) {
    return withQuery("mailto:" + std::string(to), {{"subject", subject}, {"body", body}});
}

// For example, "a&b=c" becomes "a%26b%3Dc", so its "&" cannot start another field.
std::string HelpLinks::queryValue(std::string_view text) { return PercentEncoding::encode(text); }

}  // namespace velk
