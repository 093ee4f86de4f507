#include <gtest/gtest.h>

#include <string>

#include "VelkCore/Features/App/Support/HelpLinks.hpp"

namespace velk {
namespace {

TEST(HelpLinksTest, AddressesFollowTheSettings) {
    const std::string home = PublicWebsite::home();
    const std::string repository = "https://github.com/" + PublicRepository::slug();
    struct Case {
        std::string address;
        std::string expected;
    };
    const Case cases[] = {
        {HelpLinks::guide(), home + "guide/"},
        {HelpLinks::privacy(), home + "privacy/"},
        {HelpLinks::askQuestion(), repository + "/discussions/new?category=q-a"},
        {SupportContacts::crashReportEndpoint(), "https://" + ServiceAddresses::crashReportsHost() + "/v1/reports"},
        {SupportContacts::contributionEndpoint(),
         "https://" + ServiceAddresses::contributionHost() + "/v1/contributions"},
        {HelpLinks::mail("a@b.org", "Tessmere crash report", "Paste the crash report here (it is on the clipboard).\n\n"),
         "mailto:a@b.org?subject=Tessmere%20crash%20report&body=Paste%20the%20crash%20report%20here%20%28it%20is%20on%"
         "20the%20clipboard%29.%0A%0A"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.address, c.expected);
}

// The report names the system by its release and kernel, and the machine
// by its product name, under fields of this system's own.
TEST(HelpLinksTest, ProblemReportCarriesTheSystemAndKeepsEveryLineFeed) {
    const SystemDescription development{std::nullopt, "Linux 6.1", "Box & Co", "Debian GNU/Linux 12 (bookworm)"};
    const std::string address = HelpLinks::reportProblem(development);
    const std::string prefix = "https://github.com/" + PublicRepository::slug() + "/issues/new?template=bug_report.yml";
    EXPECT_TRUE(address.starts_with(prefix)) << address;
    EXPECT_EQ(address.find("macos"), std::string::npos);
    EXPECT_EQ(address.find("mac-model"), std::string::npos);
    EXPECT_NE(address.find("&app-version=%28development%20build%29&system-version=Debian%20GNU%2FLinux%2012%20%28"
                           "bookworm%29%2C%20Linux%206.1&machine-model=Box%20%26%20Co"
                           "&body=%2A%2AWhat%20happened%3F%2A%2A%0A%0A%0A%2A%2AWhat%20did%20you%20expect%3F%2A%2A%0A%0A%0A"),
              std::string::npos)
        << address;
    EXPECT_TRUE(address.ends_with("1.%0A%0ATessmere%20%28development%20build%29%2C%20Linux%206.1%2C%20Box%20%26%20Co"))
        << address;

    const std::string mail = HelpLinks::emailSupport(development);
    EXPECT_EQ(mail, "mailto:" + SupportContacts::supportEmail() +
                        "?subject=Tessmere%20support&body=%0A%0A---%0ATessmere%20%28development%20build%29%2C%20Linux%"
                        "206.1%2C%20Box%20%26%20Co");
}

}  // namespace
}  // namespace velk
