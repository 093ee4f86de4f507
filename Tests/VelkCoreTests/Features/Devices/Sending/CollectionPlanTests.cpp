/*
 * Checks how a collection is planned onto a device: with sub-collections it becomes a set with one
 * bank for each that has samples, without them it becomes a folder in the Pool.
 * DeviceCollectionPlan::make weighs the name, the collection's own samples, its children and what
 * the device already holds against the device's layout. The result is a destination, warnings that
 * leave the plan sendable, and blockers that stop it. A blocked plan may still carry a filled
 * destination, so the tests check the two separately. Sentences are compared in full, spelling and
 * number format included.
 */
#include <gtest/gtest.h>

#include <numeric>

#include "TestSupport/ScopedICULocale.hpp"
#include "VelkCore/Features/Devices/DeviceContents.hpp"
#include "VelkCore/Features/Devices/Profiles/DeviceLayout.hpp"
#include "VelkCore/Features/Devices/Sending/CollectionPlan.hpp"

namespace velk {
namespace {

using Plan = DeviceCollectionPlan;
using Ids = std::vector<std::int64_t>;
using Sentences = std::vector<std::string>;

// Gives count ids in rising order, so idsFrom(1, 3) is 1, 2, 3. The count must not be negative,
// because the cast would turn it into a huge size.
Ids idsFrom(std::int64_t first, std::int64_t count) {
    Ids ids(static_cast<std::size_t>(count));
    std::iota(ids.begin(), ids.end(), first);
    return ids;
}

// hasPool is kept apart from the folder list, because a set can have a Pool without folders in it,
// which differs from having no Pool. A nullopt name makes the unnamed set.
DeviceSet namedSet(std::optional<std::string> name, std::vector<DevicePoolFolder> pool = {}, bool hasPool = false) {
    DeviceSet set;
    set.name = std::move(name);
    set.poolFolders = std::move(pool);
    set.hasPool = hasPool;
    return set;
}

DevicePoolFolder poolFolderNamed(std::string name) {
    DevicePoolFolder folder;
    // Copies the name, because the next line moves it away. In the other order the folder's name
    // could come out empty.
    folder.name = name;
    folder.path = {std::move(name)};
    return folder;
}

// Counts are grouped as American English writes them.
class DeviceCollectionPlanTest : public ::testing::Test {
protected:
    // A fixture member exists before the test body starts and until after it ends, so the whole
    // test runs under this locale. The sentence with “65,537 samples” depends on it.
    test::ScopedICULocale english_;

