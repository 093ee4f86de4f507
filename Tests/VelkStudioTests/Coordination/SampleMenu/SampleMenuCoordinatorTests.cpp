/*
 * Builds the menu for a selection of samples and checks which entries show, in what order, and
 * what choosing one does to the model. The fixture puts seven records straight into the sample
 * table, each standing for one case, and tests bend that state through the model's areas before
 * asking the menu coordinator for its entries. choose() finds an entry by title, runs it and then
 * the queue, after which the test reads the area the action should have changed. The last test
 * stands apart: it opens a library on files and checks that dragged rows are counted both in
 * memory and in the store.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "../ModelFixture.hpp"
#include "../ModelLibrary.hpp"
#include "VelkStudio/Coordination/Collections/CollectionMenus.hpp"
#include "VelkCore/Model/Editing/SampleEdit.hpp"
#include "VelkCore/Model/Records/IndexRecords.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/Model/Vocabulary/SoundCategories.hpp"
#include "VelkCore/Model/Vocabulary/SoundMoods.hpp"
#include "VelkCore/State/Editor/EditorState.hpp"
#include "VelkCore/State/Library/LibraryState.hpp"
#include "VelkCore/Storage/Store/Areas/Editing/LibraryJoins.hpp"
#include "VelkCore/Storage/Store/Areas/Samples/LibrarySamples.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkStudio/Coordination/Core/ModelState.hpp"
#include "VelkStudio/Coordination/Core/SequencerState.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Composition/Library/LibraryCache.hpp"
#include "VelkStudio/Coordination/Drops/DropsCoordinator.hpp"
#include "VelkStudio/Coordination/Joins/JoinCoordinator.hpp"
#include "VelkStudio/Coordination/Splits/SplitCoordinator.hpp"
#include "VelkStudio/Coordination/Sidebar/SidebarCoordinator.hpp"
#include "VelkStudio/Coordination/Playback/PlaybackCoordinator.hpp"
#include "VelkStudio/Coordination/SampleMenu/SampleMenuCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/Core/CollectionsState.hpp"
#include "VelkStudio/Coordination/SamplePacks/SamplePackCoordinator.hpp"
#include "VelkCore/State/Devices/DevicesState.hpp"

namespace velk {
namespace {

using IDs = std::vector<std::int64_t>;
using Titles = std::vector<std::string>;

// Ids: 1 kick (WAV), 2 pad (AIFF), 3 rain (a field recording of 60 s),
// 4 wind (a field recording of 0 s), 5 lost (a WAV whose file is missing),
// 6 stick (a WAV on a connected drive), 7 gone (a WAV on an unreachable folder).
SampleRecord menuSample(std::int64_t id, std::string name, std::string ext) {
    SampleRecord made{};
    made.id = id;
    // Only 7 gets the second root, the one SetUp() declares unavailable.
    made.rootID = id == 7 ? 2 : 1;
    made.rootPath = "/music";
    // Built before the two moves below, which leave name and ext in an unspecified state. Id 1
    // gets "kick.wav".
    made.relPath = name + "." + ext;
    made.name = std::move(name);
    made.ext = std::move(ext);
    made.status = SampleStatus::ok;
    made.duration = 1;
    return made;
}

DeviceDrive sampleMenuDrive(const DeviceProfile& profile, const std::string& mount) {
    UsbDrive drive;
    drive.url = mount;
    // The last part of the mount path serves as the drive's name, so "/media/Q1" is named "Q1".
    drive.name = std::filesystem::path(mount).filename().string();
    drive.formatDescription = "FAT32";
    return DeviceDrive{drive, profile};
}

class SampleMenuTest : public test::ModelFixture {
public:
    void SetUp() override {
        // One test calls this again for each of its cases, so everything the tests change has to
        // be rebuilt from here: a new model, fresh records, the drive ids and the unavailable
        // roots.
        model = make();
        std::vector<SampleRecord> records{menuSample(1, "kick", "wav"), menuSample(2, "pad", "aif"),
                                          menuSample(3, "rain", "wav"), menuSample(4, "wind", "wav"),
                                          menuSample(5, "lost", "wav"), menuSample(6, "stick", "wav"),
                                          menuSample(7, "gone", "wav")};
        // Despite its name, the loop variable is an index into the vector. Ids start at 1 and
        // indexes at 0, so 2 and 3 are rain (id 3) and wind (id 4). The four lines below are off
        // by one in the same way: records[4] is lost, id 5.
        for (const std::int64_t id : {2, 3}) records[static_cast<std::size_t>(id)].categoryManual =
            std::string(SoundCategories::fieldRecording);
        records[2].duration = 60;
        records[3].duration = 0;
        records[4].status = SampleStatus::missing;
        // Replaces the whole table in one change instead of adding the records one by one.
        area<LibraryDataCoordinator>(*model).modifySampleByID(
            [&](SampleTable& table) { table = SampleTable(records); });
        area<LibraryCache>(*model).usbSampleIDs = IDSet(7);
        // Membership in this set is what puts 6 on a connected drive; nothing in its record says
        // so.
        area<LibraryCache>(*model).usbSampleIDs.insert(6);
        // Makes 7 unreachable while its status stays ok, so a missing file and an unreachable
        // folder remain two separate cases.
        area<LibraryDataCoordinator>(*model).setUnavailableRootIDs({2});
    }

    Titles top(const IDs& ids) {
        Titles titles;
        // Flattens the top level only: a divider becomes "-", so one comparison covers titles,
        // order and dividers, and submenu children are left out. Disabled entries are listed like
        // the others, so a title found here does not mean that it can be run.
        for (const auto& entry : area<SampleMenuCoordinator>(*model).entries(ids))
            titles.push_back(entry.kind == SampleMenuEntry::Kind::divider ? "-" : entry.title);
        return titles;
    }
    // The result points into the list that was passed in, so that list must be kept for as long as
    // the entry is used. Null means that no entry has this title.
    static const SampleMenuEntry* find(const std::vector<SampleMenuEntry>& entries, const std::string& title) {
        for (const auto& entry : entries)
            if (entry.title == title) return &entry;
        return nullptr;
    }
    void choose(const IDs& ids, const std::string& title) {
        // Held in a local because the entry below points into it; a temporary would be gone before
        // run() is called.
        const auto entries = area<SampleMenuCoordinator>(*model).entries(ids);
        const SampleMenuEntry* entry = find(entries, title);
        // A failed assertion leaves only this helper. The calling test carries on, with the
        // failure recorded.
        ASSERT_NE(entry, nullptr) << title;
        entry->run();
        // Lets work the action has posted to the queue finish, so the caller can check its effects
        // straight away.
        queue.runPending();
    }
    // The library's folder as a connected Nebulae card, whose Pool is the
    // card's top; `ids` are the records read from it.
    void plugPoolCard(const IDs& ids) {
        // The mount is the same path as the rootPath of the fixture's records, which is what
        // places their files on the card. The ids are added to the set from SetUp(), so 6 stays in
        // it.
        area<DevicesState>(*model).setDrives({sampleMenuDrive(DeviceProfile::nebulae(), "/music")});
        for (const std::int64_t id : ids) area<LibraryCache>(*model).usbSampleIDs.insert(id);
    }
    void edit(std::int64_t id, const std::function<void(SampleRecord&)>& change) {
        area<LibraryDataCoordinator>(*model).modifySampleByID([&](SampleTable& table) { table.modify(id, change); });
    }

    std::shared_ptr<AppModel> model;
};

TEST_F(SampleMenuTest, OneAvailableWavSampleInOrder) {
    // The plain case, with no drive connected, no collection shown and only sample 1 chosen.
    // Entries that depend on those, on a second sample, on a field recording or on a missing file
    // must all stay out, so a new entry that shows by default has to be added to this list.
    EXPECT_EQ(top({1}), (Titles{"Build a Kit From This…", "Add to Drum Machine", "Add to Melody",
                                "Show in File Manager", "-", "Add to Favorites", "Add to Collection", "Set Category",
                                "Set Mood", "Add Tag…", "Use Keywords as Tags", "Write Tags into Files…",
                                "Plug-in Effects…", "Copy To…", "Split Recording…", "-", "Hide from Library"}));
}

TEST_F(SampleMenuTest, WhichEntriesShow) {
    const auto has = [](const Titles& titles, const std::string& title) {
        return std::find(titles.begin(), titles.end(), title) != titles.end();
    };
    // One row of the table below. A null setup leaves the fixture as built, and the two title
    // lists are partial: a title in neither of them is not checked.
    struct Case {
        const char* what;
        std::function<void(SampleMenuTest&)> setup;
        IDs ids;
        Titles present;
        Titles absent;
    };
    const std::vector<Case> cases{
        {"two given, one resolves",
         nullptr,
         {1, 99},
         {"Add to Melody"},
         {"Build a Kit From This…", "Find Similar Sounds", "Join Samples…"}},
        {"no snapshot: no similar sounds", nullptr, {1}, {"Build a Kit From This…"}, {"Find Similar Sounds"}},
        {"two resolve: join", nullptr, {1, 2}, {"Join Samples…"}, {"Build a Kit From This…"}},
        {"a join running",
         [](SampleMenuTest& t) {
             // Takes the flow through its own steps until a join is under way: opened with two
             // sources, queued, sheet closed, folder chosen. While it runs, a second join is not
             // offered even though two samples resolve.
             area<JoinCoordinator>(*t.model).modifyFlow([](JoinFlow& flow) {
                 flow.open({JoinSource("/music/kick.wav"), JoinSource("/music/pad.aif")}, "Joined");
                 flow.queue(JoinSettings{60, 0, 16, false});
                 flow.sheetClosed();
                 return flow.folderChosen();
             });
         },
         {1, 2},
         {},
         {"Join Samples…"}},
        {"no drives: no send", nullptr, {1}, {}, {"Send to Squid…", "Send to Queen…"}},
        {"two sampler drives",
         [](SampleMenuTest& t) {
             // One drive of each kind is enough for both entries; the samples themselves are
             // unchanged from the rows without drives.
             area<DevicesState>(*t.model).setDrives({sampleMenuDrive(DeviceProfile::queenOfPentacles(), "/media/Q"),
                                                     sampleMenuDrive(DeviceProfile::squidSalmple(), "/media/S")});
         },
         {1},
         {"Send to Squid…", "Send to Queen…"},
         {}},
        {"one favourite of two",
         [](SampleMenuTest& t) { t.edit(1, [](SampleRecord& r) { r.favorite = true; }); },
         {1, 2},
         {"Add to Favorites"},
         {"Remove from Favorites"}},
        {"all favourites",
         [](SampleMenuTest& t) {
             // Both samples must carry the mark before the entry turns into removal. With one of
             // two marked, as in the row above, it still adds, so that choosing it brings them all
             // to the same state.
             t.edit(1, [](SampleRecord& r) { r.favorite = true; });
             t.edit(2, [](SampleRecord& r) { r.favorite = true; });
         },
         {1, 2},
         {"Remove from Favorites"},
         {"Add to Favorites"}},
        {"one hidden of two",
         [](SampleMenuTest& t) { t.edit(1, [](SampleRecord& r) { r.hidden = true; }); },
         {1, 2},
         {"Hide from Library"},
         {"Show in Library Again"}},
        {"all hidden",
         [](SampleMenuTest& t) { t.edit(1, [](SampleRecord& r) { r.hidden = true; }); },
         {1},
         {"Show in Library Again"},
         {"Hide from Library"}},
        {"regular samples only",
         nullptr,
         {1, 2},
         {},
         {"Treat as Regular Sample", "Reduce Noise", "Remove Noise Reduction"}},
        {"a field recording of 0 s",
         nullptr,
         {4},
         {"Treat as Regular Sample"},
         {"Reduce Noise", "Remove Noise Reduction"}},
        {"no trim: reduce only", nullptr, {3}, {"Reduce Noise"}, {"Remove Noise Reduction"}},
        {"full strength: remove only",
         [](SampleMenuTest& t) {
             // The trim spans the 60 seconds of sample 3. At strength 1.0 there is nothing left to
             // add, so only removal remains.
             area<EditorState>(*t.model).setTrim(SampleTrim(0, 60, 0, SampleEdit{.noiseReduction = 1.0}), 3);
         },
         {3},
         {"Remove Noise Reduction"},
         {"Reduce Noise"}},
        {"half strength: both",
         [](SampleMenuTest& t) {
             // At 0.5 the strength can still go either way, so both entries show.
             area<EditorState>(*t.model).setTrim(SampleTrim(0, 60, 0, SampleEdit{.noiseReduction = 0.5}), 3);
         },
         {3},
         {"Reduce Noise", "Remove Noise Reduction"},
         {}},
        {"AIFF: no tags into files", nullptr, {2}, {}, {"Write Tags into Files…"}},
        {"WAV on a connected drive: none either", nullptr, {6}, {}, {"Write Tags into Files…"}},
        {"one library WAV is enough", nullptr, {2, 6, 1}, {"Write Tags into Files…"}, {}},
        {"no collection shown", nullptr, {1}, {}, {"Remove from This Collection"}},
        {"a collection shown",
         [](SampleMenuTest& t) {
             // Collection 4 has no record in this test. The selection in the sidebar alone decides
             // whether the entry shows.
             area<SidebarCoordinator>(*t.model).selectSidebar(SidebarSelection{SidebarSelection::Collection{4}});
         },
         {1},
         {"Remove from This Collection"},
         {}},
        {"not all in a pool",
         [](SampleMenuTest& t) { t.plugPoolCard({1}); },
         {1, 2},
         {},
         {"Move to Trash"}},
        {"all in a pool",
         [](SampleMenuTest& t) { t.plugPoolCard({1, 2}); },
         {1, 2},
         {"Move to Trash"},
         {}},
        {"a split running",
         [](SampleMenuTest& t) {
             // Takes the split flow as far as the join above: opened, queued with one recording,
             // sheet closed, folder chosen. The entry goes away while that is under way, though
             // the default menu for the same sample has it.
             area<SplitCoordinator>(*t.model).state().modifyFlow([](SplitFlow& flow) {
                 flow.open({SplitSource{}}, "Take");
                 flow.queue({SplitRecording{"take.wav", {TimeSpan{0, 1}}}});
                 flow.sheetClosed();
                 flow.folderChosen();
             });
         },
         {1},
         {},
         {"Split Recording…"}},
        {"one missing file", nullptr, {5}, {"Remove from Library…"}, {}},
        {"missing and unreachable", nullptr, {5, 7}, {"Remove from Library…"}, {}},
        {"a missing file with a present one", nullptr, {5, 1}, {}, {"Remove from Library…"}},
        {"missing on a connected drive",
         [](SampleMenuTest& t) { t.edit(6, [](SampleRecord& r) { r.status = SampleStatus::missing; }); },
         {6},
         {},
         {"Remove from Library…"}},
    };
    for (const Case& c : cases) {
        // The framework has already run this once for the test. Running it again for each row
        // drops the drives, flows and edits of the row before, so the rows do not depend on their
        // order.
        SetUp();
        // Rows without a setup hold an empty function, and calling one would throw.
        if (c.setup) c.setup(*this);
        const Titles titles = top(c.ids);
        // The row's description goes into the message because all rows share these two loops, and
        // a bare failure would not tell which one broke.
        for (const auto& title : c.present) EXPECT_TRUE(has(titles, title)) << c.what << ": " << title;
        for (const auto& title : c.absent) EXPECT_FALSE(has(titles, title)) << c.what << ": " << title;
    }
    // No ids, or none that resolve: no menu at all.
    EXPECT_TRUE(top({}).empty());
    // Neither id has a record. The first row of the table shows the other side: 1 together with 99
    // still gets a menu, built for 1 alone.
    EXPECT_TRUE(top({98, 99}).empty());
}

// Reduce Noise on a field recording is disabled with its reason while this
// build cannot obtain the model, and an action of its own once it can.
TEST_F(SampleMenuTest, ReduceNoiseWithoutAModelThisBuildCanObtainIsDisabledWithItsReason) {
    // Builds the menu afresh on each call, so it can be used before and after a change. The entry
    // is copied out because the list it sits in ends with the lambda.
    const auto reduce = [&] {
        const auto entries = area<SampleMenuCoordinator>(*model).entries({3});
        const SampleMenuEntry* entry = find(entries, "Reduce Noise");
        return entry ? std::optional(*entry) : std::nullopt;
    };
    const auto unobtainable = reduce();
    ASSERT_TRUE(unobtainable);
    EXPECT_FALSE(unobtainable->enabled);
    // A disabled entry has no action at all, so whoever shows the menu must look at enabled, or at
    // run itself, before calling it.
    EXPECT_FALSE(unobtainable->run);
    EXPECT_EQ(unobtainable->reason, "This copy of Tessmere does not offer the noise reduction model for download; "
                                    "Settings > Models says how to add it.");

    // This callback decides whether a model pack can be obtained. It is replaced on a model that
    // already exists, so the menu has to ask it at each build and not keep an earlier answer.
    area<ModelState>(*model).offered = [](const ModelPack&) { return true; };
    const auto offered = reduce();
    ASSERT_TRUE(offered);
    EXPECT_TRUE(offered->enabled);
    EXPECT_TRUE(offered->run);
    EXPECT_EQ(offered->reason, "");
}

TEST_F(SampleMenuTest, SendItemsFollowTheRegistryOnceEachAndOpenTheSheetForThatDevice) {
    auto& devices = area<DevicesState>(*model);
    // The same Queen profile is connected twice with a Squid between them, so a menu that made one
    // entry per drive would show a repeated title.
    devices.setDrives({sampleMenuDrive(DeviceProfile::queenOfPentacles(), "/media/Q1"),
                       sampleMenuDrive(DeviceProfile::squidSalmple(), "/media/S"),
                       sampleMenuDrive(DeviceProfile::queenOfPentacles(), "/media/Q2")});
    Titles sends;
    for (const auto& title : top({1}))
        if (title.rfind("Send to ", 0) == 0) sends.push_back(title);
    Titles expected;
    // The expected order is read from the registry, not written out, so the test keeps holding if
    // the profiles are rearranged. The condition leaves only the two connected kinds.
    for (const auto& profile : devices.registry().profiles)
        if (profile.id == DeviceProfile::squidSalmple().id || profile.id == DeviceProfile::queenOfPentacles().id)
            expected.push_back("Send to " + profile.shortName + "…");
    EXPECT_EQ(sends, expected);
    choose({1}, "Send to Squid…");
    const auto& session = devices.sendSession();
    ASSERT_TRUE(session);
    // The session must be for the device named in the entry, not for the first drive in the list,
    // which is a Queen. It carries the ids the menu was built with.
    EXPECT_EQ(session->device().id, DeviceProfile::squidSalmple().id);
    EXPECT_EQ(session->items(), IDs{1});
}

TEST_F(SampleMenuTest, MoveToTrashIsFollowedByADividerAndRemovalByOneBefore) {
    // A missing library file: removal, after a divider.
    Titles titles = top({5});
    // Makes sure that there are three titles to step back over; with fewer, the iterator
    // arithmetic below would be undefined.
    ASSERT_GE(titles.size(), 3u);
    EXPECT_EQ(Titles(titles.end() - 3, titles.end()), (Titles{"Hide from Library", "-", "Remove from Library…"}));
    // The same file in a card's Pool: trashing, then a divider; a card's file
    // is never removed from the library by hand.
    plugPoolCard({5});
    titles = top({5});
    ASSERT_GE(titles.size(), 3u);
    EXPECT_EQ(Titles(titles.end() - 3, titles.end()), (Titles{"Move to Trash", "-", "Hide from Library"}));
}

TEST_F(SampleMenuTest, Submenus) {
    const auto titles = [](const std::vector<SampleMenuEntry>& entries) {
        Titles out;
        for (const auto& entry : entries)
            out.push_back(entry.kind == SampleMenuEntry::Kind::divider ? "-" : entry.title);
        return out;
    };
    // No collections: only "New Collection…".
    auto& sampleMenu = area<SampleMenuCoordinator>(*model);
    EXPECT_EQ(titles(sampleMenu.collectionMenu({1})), Titles{"New Collection…"});
    area<CollectionsState>(*model).setRecords(
        {CollectionRecord{1, "Drums & Bass", 2, 2, std::nullopt, std::nullopt, std::nullopt},
         CollectionRecord{2, "Kicks", 1, 1, 1, std::nullopt, std::nullopt},
         CollectionRecord{3, "Pads", 0, 0, std::nullopt, std::nullopt, std::nullopt}});
    // Kicks names collection 1 as its parent, so it is listed right after it and titled with the
    // whole path. The divider appears only now: with no collections there was nothing to set apart
    // from "New Collection…".
    EXPECT_EQ(titles(sampleMenu.collectionMenu({1})),
              (Titles{"Drums & Bass", "Drums & Bass \u203A Kicks", "Pads", "-", "New Collection…"}));

    // Every category, one divider after field recordings; "Use Automatic"
    // once however many samples chose theirs.
    auto categories = titles(sampleMenu.categoryMenu({1, 3, 4}));
    EXPECT_EQ(std::count(categories.begin(), categories.end(), "-"), 2);
    EXPECT_EQ(categories.back(), "Use Automatic");
    EXPECT_EQ(categories.size(), SoundCategories::displayOrder().size() + 3);
    const auto field = std::find(categories.begin(), categories.end(),
                                 SoundCategories::displayName(SoundCategories::fieldRecording));
    ASSERT_NE(field, categories.end());
    EXPECT_EQ(*(field + 1), "-");
    // Nothing was set by hand on sample 1, so there is no automatic choice to go back to. That
    // entry and its divider fall away, which leaves one divider.
    categories = titles(sampleMenu.categoryMenu({1}));
    EXPECT_EQ(std::count(categories.begin(), categories.end(), "-"), 1);

    // Moods: "Add" always lists the vocabulary, "Remove" only what shows.
    auto moods = sampleMenu.moodMenu({1});
    EXPECT_EQ(titles(moods), (Titles{"Add", "Clear"}));
    EXPECT_EQ(moods.front().children.size(), SoundMoods::names().size());
    const std::string dark = SoundMoods::names().front();
    // Gives sample 1 a mood by hand while sample 2 stays without. One of the two is enough to
    // bring in "Remove" and "Use Automatic".
    edit(1, [&](SampleRecord& r) { r.setMoodsManual(std::vector<std::string>{dark}); });
    moods = sampleMenu.moodMenu({1, 2});
    EXPECT_EQ(titles(moods), (Titles{"Add", "Remove", "Clear", "-", "Use Automatic"}));
    // The second entry is "Remove". It lists the one mood in use, not the whole vocabulary as
    // "Add" does.
    EXPECT_EQ(titles(moods[1].children), Titles{SoundMoods::displayName(dark)});
}

TEST_F(SampleMenuTest, ActionsKeepTheIdsAndHoldTheModelWeakly) {
    // The first two samples have rows to write the mark into.
    test::TempDir folder("menu");
    // The rows in the store must get the ids the table already uses; with other numbers the
    // actions below would write to different samples than they show.
    ASSERT_EQ(test::giveStandInStore(*model, folder.path(), {"kick.wav", "pad.aif"}), (IDs{1, 2}));
    // 99 has no record; the action has to pass over it and still mark the other two.
    choose({1, 2, 99}, "Add to Favorites");
    const SampleTable& table = area<LibraryDataCoordinator>(*model).sampleByID();
    EXPECT_TRUE(table[1]->favorite && table[2]->favorite);
    choose({1, 2}, "Add to Drum Machine");
    const auto& tracks = area<DrumState>(*model).pattern().tracks;
    ASSERT_EQ(tracks.size(), 2u);
    // The tracks follow the order in which the ids were given.
    EXPECT_EQ(tracks[0].sampleID, 1);
    EXPECT_EQ(tracks[1].sampleID, 2);
    choose({1, 3, 4}, "Add Tag…");
    EXPECT_EQ(area<EditorState>(*model).tagPromptTargets(), (IDs{1, 3, 4}));
    // Only the WAV files outside connected drives get their tags written.
    choose({2, 6, 1}, "Write Tags into Files…");
    // 2 is an AIFF file and 6 lies on a connected drive, so of the three ids only 1 is left.
    EXPECT_EQ(area<EditorState>(*model).tagWriteTargets(), IDs{1});
    // None of them can keep tags (the list changed since the menu was built):
    // no prompt opens over nothing.
    area<EditorState>(*model).setTagWriteTargets(std::nullopt);
    // Called directly because the menu does not offer this entry for such a selection, so choose()
    // would not find it.
    area<SampleMenuCoordinator>(*model).writeTags({2, 6});
    EXPECT_EQ(area<EditorState>(*model).tagWriteTargets(), std::nullopt);
    choose({1, 2}, "Copy To…");
    EXPECT_EQ(area<SamplePackCoordinator>(*model).exportIDs(), (IDs{1, 2}));
    EXPECT_TRUE(area<SamplePackCoordinator>(*model).showExport());

    // Chosen after the model has gone: nothing happens.
    const auto entries = area<SampleMenuCoordinator>(*model).entries({1});
    const std::weak_ptr<AppModel> weak = model;
    model.reset();
    // Also proves that the entries hold no strong reference: one captured in an action would keep
    // the model alive here.
    ASSERT_TRUE(weak.expired());
    // The action has to notice that its model is gone and return. Reaching the end of the test
    // without a crash is the check.
    find(entries, "Add to Melody")->run();
}

// Rows dragged out of the list: each sample one grab under the debounce,
// all written together and shown with one publication.
TEST(ListGrabsTest, ABatchKeepsEachSamplesRules) {
    test::ModelLibrary library;
    library.addFiles({"A.wav", "B.wav", "C.wav"});
    AppModel& model = library.open();
    const std::int64_t a = library.idOf("A"), b = library.idOf("B"), c = library.idOf("C");
    int published = 0;
    auto& libraryData = area<LibraryDataCoordinator>(model);
    // Counts how often the list is published, which is the only way to see here whether a batch is
    // shown in one go or row by row.
    const auto connection = libraryData.listChanged.connect([&] { ++published; });

    area<PlaybackCoordinator>(model).registerGrab(a);
    // Sample a is in both calls, so without the debounce its count would be 2. The batch must
    // still count b and c, which were not grabbed before.
    area<PlaybackCoordinator>(model).registerGrabs({a, b, c});  // a again within a second: not counted twice
    library.settle();
    EXPECT_EQ(libraryData.sampleByID()[a]->useCount, 1);
    EXPECT_EQ(libraryData.sampleByID()[b]->useCount, 1);
    EXPECT_EQ(libraryData.sampleByID()[c]->useCount, 1);
    // A second store on the same file reads what was written there, so these counts do not depend
    // on the model's table in memory, checked just above.
    LibraryStore store(library.file());
    EXPECT_EQ(store.samples().usage(a).count, 1);
    EXPECT_EQ(store.samples().usage(b).count, 1);
    EXPECT_EQ(store.samples().usage(c).count, 1);
    // One publication for the single grab and one for the batch is the most allowed. Publishing
    // for every row of the batch would go past it.
    EXPECT_LE(published, 2);
    // The newest drag is remembered last.
    EXPECT_EQ(area<AppServices>(model).recentDrags.back(), c);
}

}  // namespace
}  // namespace velk
