// The send sheet in its dialog on the offscreen platform, over a small
// library and a drive put straight into the devices' state.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QStringList>
#include <QTest>
#include <QUrl>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

#include "../../App/OffscreenApp.hpp"
#include "../../Coordination/ModelLibrary.hpp"
#include "../../Coordination/ModelRoot.hpp"
#include "VelkCore/Features/Devices/Sending/ChannelPlan.hpp"
#include "VelkCore/Features/Devices/Sending/SendTarget.hpp"
#include "VelkCore/State/Devices/DevicesState.hpp"
#include "VelkStudio/Composition/Values/DeviceArrangement.hpp"
#include "VelkStudio/Coordination/AppEnvironment.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Views/Devices/DeviceSendSheet.hpp"
#include "VelkStudio/Views/Devices/DeviceSendSheetParts.hpp"
#include "VelkStudio/Views/RootDialogs.hpp"

namespace velk {
namespace {

// Drives the send sheet from the outside: a test puts a drive, its contents and a send session
// into DevicesState, and RootDialogs answers with the dialog. Changes then go both ways, with
// widgets editing the session and edits of the session showing up in the form, the item list and
// the footer. Work is queued between the two, so tests settle the library before they read a
// result that depends on it. The last test leaves the dialog aside and feeds the issues view
// directly.
struct SendSheetFixture : testing::Test {
    QApplication& application = test::offscreenApplication();

    SendSheetFixture() {
        library.addFiles({"Kick.wav", "Snare.wav", "Hat.wav", "Loose.wav"});
        library.open();
        // The tests rely on the order of these ids: ids[0] is a sample they send, and ids[3] is
        // the one left out of the session until a drop adds it.
        for (const SampleRecord& record : area<LibraryDataCoordinator>(model()).sampleByID().records())
            ids.push_back(record.id);
        window.resize(900, 700);
        window.show();
        environment = std::make_unique<AppEnvironment>(test::environmentOf(model()));
        dialogs = &RootDialogs::attach(*environment, library.queue, &window);
    }

    AppModel& model() { return *library.model; }
    DevicesState& devices() { return area<DevicesState>(model()); }
    // Gives the dialog, or null if none opened, so callers assert on the result before using the
    // other helpers.
    QWidget* open(const DeviceProfile& device, DeviceContents card, std::vector<std::int64_t> items,
                  DeviceTarget target = {}, const std::string& format = "FAT32") {
        const DeviceDrive drive{UsbDrive{"/nonexistent/CARD", "CARD", format, {}, {}, false, "CARD-ID"}, device};
        devices().setDrives({drive});
        // The contents are keyed by the drive's own id. They are in place before the session, so
        // the sheet finds the drive and its sets when it first plans.
        devices().setContents({{drive.id(), std::move(card)}});
        // A session in the state is what calls for the sheet; the dialog appears while the queue
        // settles.
        devices().setSendSession(DeviceSendSession(device, std::move(items), target));
        library.settle();
        return dialogs->sheetDialog();
    }
    DeviceSendSheetShown shown() {
        // Starts out empty and is returned even if the read fails, with the failure already
        // reported.
        DeviceSendSheetShown read;
        EXPECT_TRUE(deviceSendSheetShown(dialogs->sheetDialog(), read));
        return read;
    }
    // Looks only inside the open dialog, so a widget of the same name elsewhere is not found. The
    // result is null if the name or the type does not match.
    template <class Widget>
    Widget* child(const char* name) {
        return dialogs->sheetDialog()->findChild<Widget*>(QString::fromLatin1(name));
    }
    // Reads the form again at each call, so it can be compared before and after a change.
    std::vector<std::string> labels() {
        std::vector<std::string> read;
        for (const auto& row : shown().rows) read.push_back(row.label);
        return read;
    }