    static Plan squidPlan(const std::string& name, const Ids& own, const std::vector<Plan::Child>& children,
                          const DeviceContents& contents = {}) {
        // The closing nullopt is the choice of a set whose pool takes the samples. The Pool
        // destinations expected from this helper name no set.
        return Plan::make(name, own, children, contents, DeviceProfile::squidSalmple().layout(), std::nullopt);
    }
};

// Empty sub-collections are dropped before banks are numbered, so there is no gap: with A empty, B
// becomes bank 1 and C bank 2. Each one dropped gives a warning. When none is left a blocker is
// added, and the destination is a set without banks, not None.
TEST_F(DeviceCollectionPlanTest, OneBankPerSubCollection) {
    const Plan empty = squidPlan("Drums", {}, {{"A", {}}, {"B", {}}});
    EXPECT_EQ(empty.warnings,
              (Sentences{"“A” has no samples, so it gets no bank.", "“B” has no samples, so it gets no bank."}));
    EXPECT_EQ(empty.blockers, Sentences{"The sub-collections have no samples to send."});
    EXPECT_EQ(empty.destination, Plan::Destination(Plan::Set{"Drums", {}}));
    EXPECT_TRUE(empty.isBlocked());
    EXPECT_EQ(empty.sampleCount(), 0);

    const Plan skipped = squidPlan("Drums", {}, {{"A", {}}, {"B", {1, 2}}, {"C", {3, 1}}});
    EXPECT_EQ(skipped.destination, Plan::Destination(Plan::Set{"Drums", {{1, "B", {1, 2}}, {2, "C", {3, 1}}}}));
    EXPECT_EQ(skipped.warnings, Sentences{"“A” has no samples, so it gets no bank."});
    EXPECT_TRUE(skipped.blockers.empty());
    EXPECT_FALSE(skipped.isBlocked());
    // Sample 1 is in both B and C. It counts twice here, as two places have to be filled, but
    // appears once among the ids.
    EXPECT_EQ(skipped.sampleCount(), 4);
    EXPECT_EQ(skipped.sampleIDs(), (Ids{1, 2, 3}));
}

// Each limit is tried at its last allowed value and one past it. Going over blocks the plan but
// trims nothing: nine samples stay together in a bank that holds 8, and the hundredth
// sub-collection still becomes bank 100.
TEST_F(DeviceCollectionPlanTest, BankAndSetLimits) {
    EXPECT_TRUE(squidPlan("Drums", {}, {{"Kicks", idsFrom(1, 8)}}).blockers.empty());
    const Plan full = squidPlan("Drums", {}, {{"Kicks", idsFrom(1, 9)}});
    EXPECT_EQ(full.blockers, Sentences{"“Kicks” has 9 samples, but a bank holds 8. Move some into another "
                                       "sub-collection first."});
    EXPECT_EQ(full.destination, Plan::Destination(Plan::Set{"Drums", {{1, "Kicks", idsFrom(1, 9)}}}));

    std::vector<Plan::Child> children;
    for (std::int64_t i = 1; i <= 99; ++i) children.push_back({"K" + std::to_string(i), {i}});
    EXPECT_TRUE(squidPlan("Drums", {}, children).blockers.empty());
    children.push_back({"K100", {100}});
    const Plan tooMany = squidPlan("Drums", {}, children);
    EXPECT_EQ(tooMany.blockers, Sentences{"“Drums” has 100 sub-collections, but a set holds 99 banks."});
    EXPECT_EQ(std::get<Plan::Set>(tooMany.destination).banks.back().number, 100);

    // The unnamed set does not count towards the limit of 16. With it and 15 named sets there is
    // still room for “Drums”; S16 makes the named ones 16 and closes the stick.
    DeviceContents stick;
    stick.sets.push_back(namedSet(std::nullopt));
    for (int i = 1; i <= 15; ++i) stick.sets.push_back(namedSet("S" + std::to_string(i)));
    EXPECT_TRUE(squidPlan("Drums", {}, {{"A", {1}}}, stick).blockers.empty());
    stick.sets.push_back(namedSet("S16"));
    EXPECT_EQ(squidPlan("Drums", {}, {{"A", {1}}}, stick).blockers,
              Sentences{"The module reads at most 16 sets and the stick has 16."});

    // Set names are compared without regard to case, so “DRUMS” blocks “Drums”. The sentence keeps
    // the collection's own spelling.
    DeviceContents taken;
    taken.sets.push_back(namedSet("DRUMS"));
    EXPECT_EQ(squidPlan("Drums", {}, {{"A", {1}}}, taken).blockers, Sentences{"A set named “Drums” already exists."});
}

// Once there are sub-collections, samples held by the collection itself are left out, and the
// warning counts the distinct ones that no child holds. For {1, 1, 3} sample 3 is also in Kicks
// and the repeated 1 counts once, which gives “1 sample”. The sent ids stay 3 and 4 throughout.
TEST_F(DeviceCollectionPlanTest, SamplesOnlyInTheCollectionItselfAreNotSent) {
    const std::vector<Plan::Child> kicks{{"Kicks", {3, 4}}};
    const struct {
        Ids own;
        Sentences warnings;
    } cases[] = {
        {{3, 4}, {}},
        {{1, 1, 3}, {"1 sample is only in “Drums” itself, not in a sub-collection, so it is not sent."}},
        {{1, 2, 3}, {"2 samples are only in “Drums” itself, not in a sub-collection, so they are not sent."}},
    };
    for (const auto& c : cases) {
        const Plan plan = squidPlan("Drums", c.own, kicks);
        EXPECT_EQ(plan.warnings, c.warnings);
        EXPECT_EQ(plan.sampleIDs(), (Ids{3, 4}));
    }
}

// A folder holds 256 entries, so 256 samples fit straight into “Drums”. Sample 257 forces numbered
// folders inside it: “Drums 1” takes ids 1 to 256 and “Drums 2” takes id 257.
TEST_F(DeviceCollectionPlanTest, PoolFoldersNamedAfterTheCollection) {
    const Plan one = squidPlan("Drums", idsFrom(1, 256), {});
    EXPECT_EQ(one.destination, Plan::Destination(Plan::Pool{std::nullopt, {{{"Drums"}, idsFrom(1, 256)}}}));
    EXPECT_TRUE(one.warnings.empty());

    const Plan two = squidPlan("Drums", idsFrom(1, 257), {});
    EXPECT_EQ(two.destination,
              Plan::Destination(
                  Plan::Pool{std::nullopt, {{{"Drums", "Drums 1"}, idsFrom(1, 256)}, {{"Drums", "Drums 2"}, {257}}}}));
    EXPECT_EQ(two.warnings, Sentences{"A Pool folder holds 256 entries, so the samples go into 2 folders called "
                                      "“Drums 1” to “Drums 2” inside “Drums”."});
    EXPECT_EQ(two.sampleCount(), 257);

    // The outer folder is bound by 256 entries too, so the most is 256 × 256 = 65,536 samples. One
    // more leaves None as the destination, with no ids and no warning, unlike an overfull set,
    // which keeps its banks.
    const Plan most = squidPlan("Drums", idsFrom(1, 65'536), {});
    EXPECT_FALSE(most.isBlocked());
    EXPECT_EQ(std::get<Plan::Pool>(most.destination).groups.size(), 256u);
    const Plan over = squidPlan("Drums", idsFrom(1, 65'537), {});
    EXPECT_EQ(over.blockers, Sentences{"A Pool folder holds 256 entries, so 65,537 samples are too many even for "
                                       "numbered folders."});
    EXPECT_TRUE(over.warnings.empty());
    EXPECT_EQ(over.destination, Plan::Destination(Plan::None{}));
    EXPECT_EQ(over.sampleCount(), 0);
    EXPECT_TRUE(over.sampleIDs().empty());

    // Only the part before the slash is kept, and it makes a single path step. The warning says
    // so, because the folder no longer bears the collection's full name.
    const Plan slash = squidPlan("Drums/Kicks", {1}, {});
    EXPECT_EQ(slash.destination, Plan::Destination(Plan::Pool{std::nullopt, {{{"Drums"}, {1}}}}));
    EXPECT_EQ(slash.warnings, Sentences{"A Pool folder name can only hold letters, numbers, spaces, - and _, so the "
                                        "folder for “Drums/Kicks” is called “Drums”."});

    // The clash is looked for with the cleaned name and without regard to case. “Drums!” is
    // reduced to “Drums”, which meets “DRUMS”, so that plan carries both a warning for the changed
    // name and a blocker for the clash.
    DeviceContents stick;
    stick.poolFolders = {poolFolderNamed("Hats"), poolFolderNamed("DRUMS")};
    const Plan mixed = squidPlan("Drums", {1}, {}, stick);
    EXPECT_EQ(mixed.blockers, Sentences{"The Pool already has a folder called “Drums”. Rename the collection or the "
                                        "folder, so the samples are not mixed in."});
    EXPECT_TRUE(mixed.isBlocked());
    const Plan mixedRenamed = squidPlan("Drums!", {1}, {}, stick);
    EXPECT_EQ(mixedRenamed.warnings.size(), 1u);
    EXPECT_EQ(mixedRenamed.blockers.size(), 1u);

    EXPECT_EQ(squidPlan("***", {1}, {}).blockers,
              Sentences{"“***” has no letters or numbers a Pool folder name can use."});
    EXPECT_EQ(squidPlan("Drums", {}, {}).blockers, Sentences{"“Drums” has no samples to send."});
}

// The children decide which kind of place is looked for, so one device can give two different
// blockers: no sets when there are sub-collections, no folder for loose samples when there are
// none.
TEST_F(DeviceCollectionPlanTest, DevicesWithoutARoomForTheCollection) {
    const auto planFor = [](const DeviceProfile& device, const std::vector<Plan::Child>& children,
                            const DeviceContents& contents = {}, std::optional<std::string> poolSet = {}) {
        return Plan::make("Drums", {1, 2}, children, contents, device.layout(), poolSet);
    };
    const struct {
        const char* name;
        Plan plan;
        Sentences blockers;
    } cases[] = {
        {"no sets",
         planFor(DeviceProfile::queenOfPentacles(), {{"Kicks", {1}}}),
         {"Endorphin.es Queen of Pentacles has no sets, so a collection with sub-collections has nowhere to go."}},
        {"no pool",
         planFor(DeviceProfile::queenOfPentacles(), {}),
         {"Endorphin.es Queen of Pentacles has no folder for loose samples, so a collection without sub-collections "
          "has nowhere to go."}},
        {"fixed folders",
         planFor(DeviceProfile::arbhar(), {}),
         {"arbhar reads only its 36 fixed folders, so a collection cannot be sent in one go. Send its samples one at "
          "a time."}},
        {"a pool per set, none chosen",
         planFor(DeviceProfile::octatrack(), {}),
         {"Choose the set whose AUDIO folder the collection goes into."}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.plan.blockers, c.blockers) << c.name;
        EXPECT_TRUE(c.plan.warnings.empty()) << c.name;
        EXPECT_EQ(c.plan.destination, Plan::Destination(Plan::None{})) << c.name;
    }

    // “Bare” has no pool, so choosing it gives the same blocker as choosing nothing. The choice is
    // matched without regard to case: “LIVE” finds “Live”, where a Drums folder is already in the
    // way, and “show” finds “Show”, whose own spelling goes into the destination.
    DeviceContents octatrack;
    octatrack.sets = {namedSet("Bare"), namedSet("Live", {poolFolderNamed("Drums")}, true), namedSet("Show", {}, true)};
    EXPECT_EQ(planFor(DeviceProfile::octatrack(), {}, octatrack, "bare").blockers,
              Sentences{"Choose the set whose AUDIO folder the collection goes into."});
    EXPECT_EQ(planFor(DeviceProfile::octatrack(), {}, octatrack, "LIVE").blockers.size(), 1u);
    EXPECT_EQ(planFor(DeviceProfile::octatrack(), {}, octatrack, "show").destination,
              Plan::Destination(Plan::Pool{"Show", {{{"Drums"}, {1, 2}}}}));

    // The empty path means the samples go to the top of the pool itself, with no folder named
    // after the collection.
    EXPECT_EQ(planFor(DeviceProfile::nebulae(), {}).destination,
              Plan::Destination(Plan::Pool{std::nullopt, {{{}, {1, 2}}}}));
}

}  // namespace
}  // namespace velk
