// The window as one drop target on the offscreen platform: Qt's drag events
// reach the model's delegate with the position in window coordinates, the
// marked zones report their frames, and drags without local files are
// refused.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>

#include "../App/OffscreenApp.hpp"
#include "../Coordination/ModelFixture.hpp"
#include "VelkStudio/Composition/InterfaceValues.hpp"
#include "VelkStudio/Views/SampleDrag.hpp"
#include "VelkStudio/Coordination/Drops/DropsCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkCore/Features/Library/List/Table/SampleTable.hpp"
#include "VelkCore/Features/Music/Melody/MelodyPattern.hpp"
#include "VelkCore/State/Music/MelodyState.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"

namespace velk {
namespace {

// Sends hand-made Qt drag events to a real window and reads the outcome from the drops coordinator
// and the melody state. SetUp puts two samples in the library, stacks two widgets in the window
// and marks the upper one as the melody zone. The helpers enter(), move() and dropAt() share one
// QMimeData, so a drag starts with enter(), which fills in the files for the events that follow.
class WindowDropTest : public test::ModelFixture {
protected:
    QApplication& application = test::offscreenApplication();
    void SetUp() override {
        test::offscreenApplication();
        model = make();
        std::vector<SampleRecord> records;
        // The samples get the paths /s/a.wav and /s/b.wav, the ones the drags below carry. The
        // records are put straight into the table; no such files are created.
        for (const auto& [id, name] : std::vector<std::pair<std::int64_t, std::string>>{{1, "a"}, {2, "b"}}) {
            SampleRecord made{};
            made.id = id;
            made.rootID = 1;
            made.rootPath = "/s";
            made.relPath = name + ".wav";
            made.name = name;
            made.ext = "wav";
            made.status = SampleStatus::ok;
            made.duration = 1;
            records.push_back(made);
        }
        area<LibraryDataCoordinator>(*model).modifySampleByID([&](SampleTable& table) { table = SampleTable(records); });
        // Two stacked widgets share the 300 pixels of height: a point at y = 10 is in the marked
        // upper one, a point at y = 290 in the unmarked lower one.
        window.resize(400, 300);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        top = new QWidget(&window);
        layout->addWidget(top);
        layout->addWidget(new QWidget(&window));
        window.show();
        QApplication::processEvents();
        // Made after the window is shown and its events have run, so the layout has already given
        // the marked widget its frame.
        drop = std::make_unique<WindowDrop>(*model, &window);
        drop->mark(top, zone);
    }

    bool enter(const QList<QUrl>& urls, QPoint at) {
        // Qt's drag events hold a pointer to the mime data, not a copy, so the data is a member
        // and outlives them.
        data.setUrls(urls);
        QDragEnterEvent event(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&window, &event);
        return event.isAccepted();
    }
    void move(QPoint at) {
        QDragMoveEvent event(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&window, &event);
    }
    void dropAt(QPoint at) {
        QDropEvent event(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&window, &event);
    }

    std::vector<std::int64_t> melodySamples() {
        std::vector<std::int64_t> ids;
        // A track without a sample is listed as 0, an id neither record has.
        for (const auto& track : area<MelodyState>(*model).pattern().tracks) ids.push_back(track.sampleID.value_or(0));
        return ids;
    }
    // The melody panel: the library's samples among the files become its tracks.
    const DropZone zone{DropZone::Melody{}};
    // The order of the members matters: they are destroyed from the bottom up, so the drop target
    // goes before the window it watches and the model it reports to.
    std::shared_ptr<AppModel> model;
    QWidget window;
    QWidget* top = nullptr;
    std::unique_ptr<WindowDrop> drop;
    QMimeData data;
};

TEST_F(WindowDropTest, MarkedZonesReportTheirFramesInWindowCoordinates) {
    auto& drops = area<DropsCoordinator>(*model);
    ASSERT_EQ(drops.dropZones().size(), 1U);
    const ScreenRect frame = drops.dropZones().at(zone);
    EXPECT_EQ(frame, (ScreenRect{0, 0, static_cast<double>(top->width()), static_cast<double>(top->height())}));
    // A hidden widget can't be dropped on, so its zone must leave the map once the events have
    // run.
    top->hide();
    QApplication::processEvents();
    EXPECT_TRUE(drops.dropZones().empty());
}

TEST_F(WindowDropTest, HoverFollowsTheDragAndTheDropReachesTheModel) {
    EXPECT_TRUE(enter({QUrl::fromLocalFile("/s/a.wav")}, QPoint(10, 10)));
    auto& drops = area<DropsCoordinator>(*model);
    EXPECT_EQ(drops.dropHover(), zone);
    // Still inside the window but over the unmarked widget, so the hover ends without the drag
    // leaving.
    move(QPoint(10, 290));
    EXPECT_EQ(drops.dropHover(), std::nullopt);
    QDragLeaveEvent leave;
    QApplication::sendEvent(&window, &leave);
    EXPECT_EQ(drops.dropHover(), std::nullopt);

    // A web address beside two files: the files, in order.
    EXPECT_TRUE(enter({QUrl::fromLocalFile("/s/b.wav"), QUrl("https://example.org/x.wav"),
                       QUrl::fromLocalFile("/s/a.wav")},
                      QPoint(10, 10)));
    dropAt(QPoint(10, 10));
    EXPECT_EQ(drops.dropHover(), std::nullopt);
    ASSERT_EQ(drops.handledDrops().size(), 1U);
    EXPECT_EQ(drops.handledDrops()[0].files, (std::vector<std::string>{"/s/b.wav", "/s/a.wav"}));
    EXPECT_EQ(drops.handledDrops()[0].zone, zone);
    // Sample b has id 2 and a has id 1, so {2, 1} shows that the tracks follow the order of the
    // drop and not that of the library.
    EXPECT_EQ(melodySamples(), (std::vector<std::int64_t>{2, 1}));
}

TEST_F(WindowDropTest, WebAddressesAndRelativePathsAreRefused) {
    EXPECT_FALSE(enter({QUrl("https://example.org/x.wav")}, QPoint(10, 10)));
    // This is a file URL, but its path doesn't start at the root, so it names no definite file.
    EXPECT_FALSE(enter({QUrl::fromLocalFile("Kicks/a.wav")}, QPoint(10, 10)));
    // A drop sent in spite of the refusal must leave no trace either.
    dropAt(QPoint(10, 10));
    EXPECT_TRUE(area<DropsCoordinator>(*model).handledDrops().empty());
    EXPECT_EQ(area<DropsCoordinator>(*model).dropHover(), std::nullopt);
}

TEST(SampleDragData, OneURLOfTheSamplesOwnPathCopyOnly) {
    test::offscreenApplication();
    SampleRecord record{};
    record.rootPath = "/media/my sounds";
    record.relPath = "Kicks/Deep #1.wav";
    // The space becomes %20 and the hash %23; a bare hash would start the URL's fragment and cut
    // the path short. The third slash begins the absolute path after an empty host.
    EXPECT_EQ(SampleDrag::urls(record), std::vector<std::string>{"file:///media/my%20sounds/Kicks/Deep%20%231.wav"});
    EXPECT_EQ(SampleDrag::actions(record), std::vector<std::string>{"copy"});
}

}  // namespace
}  // namespace velk
