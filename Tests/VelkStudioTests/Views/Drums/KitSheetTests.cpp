// The kit sheet on the offscreen platform over a model of three sounds: the
// empty state, the anchor, stepping and ruling out, widening to any sound
// and back, and the footer's collection and drum machine.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../../App/OffscreenApp.hpp"
#include "../../Coordination/SoundEditFixture.hpp"
#include "VelkCore/Features/Music/Kits/KitSlot.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/State/Library/SelectionState.hpp"
#include "VelkCore/State/Music/DrumState.hpp"
#include "VelkStudio/Composition/Library/LibraryCache.hpp"
#include "VelkStudio/Coordination/AppEnvironment.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/Core/CollectionsState.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Views/Drums/KitSheet.hpp"
#include "VelkStudio/Views/RootSheetViews.hpp"

namespace velk {
namespace {

// Opens the kit sheet in a dialog over a library of three sounds and checks its rows, buttons and
// footer by pressing them and reading back what is shown. A test first puts the kit's slots into
// the drum state, and for widening also a pool of sounds into the library cache, and then calls
// openSheet(). Reads and presses settle the queue and the event loop first. Closing is seen
// through the callback given to the sheet, which just counts, so the sheet can still be inspected
// afterwards.
class KitSheetTest : public test::SoundEditFixture {
protected:
    // The application has to exist before any widget is made, and the environment is built from
    // the model, so it comes after the base SetUp.
    void SetUp() override {
        test::offscreenApplication();
        SoundEditFixture::SetUp();
        environment = std::make_unique<AppEnvironment>(AppEnvironment::of(model()));
    }
    // The sheet is a child of the dialog, which deletes it. The dialog is shown for real so that
    // layout runs and key presses reach the sheet's buttons.
    void openSheet() {
        dialog = std::make_unique<QDialog>();
        auto* layout = new QVBoxLayout(dialog.get());
        sheet = RootSheetViews::make(RootSheet::kit, SheetContext{*environment, library.queue, "", [this] { ++dismissed; }},
                                     dialog.get());
        layout->addWidget(sheet);
        dialog->show();
        settle();
    }
    // Queued work can post events and events can queue more work, so the two alternate. Three
    // rounds cover the chains in these tests; a longer one would need more.
    void settle() {
        for (int i = 0; i < 3; ++i) {
            library.queue.runPending();
            QCoreApplication::processEvents();
        }
    }
    // A missing sheet is recorded as a failure and an empty state returned, so the caller goes on
    // without dereferencing an empty optional.
    KitSheetShown shown() {
        settle();
        const auto found = KitSheet::shown(sheet);
        EXPECT_TRUE(found.has_value());
        return found.value_or(KitSheetShown{});
    }
    // Finds a button by its accessible name and skips those whose parent is hidden, so a row out
    // of use cannot take the click. It returns right after the click, because the click may change
    // the rows and the list being walked. A missing button fails the test without stopping it.
    void press(const std::string& name) {
        settle();
        for (QToolButton* button : sheet->findChildren<QToolButton*>())
            if (button->accessibleName().toStdString() == name && !button->parentWidget()->isHidden()) {
                button->click();
                settle();
                return;
            }
        ADD_FAILURE() << "no button " << name;
    }
    QPushButton* footer(const char* name) { return sheet->findChild<QPushButton*>(QString::fromUtf8(name)); }
    std::string pickName(std::int64_t id) { return record(id).name; }