    test::ModelLibrary library;
    std::vector<std::int64_t> ids;
    std::unique_ptr<AppEnvironment> environment;  // the dialogs keep a reference
    // Destroyed before the environment declared above it, which the attached dialogs still refer
    // to.
    QWidget window;
    RootDialogs* dialogs = nullptr;
};

// The second field is the list of sets, empty here; the test with sixteen sets fills it.
const DeviceContents blankCard{true, {}, false, {}};

// A drag entering the list and dropped at `at`, as the platform delivers it.
void dropOn(QListView* list, QPoint at, const QMimeData* data, Qt::DropAction action) {
    // Item views take drag events through their viewport, so all three events are sent there. The
    // data stays the caller's and must outlive the call.
    QDragEnterEvent enter(at, action, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &enter);
    QDragMoveEvent moved(at, action, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &moved);
    QDropEvent drop(at, action, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &drop);
}

TEST_F(SendSheetFixture, TheFormShowsTheRowsOfTheChosenArrangementAndTheFooterFollows) {
    ASSERT_TRUE(open(DeviceProfile::squidSalmple(), blankCard, {ids[0], ids[1], ids[2]}));
    auto* sheet = child<QWidget>("deviceSendSheet");
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->width(), 520);
    auto* form = sheet->findChild<QFormLayout*>();
    ASSERT_TRUE(form);
    // The alignment is a set of flags, so only the right-hand bit is tested and a vertical flag
    // may be there too.
    EXPECT_TRUE(form->labelAlignment() & Qt::AlignRight);
    auto read = shown();
    EXPECT_EQ(read.title, "Send to ALM Squid Salmple");
    EXPECT_EQ(labels(), (std::vector<std::string>{"Drive:", "Send to:", "Set:", "Arrange:", "Bank:", "Bank name:",
                                                  "Levels:"}));
    EXPECT_EQ(read.sendTitle, "Send 3 Samples");
    EXPECT_TRUE(read.sendEnabled);
    ASSERT_EQ(read.items.size(), 3u);
    EXPECT_EQ(read.items[0].channel, "1");

    auto* arrange = child<QComboBox>("sendArrangePicker");
    ASSERT_TRUE(arrange);
    // The entry is found by its title, so the test does not depend on the order of the picker.
    const int sameChannel = arrange->findText(QString::fromStdString(DeviceArrangement::title(DeviceArrangement::sameChannel)));
    ASSERT_GE(sameChannel, 0);
    arrange->setCurrentIndex(sameChannel);
    // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the user, so
    // the signal is sent by hand.
    Q_EMIT arrange->activated(sameChannel);
    // The rows for the bank and its name give way to the first bank, the channel and the new
    // banks. There is no settle before this check, so the form must follow the choice at once.
    EXPECT_EQ(labels(), (std::vector<std::string>{"Drive:", "Send to:", "Set:", "Arrange:", "First bank:", "Channel:",
                                                  "New banks:", "Levels:"}));

    // No samples left: the blocker in the footer and a plain disabled "Send".
    devices().editSend([](DeviceSendSession& session) {
        // The loop walks a copy of the ids, because remove changes the session's own list.
        for (const std::int64_t id : std::vector<std::int64_t>(session.items())) session.remove(id);
    });
    library.settle();
    read = shown();
    EXPECT_EQ(read.footer, "Add samples to send.");
    EXPECT_EQ(read.sendTitle, "Send");
    EXPECT_FALSE(read.sendEnabled);
    EXPECT_EQ(read.items.size(), 0u);
    auto* empty = child<QLabel>("sendItemsEmpty");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->text().toStdString(), "Drag samples here or add below");
}

TEST_F(SendSheetFixture, NotesTakeTheirColours) {
    // Sixteen sets are as many as the module reads, so the new set begun below would be the
    // seventeenth.
    std::vector<DeviceSet> sixteen;
    for (int n = 1; n <= 16; ++n) {
        DeviceSet set;
        set.name = "Set" + std::to_string(n);
        sixteen.push_back(set);
    }
    // The drive is also given the wrong format, so that a warning and a blocking note are shown
    // together.
    ASSERT_TRUE(open(DeviceProfile::squidSalmple(), DeviceContents{true, sixteen, false, {}}, {ids[0]}, {}, "ExFAT"));
    auto* sets = child<QComboBox>("sendSetPicker");
    ASSERT_TRUE(sets);
    const int newSet = sets->findText(QStringLiteral("New set\u2026"));
    ASSERT_GE(newSet, 0);
    sets->setCurrentIndex(newSet);
    Q_EMIT sets->activated(newSet);
    auto* name = child<QLineEdit>("sendNewSetName");
    ASSERT_TRUE(name);
    name->setFocus();
    // The name is typed key by key, so the sheet reacts to each letter while the field has the
    // focus.
    QTest::keyClicks(name, "Extra");
    const auto read = shown();
    // A missing note gives "absent", so a failed check shows whether the text or the colour was
    // wrong.
    auto colourOf = [&](const std::string& text) {
        for (const auto& note : read.notes)
            if (note.text == text) return note.color;
        return std::string("absent");
    };
    EXPECT_EQ(colourOf("This drive is formatted as ExFAT. The module reads FAT32."), "orange");
    EXPECT_EQ(colourOf("The module reads at most 16 sets."), "red");
    // The footer repeats the red note, which blocks sending, and not the orange one, which only
    // warns.
    EXPECT_EQ(read.footer, "The module reads at most 16 sets.");
    // The sheet has refreshed its notes during the typing and must not have dropped or replaced
    // any letters.
    EXPECT_EQ(name->text().toStdString(), "Extra");
}

