/*
 * Tests the folders a library is built from: adding them, finding them again after their drive is
 * mounted elsewhere, removing them and purging the transient ones. A folder is known by its path
 * and, where a volume can be identified, by a volume id plus the path relative to that volume,
 * which is what reconnecting works from. Sample ids must go on rising across removals, so several
 * tests compare the next id with both the rows and the counter in meta. Further tests cover how
 * names and extensions are split and which samples count as embedded.
 */
#include <gtest/gtest.h>

#include "StoreTestSupport.hpp"
#include "VelkCore/Model/Records/IndexRecords.hpp"
#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Store/Areas/Embeddings/LibraryEmbeddings.hpp"
#include "VelkCore/Storage/Store/Areas/Roots/LibraryRoots.hpp"
#include "VelkCore/Storage/Store/Areas/Roots/LibrarySync.hpp"
#include "VelkCore/Storage/Store/Areas/Samples/SampleNames.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/Files/VolumeIdentity.hpp"

namespace velk {
namespace {

using test::StoreFixture;

class Roots : public StoreFixture {};

TEST_F(Roots, AddingTwiceKeepsTheRowAndFillsOnlyAMissingIdentity) {
    const auto first = store->rootFolders().root(rootID);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->volumeID, "UUID-A");
    EXPECT_EQ(first->relativePath, "Samples");

    // The second call asks for a transient folder and finds no volume, yet neither overwrites what
    // is stored. The whole record compares equal.
    auto again = store->rootFolders().addRoot(rootPath.native(), true, noVolume);
    EXPECT_EQ(again, *first);  // same id, flag not changed, identity kept

    const auto other = (volume / "Other").native();
    std::filesystem::create_directories(other);
    auto bare = store->rootFolders().addRoot(other, true, noVolume);
    EXPECT_TRUE(bare.isTransient);
    EXPECT_EQ(bare.volumeID, std::nullopt);
    EXPECT_EQ(bare.relativePath, std::nullopt);
    // The first add found no volume, so both identity fields were empty and may be filled now. The
    // transient flag is not cleared by passing false; keepRoot does that.
    auto filled = store->rootFolders().addRoot(other, false, locator);
    EXPECT_EQ(filled.id, bare.id);
    EXPECT_TRUE(filled.isTransient);
    EXPECT_EQ(filled.volumeID, "UUID-A");
    EXPECT_EQ(filled.relativePath, "Other");

