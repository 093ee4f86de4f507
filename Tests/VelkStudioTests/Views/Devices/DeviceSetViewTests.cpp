// The set view over a real model on the offscreen platform: a Squid Salmple
// card plugged in as the library opens; its banks as cards, one bank alone,
// the send and new-bank buttons, and cards made as they scroll into view.

#include <gtest/gtest.h>

#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QWidget>

#include <filesystem>
#include <memory>
#include <vector>

#include "../../App/OffscreenApp.hpp"
#include "../../Coordination/ModelLibrary.hpp"
#include "../../Coordination/ModelRoot.hpp"
#include "TestSupport/CardBuilder.hpp"
#include "VelkCore/Features/Devices/Volumes/FolderVolumeSource.hpp"
#include "VelkStudio/Coordination/AppEnvironment.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkCore/State/Devices/DevicesState.hpp"
#include "VelkStudio/Coordination/Devices/CardEditsCoordinator.hpp"
#include "VelkStudio/Coordination/Devices/DevicesCoordinator.hpp"
#include "VelkStudio/Views/Devices/BankCard.hpp"
#include "VelkStudio/Views/Devices/DeviceRenameField.hpp"
#include "VelkStudio/Views/Devices/DeviceSetView.hpp"

namespace velk {
namespace {

// A model with `card` plugged in, and the set view over it.
struct SetViewModel {
    // The order of the steps matters: the application comes before any widget, and the volume
    // source is set before the library opens, so that the card is found on opening. The view is
    // built last, over the opened model.
    explicit SetViewModel(test::CardBuilder& card) {
        test::offscreenApplication();
        VolumeFacts facts;
        facts.mountPath = card.volume();
        // The name is what the view displays, as in "on SP-CARD", while the uuid below is the id
        // by which selections and edits address the drive.
        facts.name = "SP-CARD";
        facts.uuid = "CARD";
        facts.formatDescription = "FAT32";
        facts.isRemovable = true;
        library.addFiles({"Kick.wav"});
        // The source is given the folder that contains the card's volume, together with the facts
        // for that one mount path.
        library.volumes = std::make_shared<FolderVolumeSource>(
                std::vector<std::filesystem::path>{card.volume().parent_path()}, std::vector<VolumeFacts>{facts});
        model = &library.open();
        // make gives a widget without a parent, so the unique_ptr owns it. The view is then looked
        // up from the widget and is not owned separately.
        widget.reset(DeviceSetView::make(test::environmentOf(*model), library.queue, nullptr));
        view = DeviceSetView::of(widget.get());
        widget->resize(900, 600);
        widget->show();
    }
    std::vector<std::string> cardTitles() const {
        std::vector<std::string> titles;
        for (const auto& card : view->shown().cards) titles.push_back(card.title);
        return titles;
    }
    // Waits in three steps: the edits finish, the drives settle after them, and the work left in
    // the queue runs. A failed assertion leaves only this method, and the calling test goes on.
    void waitForEdits() {
        ASSERT_TRUE(test::pumpUntil(library.queue, [&] { return !area<CardEditsCoordinator>(*model).hasWorkInFlight(); }));
        bool settled = false;
        area<DevicesCoordinator>(*model).afterDrivesSettle([&] { settled = true; });
        ASSERT_TRUE(test::pumpUntil(library.queue, [&] { return settled; }));
        library.settle();
    }