    // Declared before the dialog and so destroyed after it, because the sheet inside the dialog
    // was made with this environment.
    std::unique_ptr<AppEnvironment> environment;
    std::unique_ptr<QDialog> dialog;
    QWidget* sheet = nullptr;
    int dismissed = 0;
};

TEST_F(KitSheetTest, WithoutSlotsOnlyTheEmptyStateAndCancelCloses) {
    // No kit was begun, which is what brings up the empty state.
    openSheet();
    EXPECT_EQ(sheet->size(), QSize(560, 480));
    const auto empty = shown();
    EXPECT_TRUE(empty.empty);
    EXPECT_TRUE(empty.rows.empty());
    EXPECT_FALSE(empty.tryEnabled);
    EXPECT_FALSE(empty.saveEnabled);
    // Return would normally save; with saving disabled it must not close the sheet either.
    QTest::keyClick(dialog.get(), Qt::Key_Return);
    EXPECT_EQ(dismissed, 0);
    footer("kitCancel")->click();
    EXPECT_EQ(dismissed, 1);
}

TEST_F(KitSheetTest, RowsStepRuleOutWidenAndNarrow) {
    // The anchor has no label and a single sound; its row reads "Your pick" and offers nothing but
    // a preview. The Tom slot starts without sounds to reach the "missing" row.
    const KitSlot anchor(std::nullopt, {a}, true);
    const KitSlot snares(std::string("Snare"), {b, c}, false);
    const KitSlot toms(std::string("Tom"), {}, false);
    environment->drums.beginKit({anchor, snares, toms}, a);
    // Filled before the sheet opens, so that widening the Tom row finds its sounds. The order
    // matters: c comes first and becomes the pick.
    area<LibraryCache>(model()).kitAnySoundPools["Tom"] = {c, a};
    openSheet();

    auto rows = shown().rows;
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].position, "Your pick");
    EXPECT_EQ(rows[0].pick, pickName(a));
    EXPECT_EQ(rows[0].buttons, std::vector<std::string>{"Preview " + pickName(a)});
    EXPECT_EQ(rows[1].position, "1 of 2");
    EXPECT_EQ(rows[1].buttons, (std::vector<std::string>{"Previous Snare", "Next Snare", "Preview " + pickName(b),
                                                         "Not a Snare"}));
    EXPECT_EQ(rows[2].missing, "No Tom in this library");
    EXPECT_EQ(rows[2].buttons, std::vector<std::string>{"Choose Any Sound"});

    press("Next Snare");
    EXPECT_EQ(shown().rows[1].position, "2 of 2");
    EXPECT_EQ(shown().rows[1].pick, pickName(c));
    // Stepping wraps around, from 2 of 2 back to 1 of 2.
    press("Next Snare");
    EXPECT_EQ(shown().rows[1].position, "1 of 2");

    // The pick at this point is b. Ruling it out leaves {c}, so the row moves on to c as "1 of 1"
    // and the selection follows.
    press("Not a Snare");
    rows = shown().rows;
    EXPECT_EQ(rows[1].position, "1 of 1");
    EXPECT_EQ(rows[1].pick, pickName(c));
    EXPECT_EQ(environment->selectionState.selectedID(), std::optional<std::int64_t>(c));
    // With one sound left the step wraps onto itself, and the pick stays.
    press("Next Snare");
    EXPECT_EQ(shown().rows[1].pick, pickName(c));

    press("Choose Any Sound");
    rows = shown().rows;
    // The Snare row already holds c, so a sound picked in one slot may be picked in another too.
    EXPECT_EQ(rows[2].pick, pickName(c));
    EXPECT_EQ(rows[2].position, "1 of 2");
    EXPECT_EQ(rows[2].buttons.back(), "Only Tom");
    // Narrowing brings back the slot's own list, which is still empty, so the row is missing
    // again.
    press("Only Tom");
    EXPECT_EQ(shown().rows[2].missing, "No Tom in this library");
}