TEST_F(SendSheetFixture, TypingAKitMovesTheBankAndReturnSendsOnlyWhenEnabled) {
    ASSERT_TRUE(open(DeviceProfile::rample(), blankCard, {ids[0]}));
    auto* kit = child<QLineEdit>("sendKitText");
    ASSERT_TRUE(kit);
    kit->setFocus();
    kit->selectAll();
    // "7A" has the digit ahead of the letter, so it is no kit folder, and sending is blocked.
    QTest::keyClicks(kit, "7A");
    auto* send = child<QPushButton>("confirmSend");
    ASSERT_TRUE(send);
    EXPECT_FALSE(send->isEnabled());
    EXPECT_EQ(shown().footer, "Type a kit folder such as A0, or another letter and number from A0 to Z99.");
    // Return in the field would normally send. With the button disabled it must neither close the
    // sheet nor start a send.
    QTest::keyClick(kit, Qt::Key_Return);
    library.settle();
    ASSERT_TRUE(dialogs->sheetDialog());
    EXPECT_NE(shown().footer, "Sending\u2026");
    // Selecting everything makes the next keys replace "7A" instead of adding to it.
    kit->selectAll();
    QTest::keyClicks(kit, "b3");
    // A lower-case letter is accepted: "b3" is enough to enable sending.
    EXPECT_TRUE(send->isEnabled());
    EXPECT_EQ(kit->text().toStdString(), "b3");  // the field keeps what was typed
}

TEST_F(SendSheetFixture, EscapeCancelsTheSheet) {
    ASSERT_TRUE(open(DeviceProfile::squidSalmple(), blankCard, {ids[0]}));
    auto* cancel = child<QPushButton>("cancelSend");
    ASSERT_TRUE(cancel);
    // The key goes to the sheet and not to the Cancel button, so Escape works without the button
    // having focus.
    QTest::keyClick(child<QWidget>("deviceSendSheet"), Qt::Key_Escape);
    library.settle();
    // The session itself is gone from the state, not just the dialog from the screen.
    EXPECT_FALSE(devices().sendSession());
}

TEST_F(SendSheetFixture, RowsDragTheirOffsetsAndDropsAddLibraryFilesOnce) {
    ASSERT_TRUE(open(DeviceProfile::squidSalmple(), blankCard, {ids[0], ids[1], ids[2]}));
    auto* list = child<QListView>("sendItemsList");
    ASSERT_TRUE(list);
    QAbstractItemModel* items = list->model();
    // The model hands over new data that the caller owns. It is kept for the drop below.
    std::unique_ptr<QMimeData> dragged(items->mimeData({items->index(2, 0)}));
    ASSERT_TRUE(dragged);
    const QString own = QString::fromLatin1(DeviceSendSheetParts::itemOffsetsMime);
    // A drag within the list carries row offsets, one to a line: the third row gives "2" and a
    // line break.
    EXPECT_EQ(dragged->data(own), QByteArray("2\n"));

    // A drop of the list's own row at the top moves it there.
    const QPoint top = list->visualRect(items->index(0, 0)).topLeft() + QPoint(4, 1);
    dropOn(list, top, dragged.get(), Qt::MoveAction);
    library.settle();
    // The third row was dropped on the upper edge of the first, so the order 0, 1, 2 becomes 2, 0,
    // 1.
    EXPECT_EQ(devices().sendItems(), (std::vector<std::int64_t>{ids[2], ids[0], ids[1]}));

    // Files: the library's fourth sample is added, a file outside it and a
    // sample already listed are not.
    const SampleRecord* loose = area<LibraryDataCoordinator>(model()).sampleByID()[ids[3]];
    const SampleRecord* kick = area<LibraryDataCoordinator>(model()).sampleByID()[ids[0]];
    ASSERT_TRUE(loose && kick);
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(QString::fromStdString(loose->url().string())),
                   QUrl::fromLocalFile(QStringLiteral("/nowhere/else.wav")),
                   QUrl::fromLocalFile(QString::fromStdString(kick->url().string()))});
    dropOn(list, top, &files, Qt::CopyAction);
    library.settle();
    // The new sample goes to the end although the drop was at the top. The position counts for the
    // list's own rows and not for files.
    EXPECT_EQ(devices().sendItems(), (std::vector<std::int64_t>{ids[2], ids[0], ids[1], ids[3]}));
}

