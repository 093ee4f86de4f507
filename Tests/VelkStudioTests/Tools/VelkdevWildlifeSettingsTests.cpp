// `velkdev window --settings species`: the Species tab as it opens on a fresh
// library, with no model and no place.

#include <gtest/gtest.h>

#include "VelkdevRun.hpp"

namespace velk {
namespace {

TEST(VelkdevWildlifeSettingsTest, TheSpeciesTabReportsItsModelPlaceAndCaption) {
    const auto run = test::runVelkdev({"window", "--settings", "species"});
    ASSERT_EQ(run.status, 0);
    ASSERT_EQ(run.lines.size(), 1u);
    const auto& settings = run.lines[0]["settings"];
    EXPECT_EQ(settings["selected"], "birds");
    EXPECT_EQ(settings["content"],
              (nlohmann::json{{"model", "download"},
                              {"place", nullptr},
                              {"finding", false},
                              {"problem", nullptr},
                              {"caption", "Default for recordings without GPS. Rules out species that don't live "
                                          "there."}}));
}

}  // namespace
}  // namespace velk
