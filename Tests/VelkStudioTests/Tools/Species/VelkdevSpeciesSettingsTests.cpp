// `velkdev window --settings species`: the Species tab as it opens on a fresh
// library and a fresh models folder, with no place and a model this build
// cannot obtain.

#include <gtest/gtest.h>

#include "TestSupport/TempDir.hpp"
#include "../VelkdevRun.hpp"

namespace velk {
namespace {

TEST(VelkdevSpeciesSettingsTest, TheSpeciesTabReportsItsModelPlaceAndCaption) {
    test::TempDir models{"velkdev-species-models"};
    test::ScopedEnv folder{"TESSMERE_MODELS_DIR", models.path().c_str()};
    const auto run = test::runVelkdev({"window", "--settings", "species"});
    ASSERT_EQ(run.status, 0);
    ASSERT_EQ(run.lines.size(), 1u);
    const auto& settings = run.lines[0]["settings"];
    EXPECT_EQ(settings["selected"], "birds");
    EXPECT_EQ(settings["content"],
              (nlohmann::json{{"model", "not offered"},
                              {"notOffered", "This copy of Tessmere does not offer the species model for download; "
                                             "Settings > Models says how to add it."},
                              {"place", nullptr},
                              {"finding", false},
                              {"problem", nullptr},
                              {"caption", "Default for recordings without GPS. Rules out species that don't live "
                                          "there."}}));
}

}  // namespace
}  // namespace velk
