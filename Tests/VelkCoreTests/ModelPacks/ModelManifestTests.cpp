/*
 * Checks how the website's list of models is decoded and how its signature file is verified. The
 * decoding tests start from one valid entry, change a single thing and compare the Problem that
 * decode throws, or its absence. Problems in the shape of the document, in an entry and in the
 * security of an address are told apart. The signature tests sign a fixed context followed by the
 * list bytes and look for one line from a trusted key. Keys are generated for each test, so no
 * signature text is fixed here.
 */
#include <gtest/gtest.h>

#include "VelkCore/Features/Updates/HostingURLs.hpp"

#include <functional>
#include <nlohmann/json.hpp>

#include "VelkCore/Features/Audio/ML/Packs/ModelManifest.hpp"

namespace velk {
namespace {

using json = nlohmann::ordered_json;
using Problem = ModelManifest::Problem;

// The address of the list itself. A relative entry address replaces the last part, so
// "clap-1.2.0.zip" lands beside manifest.json.
constexpr std::string_view base = "https://releases.example.org/models/linux/manifest.json";
// Has the form the entry checks accept: 64 lower-case hex digits. Capitals and 63 digits are
// refused further down.
const std::string digest(64, 'a');

// Passes all the entry checks as it stands, so whatever a test changes is the only reason for a
// refusal.
json clapItem() {
    return {{"id", "clap"},
            {"version", "1.2.0-beta"},
            {"size", 75000000},
            {"sha256", digest},
            {"url", "clap-1.2.0.zip"},
            {"features", {"listening"}},
            {"license", "LAION-CLAP"},
            {"files", {"CLAPAudio.ptpackage", "CLAPText.ptpackage", "clap_vocab.json", "clap_merges.txt"}}};
}

// Format 1 is the one decode accepts; 0 and 2 are reported as unsupported.
std::string list(const json& models, int format = 1) { return json{{"format", format}, {"models", models}}.dump(); }

// Each call starts from a new item, so a change made for one row does not leak into the next.
std::string withClap(const std::function<void(json&)>& change) {
    json item = clapItem();
    change(item);
    return list(json::array({item}));
}

// The problem a list gives, or nothing when it decodes.
std::optional<Problem> problem(const std::string& bytes, bool allowLocal = false) {
    // Only Problem is caught: a JSON library exception escaping from decode would fail the test
    // instead of counting as a result.
    try {
        ModelManifest::decode(bytes, base, allowLocal);
        return std::nullopt;
    } catch (const Problem& p) {
        return p;
    }
}

TEST(ModelManifest, DecodesAnEntryResolvingItsAddress) {
    const auto manifest = ModelManifest::decode(list(json::array({clapItem()})), base, false);
    // The entry is read by index just below, so the test has to stop here if the list is empty.
    ASSERT_EQ(manifest.entries.size(), 1u);
    const auto& entry = manifest.entries[0];
    EXPECT_EQ(entry.url, "https://releases.example.org/models/linux/clap-1.2.0.zip");
    EXPECT_EQ(entry.size, 75000000);
    EXPECT_EQ(entry.features, std::vector<std::string>{"listening"});
    EXPECT_EQ(manifest.entry("clap"), entry);
    EXPECT_FALSE(manifest.entry("birdnet"));

    json bare = clapItem();
    // Features and license may be left out and then read as empty. The other fields are needed for
    // a known model.
    bare.erase("features");
    bare.erase("license");
    const auto defaults = ModelManifest::decode(list(json::array({bare})), base, false);
    EXPECT_TRUE(defaults.entries[0].features.empty());
    EXPECT_EQ(defaults.entries[0].license, "");
}

TEST(ModelManifest, WholeDocumentProblems) {
    const Problem unreadable = Problem::unreadable();
    const Problem newer = Problem::unsupportedFormat();
    json noID = clapItem();
    noID.erase("id");
    // Shape is checked before the format number: a format 2 list with an item lacking its id is
    // unreadable, not newer. Types are checked for unknown ids too, so a text as size is refused
    // there, while an unknown id with nothing else, even twice, is accepted.
    const std::vector<std::pair<std::string, std::optional<Problem>>> cases = {
        {"not json", unreadable},
        {"[]", unreadable},
        {R"({"models": []})", unreadable},
        {R"({"format": 1})", unreadable},
        {R"({"format": 1.5, "models": []})", unreadable},
        {list(json::array({clapItem()}), 2), newer},
        {list(json::array({clapItem()}), 0), newer},
        {list(json::array({clapItem(), noID}), 2), unreadable},
        {withClap([](json& i) { i["size"] = "75000000"; }), unreadable},
        {withClap([](json& i) { i["size"] = 1.5; }), unreadable},
        {withClap([](json& i) { i["files"].push_back(3); }), unreadable},
        {list(json::array({{{"id", "other"}, {"size", "big"}}})), unreadable},
        {list(json::array({{{"id", "other"}}, {{"id", "other"}}})), std::nullopt},
        {list(json::array()), std::nullopt},
    };
    for (const auto& [bytes, expected] : cases) EXPECT_EQ(problem(bytes), expected) << bytes;
    EXPECT_STREQ(newer.what(),
                 "The list of models is from a newer version of Tessmere. Update the app to download models.");
}

TEST(ModelManifest, EntryChecks) {
    // One broken entry refuses the whole list and names the model. The insecure problem is for
    // well-formed addresses with a scheme other than https; a malformed address counts as a bad
    // entry.
    const Problem bad = Problem::invalidEntry("clap");
    const Problem insecure = Problem::insecureAddress("clap");
    // Sizes run from 1 to 4,294,967,296 bytes; one more is refused. A version has 1 to 40
    // characters without spaces, and accented letters are allowed. Files compare as a set: another
    // order or a repeated name passes, a missing or extra name does not. An address is https with
    // a host, or a plain relative path without a leading slash, "..", a backslash or a space.
    const std::vector<std::pair<std::function<void(json&)>, std::optional<Problem>>> cases = {
        {[](json& i) { i.erase("version"); }, bad},
        {[](json& i) { i.erase("url"); }, bad},
        {[](json& i) { i["size"] = 0; }, bad},
        {[](json& i) { i["size"] = 4294967297LL; }, bad},
        {[](json& i) { i["size"] = 4294967296LL; }, std::nullopt},
        {[](json& i) { i["sha256"] = std::string(64, 'A'); }, bad},
        {[](json& i) { i["sha256"] = std::string(63, 'a'); }, bad},
        {[](json& i) { i["version"] = "1.2 beta"; }, bad},
        {[](json& i) { i["version"] = std::string(41, '1'); }, bad},
        {[](json& i) { i["version"] = std::string(40, '1'); }, std::nullopt},
        {[](json& i) { i["version"] = ""; }, bad},
        {[](json& i) { i["version"] = "\xC3\xA9t\xC3\xA9-2"; }, std::nullopt},
        {[](json& i) { i["files"] = {"clap_merges.txt", "clap_vocab.json", "CLAPText.ptpackage",
                                     "CLAPAudio.ptpackage", "clap_vocab.json"}; }, std::nullopt},
        {[](json& i) { i["files"].erase(3); }, bad},
        {[](json& i) { i["files"].push_back("extra.txt"); }, bad},
        {[](json& i) { i["url"] = "https://cdn.example.net/clap.zip"; }, std::nullopt},
        {[](json& i) { i["url"] = "./clap.zip"; }, std::nullopt},
        {[](json& i) { i["url"] = "/x"; }, bad},
        {[](json& i) { i["url"] = "//h/x"; }, bad},
        {[](json& i) { i["url"] = "a/../x"; }, bad},
        {[](json& i) { i["url"] = "https://h/a/../x"; }, bad},
        {[](json& i) { i["url"] = "a\\x"; }, bad},
        {[](json& i) { i["url"] = "clap 1.zip"; }, bad},
        {[](json& i) { i["url"] = "https:///x.zip"; }, bad},
        {[](json& i) { i["url"] = "http://cdn.example.net/clap.zip"; }, insecure},
        {[](json& i) { i["url"] = "http://127.0.0.1:8080/clap.zip"; }, insecure},
        {[](json& i) { i["url"] = "ftp://localhost/clap.zip"; }, insecure},
    };
    // The row number labels a failure, because the change functions cannot be printed.
    for (std::size_t n = 0; n < cases.size(); ++n) EXPECT_EQ(problem(withClap(cases[n].first)), cases[n].second) << n;
    EXPECT_STREQ(bad.what(), "The website's list has a problem with the model \"clap\", so it was not used.");
    EXPECT_STREQ(insecure.what(), "The model \"clap\" is not offered over a secure connection, so it was not used.");
}

TEST(ModelManifest, LocalAddressesOnlyWhenAllowed) {
    // "%6C" stands for "l", so the third address names localhost only after percent-decoding, and
    // the check has to decode the host first.
    for (const std::string url : {"http://127.0.0.1:8080/clap.zip", "http://localhost/clap.zip",
                                  "http://%6Cocalhost/clap.zip", "file:///srv/clap.zip"}) {
        const auto bytes = withClap([&](json& i) { i["url"] = url; });
        // The same bytes are decoded twice, so the flag alone makes the difference between refused
        // and accepted.
        EXPECT_EQ(problem(bytes), Problem::insecureAddress("clap")) << url;
        EXPECT_EQ(problem(bytes, true), std::nullopt) << url;
    }
}

TEST(ModelManifest, DuplicateKnownIdsAreRefusedUnknownOnesSkipped) {
    json bird = {{"id", "birdnet"},
                 {"version", "3"},
                 {"size", 10},
                 {"sha256", digest},
                 {"url", "b.zip"},
                 {"files", {"BirdNET3.ptpackage", "species_labels.txt", "BirdNET3Geo.ptpackage",
                            "species_geo_labels.txt"}}};
    // Two entries for one known model would leave it unclear which to install, so the whole list
    // is refused.
    EXPECT_EQ(problem(list(json::array({bird, bird}))), Problem::invalidEntry("birdnet"));
    const auto manifest = ModelManifest::decode(
        list(json::array({{{"id", "unknown"}}, bird, {{"id", "unknown"}, {"files", json::array()}}})), base, false);
    // Of the three items only birdnet is known. The two others share an id and lack most fields,
    // yet they are skipped without a problem.
    ASSERT_EQ(manifest.entries.size(), 1u);
    EXPECT_EQ(manifest.entries[0].id, "birdnet");
}

TEST(ModelHosting, ListLivesUnderTheReleaseServer) {
    const std::string url = ModelHosting::manifestURL();
    // A build that names no release server asks none for a list.
    if (HostingURLs::releases().empty()) {
        EXPECT_EQ(url, "");
        return;
    }
    EXPECT_TRUE(url.starts_with("https://")) << url;
    EXPECT_TRUE(url.ends_with("/models/linux/manifest.json")) << url;
    // Catches a doubled slash where the server address and the path are joined; the "//" after the
    // scheme is not followed by "models".
    EXPECT_EQ(url.find("//models"), std::string::npos) << url;
}

// Signature files.

class ModelListSignature : public ::testing::Test {
protected:
    const std::string listBytes = list(json::array({clapItem()}));
    const Ed25519PrivateKey key = Ed25519PrivateKey::generate();
    const Ed25519PrivateKey otherKey = Ed25519PrivateKey::generate();
    // Must stay declared after key, since members are initialised in declaration order. otherKey
    // is left out on purpose, so its signatures count as unknown.
    std::vector<Ed25519PublicKey> trusted = {key.publicKey()};

