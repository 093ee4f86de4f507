#include <gtest/gtest.h>

#include "VelkCore/Features/Updates/HostingURLs.hpp"

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "ReleaseFeedFixtures.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Features/App/Support/HelpLinks.hpp"
#include "VelkCore/Support/Text/WebAddress.hpp"

namespace velk {
namespace {

using test::releaseBase;
using test::releaseEntry;

// Meets the minimum of 2.17 that releaseEntry() gives by default.
const SystemVersion debian12{2, 36, 0};
// Lower than the versions the selection tests put in their feeds, so those entries count as newer.
const ReleaseVersion installed140 = *ReleaseVersion::fromTag("v1.4.0");

class ReleaseFeedTest : public ::testing::Test {
protected:
    test::FeedSigner signer;
    // Reports that it cannot check, so the Ed25519 signature alone decides unless a test passes
    // another check.
    test::StandInPostQuantum unavailable{false};

    // Tells acceptance from refusal. A refusal must carry the case invalidRelease; another case
    // still returns false but also fails the test. A null check means the unavailable one.
    bool accepts(const std::string& body, const std::vector<PostQuantumPublicKey>& keys = {},
                 const PostQuantumCheck* check = nullptr) const {
        try {
            ReleaseFeed::verified(body, signer.publicKey, keys, check ? *check : unavailable);
            return true;
        } catch (const ReleaseCheckError& error) {
            EXPECT_EQ(error.errorCase(), ReleaseCheckError::Case::invalidRelease);
            return false;
        }
    }
    // Whether the entries pass the checks the selection makes of each.
    static bool entriesPass(const ReleaseFeed& feed) {
        try {
            // The result is dropped because only a throw counts as failing. A feed whose entries
            // are sound but offer nothing still passes.
            feed.update(installed140, ReleaseChannel::stable, debian12, ProductIdentity::installable(), releaseBase);
            return true;
        } catch (const ReleaseCheckError&) {
            return false;
        }
    }
};

TEST_F(ReleaseFeedTest, ASignedFeedReadsBackAsPublished) {
    const ReleaseFeed feed{{releaseEntry("v1.5.0"), releaseEntry("v1.6.0-build.2", ReleaseChannel::beta)}};
    // The whole feed is compared, including the notes, whose leading spaces and trailing line
    // breaks must survive the round trip.
    EXPECT_EQ(ReleaseFeed::verified(signer.signedFeed(feed), signer.publicKey, {}, unavailable), feed);
    // Another key's signature is not the publisher's.
    const test::FeedSigner stranger;
    EXPECT_FALSE(accepts(stranger.signedFeed(feed)));
}

TEST_F(ReleaseFeedTest, BodiesAreSizedBeforeTheyAreRead) {
    const std::string body = signer.signedFeed(ReleaseFeed{{releaseEntry("v1.5.0")}});
    // JSON allows spaces after the value, so the padding changes nothing but the length. This body
    // is exactly maximumSize bytes long, and one more space is too many.
    std::string largest = body + std::string(ReleaseFeed::maximumSize - body.size(), ' ');
    EXPECT_TRUE(accepts(largest));
    EXPECT_FALSE(accepts(largest + " "));
}

TEST_F(ReleaseFeedTest, EnvelopesOtherThanThePublishersAreRefused) {
    const std::string payload = ReleaseFeed{{releaseEntry("v1.5.0")}}.encoded();
    // The signature covers signedMessage() of the payload and not the bare payload bytes. A case
    // below signs the bare bytes and must be refused.
    const auto signature = signer.key.signature(ReleaseFeed::signedMessage(test::bytesOf(payload)));
    const std::string payloadText = Base64::encode(test::bytesOf(payload));
    const std::string signatureText = Base64::encode(signature);
    // The format is passed as JSON, so a case can give the number 1 or the text "1".
    const auto envelope = [&](nlohmann::json format, std::string payloadB64, std::string signatureB64) {
        return nlohmann::json{{"format", format}, {"payload", payloadB64}, {"signature", signatureB64}}.dump();
    };
    struct Case {
        const char* what;
        std::string body;
        bool accepted;
    };
    std::string broken = payloadText;
    // Position 8 lies between two groups of four characters, so a decoder that skips line breaks
    // would recover the same payload and the signature would match. The refusal therefore shows
    // that the Base64 itself is read strictly.
    broken.insert(8, "\n");
    // An Ed25519 signature has 64 bytes, one more than 21 groups of three, so its Base64 text is
    // 88 characters long and ends in "==". Cutting two characters removes just that padding and
    // none of the data.
    const Case cases[] = {
        {"as published", envelope(1, payloadText, signatureText), true},
        {"format 2", envelope(2, payloadText, signatureText), false},
        {"format as text", envelope("1", payloadText, signatureText), false},
        {"payload with a line break", envelope(1, broken, signatureText), false},
        {"signature without padding", envelope(1, payloadText, signatureText.substr(0, signatureText.size() - 2)),
         false},
        {"signed without the context",
         envelope(1, payloadText, Base64::encode(signer.key.signature(test::bytesOf(payload)))), false},
        {"no signature", nlohmann::json{{"format", 1}, {"payload", payloadText}}.dump(), false},
        {"not JSON", "{\"format\": 1,", false},
    };
    for (const auto& c : cases) EXPECT_EQ(accepts(c.body), c.accepted) << c.what;
}

TEST_F(ReleaseFeedTest, PayloadsThatAreNotFeedsAreRefused) {
    // The entry is edited as JSON because the struct cannot express a missing field, an unknown
    // channel or a size given as text.
    auto entry = nlohmann::json::parse(ReleaseFeed::encodedEntry(releaseEntry("v1.5.0")));
    const auto feedWith = [](const nlohmann::json& item) { return nlohmann::json{{"releases", {item}}}.dump(); };
    EXPECT_TRUE(accepts(signer.signedPayload(feedWith(entry))));
    auto extra = entry;
    extra["mirror"] = "ignored";
    // A field the reader does not know is passed over, while an unknown value in a known field,
    // such as the channel below, refuses the feed.
    EXPECT_TRUE(accepts(signer.signedPayload(feedWith(extra))));
    auto nightly = entry;
    nightly["channel"] = "nightly";
    EXPECT_FALSE(accepts(signer.signedPayload(feedWith(nightly))));
    auto missing = entry;
    missing.erase("minimumSystemVersion");
    EXPECT_FALSE(accepts(signer.signedPayload(feedWith(missing))));
    auto textSize = entry;
    // The same number as before, but as text: sizes are not converted from strings.
    textSize["size"] = "1000";
    EXPECT_FALSE(accepts(signer.signedPayload(feedWith(textSize))));
}

TEST_F(ReleaseFeedTest, PostQuantumSignaturesAreRequiredOnlyWhereTheyCanBeChecked) {
    const test::StandInPostQuantum available{true};
    const auto key = test::standInPostQuantumKey(7);
    const std::string payload = ReleaseFeed{{releaseEntry("v1.5.0")}}.encoded();
    const auto message = ReleaseFeed::signedMessage(test::bytesOf(payload));
    const std::string valid = Base64::encode(test::StandInPostQuantum::signature(key, message));
    // Proper Base64 of the wrong length, one byte less than a signature has.
    const std::string short3308 = Base64::encode(std::vector<std::uint8_t>(PostQuantumSignature::signatureBytes - 1, 1));

    const std::string edOnly = signer.signedPayload(payload);
    // The three calls separate the conditions. The signature is demanded when a key is set and the
    // system can check it; with no key, or with no means to check, the Ed25519 signature is
    // enough.
    EXPECT_FALSE(accepts(edOnly, {key}, &available));
    EXPECT_TRUE(accepts(edOnly, {}, &available));
    EXPECT_TRUE(accepts(edOnly, {key}, &unavailable));
    // Entries that cannot be read or have the wrong length are skipped and do not spoil the feed,
    // as long as one of the list verifies.
    EXPECT_TRUE(accepts(signer.signedPayload(payload, {"not Base64", short3308, valid}), {key}, &available));
    EXPECT_FALSE(accepts(signer.signedPayload(payload, {"not Base64", short3308}), {key}, &available));
    // Another key's signature does not count; any trusted key's does.
    const auto other = test::standInPostQuantumKey(9);
    EXPECT_FALSE(accepts(signer.signedPayload(payload, {valid}), {other}, &available));
    EXPECT_TRUE(accepts(signer.signedPayload(payload, {valid}), {other, key}, &available));
}

TEST_F(ReleaseFeedTest, EveryEntryIsCheckedBeforeAnyIsOffered) {
    // Places the changed entry behind a sound and newer v1.5.0. A selection that stopped at the
    // first usable entry would miss the fault, so a throw proves that the later entry was checked
    // as well.
    const auto withEntry = [](const std::function<void(ReleaseFeedEntry&)>& change,
                              ReleaseChannel channel = ReleaseChannel::stable) {
        ReleaseFeedEntry entry = releaseEntry("v1.4.2-build.87", channel);
        change(entry);
        return ReleaseFeed{{releaseEntry("v1.5.0"), entry}};
    };
    struct Case {
        const char* what;
        std::function<void(ReleaseFeedEntry&)> change;
        bool passes;
    };
    // Archive names end in the machine's architecture, so the hand-written names below must use
    // the one the tests run on.
    const std::string machine(ProductIdentity::machine());
    // The sizes mark both ends of the range: 0 is refused, 4294967294 is the largest accepted, and
    // 4294967295, which is 2 to the power of 32 minus 1, is refused. Digests need 64 hexadecimal
    // digits in either letter case. A minimum of "14" is no fault in the entry, though it decides
    // whether the entry is offered.
    const Case cases[] = {
        {"as made", [](ReleaseFeedEntry&) {}, true},
        {"lower-case file name",
         [&](ReleaseFeedEntry& e) {
             // Differs from the expected name only in its first letter, so file names are compared
             // with letter case.
             e.download = ReleaseHost::assetURL(e.tag, "tessmere-1.4.2-build.87-linux-" + machine + ".zip", releaseBase);
         },
         false},
        {"tag without a build",
         [&](ReleaseFeedEntry& e) {
             // A tag without a build counts as build 0 in the archive's name, so v1.4.2 goes with
             // "build.0".
             e.tag = "v1.4.2";
             e.download = ReleaseHost::assetURL(e.tag, "Tessmere-1.4.2-build.0-linux-" + machine + ".zip", releaseBase);
         },
         true},
        {"unparsable tag", [](ReleaseFeedEntry& e) { e.tag = "V1.4.2"; }, false},
        {"another host", [](ReleaseFeedEntry& e) { e.download.replace(0, releaseBase.size(), "https://x.example"); },
         false},
        {"size 0", [](ReleaseFeedEntry& e) { e.size = 0; }, false},
        {"size 4294967295", [](ReleaseFeedEntry& e) { e.size = 4'294'967'295; }, false},
        {"size 4294967294", [](ReleaseFeedEntry& e) { e.size = 4'294'967'294; }, true},
        {"digest with a g", [](ReleaseFeedEntry& e) { e.sha256[10] = 'g'; }, false},
        {"digest of 63 digits", [](ReleaseFeedEntry& e) { e.sha256.pop_back(); }, false},
        {"upper-case digest", [](ReleaseFeedEntry& e) { e.sha256 = std::string(64, 'F'); }, true},
        {"minimum 14", [](ReleaseFeedEntry& e) { e.minimumSystemVersion = "14"; }, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(entriesPass(withEntry(c.change)), c.passes) << c.what;
        // A beta entry is checked for a stable user too.
        EXPECT_EQ(entriesPass(withEntry(c.change, ReleaseChannel::beta)), c.passes) << c.what << " (beta)";
    }
}

TEST_F(ReleaseFeedTest, AnEntryForANewerSystemIsNeverOffered) {
    ReleaseFeedEntry entry = releaseEntry("v1.5.0");
    entry.minimumSystemVersion = "14";
    const ReleaseFeed feed{{entry}};
    // The entry is newer than the installed version, so only its minimum holds it back. The answer
    // is "no update" and not an error, which would block the other entries of a feed too.
    EXPECT_EQ(feed.update(installed140, ReleaseChannel::stable, debian12, ProductIdentity::installable(), releaseBase),
              std::nullopt);
}

TEST(SystemVersion, ParsesMinimumVersions) {
    struct Case {
        const char* text;
        std::optional<SystemVersion> expected;
    };
    const Case cases[] = {
        {"14.0", SystemVersion{14, 0, 0}}, {"13.5.1", SystemVersion{13, 5, 1}}, {"14.0.x", SystemVersion{14, 0, 0}},
        {"2.36", SystemVersion{2, 36, 0}}, {"14", std::nullopt},                 {"14.0.1.2", std::nullopt},
        {"14..1", std::nullopt},           {"-1.0", std::nullopt},               {"", std::nullopt},
        {"+14.0", SystemVersion{14, 0, 0}}, {"14.a", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(SystemVersion::parsed(c.text), c.expected) << c.text;
    // The parentheses keep the macro from splitting its arguments at the commas inside the braces.
    EXPECT_GE(SystemVersion::running(), (SystemVersion{2, 17, 0}));
}

TEST(ReleaseHost, AnAssetIsExactlyItsAddress) {
    const std::string name = "Tessmere-1.4.2-build.87-linux-x86_64.zip";
    const std::string tag = "v1.4.2-build.87";
    // Joined by hand, so that assetURL() is compared with something it did not make itself.
    const std::string exact = releaseBase + "/" + tag + "/" + name;
    EXPECT_EQ(ReleaseHost::assetURL(tag, name, releaseBase), exact);
    struct Case {
        std::string candidate;
        bool matches;
    };
    // Only the letter case of the host may differ. Addresses are not normalised first: ":443" is
    // the default port of https and "/./" changes no path, yet both are refused.
    const Case cases[] = {
        {exact, true},
        {"https://RELEASES.Example.ORG/" + tag + "/" + name, true},
        {"http://releases.example.org/" + tag + "/" + name, false},
        {exact + "?x=1", false},
        {exact + "#top", false},
        {releaseBase + "/v1.4.1-build.87/" + name, false},
        {"https://releases.example.org:443/" + tag + "/" + name, false},
        {"https://user@releases.example.org/" + tag + "/" + name, false},
        {releaseBase + "//" + tag + "/" + name, false},
        {releaseBase + "/./" + tag + "/" + name, false},
    };
    for (const auto& c : cases) EXPECT_EQ(ReleaseHost::isAsset(c.candidate, tag, name, releaseBase), c.matches) << c.candidate;
    // A port on the base must be given by the candidate too.
    EXPECT_FALSE(ReleaseHost::isAsset(exact, tag, name, "https://releases.example.org:443"));
    EXPECT_TRUE(ReleaseHost::isAsset("https://releases.example.org:443/" + tag + "/" + name, tag, name,
                                     "https://releases.example.org:443"));
}

TEST(ReleaseHost, NamesTheServersFiles) {
    EXPECT_EQ(ReleaseHost::demoArchiveURL(1, releaseBase), releaseBase + "/demo/DemoSounds-v1.zip");
    EXPECT_EQ(ReleaseHost::feedURL(releaseBase), releaseBase + "/release-feed.json");
    EXPECT_EQ(ReleaseHost::latestDownloadURL(releaseBase),
              releaseBase + "/latest/Tessmere-linux-" + std::string(ProductIdentity::machine()) + ".zip");
    // Without an argument the feed's address is built on the server set for this build.
    EXPECT_EQ(ReleaseFeed::url(), ReleaseHost::feedURL(ReleaseHost::url()));
    // The host follows the build's release server; a build that names none has none.
    EXPECT_EQ(ReleaseHost::host().empty(), HostingURLs::releases().empty());
    const std::string website = "https://www.example.org/";
    const auto home = WebAddress::parse(website);
    const auto guide = WebAddress::parse(PublicWebsite::page("guide", website));
    // Stops here if either address does not parse, since both are dereferenced next.
    ASSERT_TRUE(home && guide);
    EXPECT_EQ(guide->authority, home->authority);
    EXPECT_EQ(guide->path, "/guide/");
}

TEST(ReleaseFeedPublisher, AddingReplacesTheChannelsOlderBuilds) {
    // Writes each entry as channel and tag, in feed order, so the comparisons below check the
    // order as well.
    const auto tags = [](const ReleaseFeed& feed) {
        std::vector<std::string> out;
        for (const auto& e : feed.releases)
            out.push_back(std::string(ReleaseChannels::rawValue(e.channel)) + " " + e.tag);
        return out;
    };
    const ReleaseFeed feed{{releaseEntry("v1.4.0"), releaseEntry("v1.4.1", ReleaseChannel::beta),
                            releaseEntry("v1.5.0-build.3", ReleaseChannel::beta),
                            releaseEntry("v1.6.0", ReleaseChannel::beta)}};
    // A stable release clears older entries from both channels: v1.4.0 and the beta v1.4.1 go. The
    // beta v1.5.0-build.3 stays because its build is higher than that of v1.5.0, which has none.
    EXPECT_EQ(tags(ReleaseFeedPublisher::adding(feed, releaseEntry("v1.5.0"), false)),
              (std::vector<std::string>{"stable v1.5.0", "beta v1.5.0-build.3", "beta v1.6.0"}));
    // Keeping newer builds: the feed already holds a newer beta.
    EXPECT_EQ(ReleaseFeedPublisher::adding(feed, releaseEntry("v1.5.0-build.2", ReleaseChannel::beta), true), feed);
    // A beta release leaves the stable entry alone, though v1.4.0 is older than v1.7.0, and
    // replaces the older betas.
    EXPECT_EQ(tags(ReleaseFeedPublisher::adding(feed, releaseEntry("v1.7.0", ReleaseChannel::beta), true)),
              (std::vector<std::string>{"stable v1.4.0", "beta v1.7.0"}));
}

TEST(ReleaseFeedPublisher, SignsWithPostQuantumKeysOnlyWhereTheSystemCan) {
    const test::FeedSigner signer;
    const ReleaseFeed feed{{releaseEntry("v1.5.0")}};
    const PostQuantumPrivateKey postQuantum(std::vector<std::uint8_t>(PostQuantumSignature::seedBytes, 3));
    // Where the system cannot sign with such a key, the publisher must throw and not quietly
    // publish a feed that lacks the signature.
    if (!PostQuantumSignature::isAvailable()) {
        EXPECT_THROW(ReleaseFeedPublisher::signedFeed(feed, signer.key, {postQuantum}), PostQuantumSignatureError);
        return;
    }
    const std::string body = ReleaseFeedPublisher::signedFeed(feed, signer.key, {postQuantum});
    const auto key = PostQuantumPublicKey::fromBase64(*postQuantum.publicKeyBase64());
    ASSERT_TRUE(key);
    EXPECT_EQ(ReleaseFeed::verified(body, signer.publicKey, {*key}), feed);
    // The same feed with only its Ed25519 signature is refused once a post-quantum key is trusted.
    EXPECT_THROW(ReleaseFeed::verified(signer.signedFeed(feed), signer.publicKey, {*key}), ReleaseCheckError);
}

TEST(ReleaseFeedPublisher, DescribesAnArchive) {
    test::TempDir dir{"feed"};
    const std::string tag = "v1.4.2-build.87";
    // The file must bear the name the release gives it, because entry() compares the name with the
    // tag.
    const auto archive = dir / ProductIdentity::current().releaseAssetName(*ReleaseVersion::fromTag(tag));
    test::writeFile(archive, "abc");
    const ReleaseFeedEntry entry =
        ReleaseFeedPublisher::entry(archive, tag, "Fixes.", ReleaseChannel::beta, "2.36", 1'740'823'200, releaseBase);
    EXPECT_EQ(entry.size, 3);
    // The SHA-256 of the three bytes "abc", written out so that it does not depend on the
    // project's own hash code.
    EXPECT_EQ(entry.sha256, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(entry.download, ReleaseHost::assetURL(tag, archive.filename().string(), releaseBase));
    EXPECT_EQ(ReleaseFeed::decodedEntry(ReleaseFeed::encodedEntry(entry)), entry);
    const auto refused = [&](const std::string& otherTag, const std::string& minimum) {
        try {
            ReleaseFeedPublisher::entry(archive, otherTag, "", ReleaseChannel::stable, minimum, 0, releaseBase);
            return false;
        } catch (const ReleaseCheckError&) {
            return true;
        }
    };
    // The file is named for 1.4.2, so a tag for 1.4.3 does not fit it.
    EXPECT_TRUE(refused("v1.4.3-build.87", "2.36"));
    // The publisher refuses a minimum of one part, although a feed that already contains one is
    // still read.
    EXPECT_TRUE(refused(tag, "2"));
    // The control: the same call with a fitting tag and minimum goes through, so the refusals
    // above come from the changed argument.
    EXPECT_FALSE(refused(tag, "2.36"));
}

}  // namespace
}  // namespace velk
