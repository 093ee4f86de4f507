// The collections' named states: the sidebar section, nested rows with a
// cover, the header with a cover, with its placeholder and busy, the delete
// confirmation and the empty description sheet.
#include <QImage>
#include <QLabel>
#include <QLinearGradient>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>

#include <stdexcept>
#include <string>
#include <vector>

#include "WindowStates.hpp"
#include "VelkStudio/App/StudioApp.hpp"
#include "VelkStudio/Coordination/Collections/CollectionsCoordinator.hpp"
#include "VelkStudio/Coordination/Core/CollectionsState.hpp"
#include "VelkStudio/Coordination/Sidebar/SidebarCoordinator.hpp"
#include "VelkStudio/Coordination/Sidebar/SidebarNesting.hpp"
#include "VelkStudio/Views/MainWindowView.hpp"
#include "VelkStudio/Views/Library/SidebarView.hpp"

namespace {

using velkdev::WindowStage;
using velkdev::WindowState;

// Throws when the view is missing, so the setups can use the reference without a check of their
// own.
velk::SidebarView& collectionSidebar(WindowStage& stage) {
    velk::SidebarView* sidebar = velk::SidebarView::of(stage.app.mainView().view(velk::ViewKinds::sidebar));
    if (!sidebar) throw std::runtime_error("The window has no sidebar.");
    return *sidebar;
}

// The id is looked up by name after the collection is made, and the first match wins. Names must
// therefore differ within one state, or the id of an earlier collection could come back.
std::int64_t madeCollection(WindowStage& stage, const std::string& name, std::vector<std::int64_t> members,
                            std::optional<std::int64_t> parent = std::nullopt) {
    stage.area<velk::CollectionsCoordinator>().createCollection(name, members, parent);
    for (const auto& record : stage.area<velk::CollectionsState>().records())
        if (record.name == name) return record.id;
    throw std::runtime_error("The collection " + name + " was not made.");
}

// Stops at the end of the stage's samples: with nine, from 7 with count 2 gives the samples at 7
// and 8, while from 8 with count 2 gives just the last. A start past the end gives an empty list.
std::vector<std::int64_t> someSamples(const WindowStage& stage, std::size_t from, std::size_t count) {
    std::vector<std::int64_t> ids;
    for (std::size_t i = from; i < from + count && i < stage.sampleIDs.size(); ++i) ids.push_back(stage.sampleIDs[i]);
    return ids;
}

// Rain with Drums and Birds inside, and Wind.
struct RainAndWind {
    std::int64_t rain = 0, drums = 0, birds = 0, wind = 0;
};

// Rain comes first because Drums and Birds need its id as their parent. The ranges 0-1, 2-4, 5-6
// and 7-8 use up nine samples without overlap, the number collectionsListed asks for.
RainAndWind rainAndWindCollections(WindowStage& stage) {
    RainAndWind made;
    made.rain = madeCollection(stage, "Rain", someSamples(stage, 0, 2));
    made.drums = madeCollection(stage, "Drums", someSamples(stage, 2, 3), made.rain);
    made.birds = madeCollection(stage, "Birds", someSamples(stage, 5, 2), made.rain);
    made.wind = madeCollection(stage, "Wind", someSamples(stage, 7, 2));
    return made;
}

// A cover made from a drawn picture; waits until it is stored and drawn.
void coverCollection(WindowStage& stage, std::int64_t id) {
    QImage picture(400, 400, QImage::Format_RGB32);
    QPainter painter(&picture);
    QLinearGradient gradient(0, 0, 400, 400);
    gradient.setColorAt(0, QColor(40, 90, 160));
    gradient.setColorAt(1, QColor(230, 150, 60));
    // Fills the whole picture, whose pixels QImage leaves uninitialized.
    painter.fillRect(picture.rect(), gradient);
    painter.setBrush(QColor(255, 255, 255, 180));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPoint(200, 200), 90, 90);
    painter.end();
    const std::filesystem::path folder = velkdev::freshFolder("cover");
    // QImage::save creates no folders, so the folder has to exist before the picture is written.
    std::filesystem::create_directories(folder);
    const std::filesystem::path file = folder / "cover.png";
    if (!picture.save(QString::fromStdString(file.string()), "PNG")) throw std::runtime_error("No cover was written.");
    auto& collections = stage.area<velk::CollectionsState>();
    const auto record = collections.collection(id);
    if (!record) throw std::runtime_error("No collection to cover.");
    stage.area<velk::CollectionsCoordinator>().startCoverEdit(*record, file);
    // The cover is not taken as ready when startCoverEdit returns. Each turn lets the stage settle
    // and asks for the collection anew, until the record carries a cover date and the thumbnail is
    // there too. Stopping at the first of the two could show the state without its picture. After
    // 300 turns it gives up with an error.
    for (int turn = 0; turn < 300; ++turn) {
        velkdev::settleQuiet(stage);
        const auto now = collections.collection(id);
        if (now && now->coverUpdated && collections.coverThumbnails().contains(id)) return;
    }
    throw std::runtime_error("The cover was not stored.");
}

void chooseCollection(WindowStage& stage, std::int64_t id) {
    stage.area<velk::SidebarCoordinator>().selectSidebar(velk::SidebarSelection{velk::SidebarSelection::Collection{id}});
}

