// `velkdev app --models` end to end over the loopback server: a signed list
// and a pack archive served, the pack downloaded, checked against the list
// and removed; an unsigned list refused.

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <string>

#include "TestSupport/LoopbackServer.hpp"
#include "TestSupport/TempDir.hpp"
#include "TestSupport/ZipBuilder.hpp"
#include "VelkCore/Features/Audio/ML/Packs/ModelManifest.hpp"
#include "VelkCore/Support/Crypto/Ed25519.hpp"
#include "VelkCore/Support/Crypto/PostQuantumSignature.hpp"
#include "VelkCore/Support/Crypto/Sha256.hpp"
#include "../VelkdevRun.hpp"

namespace velk {
namespace {

// Runs the app's model commands against a server inside the test that hands out a model list, its
// signature and a zip archive. This struct is what the server sends. A test fills it before
// running the command, and the server's thread reads it under the same lock. The command gets the
// public half of the test's key and checks the list with it before a pack is downloaded into a
// temporary models folder.
struct ServedPacks {
    std::mutex lock;
    std::string list;
    std::string signature;
    std::string archive;
};

// The pack is a folder, so the archive holds an entry for the folder itself and two files below
// it. The contents are filler, with 5000 bytes standing in for the model.
std::string deepFilterArchive() {
    return test::ZipBuilder()
        .add(test::ZipEntry("DeepFilterNet3.ptpackage/", ""))
        .addFile("DeepFilterNet3.ptpackage/model.pt", std::string(5000, 'w'))
        .addFile("DeepFilterNet3.ptpackage/io.json", "{}")
        .bytes();
}

class VelkdevAppModelPacksTest : public testing::Test {
protected:
    // Indexing an empty folder creates the library that the app opens later. It is done here and
    // not in a constructor because ASSERT needs a function that returns void.
    void SetUp() override {
        std::filesystem::create_directories(dir / "Sounds");
        ASSERT_EQ(test::runVelkdev({"index", (dir / "Sounds").string(), "--library", data}).status, 0);
    }
    // Size and hash are computed from the archive being served, so list and archive agree and only
    // the signature differs between the tests. The three texts change under one lock, so a request
    // cannot see half of a change.
    void serve(const std::string& archive, bool signedList) {
        const std::lock_guard guard(served.lock);
        served.archive = archive;
        // The pack's address is relative. It is resolved against the address of the list, which
        // leads to the pack route of the server below.
        served.list = R"({"format":1,"models":[{"id":"deepfilternet","version":"3.1","size":)" +
                      std::to_string(archive.size()) + R"(,"sha256":")" + sha256Hex(archive) +
                      R"(","url":"pack.zip","files":["DeepFilterNet3.ptpackage"]}]})";
        // The signature covers the exact text served, so a change to the list after this line
        // would make it fail.
        served.signature = signedList ? ModelManifestSignature::sign(served.list, {key}, {}) : "";
    }
    // The options every run shares come first, and the test adds the action, such as a download or
    // a removal. Each call is a new run of the command, so what carries over is the data and
    // models folders on disk.
    test::VelkdevRun models(std::vector<std::string> extra) {
        std::vector<std::string> arguments{"app",          "--library", data, "--wait", "idle", "--models",
                                           "--model-list", server.url("/models/manifest.json"),
                                           "--key",        Base64::encode(key.publicKey().raw), "--allow-local"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        return test::runVelkdev(arguments);
    }
    static std::string sha256Hex(const std::string& bytes) {
        Sha256 digest;
        digest.update(bytes.data(), bytes.size());
        return digest.finishHex();
    }

    test::TempDir dir{"velkdev-models"};
    // The models folder is inside the test's own folder, so packs installed on the machine play no
    // part and the tests can look for the files.
    test::ScopedEnv modelsFolder{"TESSMERE_MODELS_DIR", (dir / "Models").c_str()};
    const std::string data = (dir / "data").string();
    // A new key pair is made for each test, and the runs are told to check against it.
    const Ed25519PrivateKey key = Ed25519PrivateKey::generate();
    ServedPacks served;
    // The handlers use the served data through this object. The server is declared last, so it
    // starts after that data exists and stops before it is destroyed.
    test::LoopbackServer server{[this](httplib::Server& s) {
        s.Get("/models/manifest.json", [this](const httplib::Request&, httplib::Response& res) {
            const std::lock_guard guard(served.lock);
            res.set_content(served.list, "application/json");
        });
        // The signature sits at the address of the list with .sig added.
        s.Get("/models/manifest.json.sig", [this](const httplib::Request&, httplib::Response& res) {
            const std::lock_guard guard(served.lock);
            res.set_content(served.signature, "text/plain");
        });
        s.Get("/models/pack.zip", [this](const httplib::Request&, httplib::Response& res) {
            const std::lock_guard guard(served.lock);
            res.set_content(served.archive, "application/zip");
        });
    }};
};