// A real kit's file names are longer than the row's room: the names give
// way, ending in "…" with the whole name as the tooltip, and no button of
// the row is cut or pushed behind a sideways scroll.
TEST_F(KitSheetTest, LongNamesGiveWayToTheRowsButtons) {
    const std::string longName = "Colombo Acoustic Snare Rimshot Velocity 127 Room Microphones";
    // Both sounds get the long name, with their ids added to keep them apart.
    for (const std::int64_t id : {b, c})
        area<LibraryDataCoordinator>(model()).mutate(id, [&](SampleRecord& changed) {
            changed.name = longName + " " + std::to_string(id);
            changed.relPath = "Colombo Acoustic Drumkit/Snares and Rimshots/" + changed.name + ".flac";
        });
    environment->drums.beginKit({KitSlot(std::nullopt, {a}, true), KitSlot(std::string("Snare"), {b, c}, false),
                                 KitSlot(std::string("Clap"), {}, false)},
                                a);
    area<LibraryCache>(model()).kitAnySoundPools["Clap"] = {c};
    openSheet();
    // The widened Clap row now shows a long name too, next to its "Only Clap" text button, the row
    // with the least room to spare.
    press("Choose Any Sound");

    auto* rows = sheet->findChild<QScrollArea*>(QStringLiteral("kitRows"));
    ASSERT_NE(rows, nullptr);
    // Content no wider than the viewport means there is nothing to scroll sideways to.
    EXPECT_LE(rows->widget()->width(), rows->viewport()->width());
    // Counts the buttons checked, so that the loops cannot pass by finding none. The anchor's row
    // brings one and the Snare row four; the widened Clap row has to supply the rest of the eight.
    int seen = 0;
    for (QWidget* row : sheet->findChildren<QWidget*>(QStringLiteral("kitRow"))) {
        if (row->isHidden()) continue;
        for (QToolButton* button : row->findChildren<QToolButton*>()) {
            ++seen;
            EXPECT_LE(button->geometry().right(), row->width()) << button->accessibleName().toStdString();
            // Text buttons must also be wide enough for their words, while icon buttons have no
            // text to cut.
            if (button->toolButtonStyle() == Qt::ToolButtonTextOnly) {
                EXPECT_GE(button->width(), button->fontMetrics().horizontalAdvance(button->text()))
                    << button->text().toStdString();
            }
        }
    }
    EXPECT_GE(seen, 8);
    int elided = 0;
    // Found by tooltip, since the label's own text has been shortened. At least two are expected,
    // one for the Snare row and one for the Clap row.
    for (QLabel* label : sheet->findChildren<QLabel*>())
        if (label->toolTip().startsWith(QString::fromStdString(longName))) {
            ++elided;
            EXPECT_TRUE(label->text().endsWith(QChar(0x2026))) << label->text().toStdString();
            EXPECT_LE(label->geometry().right(), label->parentWidget()->width());
        }
    EXPECT_GE(elided, 2);
}

TEST_F(KitSheetTest, ReturnSeedsACollectionWithThePicksInSlotOrder) {
    // The Kick slot's pick is its first sound, c, and the Tom slot has none, so the seed is {b,
    // c}: an empty slot is skipped and the unpicked a stays out.
    environment->drums.beginKit({KitSlot(std::nullopt, {b}, true), KitSlot(std::string("Kick"), {c, a}, false),
                                 KitSlot(std::string("Tom"), {}, false)},
                                b);
    openSheet();
    EXPECT_TRUE(shown().saveEnabled);
    QTest::keyClick(dialog.get(), Qt::Key_Return);
    settle();
    EXPECT_EQ(environment->collections.newCollectionSeed(), (std::vector<std::int64_t>{b, c}));
    EXPECT_EQ(dismissed, 1);
}

TEST_F(KitSheetTest, TryInDrumMachineLoadsTheKitAndCloses) {
    environment->drums.beginKit({KitSlot(std::nullopt, {b}, true), KitSlot(std::string("Kick"), {c, a}, false)}, b);
    openSheet();
    footer("kitTry")->click();
    settle();
    // One track per slot, in slot order, so index 1 is the Kick slot with its pick c. The size
    // check is fatal because that index is read next.
    ASSERT_EQ(environment->drums.pattern().tracks.size(), 2u);
    EXPECT_EQ(environment->drums.pattern().tracks[1].sampleID, c);
    EXPECT_EQ(dismissed, 1);
}

}  // namespace
}  // namespace velk