    // Transient folders are kept out of roots(), so it still returns the fixture's folder alone.
    EXPECT_EQ(store->rootFolders().roots().size(), 1u);
    EXPECT_EQ(store->rootFolders().transientRoots(), std::vector<RootRecord>{filled});
}

TEST_F(Roots, ReconnectingFollowsTheVolumeToItsNewMountPoint) {
    // The drive now shows up under another folder.
    const auto newMount = dir / "media" / "drive";
    std::filesystem::create_directories(newMount / "Samples");
    std::filesystem::create_directories(newMount / "Taken");
    // UUID-A is now mounted at the new place, and a second drive, UUID-B, covers a folder that was
    // stored without an identity.
    const VolumeLocator moved =
        VolumeLocator::fromVolumes({MountedVolume{newMount.native(), "/", "UUID-A"},
                                    MountedVolume{(dir / "b").native(), "/", "UUID-B"}});
    std::filesystem::create_directories(dir / "b" / "x");

    auto top = store->rootFolders().addRoot(volume.native(), false, locator);  // the drive's top folder
    // An empty relative path means the top of the volume. It differs from nullopt, which means
    // that no volume is known.
    EXPECT_EQ(top.relativePath, "");
    auto blocked = store->rootFolders().addRoot((volume / "Taken").native(), false, locator);
    store->rootFolders().addRoot((newMount / "Taken").native(), false, noVolume);  // another root already has the target
    // UUID-Z is not among the mounted volumes, so this folder must stay as it is and appear in
    // neither result list.
    db().run("INSERT INTO roots(path, volume_id, relative_path) VALUES('/gone/away', 'UUID-Z', 'away')");
    db().run("INSERT INTO roots(path) VALUES(?)", {(dir / "b" / "x").native()});
    // A root without a UUID whose folder identifies without one.
    const VolumeLocator noUUID = VolumeLocator::fromVolumes({MountedVolume{(dir / "c").native(), "/", std::nullopt}});
    std::filesystem::create_directories(dir / "c" / "y");
    db().run("INSERT INTO roots(path) VALUES(?)", {(dir / "c" / "y").native()});

    auto result = store->rootFolders().reconnectRoots(moved);
    ASSERT_EQ(result.moved.size(), 2u);
    EXPECT_EQ(result.moved[0].id, rootID);
    // The new path is the new mount point plus the stored relative path, here Samples. For the top
    // folder the relative path is empty, and the result is the mount point itself.
    EXPECT_EQ(result.moved[0].path, (newMount / "Samples").native());
    EXPECT_EQ(result.moved[0].volumeID, "UUID-A");
    EXPECT_EQ(result.moved[1].id, top.id);
    EXPECT_EQ(result.moved[1].path, newMount.native());
    // Its new path would be Taken under the new mount, but another folder already has that path,
    // so this one keeps the old path and is not reported as moved.
    EXPECT_EQ(store->rootFolders().root(blocked.id)->path, (volume / "Taken").native());
    // The blocking root had no identity and now gets one, as does b/x.
    ASSERT_EQ(result.adoptedIdentity.size(), 2u);
    EXPECT_EQ(result.adoptedIdentity[0].path, (newMount / "Taken").native());
    EXPECT_EQ(result.adoptedIdentity[1].path, (dir / "b" / "x").native());
    EXPECT_EQ(result.adoptedIdentity[1].volumeID, "UUID-B");
    EXPECT_EQ(result.adoptedIdentity[1].relativePath, "x");
    EXPECT_TRUE(result.changed());

    auto second = store->rootFolders().reconnectRoots(noUUID);
    EXPECT_FALSE(second.changed());
    // The relative path y is written, but without a volume id this is neither a move nor an
    // adopted identity, so changed() stays false.
    EXPECT_EQ(db().scalarInt("SELECT COUNT(*) FROM roots WHERE relative_path = 'y' AND volume_id IS NULL"), 1);
}

TEST_F(Roots, RemovingForgetsSamplesAndTheirRowsButNeverReusesIds) {
    write("a.wav", "a");
    write("b.wav", "bb");
    write("c.wav", "ccc");
    sync();
    const auto highest = idOf("c.wav");
    // One indexed sample with a model version and a usage event gives the removal something to
    // clear beyond the samples table.
    markIndexed(highest);
    db().run("INSERT INTO meta(key, value) VALUES('model_version', 'm1')");
    db().run("INSERT INTO usage_events(sample_id, ts) VALUES(?, 1)", {highest});

    store->rootFolders().removeRoot(rootID);
    EXPECT_EQ(db().scalarInt("SELECT COUNT(*) FROM samples"), 0);
    EXPECT_EQ(db().scalarInt("SELECT COUNT(*) FROM usage_events"), 0);
    EXPECT_EQ(db().scalarInt("SELECT COUNT(*) FROM roots"), 0);
    EXPECT_EQ(store->meta("model_version"), std::nullopt);  // no embeddings left
    EXPECT_EQ(store->meta("next_sample_id"), std::to_string(highest + 1));
    // Forgetting a folder touches the library alone; the audio files stay on disk.
    EXPECT_TRUE(std::filesystem::exists(rootPath / "c.wav"));

    rootID = store->rootFolders().addRoot(rootPath.native(), false, locator).id;
    sync();
    // The same three files get new ids. The first takes highest + 1, and with three samples the
    // next free id is highest + 4.
    EXPECT_EQ(idOf("a.wav"), highest + 1);
    EXPECT_EQ(store->rootFolders().nextSampleID(), highest + 4);

    // A stored value that is no number counts as 1.
    store->setMeta("next_sample_id", "many");
    // The next id is the larger of the stored counter and the highest sample id plus one. With the
    // counter read as 1 the rows decide; with 1000 the counter does.
    EXPECT_EQ(store->rootFolders().nextSampleID(), highest + 4);
    store->setMeta("next_sample_id", "1000");
    EXPECT_EQ(store->rootFolders().nextSampleID(), 1000);
}

TEST_F(Roots, PurgingForgetsOnlyTransientRootsAndFrozenStoresRefuse) {
    const auto drive = (volume / "Drive").native();
    std::filesystem::create_directories(drive);
    auto transient = store->rootFolders().addRoot(drive, true, locator);
    test::writeFile(std::filesystem::path(drive) / "x.wav", "x");
    store->folderSync().sync(transient.id, test::scanFolder(drive), {}, locator);
    // The purge takes the transient folder together with its synced sample. The fixture's own
    // folder is not transient and stays.
    store->rootFolders().purgeTransientRoots();
    EXPECT_TRUE(store->rootFolders().transientRoots().empty());
    EXPECT_EQ(store->rootFolders().roots().size(), 1u);
    EXPECT_EQ(db().scalarInt("SELECT COUNT(*) FROM samples"), 0);

    // Once frozen, adding and removing throw before anything changes, and the list of folders can
    // still be read.
    store->freezeWrites();
    EXPECT_THROW(store->rootFolders().addRoot(drive, true, locator), DBError);
    EXPECT_THROW(store->rootFolders().removeRoot(rootID), DBError);
    EXPECT_EQ(store->rootFolders().roots().size(), 1u);
}

TEST_F(Roots, AKeptDriveFolderSurvivesThePurgeWithItsSamples) {
    const auto drive = (volume / "Drive").native();
    std::filesystem::create_directories(drive);
    auto transient = store->rootFolders().addRoot(drive, true, locator);
    test::writeFile(std::filesystem::path(drive) / "x.wav", "x");
    store->folderSync().sync(transient.id, test::scanFolder(drive), {}, locator);

    // Keeping clears the transient flag, so the purge that follows passes the folder by. It keeps
    // its id and its sample.
    store->rootFolders().keepRoot(transient.id);
    store->rootFolders().keepRoot(transient.id + 100);  // unknown: nothing
    store->rootFolders().purgeTransientRoots();
    const auto roots = store->rootFolders().roots();
    ASSERT_EQ(roots.size(), 2u);
    EXPECT_EQ(roots.back().id, transient.id);
    EXPECT_FALSE(roots.back().isTransient);
    EXPECT_EQ(db().scalarInt("SELECT COUNT(*) FROM samples WHERE root_id = ?", {transient.id}), 1);
}

TEST(SampleNames, NameAndExtensionOfARelativePath) {
    // The extension starts after the last dot of the last path part, so the dot in dir.d does not
    // count, and a leading dot belongs to the name. Lower-casing covers ASCII letters alone: ÄIF
    // becomes Äif.
    const struct {
        const char* path;
        const char* name;
        const char* ext;
    } cases[] = {
        {"Drums/Kick 01.WAV", "Kick 01", "wav"}, {"a/b/.hidden", ".hidden", ""}, {"x.tar.gz", "x.tar", "gz"},
        {"noext", "noext", ""},                   {"dir.d/file", "file", ""},     {"end.", "end", ""},
        {"Ü/Äb.ÄIF", "Äb", "Äif"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SampleNames::baseName(c.path), c.name) << c.path;
        EXPECT_EQ(SampleNames::ext(c.path), c.ext) << c.path;
    }
}

TEST_F(Roots, EmbeddedCountSeesOnlyIndexedSamplesOfAddedFolders) {
    write("a.wav", "a");
    write("b.wav", "bb");
    sync();
    markIndexed(idOf("a.wav"));
    // Of the two samples a.wav alone is indexed, and under model m1, so m2 finds none. Marking the
    // folder transient then takes its sample out of the count although the embedding is still
    // stored.
    EXPECT_EQ(store->embeddings().embeddedCount("m1"), 1);
    EXPECT_EQ(store->embeddings().embeddedCount("m2"), 0);
    db().run("UPDATE roots SET transient = 1");
    EXPECT_EQ(store->embeddings().embeddedCount("m1"), 0);
}

}  // namespace
}  // namespace velk
