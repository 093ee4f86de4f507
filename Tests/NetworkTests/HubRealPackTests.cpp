// Installs the listening and the language model from the model hub itself. It needs the hub:
// without it the test fails with the install's own sentence. The models
// folder sits in a cache kept between runs, so the weights are downloaded
// once and only checked again on later runs; the small files are fetched
// from the hub on every run. Runs on one machine take turns with the folder.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "TestSupport/HubPackPlacements.hpp"
#include "VelkCore/Features/Audio/ML/Embedders/ClapEmbedder.hpp"
#include "VelkCore/Features/Audio/ML/Hub/HubPackInstaller.hpp"
#include "VelkCore/Features/Audio/ML/Categories/LibraryCategorizer.hpp"
#include "VelkCore/Features/Audio/ML/Packs/ModelAvailability.hpp"
#include "VelkCore/Features/Audio/ML/Packs/ModelFingerprint.hpp"
#include "VelkCore/Support/Crypto/Sha256.hpp"

namespace velk {
namespace {

namespace fs = std::filesystem;

fs::path cacheFolder() {
    if (const char* set = std::getenv("XDG_CACHE_HOME"); set && *set == '/')
        return fs::path(set) / "tessmere-tests" / "hub";
    const char* home = std::getenv("HOME");
    return fs::path(home && *home ? home : "/tmp") / ".cache" / "tessmere-tests" / "hub";
}

// Held while a run installs into the shared models folder: another test run
// on the machine (a second worktree, a CI clone) waits instead of replacing
// the same pack under it.
class CacheTurn {
public:
    explicit CacheTurn(const fs::path& folder)
        : fd_(::open((folder / "install.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
        if (fd_ >= 0) ::flock(fd_, LOCK_EX);
    }
    ~CacheTurn() {
        if (fd_ >= 0) ::close(fd_);
    }
    CacheTurn(const CacheTurn&) = delete;
    CacheTurn& operator=(const CacheTurn&) = delete;

private:
    int fd_;
};

std::string fileDigest(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<char> buffer(1 << 20);
    Sha256 hash;
    while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0)
        hash.update(buffer.data(), static_cast<std::size_t>(in.gcount()));
    return hash.finishHex();
}

// What one pack from the hub must become: where its weights end up, other
// copies of the same weights that can stand in for a download, and every
// placed file with the hub file it is.
struct RealPack {
    std::string packID;
    std::string installedWeights;
    std::vector<fs::path> knownWeights;
    std::vector<std::pair<std::string, std::string>> placed;
    std::vector<std::string> written;
};

// `inTurn` reads the installed pack before the turn is let go: another run
// may remove and install the same pack as soon as it is.
void installFromTheHub(const RealPack& real, const std::function<void(const fs::path& models)>& inTurn = {}) {
    const HubPack& hub = *HubModelList::pack(real.packID);
    const ModelPack pack = *ModelCatalog::pack(real.packID);
    const fs::path models = cacheFolder() / "models";
    fs::create_directories(models);
    const CacheTurn turn(cacheFolder());
    const ModelStore store{models, std::nullopt};

    // The weights of an earlier run go back in as a complete download.
    const HubFile& weights = *hub.file("model.safetensors");
    const fs::path part = store.downloadsDirectory() / HubPackInstaller::partFileName(hub, weights);
    std::vector<fs::path> known = {models / real.installedWeights};
    known.insert(known.end(), real.knownWeights.begin(), real.knownWeights.end());
    for (const auto& earlier : known) {
        std::error_code ec;
        if (fs::exists(part) || !fs::exists(earlier) || fs::file_size(earlier) != static_cast<std::uintmax_t>(weights.size))
            continue;
        fs::create_directories(store.downloadsDirectory());
        fs::create_hard_link(earlier, part, ec);
    }
    // An earlier run's complete pack would be kept as it is, with nothing asked of the hub; the part
    // file above keeps its weights.
    store.remove(pack);

    std::vector<DownloadProgress<ModelInstallPhase>> phases;
    const HubPackInstaller installer{store, HubModelList::endpoint(), nullptr, false, std::nullopt, {}};
    try {
        installer.install(pack, hub, [&](const DownloadProgress<ModelInstallPhase>& progress) {
            if (phases.empty() || phases.back().phase != progress.phase) phases.push_back(progress);
        });
    } catch (const std::exception& error) {
        FAIL() << pack.title << " could not be installed from " << HubModelList::endpoint() << ": " << error.what();
    }

    EXPECT_EQ(store.state(pack), ModelPackState(ModelPackDownloaded{hub.revision}));
    ASSERT_EQ(phases.size(), 3u);
    EXPECT_EQ(phases[1].phase, ModelInstallPhase::verifying);
    EXPECT_EQ(phases[2].total, hub.totalSize());

    // Every placed file is the pinned one.
    for (const auto& [name, source] : real.placed) {
        SCOPED_TRACE(name);
        EXPECT_EQ(fileDigest(models / name), hub.file(source)->sha256);
    }
    for (const auto& name : real.written) EXPECT_TRUE(fs::exists(models / name)) << name;
    // One copy of the weights on disk.
    EXPECT_LT(store.diskUse(pack), hub.totalSize() + 64 * 1024);
    EXPECT_FALSE(fs::exists(part));
    if (inTurn) inTurn(models);
}

TEST(NetworkHubRealPack, InstallsTheListeningModelFromTheHub) {
    installFromTheHub({"clap",
                       "CLAPAudio.ptpackage/model.safetensors",
                       {},
                       test::clapPackPlacements(),
                       {"CLAPAudio.ptpackage/io.json", "CLAPText.ptpackage/io.json"}},
                      [](const fs::path& models) {
                          const ModelAvailability availability{ModelStore{models, std::nullopt}};
                          EXPECT_TRUE(availability.missingPacks(ModelFeature::textSearch).empty());
                          // The category head shipped with the program was trained for this pack:
                          // a library of its embeddings is classified by the head, not the prompts.
                          const auto fingerprint = ModelFingerprint::of(models / "CLAPAudio.ptpackage");
                          ASSERT_TRUE(fingerprint.has_value());
                          EXPECT_EQ(LibraryCategorizer::headModelVersion(),
                                    std::string(ClapEmbedder::baseVersion) + "+" + *fingerprint);
                      });
}

TEST(NetworkHubRealPack, InstallsTheLanguageModelFromTheHub) {
    const HubPack& hub = *HubModelList::pack("language");
    // The language model tests keep the same checkpoint in the cache.
    const fs::path checkpoint = cacheFolder() / hub.repository / hub.revision / "model.safetensors";
    std::vector<std::pair<std::string, std::string>> placed;
    for (const auto& file : hub.files) placed.push_back({"LanguageModel.ptpackage/" + file.name, file.name});
    installFromTheHub({"language", "LanguageModel.ptpackage/model.safetensors", {checkpoint}, placed,
                       {"LanguageModel.ptpackage/io.json"}});
}

}  // namespace
}  // namespace velk