// Returns a reference into the given JSON, so that object has to outlive the result. The fallback
// is static for the same reason. Reading a key of that null value throws, so a pack missing from
// the report fails the test.
const nlohmann::json& packOf(const nlohmann::json& out, const std::string& id) {
    for (const auto& pack : out["models"]["packs"])
        if (pack["id"] == id) return pack;
    static const nlohmann::json none;
    return none;
}

TEST_F(VelkdevAppModelPacksTest, ASignedPackIsDownloadedReportedAndRemoved) {
    serve(deepFilterArchive(), true);
    const auto downloaded = models({"--download", "deepfilternet"});
    ASSERT_EQ(downloaded.status, 0);
    ASSERT_EQ(downloaded.lines.size(), 1u);
    const nlohmann::json& out = downloaded.lines[0];
    EXPECT_EQ(out["models"]["list"], "loaded") << out.dump();
    // The full entry is compared. Its item is null, as no transfer is left pending once the
    // download is done.
    EXPECT_EQ(packOf(out, "deepfilternet"),
              nlohmann::json::parse(
                  R"({"id": "deepfilternet", "state": "downloaded", "version": "3.1", "updateAvailable": false, "item": null})"));
    // The downloaded pack makes noise reduction ready. No species model was served, so that one
    // still asks for its download.
    EXPECT_EQ(out["models"]["capabilities"]["noiseReduction"], "ready: deepfilternet");
    EXPECT_EQ(out["models"]["capabilities"]["species"], "missing: Download Species model");
    // The file is looked for on disk as well, which shows that the archive was unpacked into the
    // models folder.
    EXPECT_TRUE(std::filesystem::exists(dir / "Models" / "DeepFilterNet3.ptpackage" / "model.pt"));

    // The second run knows of the pack only from what the first one left on disk.
    const auto removed = models({"--remove", "deepfilternet"});
    ASSERT_EQ(removed.status, 0);
    const nlohmann::json& after = removed.lines.at(0);
    EXPECT_EQ(packOf(after, "deepfilternet")["state"], "missing");
    EXPECT_EQ(after["models"]["status"].back(),
              "Noise reduction model was removed. Your samples and library are unchanged.");
}

TEST_F(VelkdevAppModelPacksTest, AnUnsignedListIsRefusedAndNothingIsDownloaded) {
    serve(deepFilterArchive(), false);
    const auto ran = models({"--download", "deepfilternet"});
    // Refusing the list does not make the command fail. The refusal is found in the report, so the
    // status is 0 here.
    ASSERT_EQ(ran.status, 0);
    const nlohmann::json& out = ran.lines.at(0);
    EXPECT_EQ(out["models"]["list"], "failed");
    EXPECT_EQ(out["models"]["listError"], "The model list could not be checked, so nothing was downloaded.");
    EXPECT_EQ(packOf(out, "deepfilternet")["state"], "missing");
    // The same sentence appears on the list and on the pack that was asked for, so the failed
    // download has its reason beside it.
    EXPECT_EQ(packOf(out, "deepfilternet")["item"]["failed"],
              "The model list could not be checked, so nothing was downloaded.");
    // The archive itself was valid and on offer, so the missing folder shows that the signature
    // alone held it back.
    EXPECT_FALSE(std::filesystem::exists(dir / "Models" / "DeepFilterNet3.ptpackage"));
}

// No list is served in this test. An unknown pack id ends the run with an error line and a nonzero
// status, unlike a refused list.
TEST_F(VelkdevAppModelPacksTest, AnUnknownPackIsAnError) {
    const auto ran = models({"--download", "nonesuch"});
    EXPECT_NE(ran.status, 0);
    ASSERT_EQ(ran.lines.size(), 1u);
    EXPECT_EQ(ran.lines[0]["error"], "There is no model pack \"nonesuch\".");
}

}  // namespace
}  // namespace velk