// Wraps a setup into the function that fills in a window state. The nine samples are what the
// index ranges in the setups count on; with fewer, someSamples would quietly return shorter lists.
// The setup is copied into the state, so the wrapper keeps its own and can be called again.
std::function<void(WindowState&)> collectionsListed(std::function<void(WindowStage&)> setup) {
    return [setup = std::move(setup)](WindowState& state) {
        state.samples = 9;
        state.setup = setup;
    };
}

VELKDEV_WINDOW_STATE("collections-sidebar", collectionsListed([](WindowStage& stage) {
                         // The collections hold nine, three and one sounds. Field Trips shares its
                         // samples with the other two, since a sound may be in several
                         // collections.
                         madeCollection(stage, "Field Trips", someSamples(stage, 0, 9));
                         madeCollection(stage, "Kicks", someSamples(stage, 0, 3));
                         madeCollection(stage, "Textures", someSamples(stage, 3, 1));
                     }));

VELKDEV_WINDOW_STATE("collections-nested-open", collectionsListed([](WindowStage& stage) {
                         const RainAndWind made = rainAndWindCollections(stage);
                         // Rain is the parent of Drums, so its row is opened for the nested row
                         // that gets the cover.
                         collectionSidebar(stage).nesting().updateCollection(made.rain, true);
                         coverCollection(stage, made.drums);
                     }));

VELKDEV_WINDOW_STATE("collection-header-cover", collectionsListed([](WindowStage& stage) {
                         const RainAndWind made = rainAndWindCollections(stage);
                         coverCollection(stage, made.rain);
                         auto& actions = stage.area<velk::CollectionsCoordinator>();
                         // Read after the cover is stored, so the record handed to saveDescription
                         // already includes it. It is dereferenced without a check because
                         // coverCollection has thrown by now if the collection were missing.
                         const auto rain = stage.area<velk::CollectionsState>().collection(made.rain);
                         actions.saveDescription(
                                 "Rain on the tin roof of the boathouse at Kettle Point, recorded through the "
                                 "night of the first autumn storm with two small-diaphragm microphones under the eaves.",
                                 *rain);
                         // Selected last, once the cover and the description are in place.
                         chooseCollection(stage, made.rain);
                     }));

VELKDEV_WINDOW_STATE("collection-header-placeholder", collectionsListed([](WindowStage& stage) {
                         const RainAndWind made = rainAndWindCollections(stage);
                         // This setup gives no collection a cover, so Wind's header has just the
                         // placeholder to show.
                         chooseCollection(stage, made.wind);
                     }));

VELKDEV_WINDOW_STATE("collection-header-busy", collectionsListed([](WindowStage& stage) {
                         const RainAndWind made = rainAndWindCollections(stage);
                         // Nothing after the pick below supplies a picture, so the header is left
                         // in its busy state.
                         chooseCollection(stage, made.wind);
                         // A cover being prepared for this collection.
                         (void)stage.area<velk::CollectionsState>().pickCover(made.wind);
                     }));

VELKDEV_WINDOW_STATE("collection-delete-confirm", collectionsListed([](WindowStage& stage) {
                         const RainAndWind made = rainAndWindCollections(stage);
                         velk::SidebarView& sidebar = collectionSidebar(stage);
                         // The collections were made just above, so the sidebar is rendered before
                         // the menu of one of them is opened.
                         sidebar.renderNow();
                         QMenu* menu = sidebar.openCollectionMenu(made.rain);
                         if (!menu) throw std::runtime_error("The collection has no menu.");
                         // The action is found by its visible text. If that label changes, nothing
                         // is triggered and the setup ends at the error about the confirmation
                         // below.
                         for (QAction* action : menu->actions())
                             if (action->text() == QStringLiteral("Delete Collection")) action->trigger();
                         menu->close();
                         // The confirmation is looked up only after the stage has settled, and
                         // settles once more before its picture is taken.
                         velkdev::settleQuiet(stage);
                         QMessageBox* alert = sidebar.deleteConfirmation();
                         if (!alert) throw std::runtime_error("The delete confirmation did not open.");
                         velkdev::settleQuiet(stage);
                         // The alert is a window of its own: its picture is laid where it shows.
                         auto* picture = new QLabel(stage.window);
                         picture->setPixmap(alert->grab());
                         // The label takes the picture's size first, because the centering below
                         // uses its width: in a window 1000 wide, a picture of 400 goes to x =
                         // 300. The window is the label's parent and deletes it.
                         picture->adjustSize();
                         picture->move((stage.window->width() - picture->width()) / 2, 60);
                         // A child added to a window that is already visible stays hidden until it
                         // is shown, and raise() puts it above its siblings.
                         picture->show();
                         picture->raise();
                     }));

VELKDEV_WINDOW_STATE("collection-description-empty", collectionsListed([](WindowStage& stage) {
                         const RainAndWind made = rainAndWindCollections(stage);
                         chooseCollection(stage, made.wind);
                         auto& collections = stage.area<velk::CollectionsState>();
                         // The sheet's target is Wind's record, for which this setup saves no
                         // description, so the sheet has no text to begin with.
                         collections.setDescriptionTarget(collections.collection(made.wind));
                     }));

}  // namespace
