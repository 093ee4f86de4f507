// The collection send sheet in its dialog on the offscreen platform, over a
// small library and a drive put straight into the devices' state.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

#include "../../App/OffscreenApp.hpp"
#include "../../Coordination/ModelLibrary.hpp"
#include "../../Coordination/ModelRoot.hpp"
#include "VelkCore/State/Devices/DevicesState.hpp"
#include "VelkStudio/Coordination/AppEnvironment.hpp"
#include "VelkStudio/Coordination/Collections/CollectionsCoordinator.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/Core/CollectionsState.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Views/Devices/DeviceCollectionSheet.hpp"
#include "VelkStudio/Views/RootDialogs.hpp"

namespace velk {
namespace {

// Opens the sheet that sends a collection to a device by changing state alone, then reads and
// presses it inside the dialog. The constructor fills a library with three samples, gathers them
// in the collection "Drums" and attaches RootDialogs to a shown window. open() puts in a drive,
// its contents, the device and the collection, and settles the queue, after which the dialog
// exists. The other helpers read that dialog, so a test calls open() first.
struct CollectionSheetFixture : testing::Test {
    // Declared first because members are built in order, and the window below needs the
    // application.
    QApplication& application = test::offscreenApplication();

    CollectionSheetFixture() {
        library.addFiles({"Kick.wav", "Snare.wav", "Hat.wav"});
        library.open();
        std::vector<std::int64_t> ids;
        for (const SampleRecord& record : area<LibraryDataCoordinator>(model()).sampleByID().records())
            ids.push_back(record.id);
        area<CollectionsCoordinator>(model()).createCollection("Drums", ids, std::nullopt);
        // The id is looked up by name, and the sheet is later opened with it; 0 remains if the
        // collection was not made.
        for (const auto& record : area<CollectionsState>(model()).records())
            if (record.name == "Drums") collection = record.id;
        window.resize(900, 700);
        window.show();
        environment = std::make_unique<AppEnvironment>(test::environmentOf(model()));
        dialogs = &RootDialogs::attach(*environment, library.queue, &window);
    }

    AppModel& model() { return *library.model; }
    QWidget* open() {
        auto& devices = area<DevicesState>(model());
        const DeviceProfile& squid = DeviceProfile::squidSalmple();
        // The mount path does not exist. That is enough for showing a plan, and it makes a real
        // send fail.
        const DeviceDrive drive{UsbDrive{"/nonexistent/SQUID", "SQUID", "FAT32", {}, {}, false, "SQUID-ID"}, squid};
        devices.setDrives({drive});
        devices.setContents({{drive.id(), DeviceContents{true, {}, true, {}}}});
        devices.setCollectionDevice(squid);
        devices.setCollectionID(collection);
        // The state changes only ask for the sheet; running the queued work lets the dialog
        // appear.
        library.settle();
        return dialogs->sheetDialog();
    }
    DeviceCollectionSheetShown shown() {
        DeviceCollectionSheetShown read;
        // A failed read is reported but does not stop the test, which then goes on with an empty
        // result.
        EXPECT_TRUE(deviceCollectionSheetShown(dialogs->sheetDialog(), read));
        return read;
    }
    // Finds a widget by object name and type, and gives null if there is none. The dialog must be
    // open, as it is used without a check.
    template <class Widget>
    Widget* child(const char* name) {
        return dialogs->sheetDialog()->findChild<Widget*>(QString::fromLatin1(name));
    }

    test::ModelLibrary library;
    std::int64_t collection = 0;
    std::unique_ptr<AppEnvironment> environment;  // the dialogs keep a reference
    // Declared after the environment and so destroyed before it, along with what the window owns.
    QWidget window;
    RootDialogs* dialogs = nullptr;
};

TEST_F(CollectionSheetFixture, ShowsThePlanAndTheNoteFollowsMatchLevelsAtOnce) {
    ASSERT_TRUE(open());
    const auto before = shown();
    EXPECT_EQ(before.title, "Send \u201C" "Drums\u201D to ALM Squid Salmple");
    EXPECT_EQ(before.drive, "SQUID");
    ASSERT_FALSE(before.summary.empty());
    EXPECT_EQ(before.summary.front(), "A new folder in the Pool with 3 samples:");
    EXPECT_TRUE(before.sendEnabled);
    ASSERT_FALSE(before.notes.empty());
    // The first note already speaks of matched levels, so the toggle starts switched on and the
    // click below turns it off.
    EXPECT_TRUE(before.notes.back().ends_with("Trims are applied and levels matched."));

    auto* toggle = child<QCheckBox>("matchLevelsToggle");
    ASSERT_TRUE(toggle);
    toggle->click();
    library.settle();
    const auto after = shown();
    EXPECT_TRUE(after.notes.back().ends_with("Trims are applied.")) << after.notes.back();
    // Matching levels changes only the note; the plan of folders and samples stays the same.
    EXPECT_EQ(after.summary, before.summary);
}

TEST_F(CollectionSheetFixture, AFailedSendShowsOneRedSentenceAndTheSheetStays) {
    ASSERT_TRUE(open());
    auto* send = child<QPushButton>("sendCollection");
    ASSERT_TRUE(send);
    // The second press shows that a failure leaves the sheet ready for another attempt.
    for (int press = 0; press < 2; ++press) {
        send->click();
        // The button is disabled within the click itself, before queued work runs, so a second
        // click cannot start another send.
        EXPECT_FALSE(send->isEnabled());
        // The button coming back is the sign that the send has ended, here in failure because the
        // drive's path does not exist.
        ASSERT_TRUE(test::pumpUntil(library.queue, [&] { return send->isEnabled(); }));
        auto* problem = child<QLabel>("collectionProblem");
        ASSERT_TRUE(problem);
        EXPECT_TRUE(problem->isVisibleTo(dialogs->sheetDialog()));
        EXPECT_FALSE(problem->text().isEmpty());
        ASSERT_TRUE(dialogs->sheetDialog());
    }
}

}  // namespace
}  // namespace velk