    // Declared before the widget, so the widget is destroyed while the library and its model still
    // exist.
    test::ModelLibrary library;
    AppModel* model = nullptr;
    std::unique_ptr<QWidget> widget;
    DeviceSetView* view = nullptr;
};

TEST(DeviceSetViewShown, ShowsTheSetsBanksOrOneAndSendsAndMakesBanks) {
    test::CardBuilder card;
    // Banks 3 and 4 are left out on purpose, so that a new bank has a gap to fill.
    card.file("ALM022/Bank 1/1.wav").folder("ALM022/Bank 2").folder("ALM022/Bank 5");
    SetViewModel shown(card);
    ASSERT_TRUE(shown.view);
    ASSERT_EQ(area<DevicesState>(*shown.model).drives().size(), 1u);

    // A Set without a name is the card's default set, shown as "Default". With nullopt as the last
    // argument all its banks are shown.
    shown.view->showPlace(UsbSelection{"CARD", UsbSelection::Set{std::nullopt}}, std::nullopt, std::nullopt);
    EXPECT_EQ(shown.cardTitles(), (std::vector<std::string>{"Bank 1", "Bank 2", "Bank 5"}));
    EXPECT_EQ(shown.view->shown().title, "Default");
    EXPECT_EQ(shown.view->shown().driveLine, "on SP-CARD");
    EXPECT_EQ(shown.view->madeCards().size(), 3u);
    EXPECT_TRUE(shown.view->newBankButton()->isEnabled());

    shown.view->showPlace(UsbSelection{"CARD", UsbSelection::Bank{std::nullopt, 2}}, std::nullopt, 2);
    EXPECT_EQ(shown.cardTitles(), (std::vector<std::string>{"Bank 2"}));
    EXPECT_EQ(shown.view->shown().bank, "Bank 2");
    EXPECT_EQ(shown.view->sendButton()->toolTip().toStdString(), "Add samples to this bank");
    shown.view->sendButton()->click();
    auto& devices = area<DevicesState>(*shown.model);
    ASSERT_TRUE(devices.sendSession());
    // The session is aimed at the bank on display, with the drive's id and bank 2, and starts
    // without samples.
    EXPECT_EQ(devices.sendSession()->target().drive, "CARD");
    EXPECT_EQ(devices.sendSession()->target().bank, 2);
    EXPECT_TRUE(devices.sendSession()->items().empty());
    // The session is dropped so that it does not carry over into the steps that follow.
    devices.setSendSession(std::nullopt);

    // "New Bank" on the whole set: the new bank's card opens its rename field.
    shown.view->showPlace(UsbSelection{"CARD", UsbSelection::Set{std::nullopt}}, std::nullopt, std::nullopt);
    shown.view->newBankButton()->click();
    shown.waitForEdits();
    // The new bank takes the lowest free number: after 1 and 2 comes 3, not 6.
    EXPECT_EQ(shown.cardTitles(), (std::vector<std::string>{"Bank 1", "Bank 2", "Bank 3", "Bank 5"}));
    BankCard* made = nullptr;
    // The card is found by its bank number, since its place among the made cards is not fixed.
    for (BankCard* each : shown.view->madeCards())
        if (each->inputs().bank.number == 3) made = each;
    ASSERT_TRUE(made);
    EXPECT_TRUE(made->renameField());
    // The drive read again: the same card keeps its open field.
    DeviceRenameField* field = made->renameField();
    area<DevicesCoordinator>(*shown.model).refreshUsbDrives(false);
    shown.waitForEdits();
    // The pointer must be the same: a rebuilt field would lose what the user had typed so far.
    EXPECT_EQ(made->renameField(), field);
    for (BankCard* each : shown.view->madeCards())
        if (each != made) {
            EXPECT_FALSE(each->renameField());
        }

    // The bank shown alone goes to the Trash: the empty state.
    shown.view->showPlace(UsbSelection{"CARD", UsbSelection::Bank{std::nullopt, 5}}, std::nullopt, 5);
    // The edit goes straight to the coordinator, so the view learns of it only through the changed
    // drive.
    area<CardEditsCoordinator>(*shown.model).trashBank("CARD", std::nullopt, 5);
    shown.waitForEdits();
    // Other banks are still on the card, but the view was showing bank 5 alone and so has nothing
    // left to list.
    EXPECT_TRUE(shown.view->shown().cards.empty());
    // The value has to be there before its title is read on the next line.
    ASSERT_TRUE(shown.view->shown().empty);
    EXPECT_EQ(shown.view->shown().empty->first, "No banks yet");
    EXPECT_TRUE(shown.view->emptyNewBankButton()->isVisibleTo(shown.widget.get()));
}

TEST(DeviceSetViewShown, MakesCardsAsTheyScrollIntoViewAndKeepsThemThroughARefresh) {
    test::CardBuilder card;
    // Forty cards are far taller than the 600 pixel window, so only some of them are in view at
    // first.
    for (int n = 1; n <= 40; ++n) card.folder("ALM022/Bank " + std::to_string(n));
    SetViewModel shown(card);
    shown.view->showPlace(UsbSelection{"CARD", UsbSelection::Set{std::nullopt}}, std::nullopt, std::nullopt);
    ASSERT_EQ(shown.view->shown().cards.size(), 40u);
    // shown() lists all 40 banks, while madeCards() holds only those whose widgets exist. The
    // difference between the two is what this test checks.
    const std::size_t first = shown.view->madeCards().size();
    EXPECT_GT(first, 0u);
    EXPECT_LT(first, 40u);
    QScrollBar* bar = shown.view->scrollArea()->verticalScrollBar();
    // The cards at the end must exist as soon as the scroll bar moves, as they are read without
    // waiting.
    bar->setValue(bar->maximum());
    const auto made = shown.view->madeCards();
    ASSERT_FALSE(made.empty());
    EXPECT_EQ(made.back()->inputs().bank.number, 40);

    // The drive read again: the same cards, the same place.
    const int at = bar->value();
    area<DevicesCoordinator>(*shown.model).refreshUsbDrives(false);
    shown.waitForEdits();
    // Any rendering still to come is done now, so the checks below cannot pass merely because the
    // view has not yet been redrawn.
    shown.view->renderNow();
    // The same widgets in the same order, compared by pointer: a refresh must not rebuild the
    // cards on screen.
    EXPECT_EQ(shown.view->madeCards(), made);
    EXPECT_EQ(bar->value(), at);
}

}  // namespace
}  // namespace velk
