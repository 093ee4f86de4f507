// The configuration a default build ships: no address that would receive a
// user's data or be asked for updates, Privacy texts made only of what this
// copy does, and the installed demo archive matching the digest the program
// was built with. Runs against the build installed into a scratch prefix
// (TESSMERE_SHIPPED_PREFIX), so it checks the files a user would get.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "VelkCore/Features/App/Support/HelpLinks.hpp"
#include "VelkCore/Features/App/Support/NetworkConnections.hpp"
#include "VelkCore/Features/App/Support/ServiceSettings.hpp"
#include "VelkCore/Features/Audio/ML/ModelManifest.hpp"
#include "VelkCore/Features/Demo/DemoArchive.hpp"
#include "VelkCore/Features/Demo/DemoSounds.hpp"
#include "VelkCore/Features/Updates/HostingURLs.hpp"
#include "VelkCore/Support/Crypto/Sha256.hpp"
#include "VelkStudio/Composition/Settings/SettingsValues.hpp"
#include "VelkStudio/Coordination/Folders/DemoArchivePin.hpp"

namespace velk {
namespace {

namespace fs = std::filesystem;

fs::path installed() {
    const char* prefix = std::getenv("TESSMERE_SHIPPED_PREFIX");
    return prefix ? fs::path(prefix) / "share" / "tessmere" : fs::path();
}

std::string bytesOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(ShippedConfiguration, NoAddressReceivesUserDataOrIsAskedForUpdates) {
    const ServiceSettings& shipped = ServiceSettings::build();
    struct Setting {
        const char* name;
        std::string value;
    };
    const Setting settings[] = {
        {"VELK_RELEASES_URL", HostingURLs::releases()},
        {"VELK_CRASH_REPORTS_HOST", shipped.crashReportsHost},
        {"VELK_CONTRIBUTION_HOST", shipped.contributionHost},
        {"crash-report endpoint", SupportContacts::crashReportEndpoint()},
        {"contribution endpoint", SupportContacts::contributionEndpoint()},
        {"model list", ModelHosting::manifestURL()},
        {"VELK_WEBSITE_URL", shipped.website},
        {"VELK_SUPPORT_REPOSITORY", shipped.repository},
        {"VELK_SUPPORT_EMAIL", shipped.supportEmail},
        {"VELK_PRIVACY_EMAIL", shipped.privacyEmail},
        {"VELK_SECURITY_EMAIL", SupportContacts::securityEmail()},
        {"VELK_MAKER_NAME", shipped.makerName},
        {"VELK_MAKER_ADDRESS", shipped.makerAddress},
        {"VELK_PRIVACY_AUTHORITY", shipped.privacyAuthority},
    };
    for (const auto& setting : settings) EXPECT_EQ(setting.value, "") << setting.name;
    EXPECT_FALSE(shipped.checksForUpdates());
    EXPECT_FALSE(shipped.sendsCrashReports());
    EXPECT_FALSE(shipped.sharesLabels());
    EXPECT_FALSE(shipped.downloadsDemo());
    // Every connection left is to a service someone else runs on its own terms.
    for (const auto& row : NetworkConnections::all())
        for (const auto& host : row.hosts) EXPECT_EQ(host.find("tessmere"), std::string::npos) << row.id;
}

TEST(ShippedConfiguration, ThePrivacyTextNamesNoOneAndHasNoPlaceholder) {
    std::vector<std::string> texts = {PrivacySettings::introduction(), PrivacySettings::closing()};
    for (const auto& section : PrivacySettings::sections()) {
        texts.push_back(section.title);
        for (const auto& row : section.rows) texts.push_back(row.value);
    }
    for (const auto& text : texts) {
        for (const char* placeholder : {"%@", "%lld", "%s", "{", "}", "()", "VELK_", "  ", " ."})
            EXPECT_EQ(text.find(placeholder), std::string::npos) << placeholder << " in: " << text;
        EXPECT_EQ(text.find("tessmere.org"), std::string::npos) << text;
    }
    EXPECT_EQ(PrivacySettings::closing().find("responsible"), std::string::npos) << "no maker is named";
    EXPECT_FALSE(PrivacySettings::hasPolicyLink());
}

TEST(ShippedConfiguration, TheInstalledDemoArchiveMatchesThePinnedDigest) {
    ASSERT_FALSE(installed().empty()) << "TESSMERE_SHIPPED_PREFIX names the scratch install";
    const fs::path archive = installed() / std::string(DemoSounds::archiveName);
    ASSERT_TRUE(fs::is_regular_file(archive)) << archive;
    const std::string bytes = bytesOf(archive);
    EXPECT_EQ(static_cast<std::int64_t>(bytes.size()), DemoArchivePin::size());
    Sha256 hash;
    hash.update(bytes.data(), bytes.size());
    EXPECT_EQ(hash.finishHex(), DemoArchivePin::sha256());
    EXPECT_EQ(DemoArchive::names(archive), DemoArchive::expectedPaths());
}

TEST(ShippedConfiguration, NoInstalledFileNamesTheOldPlaceholderAddresses) {
    ASSERT_FALSE(installed().empty());
    ASSERT_TRUE(fs::is_directory(installed()));
    int files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(installed())) {
        if (!entry.is_regular_file()) continue;
        ++files;
        EXPECT_EQ(bytesOf(entry.path()).find("tessmere.org"), std::string::npos) << entry.path();
    }
    EXPECT_GT(files, 1);
}

}  // namespace
}  // namespace velk
