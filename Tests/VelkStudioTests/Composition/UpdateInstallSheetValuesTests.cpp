/*
 * Builds up one UpdateActivity step by step, copies it at three stages of an install, and checks
 * the Look derived from each copy and from a fresh activity. The look is computed from the
 * activity alone, so no window is needed.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "VelkCore/Features/Updates/UpdateActivity.hpp"
#include "VelkStudio/Composition/Window/UpdateInstallSheetValues.hpp"

namespace velk {
namespace {

const std::string downloading = "Downloading Tessmere 1.5.0\u2026";
const std::string verifying = "Verifying and installing the update\u2026";

TEST(UpdateInstallSheetValues, EachStateHasItsTitleBarAndMessage) {
    using UpdateInstallSheetValues::Look;
    UpdateActivity downloadingState;
    downloadingState.beginInstall(downloading);
    downloadingState.setDownloadProgress(0.4);
    // Each later state starts as a copy of the one before, so it carries over what was already
    // set. The verifying row therefore expects the new message to drop the 0.4 fraction while the
    // bar stays.
    UpdateActivity verifyingState = downloadingState;
    verifyingState.setInstallMessage(verifying);
    UpdateActivity readyState = verifyingState;
    readyState.finishInstall("/home/user/Applications/tessmere", "Installed.");
    struct Case {
        std::string name;
        UpdateActivity activity;
        Look look;
    };
    const std::vector<Case> cases = {
            {"downloading", downloadingState, Look{false, "Updating Tessmere", true, 0.4, downloading, downloading}},
            {"verifying", verifyingState, Look{false, "Updating Tessmere", true, std::nullopt, verifying, verifying}},
            {"ready", readyState, Look{true, "Tessmere is ready to restart", false, std::nullopt, "", "Installed."}},
            {"idle", UpdateActivity{}, Look{false, "Updating Tessmere", true, std::nullopt, "", ""}},
    };
    for (const Case& c : cases) EXPECT_EQ(UpdateInstallSheetValues::look(c.activity), c.look) << c.name;
}

}  // namespace
}  // namespace velk
