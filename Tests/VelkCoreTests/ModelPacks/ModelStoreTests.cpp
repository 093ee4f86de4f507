/*
 * Checks how a model pack's state, versions, disk use, bundling, removal and download prompt
 * follow from what lies in a models folder and a resource folder. The tests write files with the
 * fixture's helpers, call a store over the two folders, then compare the answers and the files on
 * disk. Each call to store() makes a new object, so what one step hands to the next lies in the
 * folders, such as the installed-models.json record. Calls to record() are made while holding
 * ModelStore::recordLock(), in a block that ends before other store calls follow.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "ModelPackFixture.hpp"
#include "VelkCore/Features/Audio/ML/Packs/ModelAvailability.hpp"

namespace velk {
namespace {

using test::ModelPackFolders;
using test::readFile;
using test::writeFile;
namespace fs = std::filesystem;

class ModelStoreTest : public ::testing::Test, protected ModelPackFolders {};

TEST_F(ModelStoreTest, StateFollowsWhereTheFilesAre) {
    const auto& clap = pack("clap");
    EXPECT_EQ(store().state(clap), ModelPackState(ModelPackMissing{}));
    // A pack with an empty file list counts as bundled: no file of it has to be found anywhere.
    EXPECT_EQ(store().state(ModelPack{"empty", "", "", {}, {}, false, ""}), ModelPackState(ModelPackBundled{}));

    // The compiled model stands for its package; no record entry: no version.
    writePack(models(), clap, "v1");
    fs::rename(models() / "CLAPAudio.ptpackage", models() / "CLAPAudio.ptc");
    EXPECT_EQ(store().state(clap), ModelPackState(ModelPackDownloaded{}));
    {
        std::lock_guard guard(ModelStore::recordLock());
        store().record("clap", "1.0");
    }
    EXPECT_EQ(store().state(clap), ModelPackState(ModelPackDownloaded{"1.0"}));
    EXPECT_TRUE(store().isInstalled(clap));

    // Partly shipped, partly downloaded.
    fs::rename(models() / "clap_vocab.json", resources() / "clap_vocab.json");
    EXPECT_EQ(store().state(clap), ModelPackState(ModelPackDownloaded{"1.0"}));
    writePack(resources(), clap, "shipped");
    // A full set in the resource folder takes precedence, though downloaded copies and the 1.0
    // record entry are still there.
    EXPECT_EQ(store().state(clap), ModelPackState(ModelPackBundled{}));
    const ModelStore unshipped{models(), std::nullopt};
    EXPECT_EQ(unshipped.state(pack("birdnet")), ModelPackState(ModelPackMissing{}));
}

TEST_F(ModelStoreTest, CorruptRecordIsSetAsideAndReplaced) {
    // The fraction .4 is dropped and hyphens stand in the time where colons would be, giving a
    // file name of fixed length.
    EXPECT_EQ(ModelStore::corruptRecordName(1797386115.4), "installed-models.corrupt-2026-12-16T01-55-15Z.json");
    for (const std::string corrupt : {"[\"clap\"]", "{\"clap\": 1}", "not json"}) {
        const fs::path record = models() / "installed-models.json";
        writeFile(record, corrupt);
        // Reading the versions is what moves the corrupt file aside, so this call must come before
        // the checks on the folder.
        EXPECT_TRUE(store().installedVersions().empty());
        EXPECT_FALSE(fs::exists(record));
        std::vector<std::string> asideNames;
        for (const auto& entry : fs::directory_iterator(models())) {
            const std::string name = entry.path().filename().string();
            asideNames.push_back(name);
            EXPECT_EQ(name.size(), std::string("installed-models.corrupt-2026-12-16T01-55-15Z.json").size());
            EXPECT_TRUE(name.starts_with("installed-models.corrupt-20") && name.ends_with("Z.json")) << name;
            EXPECT_EQ(readFile(entry.path()), corrupt);
            // Each round must leave the folder empty, or the next one would count this file as
            // well and asideNames would hold two names.
            fs::remove(entry.path());
        }
        EXPECT_EQ(asideNames.size(), 1u);
        {
            std::lock_guard guard(ModelStore::recordLock());
            store().record("birdnet", "3");
        }
        EXPECT_EQ(store().installedVersions(), (std::map<std::string, std::string>{{"birdnet", "3"}}));
        fs::remove(record);
    }
}

TEST_F(ModelStoreTest, BundledVersionsFromTheSetting) {
    const std::map<std::string, std::string> all = {
        {"birdnet", "7"}, {"clap", "7"}, {"deepfilternet", "7"}, {"language", "7"}};
    // A bare text is one version for all four packs, even "7", which would also parse as a JSON
    // number. Text that starts as an object is read per pack, and a number as a version or broken
    // JSON yields no versions at all.
    EXPECT_EQ(ModelStore::bundledVersions("7"), all);
    EXPECT_EQ(ModelStore::bundledVersions(R"({"clap": "2"})"), (std::map<std::string, std::string>{{"clap", "2"}}));
    EXPECT_TRUE(ModelStore::bundledVersions("").empty());
    EXPECT_TRUE(ModelStore::bundledVersions(R"({"clap": 2})").empty());
    EXPECT_TRUE(ModelStore::bundledVersions("{broken").empty());
}

TEST_F(ModelStoreTest, KeepsShippedPacksWithoutOverwriting) {
    writePack(resources(), pack("clap"), "shipped");
    writePack(resources(), pack("birdnet"), "shipped");
    // An identical copy of one clap file is already there: not copied again.
    writeFile(models() / "clap_vocab.json", readFile(resources() / "clap_vocab.json"));
    // Equal content cannot show whether the file was replaced, so the inode number is compared: a
    // new file put in its place would normally have another one.
    auto inodeOf = [](const fs::path& path) {
        struct stat facts{};
        ::stat(path.c_str(), &facts);
        return facts.st_ino;
    };
    const auto inode = inodeOf(models() / "clap_vocab.json");
    // A different labels file of the same name blocks the species pack.
    writeFile(models() / "species_labels.txt", "mine");

    const auto result = store().keepBundledPacks({{"clap", "1.0"}});
    // The first list names the packs kept, the second those that failed. Packs without files in
    // the resource folder, such as language, appear in neither.
    EXPECT_EQ(result, (BundledPacksResult{{"clap"}, {"birdnet"}}));
    EXPECT_EQ(inodeOf(models() / "clap_vocab.json"), inode);
    EXPECT_EQ(readFile(models() / "species_labels.txt"), "mine");
    EXPECT_EQ(contentOf(models() / "CLAPAudio.ptpackage"), "shippedCLAPAudio.ptpackage");
    EXPECT_EQ(store().installedVersions(), (std::map<std::string, std::string>{{"clap", "1.0"}}));
    for (const auto& entry : fs::directory_iterator(models()))
        EXPECT_FALSE(entry.path().filename().string().starts_with(".keeping-"));

    const ModelStore unshipped{models(), std::nullopt};
    EXPECT_EQ(unshipped.keepBundledPacks({}), BundledPacksResult{});
}

// Large files and folders of equal size are the same only when their model
// fingerprints agree: another version's weights have the same size.
TEST_F(ModelStoreTest, SameFileRules) {
    struct Case {
        std::size_t size;
        bool sameContent;
        bool kept;
    };
    const std::vector<Case> cases = {
        {1048576, true, true}, {1048576, false, false}, {1048577, true, true}, {1048577, false, false},
        {10, false, false},
    };
    for (const auto& c : cases) {
        ModelPackFolders folders;
        writePack(folders.resources(), pack("birdnet"), "shipped");
        std::string shipped(c.size, 'a');
        writeFile(folders.resources() / "species_labels.txt", shipped);
        // Changing the first byte keeps the size equal, so only content can tell the two files
        // apart. The outcome is the same at 1048576 and 1048577 bytes, and a difference in a
        // 10-byte file is noticed too.
        if (!c.sameContent) shipped[0] = 'b';
        writeFile(folders.models() / "species_labels.txt", shipped);
        const auto result = folders.store().keepBundledPacks({});
        EXPECT_EQ(result.kept.size(), c.kept ? 1u : 0u) << c.size << " " << c.sameContent;
    }
    ModelPackFolders folders;
    writePack(folders.resources(), pack("deepfilternet"), "weights-1");
    writePack(folders.models(), pack("deepfilternet"), "weights-2");
    EXPECT_EQ(folders.store().keepBundledPacks({}).failed, std::vector<std::string>{"deepfilternet"});
    EXPECT_EQ(contentOf(folders.models() / "DeepFilterNet3.ptpackage"), "weights-2DeepFilterNet3.ptpackage");
}

TEST_F(ModelStoreTest, DiskUseCountsCompileCachesNotResources) {
    const auto& clap = pack("clap");
    writePack(resources(), clap, "x");
    EXPECT_EQ(store().diskUse(clap), 0);
    writeFile(models() / "clap_vocab.json", std::string(100, 'v'));
    writeFile(models() / "CLAPAudio.ptc" / "model.pt", std::string(1000, 'c'));
    writeFile(models() / "CLAPAudio-compiled.ptc" / ".hidden" / "w", std::string(10, 'w'));
    writeFile(models() / "CLAPText.ptpackage" / "model.pt", std::string(5, 't'));
    // The link leads to the 100-byte vocabulary and adds nothing, so the pack comes to 1115 bytes
    // and not 1215.
    fs::create_symlink(models() / "clap_vocab.json", models() / "CLAPText.ptpackage" / "link");
    writeFile(models() / "other.bin", std::string(7, 'o'));
    EXPECT_EQ(store().diskUse(clap), 100 + 1000 + 10 + 5);
    // other.bin is outside the clap pack, so its 7 bytes show up only in the folder's total of
    // 1122.
    EXPECT_EQ(store().totalDiskUse(), 100 + 1000 + 10 + 5 + 7);
    const ModelStore absent{models() / "absent", std::nullopt};
    EXPECT_EQ(absent.totalDiskUse(), 0);
}

// step() receives a text such as "remove CLAPText.ptpackage". Throwing for that one name makes a
// single removal fail while the others go through.
class FailingRemoval : public FileSystemCalls {
public:
    explicit FailingRemoval(std::string name) : name_(std::move(name)) {}
    void step(std::string_view what) override {
        if (what == "remove " + name_) throw std::runtime_error("cannot remove");
    }

private:
    std::string name_;
};

TEST_F(ModelStoreTest, RemovalDeletesFilesThenTheRecordEntry) {
    const auto& clap = pack("clap");
    writePack(models(), clap, "v1");
    writeFile(models() / "CLAPAudio.ptc" / "model.pt", "old compiled");
    writeFile(models() / "CLAPAudio-compiled.ptc" / "model.pt", "cache");
    writeFile(resources() / "clap_vocab.json", "shipped");
    {
        std::lock_guard guard(ModelStore::recordLock());
        store().record("clap", "1.0");
        store().record("birdnet", "3");
    }

    FailingRemoval failing("CLAPText.ptpackage");
    try {
        store().remove(clap, failing);
        FAIL() << "removal should fail";
    } catch (const ModelRemovalError& e) {
        // The plain runtime_error from step() reaches the caller as a ModelRemovalError that names
        // just the file left behind, not those deleted.
        EXPECT_EQ(e.names(), std::vector<std::string>{"CLAPText.ptpackage"});
        EXPECT_STREQ(e.what(), "The model could not be removed completely. These files remain: CLAPText.ptpackage.");
    }
    // The record entry outlives an incomplete removal; it goes once the second call has deleted
    // the remaining file.
    EXPECT_EQ(store().installedVersions().at("clap"), "1.0");
    EXPECT_FALSE(fs::exists(models() / "CLAPAudio.ptc"));
    EXPECT_FALSE(fs::exists(models() / "CLAPAudio-compiled.ptc"));

    store().remove(clap);
    EXPECT_EQ(store().installedVersions(), (std::map<std::string, std::string>{{"birdnet", "3"}}));
    EXPECT_EQ(store().diskUse(clap), 0);
    EXPECT_EQ(readFile(resources() / "clap_vocab.json"), "shipped");
    // The shipped vocabulary is still there, but one file of the pack does not make it bundled.
    EXPECT_EQ(store().state(clap), ModelPackState(ModelPackMissing{}));
}

TEST_F(ModelStoreTest, AvailabilityAndPrompt) {
    // The same object sees the files written further down, so its answers follow the folders at
    // the time of each call, not at construction.
    const ModelAvailability availability{store()};
    auto ids = [](const std::vector<ModelPack>& packs) {
        std::vector<std::string> out;
        for (const auto& p : packs) out.push_back(p.id);
        return out;
    };
    EXPECT_EQ(ids(availability.missingPacks(ModelFeature::noiseReduction)), std::vector<std::string>{"deepfilternet"});
    EXPECT_FALSE(availability.isAvailable(ModelFeature::listening));

    ModelManifest manifest;
    manifest.entries.push_back({"clap", "1", 75'000'000, std::string(64, 'a'), "https://h/c.zip", {}, "", {}});
    // Sizes use decimal megabytes: 75,000,000 bytes read as 75 MB. Without a manifest, or with one
    // that has no entry for the pack, the size is left out.
    EXPECT_EQ(availability.prompt(ModelFeature::textSearch, manifest), "Download Listening model (75 MB)");
    EXPECT_EQ(availability.prompt(ModelFeature::textSearch, std::nullopt), "Download Listening model");
    EXPECT_EQ(availability.prompt(ModelFeature::species, manifest), "Download Species model");

    writePack(models(), pack("clap"), "v1");
    EXPECT_TRUE(availability.missingPacks(ModelFeature::listening).empty());
    EXPECT_TRUE(availability.isAvailable(ModelFeature::listening));
    EXPECT_EQ(availability.prompt(ModelFeature::textSearch, manifest), std::nullopt);
}

}  // namespace
}  // namespace velk
