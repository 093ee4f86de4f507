// The sidebar's named states: the sections of a classified library, a
// nested folder tree with missing files, a section header's menu, an added
// folder's menu and the removal alert.
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QWidget>

#include <stdexcept>
#include <string>
#include <vector>

#include "WindowStates.hpp"
#include "VelkStudio/App/StudioApp.hpp"
#include "VelkStudio/Coordination/Sidebar/SidebarNesting.hpp"
#include "VelkStudio/Views/MainWindowView.hpp"
#include "VelkStudio/Views/Library/SidebarView.hpp"
#include "VelkStudio/Coordination/Sidebar/SidebarCoordinator.hpp"
#include "VelkStudio/Coordination/LibraryActions/LibraryActionsCoordinator.hpp"
#include "VelkStudio/Coordination/FileTags/FileTagsCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Search/SearchCoordinator.hpp"

namespace {

using velkdev::WindowStage;
using velkdev::WindowState;

// Unlike a lookup that returns null, this throws, so the states below can use the reference
// without a check.
velk::SidebarView& sidebarOf(WindowStage& stage) {
    velk::SidebarView* sidebar = velk::SidebarView::of(stage.app.mainView().view(velk::ViewKinds::sidebar));
    if (!sidebar) throw std::runtime_error("The window has no sidebar.");
    return *sidebar;
}

// Categories (one a field recording), moods and tags on the fixture's samples.
void classifySidebarStates(WindowStage& stage) {
    const auto& ids = stage.sampleIDs;
    // The highest index used below is 5. A smaller fixture is left unclassified, without an error.
    if (ids.size() < 6) return;
    auto& actions = stage.area<velk::LibraryActionsCoordinator>();
    // Samples 0 and 1 become kicks, 3 and 4 field recordings and 2 a snare. Sample 5 gets a mood
    // and a tag but no category here, and later samples get nothing.
    actions.setCategory(std::vector<std::int64_t>{ids[0], ids[1]}, std::string("Kick"));
    actions.setCategory(std::vector<std::int64_t>{ids[3], ids[4]}, std::string("Field recording"));
    actions.setCategory(std::vector<std::int64_t>{ids[2]}, std::string("Snare"));
    // The moods a sample had are ignored and replaced with "Dark" alone.
    actions.changeMoods({ids[0], ids[5]}, "Set Mood",
                        [](const std::vector<std::string>&) { return std::vector<std::string>{"Dark"}; });
    using Tag = velk::FileTagsCoordinator::TagEntry;
    // "vintage" lands on the same two samples as the mood, and "rain" on one of the field
    // recordings, so the tag rows have different counts.
    stage.area<velk::FileTagsCoordinator>().applyTags({Tag{"rain", {ids[3]}}, Tag{"vintage", {ids[0], ids[5]}}},
                                                      true);
}

// A tree below the fixture's folder: Drums with 3 of its 40 files missing,
// two folders inside it, and a second added folder that cannot be reached.
void nestTree(WindowStage& stage) {
    auto& library = stage.area<velk::LibraryDataCoordinator>();
    // A copy, so the changes below stay out of the library until the finished tree is set.
    std::vector<velk::FolderNode> tree = library.folderTree();
    if (tree.empty()) return;
    velk::FolderNode& root = tree.front();
    // Folder ids are the root's id, a bar and the path below the root with a closing slash. With
    // root id 1, Drums is "1|Drums/" and Snares "1|Drums/Snares/".
    const std::string prefix = std::to_string(root.rootID) + "|";
    // The numbers after the root's id are the file count and the missing count. Kicks has 24 and
    // 0, Snares 16 and 3, which add up to the 40 and 3 written for Drums below. Nothing here sums
    // them, so change a child and its parent together.
    velk::FolderNode kicks{prefix + "Drums/Kicks/", "Kicks", "Drums/Kicks/", root.rootID, 24, 0, false, std::nullopt};
    velk::FolderNode snares{prefix + "Drums/Snares/", "Snares", "Drums/Snares/", root.rootID, 16, 3, false,
                            std::nullopt};
    // kicks and snares are copied in here, so later changes to those variables would not reach the
    // tree.
    velk::FolderNode drums{prefix + "Drums/", "Drums", "Drums/", root.rootID, 40, 3, false,
                           std::vector<velk::FolderNode>{kicks, snares}};
    velk::FolderNode pads{prefix + "Pads/", "Pads", "Pads/", root.rootID, 5, 0, false, std::nullopt};
    // Replaces whatever children the fixture's folder had. Its own count is left as it was.
    root.children = std::vector<velk::FolderNode>{drums, pads};
    // An added folder has an empty path, so its id is the root's id and the bar alone. All 12 of
    // its files count as missing and it is flagged as unavailable. This push may move the tree's
    // elements, so root must not be used after it.
    tree.push_back(velk::FolderNode{"999|", "Field Trips", "", 999, 12, 12, true, std::nullopt});
    // The full tree and the visible one are held apart, so both are given the new folders.
    library.setFolderTree(tree);
    library.setVisibleFolderTree(tree);
    // Selected last, once a node with this id is in the tree. The id has to match the one built
    // for Snares letter for letter.
    stage.area<velk::SidebarCoordinator>().selectSidebar(
            velk::SidebarSelection{velk::SidebarSelection::Folder{prefix + "Drums/Snares/"}});
}

// A menu or alert is a window of its own, so a picture of the main window
// leaves it out: its picture is laid into the window where it shows.
void pictureInWindow(WindowStage& stage, QWidget* popup, QPoint at) {
    // Turns a menu or alert that did not open into an error, which spares callers that pass a null
    // pointer on.
    if (!popup) throw std::runtime_error("Nothing opened.");
    velkdev::settleQuiet(stage);
    // The window is the label's parent and so owns and deletes it.
    auto* picture = new QLabel(stage.window);
    picture->setObjectName(QStringLiteral("pinnedPicture"));
    // The grab is a picture of its own, so the popup can be closed afterwards without changing
    // what the window shows.
    picture->setPixmap(popup->grab());
    picture->adjustSize();
    picture->move(at);
    picture->show();
    // A new child can lie under others, so it is raised above the sidebar and the list.
    picture->raise();
}

// Nine samples, three more than classifySidebarStates uses, so some stay without a category, mood
// or tag. The setup is copied into the state, so the returned function can be used more than once.
std::function<void(WindowState&)> sidebarListed(std::function<void(WindowStage&)> setup) {
    return [setup = std::move(setup)](WindowState& state) {
        state.samples = 9;
        state.setup = setup;
    };
}

VELKDEV_WINDOW_STATE("sidebar-default", sidebarListed([](WindowStage& stage) { classifySidebarStates(stage); }));

// A search that matches none of the kicks while Kick is chosen: what has no
// match leaves the sidebar, smart lists and categories alike, and the chosen
// row stays with its 0.
VELKDEV_WINDOW_STATE("sidebar-search-chosen-without-matches", sidebarListed([](WindowStage& stage) {
                         classifySidebarStates(stage);
                         // Kick holds samples 0 and 1. It is chosen before the search, so the
                         // search meets a row already selected.
                         stage.area<velk::SidebarCoordinator>().selectSidebar(
                                 velk::SidebarSelection{velk::SidebarSelection::Category{"Kick"}});
                         // The last sample is not among those given the category Kick, so its name
                         // serves as the search text. The lookup yields a pointer, which is
                         // checked before the name is read.
                         const velk::SampleRecord* last =
                                 stage.area<velk::LibraryDataCoordinator>().sampleByID()[stage.sampleIDs.back()];
                         if (last) stage.area<velk::SearchCoordinator>().searchFieldEdited(last->name);
                     }));

VELKDEV_WINDOW_STATE("sidebar-nested-missing", sidebarListed([](WindowStage& stage) {
                         classifySidebarStates(stage);
                         nestTree(stage);
                     }));

VELKDEV_WINDOW_STATE("section-menu", sidebarListed([](WindowStage& stage) {
                         classifySidebarStates(stage);
                         velk::SidebarView& sidebar = sidebarOf(stage);
                         // Rendered now, so the sidebar shows the classified library before its
                         // menu is opened.
                         sidebar.renderNow();
                         QMenu* menu = sidebar.openSectionMenu(velk::SidebarSection::folders);
                         // A menu's position is in screen coordinates, while the label is placed
                         // inside the window, so the point is converted.
                         pictureInWindow(stage, menu, stage.window->mapFromGlobal(menu->pos()));
                         menu->close();
                     }));

VELKDEV_WINDOW_STATE("folder-menu", sidebarListed([](WindowStage& stage) {
                         velk::SidebarView& sidebar = sidebarOf(stage);
                         sidebar.renderNow();
                         const auto& tree = stage.area<velk::LibraryDataCoordinator>().folderTree();
                         if (tree.empty()) throw std::runtime_error("The fixture has no folder.");
                         QMenu* menu = sidebar.openFolderMenu(tree.front().id);
                         // With no menu a default point is passed, so the call is still reached
                         // and pictureInWindow raises its error.
                         pictureInWindow(stage, menu, stage.window->mapFromGlobal(menu ? menu->pos() : QPoint()));
                         menu->close();
                     }));

VELKDEV_WINDOW_STATE("remove-folder-alert", sidebarListed([](WindowStage& stage) {
                         velk::SidebarView& sidebar = sidebarOf(stage);
                         const auto& roots = stage.area<velk::LibraryDataCoordinator>().roots();
                         if (roots.empty()) throw std::runtime_error("The fixture has no folder.");
                         // Only asks for the removal. The alert appears when the sidebar is
                         // rendered, which is why renderNow comes before the alert is fetched.
                         stage.area<velk::SidebarCoordinator>().requestRootRemoval(roots.front().id);
                         sidebar.renderNow();
                         QMessageBox* alert = sidebar.removalAlert();
                         if (!alert) throw std::runtime_error("The removal alert did not open.");
                         velkdev::settleQuiet(stage);
                         // Read after settling, when the alert has its final size, as the width
                         // decides where it is placed.
                         const QSize size = alert->size();
                         // Centred across the window and 60 pixels from its top: a window 1200
                         // wide and an alert 400 wide give x = 400.
                         pictureInWindow(stage, alert,
                                         QPoint((stage.window->width() - size.width()) / 2, 60));
                     }));

}  // namespace