TEST_F(SendSheetFixture, TheIssuesListIsAsTallAsItsLinesUpTo80) {
    // The view is tested in a host of its own, without a dialog, so the issues can be chosen
    // freely.
    QWidget host;
    host.resize(480, 400);
    auto* view = DeviceSendSheetParts::makePlanIssuesView(&host);
    view->setGeometry(0, 0, 480, 300);
    host.show();
    auto* scroll = view->findChild<QScrollArea*>(QStringLiteral("planIssuesScroll"));
    auto* badge = view->findChild<QLabel*>(QStringLiteral("planIssuesBadge"));
    ASSERT_TRUE(scroll && badge);

    DeviceSendSheetParts::showPlanIssues(view, {});
    // Without issues the whole view hides. isVisibleTo asks about the view within its host,
    // whatever the host's own state.
    EXPECT_FALSE(view->isVisibleTo(&host));

    DeviceSendSheetParts::showPlanIssues(view, {DevicePlanIssue::doesNotFit(1)});
    EXPECT_TRUE(view->isVisibleTo(&host));
    const auto lines = scroll->widget()->findChildren<QLabel*>();
    ASSERT_EQ(lines.size(), 1);
    // A single issue takes just the height its text needs when wrapped to the viewport's width,
    // with no spare room below.
    EXPECT_EQ(scroll->height(), lines.front()->heightForWidth(scroll->viewport()->width()));
    EXPECT_TRUE(badge->styleSheet().contains(QStringLiteral("#ff9500")));  // orange: nothing blocks

    std::vector<DevicePlanIssue> ten;
    // Nine issues that only warn come first. The duplicate channel added after them is the one
    // that blocks, and it alone turns the badge red.
    for (int n = 1; n <= 9; ++n) ten.push_back(DevicePlanIssue::overwritesChannel(n, 1));
    ten.push_back(DevicePlanIssue::duplicateChannel(1, 2));
    DeviceSendSheetParts::showPlanIssues(view, ten);
    EXPECT_EQ(scroll->height(), 80);
    EXPECT_EQ(badge->text().toStdString(), "10");
    EXPECT_TRUE(badge->styleSheet().contains(QStringLiteral("#ff3b30")));  // red: one blocks
    // The lines need more than the 80 the list may take, so the rest is reached by scrolling.
    EXPECT_GT(scroll->widget()->sizeHint().height(), 80);

    // Shown again they keep their lines; one changed issue among as many replaces them.
    const auto tenLines = scroll->widget()->findChildren<QLabel*>();
    DeviceSendSheetParts::showPlanIssues(view, ten);
    // The pointers are compared, not the texts: showing the same issues again must keep the labels
    // and not build new ones.
    EXPECT_EQ(scroll->widget()->findChildren<QLabel*>(), tenLines);
    // The number of issues stays at ten, so a view that compared only the counts would miss this
    // change.
    ten.back() = DevicePlanIssue::overwritesChannel(10, 1);
    DeviceSendSheetParts::showPlanIssues(view, ten);
    EXPECT_TRUE(badge->styleSheet().contains(QStringLiteral("#ff9500")));
    QStringList texts;
    for (const QLabel* line : scroll->widget()->findChildren<QLabel*>()) texts << line->text();
    EXPECT_TRUE(texts.contains(QString::fromStdString(ten.back().message())));
    // Ten lines and not twenty: the old labels must be gone as soon as the new ones are in.
    EXPECT_EQ(texts.size(), 10);
}

}  // namespace
}  // namespace velk
