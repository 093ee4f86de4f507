// `velkdev release-pack` and `update-install` end to end: an install tree
// packed with a test key installs, and a refused one says why.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <random>
#include <string>
#include <vector>

#include "TestSupport/TempDir.hpp"
#include "VelkCore/Model/Product/ProductIdentity.hpp"
#include "VelkCore/Model/Product/ReleaseVersion.hpp"
#include "VelkCore/Support/Crypto/Ed25519.hpp"
#include "VelkCore/Support/Crypto/PostQuantumSignature.hpp"
#include "VelkCore/Support/Crypto/Sha256.hpp"
#include "../VelkdevRun.hpp"

namespace velk {
namespace {

namespace fs = std::filesystem;

// Packs a small tree as version 1.4.2 build 87, then installs the same archive twice: first
// claiming build 88, which must fail, then 87.
TEST(VelkdevUpdateInstallTest, APackedTreeInstallsAndAWrongBuildIsRefused) {
    test::TempDir dir{"update-install"};
    std::random_device random;
    std::vector<std::uint8_t> raw(Ed25519::keyBytes);
    for (auto& byte : raw) byte = static_cast<std::uint8_t>(random());
    test::writeFile(dir / "key.txt", Base64::encode(raw) + "\n");
    const std::string publicKey = Base64::encode(Ed25519PrivateKey::fromRaw(raw)->publicKey().raw);

    // The smallest tree used here: one program, made executable, and one shared file.
    const fs::path tree = dir / "install";
    test::writeFile(tree / "bin" / "tessmere", "#!program");
    ::chmod((tree / "bin" / "tessmere").c_str(), 0755);
    test::writeFile(tree / "share" / "tessmere" / "credits.txt", "credits");
    const auto packed = test::runVelkdev({"release-pack", tree.string(), "--version", "1.4.2", "--build", "87",
                                          "--key-file", (dir / "key.txt").string(), (dir / "out").string()});
    ASSERT_EQ(packed.status, 0);
    ASSERT_EQ(packed.lines.size(), 1u);
    const fs::path archive = packed.lines[0]["archive"].get<std::string>();
    // The archive's name must match the one the product derives from the same version and build.
    EXPECT_EQ(archive, dir / "out" / ProductIdentity::current().releaseAssetName(*ReleaseVersion::parsed("1.4.2", "87")));
    EXPECT_EQ(packed.lines[0]["size"], fs::file_size(archive));
    // The digest is worked out again from the bytes on disk, so the reported value is checked
    // against the file actually written.
    Sha256 hash;
    const std::string bytes = test::readFile(archive);
    hash.update(bytes.data(), bytes.size());
    EXPECT_EQ(packed.lines[0]["sha256"], hash.finishHex());
    EXPECT_EQ(packed.lines[0]["files"], 3);  // the program, the credits and the description

    const fs::path applications = dir / "Applications";
    // Everything but the build stays the same between calls, so a different outcome can come from
    // that argument alone.
    auto install = [&](const char* build) {
        return test::runVelkdev({"update-install", archive.string(), "--version", "1.4.2", "--build", build,
                                 "--applications", applications.string(), "--key", publicKey});
    };
    // The refusal comes first and uses the same Applications folder, so the install after it also
    // shows that a refused attempt does not block a good one.
    const auto refused = install("88");
    EXPECT_NE(refused.status, 0);
    ASSERT_EQ(refused.lines.size(), 1u);
    EXPECT_EQ(refused.lines[0],
              nlohmann::json({{"error", "The downloaded app did not pass verification. The installed app was kept."}}));
    const auto installed = install("87");
    EXPECT_EQ(installed.status, 0);
    ASSERT_EQ(installed.lines.size(), 1u);
    // No earlier app was in the folder, so there is no old copy to remain. The install lands in a
    // folder named "Tessmere".
    EXPECT_EQ(installed.lines[0], nlohmann::json({{"app", (applications / "Tessmere").string()}, {"oldAppRemains", false}}));
    // The tree's content sits directly under the app folder: install/bin/tessmere becomes
    // Tessmere/bin/tessmere.
    EXPECT_EQ(test::readFile(applications / "Tessmere" / "bin" / "tessmere"), "#!program");
}

}  // namespace
}  // namespace velk
