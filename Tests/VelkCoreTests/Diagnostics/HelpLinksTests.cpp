#include <gtest/gtest.h>

#include <string>

#include "VelkCore/Features/App/Support/HelpLinks.hpp"

namespace velk {
namespace {

// Addresses a publisher might set; reserved example names, never a real service.
const std::string website = "https://help.example.org/";
const std::string slug = "example/tessmere-support";

TEST(HelpLinksTest, AddressesFollowTheSettings) {
    struct Case {
        std::string address;
        std::string expected;
    };
    const Case cases[] = {
        {PublicWebsite::page("guide", website), website + "guide/"},
        {PublicWebsite::page("privacy", website), website + "privacy/"},
        {HelpLinks::askQuestion(slug), "https://github.com/" + slug + "/discussions/new?category=q-a"},
        {ServiceAddresses::url("reports.example.org", "/v1/reports"), "https://reports.example.org/v1/reports"},
        {ServiceAddresses::url("labels.example.org", "/v1/contributions"),
         "https://labels.example.org/v1/contributions"},
        {HelpLinks::mail("a@b.org", "Tessmere crash report", "Paste the crash report here (it is on the clipboard).\n\n"),
         "mailto:a@b.org?subject=Tessmere%20crash%20report&body=Paste%20the%20crash%20report%20here%20%28it%20is%20on%"
         "20the%20clipboard%29.%0A%0A"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.address, c.expected);
}

// A setting left empty gives no address at all, never one made of the path
// alone, so nothing can be opened or posted to it.
TEST(HelpLinksTest, AnEmptySettingGivesNoAddress) {
    const SystemDescription system{std::nullopt, "Linux 6.1", "Box", "Debian GNU/Linux 12 (bookworm)"};
    for (const std::string& address : {PublicWebsite::page("guide", ""), PublicRepository::page(""),
                                       HelpLinks::askQuestion(""), HelpLinks::reportProblem(system, ""),
                                       HelpLinks::emailSupport(system, ""), ServiceAddresses::url("", "/v1/reports")})
        EXPECT_EQ(address, "");
}

// The report names the system by its release and kernel, and the machine
// by its product name, under fields of this system's own.
TEST(HelpLinksTest, ProblemReportCarriesTheSystemAndKeepsEveryLineFeed) {
    const SystemDescription development{std::nullopt, "Linux 6.1", "Box & Co", "Debian GNU/Linux 12 (bookworm)"};
    const std::string address = HelpLinks::reportProblem(development, slug);
    const std::string prefix = "https://github.com/" + slug + "/issues/new?template=bug_report.yml";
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

    const std::string mail = HelpLinks::emailSupport(development, "help@example.org");
    EXPECT_EQ(mail, "mailto:help@example.org"
                    "?subject=Tessmere%20support&body=%0A%0A---%0ATessmere%20%28development%20build%29%2C%20Linux%"
                    "206.1%2C%20Box%20%26%20Co");
}

}  // namespace
}  // namespace velk
