/*
 * Checks the sheet that sends a whole collection to a device, first as a model over a recording
 * host and then as plain values for its texts. The model reads the connected drives and the
 * collection from the host, derives a plan from them, and hands a send to the host, which keeps it
 * with an answer callback. The tests call that callback themselves, so they decide when a send
 * ends and whether the sheet is still there. An answer with a text is a failure; an empty one is a
 * success.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "RecordingSheetFixture.hpp"
#include "RecordingSheetHost.hpp"
#include "VelkStudio/Composition/Devices/DeviceCollectionSheetValues.hpp"
#include "VelkStudio/Coordination/DeviceSheets/DeviceCollectionSheetModel.hpp"

using namespace velk;
using namespace velk::test;

namespace {

class DeviceCollectionSheetModelTest : public RecordingSheetFixture {
protected:
    // Returns the one owning pointer, so dropping it closes the sheet. The id 7 matches the
    // collection that tests place in the host; a test that does not place it gets a sheet with an
    // unknown collection.
    std::shared_ptr<DeviceCollectionSheetModel> opened(std::int64_t id = 7) {
        auto made = std::make_shared<DeviceCollectionSheetModel>(host, id, [this] { ++dismissals; });
        made->open();
        return made;
    }
};

// A set without a name stands for one that cannot be picked by name. The Pool is there in both
// cases, so the name alone makes the difference.
DeviceSet octaSet(std::optional<std::string> name) {
    DeviceSet set;
    set.name = std::move(name);
    set.hasPool = true;
    return set;
}

}  // namespace

TEST_F(DeviceCollectionSheetModelTest, TheDeviceIsTheChosenOneElseTheFirstConnected) {
    EXPECT_FALSE(opened()->device());
    plug(DeviceProfile::octatrack(), {{"A", {}}});
    EXPECT_EQ(opened()->device()->id, DeviceProfile::octatrack().id);
    // The chosen device wins over the connected one even though it has no drive itself, which is
    // why the sheet then shows no drives and has none selected.
    host->state.setCollectionDevice(DeviceProfile::squidSalmple());
    const auto sheet = opened();
    EXPECT_EQ(sheet->device()->id, DeviceProfile::squidSalmple().id);
    EXPECT_TRUE(sheet->drives().empty());
    EXPECT_FALSE(sheet->driveID());
}

TEST_F(DeviceCollectionSheetModelTest, SwitchingDrivesPicksTheNewDrivesFirstNamedSet) {
    const DeviceProfile& octatrack = DeviceProfile::octatrack();
    host->collections[7] = {"Drums", {1, 2, 3}, {}};
    plug(octatrack, {{"A", DeviceContents{true, {octaSet(std::nullopt), octaSet("Live"), octaSet("Studio")}, false, {}}},
                     {"B", DeviceContents{true, {octaSet("Tour")}, false, {}}},
                     {"C", DeviceContents{true, {octaSet(std::nullopt)}, false, {}}}});
    const auto sheet = opened();
    // With nothing chosen yet, the first drive is taken on opening, and its set choice skips the
    // unnamed set in front and lands on "Live".
    EXPECT_EQ(sheet->driveID(), "A-ID");
    EXPECT_EQ(sheet->setChoice(), "Live");
    EXPECT_EQ(sheet->setNames(), (std::vector<std::string>{"Live", "Studio"}));
    // "Studio" is chosen on purpose before leaving drive A. Coming back gives "Live" again, so a
    // choice of set is not remembered for a drive but made anew on each switch.
    sheet->chooseSet("Studio");
    sheet->chooseDrive("B-ID");
    EXPECT_EQ(sheet->setChoice(), "Tour");
    sheet->chooseDrive("A-ID");
    EXPECT_EQ(sheet->setChoice(), "Live");
    // No named set: no set entries, and the plan is made without one.
    sheet->chooseDrive("C-ID");
    EXPECT_TRUE(sheet->setNames().empty());
    EXPECT_FALSE(sheet->setChoice());
    const auto plan = sheet->plan();
    // A plan still exists here, so the sheet can show its blockers; being blocked, not being
    // absent, is what stops the send.
    ASSERT_TRUE(plan);
    EXPECT_TRUE(plan->isBlocked());
    EXPECT_FALSE(sheet->canSend());
}

TEST_F(DeviceCollectionSheetModelTest, AnUnknownCollectionHasNoPlanAndCannotBeSent) {
    plug(DeviceProfile::squidSalmple(), {{"A", DeviceContents{true, {}, true, {}}}});
    // No collection 99 is in the host, while the drive is ready, so the missing collection is the
    // sole reason there is no plan.
    const auto sheet = opened(99);
    EXPECT_FALSE(sheet->input());
    EXPECT_FALSE(sheet->plan());
    EXPECT_FALSE(sheet->canSend());
    // Called although canSend is false: the check sits in send itself and does not rely on a
    // disabled button.
    sheet->send();
    EXPECT_TRUE(host->collectionSends.empty());
}

TEST_F(DeviceCollectionSheetModelTest, FailuresShowInTheSheetWhileItIsUpAndOnTheErrorRoadOnceItIsGone) {
    host->collections[7] = {"Drums", {1, 2, 3}, {}};
    plug(DeviceProfile::squidSalmple(), {{"A", DeviceContents{true, {}, true, {}}}});
    auto sheet = opened();
    ASSERT_TRUE(sheet->canSend());
    sheet->send();
    EXPECT_TRUE(sheet->busy());
    EXPECT_FALSE(sheet->canSend());
    // A second send while the first is unanswered is dropped, so one record remains in the host.
    sheet->send();
    ASSERT_EQ(host->collectionSends.size(), 1u);
    EXPECT_EQ(host->collectionSends[0].driveID, "A-ID");
    host->collectionSends[0].answer(std::string("The drive is no longer connected."));
    EXPECT_FALSE(sheet->busy());
    EXPECT_EQ(sheet->problem(), "The drive is no longer connected.");

    sheet->send();
    // The old problem goes as soon as the new send starts, not when it is answered, so a stale
    // text does not stand beside a running send.
    EXPECT_FALSE(sheet->problem());
    host->collectionSends[1].answer(std::string("Could not send the collection: disk full."));
    EXPECT_EQ(sheet->problem(), "Could not send the collection: disk full.");
    // While the sheet is up its failures stay in it. Reporting them to the host as well would show
    // the same text twice.
    EXPECT_TRUE(host->failures.empty());

    sheet->send();
    sheet.reset();  // Cancel while it runs
    // The answer callback outlives the sheet. It must cope with the model being gone and pass the
    // failure to the host, or the user would not hear of it.
    host->collectionSends[2].answer(std::string("Could not send the collection: gone."));
    EXPECT_EQ(host->failures, std::vector<std::string>{"Could not send the collection: gone."});

    auto later = opened();
    later->send();
    host->collectionSends[3].answer(std::nullopt);
    // The count also covers the failures before it: had one of them dismissed its sheet, this
    // would be more than 1.
    EXPECT_EQ(dismissals, 1);
}

TEST(DeviceCollectionSheetValuesTest, TitleHintAndSummaryRows) {
    namespace V = DeviceCollectionSheetValues;
    const DeviceProfile& squid = DeviceProfile::squidSalmple();
    EXPECT_EQ(V::title("Drums", &squid), "Send \u201CDrums\u201D to ALM Squid Salmple");
    EXPECT_EQ(V::title(std::nullopt, &squid), "Send \u201C" "Collection\u201D to ALM Squid Salmple");
    EXPECT_EQ(V::noDriveHint(&squid), "Connect a drive for ALM Squid Salmple and it will show up here.");

    const std::vector<std::int64_t> eight = {1, 2, 3, 4, 5, 6, 7, 8};
    struct Case {
        const char* name;
        DeviceCollectionPlan plan;
        std::string headline;
        std::vector<V::Row> rows;
    };
    // The same sample id 200 times over. The figures count entries and not distinct ids, so three
    // folders of 200 make 600.
    std::vector<std::int64_t> twoHundred(200, 1);
    // Plans are written as destination, warnings, blockers. The first rows cover singular and
    // plural: eight samples in one bank, then 8 + 1 = 9 in two banks. A destination of none gives
    // an empty headline and no rows, but its warning and blocker still come through.
    const std::vector<Case> cases = {
            {"a set of one bank",
             {DeviceCollectionPlan::Set{"Drums", {{1, "Kicks", eight}}}, {}, {}},
             "A new set called \u201C" "Drums\u201D with 1 bank and 8 samples:",
             {{"square.grid.2x2", "Bank 1: Kicks (8)"}}},
            {"a set of two banks",
             {DeviceCollectionPlan::Set{"Drums", {{1, "Kicks", eight}, {2, "Hats", {9}}}}, {}, {}},
             "A new set called \u201C" "Drums\u201D with 2 banks and 9 samples:",
             {{"square.grid.2x2", "Bank 1: Kicks (8)"}, {"square.grid.2x2", "Bank 2: Hats (1)"}}},
            {"a Pool folder",
             {DeviceCollectionPlan::Pool{std::nullopt, {{{"Drums"}, {1, 2, 3}}}}, {}, {}},
             "A new folder in the Pool with 3 samples:",
             {{"folder", "Drums (3)"}}},
            {"numbered Pool folders in a set",
             {DeviceCollectionPlan::Pool{"Live", {{{"Drums", "1"}, twoHundred}, {{"Drums", "2"}, twoHundred},
                                                  {{"Drums", "3"}, twoHundred}}},
              {},
              {}},
             "A new folder in Live / Pool with 600 samples in 3 numbered folders:",
             {{"folder", "Drums / 1 (200)"}, {"folder", "Drums / 2 (200)"}, {"folder", "Drums / 3 (200)"}}},
            {"nowhere", {DeviceCollectionPlan::None{}, {"Careful."}, {"No room."}}, "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const V::Summary shown = V::summary(c.plan, &squid);
        EXPECT_EQ(shown.headline, c.headline);
        EXPECT_EQ(shown.rows, c.rows);
        EXPECT_EQ(shown.blockers, c.plan.blockers);
        EXPECT_EQ(shown.warnings, c.plan.warnings);
    }
    const DeviceCollectionPlan blocked{DeviceCollectionPlan::None{}, {}, {"No room."}};
    const DeviceCollectionPlan fine{DeviceCollectionPlan::Pool{std::nullopt, {{{"A"}, {1}}}}, {"Careful."}, {}};
    // Starting from the last line, which is enabled, each line before it spoils one thing: a
    // blocked plan, the first flag set, the second flag unset, no plan. The warning in the fine
    // plan shows that warnings do not stop a send.
    EXPECT_FALSE(V::sendEnabled(false, true, &blocked));
    EXPECT_FALSE(V::sendEnabled(true, true, &fine));
    EXPECT_FALSE(V::sendEnabled(false, false, &fine));
    EXPECT_FALSE(V::sendEnabled(false, true, nullptr));
    EXPECT_TRUE(V::sendEnabled(false, true, &fine));
}
