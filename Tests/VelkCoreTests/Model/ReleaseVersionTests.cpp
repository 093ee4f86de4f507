/*
 * Covers how version texts become comparable releases and what is then derived from them.
 * ReleaseVersion parses a tag, or a version and a build text; the result names the release
 * archive, and InstalledBuild uses such texts to sort a build into release, development or
 * unbundled. That class, together with a separate flag, decides whether the build updates itself.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "VelkCore/Model/Product/InstalledBuild.hpp"
#include "VelkCore/Model/Product/ProductIdentity.hpp"
#include "VelkCore/Model/Product/ReleaseVersion.hpp"

namespace velk {
namespace {

// The parse result is dereferenced unchecked, so callers must pass texts that parse.
ReleaseVersion version(const char* text, const char* build = "0") { return *ReleaseVersion::parsed(text, build); }

TEST(ReleaseVersion, OrdersByNumbersThenBuild) {
    // Parts compare as numbers, 10 above 9; compared as text, 1.10.0 would come before 1.9.9.
    EXPECT_GT(version("1.10.0"), version("1.9.9"));
    EXPECT_LT(version("1.4.2", "0"), version("1.4.2", "1"));
    // The build only breaks ties: 999 does not outweigh the step from 1.4.2 to 1.4.3.
    EXPECT_LT(version("1.4.2", "999"), version("1.4.3", "0"));
    // The text is kept but not compared.
    EXPECT_EQ(version("01.4.2"), version("1.4.2"));
    EXPECT_EQ(version("01.4.2").version(), "01.4.2");
}

TEST(ReleaseVersion, ParsesTags) {
    struct Case {
        const char* tag;
        std::optional<std::string> version;
        // Read only when a version is expected, so the 0 in refused rows has no meaning.
        std::int64_t build;
    };
    // A tag is an optional lower-case v, three numbers and an optional build part. Without that
    // part the build is 0, and leading zeros are dropped, so 007 gives 7. 9223372036854775807 is
    // the largest 64-bit signed value; one more is refused instead of wrapping round.
    const Case cases[] = {
        {"v1.4.2", "1.4.2", 0},
        {"v1.4.2-build.87", "1.4.2", 87},
        {"1.4.2-build.87", "1.4.2", 87},
        {"v1.4.2-build.007", "1.4.2", 7},
        {"V1.4.2", std::nullopt, 0},
        {"1.4", std::nullopt, 0},
        {"1.4.2.1", std::nullopt, 0},
        {"1.4.x", std::nullopt, 0},
        {"1..2", std::nullopt, 0},
        {"1.4.2-beta", std::nullopt, 0},
        {"v1.4.2-build.", std::nullopt, 0},
        {"v1.4.2-build.87-build.1", std::nullopt, 0},
        {"v1.4.2-build.+87", std::nullopt, 0},
        {"v1.4.2-build.9223372036854775807", "1.4.2", 9223372036854775807},
        {"v1.4.2-build.9223372036854775808", std::nullopt, 0},
        {"", std::nullopt, 0},
    };
    for (const auto& c : cases) {
        const auto parsed = ReleaseVersion::fromTag(c.tag);
        ASSERT_EQ(parsed.has_value(), c.version.has_value()) << c.tag;
        if (!parsed) continue;
        EXPECT_EQ(parsed->version(), *c.version) << c.tag;
        EXPECT_EQ(parsed->build(), c.build) << c.tag;
    }
    EXPECT_FALSE(ReleaseVersion::parsed(std::nullopt, "1"));
    // A tag may leave out its build and get 0, but here a missing build text means there is no
    // version at all.
    EXPECT_FALSE(ReleaseVersion::parsed("1.2.3", std::nullopt));
}

TEST(ProductIdentity, NamesReleaseArchivesForThisMachine) {
    const AppIdentity& app = ProductIdentity::current();
    // The name is put together from the parsed parts, so the tag's leading v does not appear in
    // it.
    EXPECT_EQ(app.releaseAssetName(*ReleaseVersion::fromTag("v1.4.2-build.87")),
              "Tessmere-1.4.2-build.87-linux-" + std::string(ProductIdentity::machine()) + ".zip");
#if defined(__x86_64__)
    // A tag without a build still names build.0 in the archive. The guard is needed because the
    // machine name is written out here.
    EXPECT_EQ(app.releaseAssetName(*ReleaseVersion::fromTag("v1.4.2")), "Tessmere-1.4.2-build.0-linux-x86_64.zip");
#endif
    EXPECT_EQ(app.appFolderName(), "Tessmere");
    EXPECT_EQ(ProductIdentity::installable(), std::vector<AppIdentity>{app});
}

TEST(InstalledBuild, ClassifiesVersionTexts) {
    using B = InstalledBuild;
    struct Case {
        std::optional<std::string_view> shortVersion;
        std::optional<std::string_view> build;
        B expected;
    };
    // A release needs both texts to parse. If either fails, the build counts as development and
    // keeps only the short version text, so "1.4.2" with "87a" becomes Development "1.4.2". A
    // missing short version gives Unbundled even when a build number is present.
    const Case cases[] = {
        {"1.2.3", "45", B{version("1.2.3", "45")}},
        {"1.4.2", "87", B{version("1.4.2", "87")}},
        {"1.2", "45", B{B::Development{"1.2"}}},
        {"1.4", "87", B{B::Development{"1.4"}}},
        {"1.2.3", "45a", B{B::Development{"1.2.3"}}},
        {"1.4.2", "87a", B{B::Development{"1.4.2"}}},
        {"1.2.3", "", B{B::Development{"1.2.3"}}},
        {"1.2.3", std::nullopt, B{B::Development{"1.2.3"}}},
        {"1.-2.3", "4", B{B::Development{"1.-2.3"}}},
        {"1.2.3.4", "4", B{B::Development{"1.2.3.4"}}},
        {"", "45", B{B::Unbundled{}}},
        {std::nullopt, "45", B{B::Unbundled{}}},
    };
    for (const auto& c : cases) {
        const auto build = B::classify(c.shortVersion, c.build);
        EXPECT_EQ(build, c.expected) << c.shortVersion.value_or("(none)") << " / " << c.build.value_or("(none)");
        // Being a release and having a release version must agree for every class.
        EXPECT_EQ(build.isRelease(), build.releaseVersion().has_value());
    }
}

TEST(InstalledBuild, OnlySelfUpdatingReleasesUpdateThemselves) {
    using B = InstalledBuild;
    struct Case {
        B build;
        bool selfUpdating;
        bool expected;
    };
    // Both conditions are needed: the flag does nothing for a development or unbundled build, and
    // a release without it stays as it is.
    const Case cases[] = {
        {B{version("1.4.2", "87")}, true, true},
        {B{version("1.4.2", "87")}, false, false},
        {B{B::Development{"1.4"}}, true, false},
        {B{B::Unbundled{}}, true, false},
    };
    // Each case is copied because the table is const and the flag is set on the build afterwards.
    for (auto c : cases) {
        c.build.selfUpdating = c.selfUpdating;
        EXPECT_EQ(c.build.updatesItself(), c.expected);
    }
    // The tests are built without the option: a package-manager copy.
    EXPECT_FALSE(B::current().updatesItself());
}

}  // namespace
}  // namespace velk
