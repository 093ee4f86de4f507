// The Devices settings page on the offscreen platform: problems in orange,
// the standard folder's button only for a chosen folder, the example's
// sentence, and a switch that owns the device.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

#include "../../App/OffscreenApp.hpp"
#include "../../Coordination/ModelLibrary.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkCore/State/Devices/DevicesState.hpp"
#include "VelkStudio/Views/Settings/DevicesSettingsView.hpp"

namespace velk {
namespace {

// Builds the page on an opened library with one file. The page is declared after the library and
// is therefore destroyed before it.
struct DevicesSettingsViewTest : testing::Test {
    DevicesSettingsViewTest() {
        test::offscreenApplication();
        library.addFiles({"a.wav"});
        library.open();
        page.reset(makeDevicesSettingsView(*library.model, nullptr));
        view = DevicesSettingsView::of(page.get());
    }
    // Lets queued renders run.
    void settle() {
        // Events and queue take turns, because a render run from one can post work to the other.
        for (int i = 0; i < 3; ++i) {
            QApplication::processEvents();
            library.queue.runPending();
        }
    }

    test::ModelLibrary library;
    test::TempDir folder{"device-page"};
    std::unique_ptr<QWidget> page;
    DevicesSettingsView* view = nullptr;
};

TEST_F(DevicesSettingsViewTest, ProblemsShowInOrangeAndTheFolderButtonsFollowTheSetting) {
    ASSERT_NE(view, nullptr);
    // A snapshot of the page and not a live view, so it is taken again after each action.
    auto shown = view->shown();
    EXPECT_TRUE(shown.problems.empty());
    EXPECT_EQ(shown.buttons,
              (std::vector<std::string>{"Reload", "Save Example", "Show in File Manager", "Choose Folder…"}));

    // An unclosed brace is not valid JSON, so this file must come up as exactly one problem.
    test::writeFile(folder / "bad.json", "{");
    // The answer is queued before the press, since the button asks the platform for a folder.
    library.platform->folderAnswers.push_back(folder.path().string());
    view->press("Choose Folder…");
    settle();
    shown = view->shown();
    EXPECT_EQ(shown.folder, folder.path().string());
    ASSERT_EQ(shown.problems.size(), 1u);
    // The extra button comes last and makes five; the other four keep their places.
    EXPECT_EQ(shown.buttons.back(), "Use Standard Folder");
    bool orange = false;
    // Finds the problem's label by its file name, because the wording after the colon comes from
    // the parser.
    for (auto* label : page->findChildren<QLabel*>())
        if (label->text().startsWith(QStringLiteral("bad.json: ")))
            orange = label->palette().color(QPalette::WindowText) == QColor(0xE0, 0x7B, 0x00);
    EXPECT_TRUE(orange);

    view->press("Save Example");
    settle();
    EXPECT_EQ(view->shown().message, "Saved Example Sampler.json. Edit it, then choose Reload.");

    // Going back takes away both the fifth button and the problem, as bad.json lies in the folder
    // just left.
    view->press("Use Standard Folder");
    settle();
    EXPECT_EQ(view->shown().buttons.size(), 4u);
    EXPECT_TRUE(view->shown().problems.empty());
}

TEST_F(DevicesSettingsViewTest, TheSwitchOwnsTheDevice) {
    // The checkbox is found by its object name, "owned." followed by the profile's id, so the test
    // does not depend on the visible text.
    auto* check = page->findChild<QCheckBox*>(QString::fromStdString("owned." + DeviceProfile::squidSalmple().id));
    ASSERT_NE(check, nullptr);
    EXPECT_FALSE(check->isChecked());
    check->click();
    settle();
    // Checked in the state as well as on the page: the click must be stored, not just drawn.
    EXPECT_TRUE(area<DevicesState>(*library.model).ownedIDs().contains(DeviceProfile::squidSalmple().id));
    ASSERT_EQ(view->shown().owned.size(), 1u);
    EXPECT_TRUE(view->shown().owned[0].owned);
}

}  // namespace
}  // namespace velk