    // Signs exactly the bytes it is given and adds no context, which lets a test build signatures
    // over the wrong content.
    std::string line(const std::string& signed_) {
        std::vector<std::uint8_t> bytes(signed_.begin(), signed_.end());
        return Base64::encode(key.signature(bytes));
    }
    // What is signed is the context followed directly by the list. A signature over the list alone
    // is refused in FileForms.
    std::string goodLine() { return line(std::string(ModelManifestSignature::context) + listBytes); }
    bool valid(const std::string& file, const std::vector<PostQuantumPublicKey>& pq = {}) {
        return ModelManifestSignature::isValid(file, listBytes, trusted, pq);
    }
};

TEST_F(ModelListSignature, SignedFileVerifiesAndKeyOrderMatters) {
    // The unknown key signs first, so the trusted signature is on the second line and a line that
    // does not match must not end the search.
    const std::string file = ModelManifestSignature::sign(listBytes, {otherKey, key}, {});
    EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 2);
    EXPECT_TRUE(valid(file));
    // With no trusted keys nothing verifies, however well the file is signed.
    EXPECT_FALSE(ModelManifestSignature::isValid(file, listBytes, {}, {}));
    EXPECT_FALSE(ModelManifestSignature::isValid(ModelManifestSignature::sign(listBytes, {otherKey}, {}), listBytes,
                                                 trusted, {}));
    // The context is part of the signed bytes, so changing even its final newline would invalidate
    // signatures already made.
    EXPECT_EQ(ModelManifestSignature::context.size(), 27u);
    EXPECT_EQ(ModelManifestSignature::context.back(), '\n');
}

TEST_F(ModelListSignature, FileForms) {
    const std::string good = goodLine();
    // Spaces around a line and lines that are not signatures are tolerated, and U+2028 ends a
    // line, so the junk after it does no harm. One added newline in the signed bytes is enough to
    // fail. A "pq:" prefix keeps a line from counting as Ed25519, and a byte that is not valid
    // UTF-8 spoils the whole file. The limit is 32,768 bytes: padding up to it passes, one byte
    // more fails.
    const std::vector<std::pair<std::string, bool>> cases = {
        {good, true},
        {"  \t" + good + "  \r\n", true},
        {"garbage line\n\n" + good + "\n", true},
        {good + "\xE2\x80\xA8" + "junk", true},
        {line(listBytes), false},
        {line(std::string(ModelManifestSignature::context) + listBytes + "\n"), false},
        {"pq:" + good, false},
        {good + "\n\xFF", false},
        {good + std::string(32769 - good.size(), ' '), false},
        {good + std::string(32768 - good.size(), ' '), true},
        {"", false},
    };
    for (std::size_t n = 0; n < cases.size(); ++n) EXPECT_EQ(valid(cases[n].first), cases[n].second) << n;
}

TEST_F(ModelListSignature, PostQuantumKeysOnASystemWithoutMLDSA) {
    // The checks below hold only where ML-DSA-65 is absent, so the test is skipped on other
    // systems.
    if (PostQuantumSignature::isAvailable()) GTEST_SKIP() << "this OpenSSL has ML-DSA-65";
    const std::vector<std::uint8_t> raw(PostQuantumSignature::publicKeyBytes, 7);
    const std::vector<PostQuantumPublicKey> pq = {*PostQuantumPublicKey::fromRaw(raw)};
    // A post-quantum key is configured, but a system that cannot check its signatures must not
    // demand one, or it could accept no list at all.
    EXPECT_FALSE(ModelManifestSignature::requiresPostQuantum(pq));
    // The "pq:" lines are ignored: the Ed25519 line decides.
    const std::string fakePQ = "pq:" + Base64::encode(std::vector<std::uint8_t>(3309, 1));
    EXPECT_TRUE(valid(goodLine() + "\n", pq));
    EXPECT_TRUE(valid(goodLine() + "\n" + fakePQ + "\n", pq));
    // Ignoring the "pq:" line leaves no Ed25519 line, so the file does not verify.
    EXPECT_FALSE(valid(fakePQ + "\n", pq));
    try {
        // Signing is stricter than verifying: a post-quantum key that cannot be used raises an
        // error instead of being left out quietly.
        ModelManifestSignature::sign(listBytes, {key}, {PostQuantumPrivateKey(std::vector<std::uint8_t>(32, 1))});
        FAIL() << "signed without ML-DSA-65";
    } catch (const PostQuantumSignatureError& e) {
        EXPECT_EQ(e.errorCase(), PostQuantumSignatureError::Case::unavailable);
    }
}

TEST(ModelManifestSignatureKeys, KeyTextsAndWords) {
    const auto key = Ed25519PrivateKey::generate().publicKey();
    const std::string text = Base64::encode(key.raw);
    // Four texts give one key, and unusable ones are dropped without an error. "AAAA" decodes to 3
    // bytes and the first 40 characters to 30, while an Ed25519 public key has 32.
    EXPECT_EQ(ModelManifestSignature::publicKeys({text, " " + text, "AAAA", text.substr(0, 40)}),
              std::vector<Ed25519PublicKey>{key});
    const std::string pqText = Base64::encode(std::vector<std::uint8_t>(1952, 3));
    // Length decides here as well: 1952 bytes are kept and 1951 are dropped.
    EXPECT_EQ(ModelManifestSignature::postQuantumKeys({pqText, Base64::encode(std::vector<std::uint8_t>(1951, 3))}),
              std::vector<PostQuantumPublicKey>{PostQuantumPublicKey{pqText}});
    // Commas, spaces, tabs, newlines and the em space, written as its UTF-8 bytes, all separate
    // words. Separators in a row give no empty word, so a text made only of them gives an empty
    // list.
    EXPECT_EQ(ModelManifestSignature::words(" a,b\n\tc,,d \xE2\x80\x83 e"),
              (std::vector<std::string>{"a", "b", "c", "d", "e"}));
    EXPECT_TRUE(ModelManifestSignature::words(" , ").empty());
}

}  // namespace
}  // namespace velk
