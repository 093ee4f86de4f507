// The sample editor panel on the offscreen platform over the sound-edit
// model: what each presentation and selection shows, the header's controls,
// and the trim, cue, tag and edit panels driven through their widgets.

#include <gtest/gtest.h>

#include <QAccessible>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

#include "FieldRecordingViewFixture.hpp"
#include "VelkCore/State/Editor/EditorState.hpp"
#include "VelkCore/State/Library/SelectionState.hpp"
#include "VelkCore/State/Music/DrumState.hpp"
#include "VelkCore/Support/State/Preferences.hpp"
#include "VelkCore/Storage/Store/Areas/Tags/LibrarySoundTags.hpp"
#include "VelkStudio/Coordination/Cues/CueCoordinator.hpp"
#include "VelkStudio/Coordination/Editor/EditorCoordinator.hpp"
#include "VelkStudio/Coordination/Playback/PlaybackCoordinator.hpp"
#include "VelkStudio/Coordination/Trims/TrimCoordinator.hpp"
#include "VelkStudio/Views/Editor/SampleEditorPanel.hpp"
#include "VelkStudio/Views/ViewFactory.hpp"
#include "VelkStudio/Coordination/SamplePacks/SamplePackCoordinator.hpp"

namespace velk {
namespace {

using Presentation = SampleEditorDrawer::Presentation;
using Strings = std::vector<std::string>;

// Drives the real editor panel over three two-second sounds and compares what it shows with the
// state behind it. A test changes the model or presses a widget, lets the queue and Qt's events
// run, then reads a snapshot of the panel, the undo names, the preferences or the player's
// requests. The cue, tag and edit fixtures further down build on this one and add their own
// selection and helpers. The window stays unshown except where layout or keyboard focus matters,
// so lookups by label ask whether a button is visible relative to the panel.
class SampleEditorPanelTest : public test::FieldRecordingViewFixture {
protected:
    // The base SetUp comes first because it makes the environment and the window that the panel is
    // built from.
    void SetUp() override {
        FieldRecordingViewFixture::SetUp();
        for (const std::int64_t id : {a, b, c}) setDuration(id, 2);
        panel = &SampleEditorPanel::make(*environment, library.queue, window.get());
        panel->widget()->setGeometry(0, 0, 900, 700);
        window->resize(900, 700);
    }

    // The queue runs twice because handling Qt's events in between can put new work on it.
    void settle() {
        library.queue.runPending();
        QApplication::processEvents();
        library.queue.runPending();
    }
    // Writes the presentation straight into the drawer and leaves the tool and the help setting as
    // they were.
    void present(Presentation presentation) {
        editor().updateDrawer([&](SampleEditorDrawer& drawer) { drawer.presentation = presentation; });
        settle();
    }
    void openOn(std::optional<WaveformTool> tool, bool help = false) {
        editor().updateDrawer([&](SampleEditorDrawer& drawer) {
            drawer.open();
            drawer.select(tool);
            drawer.isHelpExpanded = help;
        });
        settle();
    }
    // Settles first, so a test can change the model and read the panel on the next line.
    SampleEditorShown shown() {
        settle();
        return panel->shown();
    }
    // A missing widget is reported under its name and comes back null. The check is not a fatal
    // one because those work only in functions that return nothing.
    template <class Widget = QToolButton>
    Widget* named(const char* name) {
        auto* found = panel->widget()->findChild<Widget*>(QString::fromUtf8(name));
        EXPECT_TRUE(found) << name;
        return found;
    }
    // Matches the accessible name, the text or the tooltip and returns the first hit, so with
    // several rows a shared label such as "Change Sound" finds one row's button. Buttons hidden
    // within the panel are skipped, and the test holds even while the window itself is not shown.
    QToolButton* accessible(const QString& name) {
        for (QToolButton* button : panel->widget()->findChildren<QToolButton*>())
            if ((button->accessibleName() == name || button->text() == name || button->toolTip() == name) &&
                button->isVisibleTo(panel->widget()))
                return button;
        ADD_FAILURE() << name.toStdString();
        return nullptr;
    }
    // A null button ends this helper but not the calling test. A disabled button ignores click(),
    // so pressing it changes nothing.
    void press(QToolButton* button) {
        ASSERT_TRUE(button);
        button->click();
        settle();
    }
    Preferences& defaults() { return editor().defaults(); }
    // Whether the list's rows overflow its height, once laid out on screen.
    bool scrolls(const char* list) {
        // Shown first because the scroll bar's maximum depends on a real layout; before that it
        // says nothing about overflow.
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        settle();
        return named<QScrollArea>(list)->verticalScrollBar()->maximum() > 0;
    }

    SampleEditorPanel* panel = nullptr;
};

TEST_F(SampleEditorPanelTest, ReplacesTheInterimDrawer) {
    EXPECT_FALSE(ViewFactory::isPlaceholder(ViewKind{"sampleEditor"}));
    QWidget* made = ViewFactory::make(ViewKind{"sampleEditor"}, *environment, library.queue, window.get());
    EXPECT_EQ(made->objectName(), QStringLiteral("sampleEditor"));
    EXPECT_TRUE(SampleEditorPanel::of(made));
}

TEST_F(SampleEditorPanelTest, ClosedTakesNoSpaceAndCompactIsOneStripWhateverTheSelection) {
    present(Presentation::closed);
    EXPECT_TRUE(panel->widget()->isHidden());
    // The height limit is checked as well as the hidden flag, so that a closed panel leaves no gap
    // in a layout.
    EXPECT_EQ(panel->widget()->maximumHeight(), 0);

    // One round without a focused sound and one with a: the strip must come out the same.
    for (const std::optional<std::int64_t> focused : {std::optional<std::int64_t>(), std::optional(a)}) {
        area<FocusCoordinator>(model()).select(focused, false, false, false);
        present(Presentation::compact);
        EXPECT_FALSE(panel->widget()->isHidden());
        EXPECT_FALSE(named<QWidget>("editorCompact")->isHidden());
        EXPECT_TRUE(named<QWidget>("editorHeader")->isHidden());
        EXPECT_TRUE(named<QWidget>("editorBody")->isHidden());
        const auto texts = named<QWidget>("editorCompact")->findChildren<QLabel*>();
        // Exactly one label, so the focused sound's name does not appear beside the prompt in the
        // second round.
        ASSERT_EQ(texts.size(), 1);
        EXPECT_EQ(texts[0]->text(), QStringLiteral("Select a sample to edit it here."));
        QToolButton* close = named<QWidget>("editorCompact")->findChild<QToolButton*>("closeEditor");
        ASSERT_TRUE(close);
        EXPECT_EQ(close->toolTip(), QStringLiteral("Close the sample editor"));
    }
}

TEST_F(SampleEditorPanelTest, OpenWithoutASampleDisablesItsGroupsAndShowsThePlaceholder) {
    openOn(WaveformTool::tag);
    const auto s = shown();
    EXPECT_EQ(s.presentation, "open");
    EXPECT_FALSE(s.header.playEnabled);
    EXPECT_FALSE(s.header.displaysEnabled);
    // One check for three buttons: it fails as soon as one of them is enabled.
    EXPECT_FALSE(s.header.zoomOut || s.header.zoomIn || s.header.fit);
    EXPECT_EQ(s.header.name, std::nullopt);
    EXPECT_EQ(s.header.tools, (Strings{"trim", "cue"}));
    EXPECT_EQ(s.body, "placeholder");
    EXPECT_FALSE(named<QWidget>("editorPlaceholder")->isHidden());
}

TEST_F(SampleEditorPanelTest, SeveralSelectedInTheListNameTheFocusedOneAndShowThePlaceholder) {
    openOn(WaveformTool::trim);
    // Two ids are selected while one is focused. The header can name and play the focused sound,
    // but the body shows no editor for a choice of two.
    area<SelectionState>(model()).setIDs({a, b});
    area<FocusCoordinator>(model()).select(a, false, false, true);
    const auto s = shown();
    EXPECT_EQ(s.header.name, "a");
    EXPECT_TRUE(s.header.playEnabled);
    EXPECT_TRUE(s.header.displaysEnabled);
    EXPECT_EQ(s.body, "placeholder");
}

TEST_F(SampleEditorPanelTest, ASoundThatIsNoFieldRecordingOffersNoTagToolButKeepsItsHint) {
    selectSample(a);
    // The tag tool is chosen in the drawer although this sound has no button for it. The header
    // therefore shows no chosen tool, while the hint still follows the drawer's choice.
    openOn(WaveformTool::tag, true);
    const auto s = shown();
    EXPECT_EQ(s.header.tools, (Strings{"trim", "cue"}));
    EXPECT_EQ(s.header.tool, std::nullopt);
    EXPECT_EQ(s.hint, "Drag across the sound to tag it.");
    EXPECT_EQ(s.tags, std::nullopt);
    EXPECT_EQ(s.body, "editor");
}

TEST_F(SampleEditorPanelTest, DisplayTogglesStoreOnlyAChangeAndAskForTheSpectrogram) {
    selectSample(a);
    openOn(std::nullopt);
    // Cleared so that a write would be noticed: pressing the display that is already on must not
    // bring the key back.
    defaults().remove(EditorCoordinator::editorDisplayKey);
    press(named("display.waveform"));
    EXPECT_FALSE(defaults().contains(EditorCoordinator::editorDisplayKey));
    EXPECT_EQ(editor().spectrogramPicture().phase(), EditorPicturePhase::nothing);
    EXPECT_EQ(shown().header.display, "waveform");  // the toggle stays on

    press(named("display.spectrogram"));
    EXPECT_EQ(defaults().string(EditorCoordinator::editorDisplayKey), "spectrogram");
    // Checks that a picture was asked for and not that it is ready, so the result does not hang on
    // how far the work has got.
    EXPECT_NE(editor().spectrogramPicture().phase(), EditorPicturePhase::nothing);
    EXPECT_EQ(shown().header.display, "spectrogram");
}

TEST_F(SampleEditorPanelTest, PressingTheChosenToolSwitchesItOffAndTheHintFollowsTheDisplay) {
    selectSample(a);
    openOn(WaveformTool::cue, true);
    EXPECT_EQ(shown().header.tool, "cue");
    press(named("tool.cue"));
    EXPECT_EQ(editor().drawer().tool, std::nullopt);
    EXPECT_EQ(shown().header.tool, std::nullopt);
    EXPECT_EQ(shown().hint, "Click the waveform to play from there.");
    // With no tool chosen the hint describes playing, and its wording follows the display.
    editor().updateDrawer([](SampleEditorDrawer& d) { d.selectDisplay(WaveformDisplay::spectrogram); });
    EXPECT_EQ(shown().hint, "Click the spectrogram to play from there.");
    press(named("tool.trim"));
    EXPECT_EQ(shown().header.tool, "trim");
}

TEST_F(SampleEditorPanelTest, InstructionsButtonOrHintLine) {
    selectSample(a);
    openOn(WaveformTool::trim, false);
    auto s = shown();
    EXPECT_TRUE(s.header.instructionsButton);
    EXPECT_EQ(s.hint, std::nullopt);
    EXPECT_EQ(named("editorInstructions")->toolTip(), QStringLiteral("Show the editor's instructions"));
    // The button and the hint line take turns: pressing it removes the button, brings the hint and
    // stores the choice.
    press(named("editorInstructions"));
    s = shown();
    EXPECT_FALSE(s.header.instructionsButton);
    EXPECT_EQ(s.hint, "Drag the green markers to trim.");
    EXPECT_EQ(defaults().boolValue(EditorCoordinator::editorHelpKey), true);
}

TEST_F(SampleEditorPanelTest, ZoomButtonsFollowTheTimeline) {
    selectSample(a);
    openOn(std::nullopt);
    auto s = shown();  // the whole recording in view
    EXPECT_TRUE(s.header.zoomIn);
    EXPECT_FALSE(s.header.zoomOut);
    EXPECT_FALSE(s.header.fit);
    // Eight presses are enough to reach the limit. Once the button is disabled the remaining ones
    // have no effect, so the count need not be exact.
    for (int k = 0; k < 8; ++k) press(named("zoom.Zoom In"));
    s = shown();
    EXPECT_FALSE(s.header.zoomIn);  // at 64x
    EXPECT_TRUE(s.header.zoomOut);
    press(named("zoom.Fit"));
    EXPECT_TRUE(shown().header.zoomIn);
}

TEST_F(SampleEditorPanelTest, PlayButtonStopsWhileAnySoundPlays) {
    selectSample(a);
    openOn(std::nullopt);
    EXPECT_EQ(shown().header.playSymbol, "play.fill");
    PlaybackState playing;
    playing.playing = PlaybackState::Playing{b, 0};
    // The sound playing is b while a is selected, which shows that the button follows playback and
    // not the selection.
    playing.duration = 2;
    area<PlaybackCoordinator>(model()).setPlayback(playing);
    EXPECT_EQ(shown().header.playSymbol, "stop.fill");
}

TEST_F(SampleEditorPanelTest, EitherCloseButtonClosesAndStoresIt) {
    selectSample(a);
    for (const Presentation from : {Presentation::compact, Presentation::open}) {
        // Sets the presentation again in each round, because the round before ended with the panel
        // closed.
        present(from);
        // Both bars have a button called closeEditor, so the search starts from the bar under test
        // and not from the panel.
        QWidget* bar = named<QWidget>(from == Presentation::open ? "editorHeader" : "editorCompact");
        press(bar->findChild<QToolButton*>("closeEditor"));
        EXPECT_EQ(editor().drawer().presentation, Presentation::closed);
        EXPECT_EQ(defaults().boolValue(EditorCoordinator::editorOpenKey), false);
        EXPECT_TRUE(panel->widget()->isHidden());
    }
}

// Trim panel.

TEST_F(SampleEditorPanelTest, TrimPanelShowsTheKeptRangeAndTheNearestFade) {
    selectSample(a);
    openOn(WaveformTool::trim);
    // A stored fade shows as the nearest choice. 0.6 is 0.35 from 250 ms and 0.4 from 1 s, so it
    // shows 250 ms; 0.625 is 0.375 from both, and the tie goes to the shorter one.
    const struct {
        double fade;
        const char* shown;
    } fades[] = {{0.6, "250 ms"}, {0.625, "250 ms"}, {0.1, "50 ms"}, {0.025, "Short"}, {1, "1 s"}};
    for (const auto& f : fades) {
        area<TrimCoordinator>(model()).setTrim(SampleTrim(0, 2, f.fade), a, "Trim");
        EXPECT_EQ(shown().trim.fade, f.shown) << f.fade;
    }
    // Made longer so that these fades fit. 2 s lies halfway between 1 s and 3 s and takes the
    // shorter, while 10 s is past the longest choice and shows that one.
    setDuration(a, 12);
    for (const auto& [fade, title] : {std::pair{2.0, "1 s"}, std::pair{10.0, "3 s"}}) {
        area<TrimCoordinator>(model()).setTrim(SampleTrim(0, 12, fade), a, "Trim");
        EXPECT_EQ(shown().trim.fade, title);
    }
    setDuration(a, 2);
    area<TrimCoordinator>(model()).setTrim(SampleTrim(0, 2, 1), a, "Trim");
    auto s = shown();
    EXPECT_EQ(s.trim.line, "0:00.000 – 0:02.000 (2.00s of 2.00s)");
    EXPECT_EQ(s.trim.buttons, (Strings{"Remove Trim", "Copy To…", "Add to Drum Machine"}));

    // A gain change over the full range is stored like a trim but cuts nothing, so the trim panel
    // must still say the sound is whole and offer no buttons.
    SampleEdit louder;
    louder.gainDB = 3;
    area<TrimCoordinator>(model()).setTrim(SampleTrim(0, 2, 0, louder), a, "Trim");
    s = shown();
    EXPECT_EQ(s.trim.line, "Whole sound · 2.00s");
    EXPECT_EQ(s.trim.fade, std::nullopt);
    EXPECT_TRUE(s.trim.buttons.empty());

    // With a length of zero there is no duration to print, and the line drops that part.
    setDuration(b, 0);
    selectSample(b);
    EXPECT_EQ(shown().trim.line, "Whole sound");
}

TEST_F(SampleEditorPanelTest, ChoosingAFadeStoresItAsTheKeptLengthAllows) {
    selectSample(a);
    openOn(WaveformTool::trim);
    area<TrimCoordinator>(model()).setTrim(SampleTrim(0.5, 1, 0.05), a, "Trim");
    settle();
    auto* fade = named<QComboBox>("fadeOut");
    ASSERT_TRUE(fade);
    // Setting the index in code does not send activated, which Qt keeps for a choice by the user,
    // so the signal is sent by hand on the next line.
    fade->setCurrentIndex(4);
    fade->activated(4);  // "3 s", as the user picks it
    EXPECT_EQ(undoNames().back(), "Trim");
    // Three seconds cannot fit in the half second kept. Even a fade as long as that half second
    // would show as 250 ms, being 0.25 from it and 0.5 from 1 s.
    EXPECT_EQ(shown().trim.fade, "250 ms");

    area<TrimCoordinator>(model()).setTrim(SampleTrim(0, 2, 1), a, "Trim");
    settle();
    fade->activated(0);  // "Short" on the whole sound leaves no trim
    const auto s = shown();
    EXPECT_EQ(s.trim.fade, std::nullopt);
    EXPECT_TRUE(s.trim.buttons.empty());
}

TEST_F(SampleEditorPanelTest, TrimButtonsRemoveCopyAndAddToDrums) {
    selectSample(a);
    openOn(WaveformTool::trim);
    area<TrimCoordinator>(model()).setTrim(SampleTrim(0.5, 1.5, 0.25), a, "Trim");
    settle();
    auto& exports = area<SamplePackCoordinator>(model());
    press(accessible(QStringLiteral("Copy To…")));
    EXPECT_EQ(exports.exportIDs(), (std::vector<std::int64_t>{a}));
    EXPECT_TRUE(exports.showExport());
    // Closed again so that the second press has to raise the sheet itself.
    exports.setShowExport(false);
    // The same id is already stored, so a second press must not write it again. The observation
    // would fire on a write, and it must still be active after the press.
    const Observation watch =
        Observation::track([&] { (void)exports.exportIDs(); }, [] { ADD_FAILURE() << "exportIDs written again"; });
    press(accessible(QStringLiteral("Copy To…")));
    EXPECT_TRUE(watch.isActive());
    EXPECT_TRUE(exports.showExport());

    press(accessible(QStringLiteral("Add to Drum Machine")));
    const auto& tracks = area<DrumState>(model()).pattern().tracks;
    ASSERT_FALSE(tracks.empty());
    EXPECT_EQ(tracks.back().sampleID, a);

    // Pressed last because these buttons are there only while the sound has a trim.
    press(accessible(QStringLiteral("Remove Trim")));
    EXPECT_EQ(undoNames().back(), "Remove Trim");
    EXPECT_EQ(shown().trim.line, "Whole sound · 2.00s");
}

// Cue panel.

class CuePanelTest : public SampleEditorPanelTest {
protected:
    // The file name is set before the base SetUp builds the library from it, which makes c a sound
    // that is not a WAV.
    void SetUp() override {
        thirdFile = "c.aif";
        SampleEditorPanelTest::SetUp();
    }
    // Places cues at 4,410, 8,820, 13,230 frames and so on, a tenth of a second apart at 44,100
    // frames a second. The count starts over on each call, so a second call repeats the earlier
    // positions. A sound must be selected first, since the cue goes to it and the result is
    // dereferenced.
    std::vector<CuePoint> addCues(int count) {
        std::vector<CuePoint> added;
        for (int k = 0; k < count; ++k)
            added.push_back(*area<CueCoordinator>(model()).addCue(static_cast<std::int64_t>(4'410 * (k + 1))));
        settle();
        return added;
    }
    // Goes from the numbered badge up to its row and down to the text field, so a label is found
    // by its cue's number. Null when there is no such badge.
    QLineEdit* labelOf(int number) {
        QToolButton* badge = accessible(QStringLiteral("Play cue %1").arg(number));
        return badge ? badge->parentWidget()->findChild<QLineEdit*>() : nullptr;
    }
};

TEST_F(CuePanelTest, ListHeightNoteAndEmptyText) {
    selectSample(a);
    openOn(WaveformTool::cue);
    auto s = shown();
    EXPECT_TRUE(s.cues.rows.empty());
    EXPECT_EQ(s.cues.listHeight, 0);
    EXPECT_EQ(s.cues.note, std::nullopt);
    EXPECT_TRUE(named<QScrollArea>("cueList")->isHidden());

    addCues(3);
    // Three rows of 26 make 78.
    EXPECT_EQ(shown().cues.listHeight, 78);
    EXPECT_FALSE(scrolls("cueList"));
    addCues(4);
    // Three cues and four more make seven rows, even though three positions occur twice. Seven
    // rows would need 182, but the list stops at 156, the height of six, and scrolls.
    s = shown();
    EXPECT_EQ(s.cues.rows.size(), 7u);
    EXPECT_EQ(s.cues.listHeight, 156);
    EXPECT_TRUE(scrolls("cueList"));

    selectSample(c);
    addCues(1);
    EXPECT_EQ(shown().cues.note, "Only WAV files can hold cues, so these stay in Tessmere.");
}

TEST_F(CuePanelTest, AddTitleFollowsTheStartMarker) {
    selectSample(a);
    openOn(WaveformTool::cue);
    // 66,150 frames at 44,100 a second are 1.5 seconds.
    editor().setStartMarkerFrame(66'150);
    EXPECT_EQ(shown().cues.add, "Add Cue at 0:01.500");
    press(named("addCue"));
    EXPECT_EQ(undoNames().back(), "Add Cue");
    auto s = shown();
    // Once the cue is added the title no longer carries a time.
    EXPECT_EQ(s.cues.add, "Add Cue");
    ASSERT_EQ(s.cues.rows.size(), 1u);
    EXPECT_EQ(s.cues.rows[0].time, "0:01.500");
}

TEST_F(CuePanelTest, RemovingTheMiddleCueRenumbersAndKeepsTheOtherRows) {
    selectSample(a);
    openOn(WaveformTool::cue);
    addCues(3);
    // Counts the row widgets built so far. If it is unchanged after the removal, the remaining
    // rows were kept and renumbered, not made again.
    const int made = panel->rowsMade();
    ASSERT_TRUE(accessible(QStringLiteral("Remove Cue 1")));
    press(accessible(QStringLiteral("Remove Cue 2")));
    EXPECT_EQ(undoNames().back(), "Remove Cue");
    const auto s = shown();
    ASSERT_EQ(s.cues.rows.size(), 2u);
    EXPECT_EQ(s.cues.rows[0].number, 1);
    EXPECT_EQ(s.cues.rows[1].number, 2);
    // The third cue, at 13,230 frames or 0.3 seconds, has moved up to number 2.
    EXPECT_EQ(s.cues.rows[1].time, "0:00.300");
    EXPECT_EQ(panel->rowsMade(), made);

    press(accessible(QStringLiteral("Play cue 2")));
    EXPECT_TRUE(shown().cues.rows[1].selected);
    EXPECT_FALSE(shown().cues.rows[0].selected);
}

TEST_F(CuePanelTest, ALabelCommitsOnceWhenItDiffersAndSurvivesOtherRedraws) {
    selectSample(a);
    openOn(WaveformTool::cue);
    addCues(2);
    // The window must be shown and active, or the fields would not get and lose keyboard focus,
    // which the commit below depends on.
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    const auto steps = undoNames().size();

    QLineEdit* field = labelOf(1);
    ASSERT_TRUE(field);
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Return);  // the stored text: nothing
    settle();
    EXPECT_EQ(undoNames().size(), steps);

    QTest::keyClicks(field, "Drop");
    // From here a playback change forces a redraw while "Drop" is typed but not yet stored.
    // Rebuilding the row would lose the text, so both the text and the count of rows made must
    // stay.
    const int made = panel->rowsMade();
    PlaybackState playing;
    playing.playing = PlaybackState::Playing{a, 0};
    playing.duration = 2;
    area<PlaybackCoordinator>(model()).setPlayback(playing);
    settle();
    EXPECT_EQ(field->text(), QStringLiteral("Drop"));  // the same field, still typed in
    EXPECT_EQ(panel->rowsMade(), made);

    labelOf(2)->setFocus();  // a click elsewhere
    settle();
    // Leaving the field stores the whole word as one undo step, not one for each letter.
    ASSERT_EQ(undoNames().size(), steps + 1);
    EXPECT_EQ(undoNames().back(), "Rename Cue");
    EXPECT_EQ(editor().cues()[0].label, "Drop");
    EXPECT_EQ(editor().cues()[1].label, "");
    // The second label still equals its stored text, so Return in it must add no further step.
    QTest::keyClick(labelOf(2), Qt::Key_Return);
    settle();
    EXPECT_EQ(undoNames().size(), steps + 1);
}

// Tag panel.

class TagPanelTest : public SampleEditorPanelTest {
protected:
    // The base gives a two seconds; this makes it a 20-second field recording before it is
    // selected, which leaves room for the tags. The trim tool is chosen so that the tag tool
    // starts switched off.
    void SetUp() override {
        SampleEditorPanelTest::SetUp();
        makeFieldRecording(a, 20);
        selectSample(a);
        openOn(WaveformTool::trim);
    }
    // Looks in the button's menu without opening it, so the button must have one. A title that is
    // not there fails the test and returns null.
    QAction* choice(QToolButton* button, const QString& title) {
        for (QAction* action : button->menu()->actions())
            if (action->text() == title) return action;
        ADD_FAILURE() << title.toStdString();
        return nullptr;
    }
};

TEST_F(TagPanelTest, OnlyForFieldRecordingsWithTheListHeightAndTheEmptyNote) {
    auto s = shown();
    ASSERT_TRUE(s.tags);
    // The empty list has two texts: this one while another tool is chosen, and the one below once
    // the tag tool is on.
    EXPECT_EQ(s.tags->note, "No tags yet. Choose the Tag tool to add one.");
    EXPECT_EQ(s.tags->listHeight, 0);
    press(named("tool.tag"));
    EXPECT_EQ(shown().tags->note, "No tags yet. Drag across the sound to tag it.");

    // Tags run from k to k + 0.5 seconds, so the row at index 1 reads 1.0 to 1.5.
    for (int k = 0; k < 3; ++k) storeTag(k, k + 0.5);
    s = shown();
    EXPECT_EQ(s.tags->listHeight, 78);
    EXPECT_EQ(s.tags->note, std::nullopt);
    ASSERT_EQ(s.tags->rows.size(), 3u);
    EXPECT_EQ(s.tags->rows[1].range, "0:01.000 – 0:01.500");
    EXPECT_FALSE(scrolls("tagList"));
    for (int k = 3; k < 6; ++k) storeTag(k, k + 0.5);
    // Six rows of 26 would need 156. The list stops at 150, so unlike the three rows before it has
    // to scroll.
    EXPECT_EQ(shown().tags->listHeight, 150);
    EXPECT_TRUE(scrolls("tagList"));

    // A plain sound has no tag section, which differs from a section with an empty list.
    selectSample(b);
    EXPECT_EQ(shown().tags, std::nullopt);
}

TEST_F(TagPanelTest, TheChooserStoresTheSoundAndFallsBackToBirds) {
    EXPECT_EQ(shown().tags->chooser, "Birds");
    QToolButton* chooser = named("tagChooser");
    ASSERT_TRUE(chooser);
    choice(chooser, QStringLiteral("Rain"))->trigger();
    EXPECT_EQ(defaults().string(EditorState::soundTagNameKey), "Rain");
    EXPECT_EQ(shown().tags->chooser, "Rain");
    // The name is accepted as the chosen one, but the chooser shows a sound from its own list
    // instead.
    editor().setChosenSoundTagSound("No such sound");
    EXPECT_EQ(shown().tags->chooser, "Birds");
    detect(0, "Wind", 2, 6);  // the first sound heard comes before the fallback
    editor().setChosenSoundTagSound("Still no such sound");
    EXPECT_EQ(shown().tags->chooser, "Wind");
}

TEST_F(TagPanelTest, RowsPlayRenameAndRemove) {
    const std::int64_t first = storeTag(1, 2, "Rain");
    storeTag(3, 4);
    settle();
    const auto steps = undoNames().size();
    // The first match belongs to the first row, whose tag is Rain. Picking Rain again must
    // therefore add no undo step.
    QToolButton* change = accessible(QStringLiteral("Change Sound"));
    ASSERT_TRUE(change);
    choice(change, QStringLiteral("Rain"))->trigger();  // its present sound
    settle();
    EXPECT_EQ(undoNames().size(), steps);

    // Emptied so that the single request counted below comes from this press.
    player().requests.clear();
    press(accessible(QStringLiteral("Play from 0:01.000 to 0:02.000")));
    EXPECT_EQ(editor().selectedSoundTagID(), first);
    EXPECT_EQ(player().requests.size(), 1u);
    EXPECT_TRUE(shown().tags->rows[0].selected);

    // A click on the row outside its buttons selects its tag.
    QToolButton* second = accessible(QStringLiteral("Play from 0:03.000 to 0:04.000"));
    ASSERT_TRUE(second);
    QWidget* row = second->parentWidget();
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() / 2, row->height() / 2));
    settle();
    EXPECT_TRUE(shown().tags->rows[1].selected);
    EXPECT_FALSE(shown().tags->rows[0].selected);

    press(accessible(QStringLiteral("Remove this tag")));
    EXPECT_EQ(undoNames().back(), "Remove Tag");
    EXPECT_EQ(shown().tags->rows.size(), 1u);
}

// A tag row is a button for screen readers and the keyboard: pressing it,
// either way, selects its tag as a click on the row does.
TEST_F(TagPanelTest, RowsAreButtonsThatTakeFocusAndSelectTheirTag) {
    const std::int64_t first = storeTag(1, 2, "Rain");
    const std::int64_t second = storeTag(3, 4);
    settle();
    QWidget* firstRow = accessible(QStringLiteral("Play from 0:01.000 to 0:02.000"))->parentWidget();
    QWidget* secondRow = accessible(QStringLiteral("Play from 0:03.000 to 0:04.000"))->parentWidget();
    // Uses the interface a screen reader would. The second row is pressed this way first and the
    // first row by key after it, so the selection has to move both times and neither check can
    // pass on an old state.
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(secondRow);
    ASSERT_TRUE(face);
    EXPECT_EQ(face->role(), QAccessible::Button);
    EXPECT_EQ(face->text(QAccessible::Name), QStringLiteral("Sound tag"));
    ASSERT_TRUE(face->actionInterface());
    face->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    settle();
    EXPECT_EQ(editor().selectedSoundTagID(), second);

    // Strong focus lets the row be reached with Tab as well as by a click.
    EXPECT_EQ(firstRow->focusPolicy(), Qt::StrongFocus);
    QTest::keyClick(firstRow, Qt::Key_Space);
    settle();
    EXPECT_EQ(editor().selectedSoundTagID(), first);
    EXPECT_TRUE(shown().tags->rows[0].selected);
}

// Edit panel.

class EditPanelTest : public SampleEditorPanelTest {
protected:
    // The requests are cleared last, so that tests count from zero whatever selecting and opening
    // have asked of the player.
    void SetUp() override {
        SampleEditorPanelTest::SetUp();
        selectSample(a);
        openOn(WaveformTool::trim);
        player().requests.clear();
    }
    QSlider* slider(const char* name) { return named<QSlider>(name); }
    // Imitates a mouse drag: while the slider is held down its values change without a commit, and
    // letting go sends the release that stores the last one. A single step in the list works too.
    void drag(QSlider* moved, const std::vector<int>& steps) {
        moved->setSliderDown(true);
        for (const int step : steps) moved->setValue(step);
        moved->setSliderDown(false);  // the release
        settle();
    }
    void storeEdit(const SampleEdit& edit) {
        area<FocusCoordinator>(model()).setEdit(edit, false);
        settle();
    }
};

TEST_F(EditPanelTest, ADragCommitsOnceOnReleaseAndEachKeyStepOnce) {
    named("editDisclosure")->click();
    const auto steps = undoNames().size();
    // The middle, 5,000, is no change, and 2,500 steps above it are 12 semitones. Three values
    // pass by, but one undo step and one playback follow.
    drag(slider("Speed"), {6'000, 7'000, 7'500});
    EXPECT_EQ(undoNames().size(), steps + 1);
    EXPECT_EQ(undoNames().back(), "Edit Sound");
    EXPECT_EQ(player().requests.size(), 1u);
    EXPECT_EQ(shown().edit.speed, "+12.0 st");

    // A key press has no release to wait for, so each one commits and plays. With the drag that
    // makes three steps and three requests.
    QTest::keyClick(slider("Volume"), Qt::Key_Right);
    QTest::keyClick(slider("Volume"), Qt::Key_Right);
    settle();
    EXPECT_EQ(undoNames().size(), steps + 3);
    EXPECT_EQ(player().requests.size(), 3u);
}

TEST_F(EditPanelTest, EditedAndOriginalPlayTheSound) {
    area<TrimCoordinator>(model()).setTrim(SampleTrim(0.5, 1.5, 0), a, "Trim");
    named("editDisclosure")->click();
    player().requests.clear();
    press(accessible(QStringLiteral("Edited")));  // the trimmed sound
    press(accessible(QStringLiteral("Original")));  // the whole file
    // The edited sound is requested with a region, the half-second to second-and-a-half trim; the
    // original is requested without one and so plays in full.
    ASSERT_EQ(player().requests.size(), 2u);
    EXPECT_TRUE(player().requests[0].region);
    EXPECT_FALSE(player().requests[1].region);
    // The trim is still the last undo step: listening adds none.
    EXPECT_EQ(undoNames().back(), "Trim");
}

TEST_F(EditPanelTest, NearZeroAndFarFilterEndsShowOffAndStoreNothing) {
    // Eight steps at 12 semitones per 2,500 are about 0.04, which counts as no change: the stored
    // speed is exactly 0 and not the small rest.
    drag(slider("Speed"), {5'000 + 8});  // +0.04 st
    EXPECT_EQ(shown().edit.speed, "off");
    EXPECT_EQ(area<FocusCoordinator>(model()).selectedEdit().speedSemitones, 0);
    // Close to the top a low-pass cuts next to nothing, and the same goes for a high-pass close to
    // the bottom. Both are stored as no filter, not as an extreme frequency.
    drag(slider("Low-pass"), {9'950});
    drag(slider("High-pass"), {50});
    const auto s = shown();
    EXPECT_EQ(s.edit.lowPass, "off");
    EXPECT_EQ(s.edit.highPass, "off");
    EXPECT_EQ(area<FocusCoordinator>(model()).selectedEdit().lowPassHz, std::nullopt);
    EXPECT_EQ(area<FocusCoordinator>(model()).selectedEdit().highPassHz, std::nullopt);

    // The readings fit a logarithmic scale of 20 Hz times 1,000 to the power of step / 10,000.
    // Halfway gives 20 × 31.6, about 632 Hz, and three quarters gives 20 × 177.8, about 3.6 kHz.
    drag(slider("Low-pass"), {5'000});
    EXPECT_EQ(shown().edit.lowPass, "632 Hz");
    drag(slider("High-pass"), {7'500});
    EXPECT_EQ(shown().edit.highPass, "3.6 kHz");
}

TEST_F(EditPanelTest, ReverseTwiceIsTwoStepsAndResetStaysOpen) {
    named("editDisclosure")->click();
    const auto steps = undoNames().size();
    auto* reverse = named<QCheckBox>("editReverse");
    reverse->click();
    settle();
    reverse->click();
    settle();
    // The second click restores the first state but is still a change of its own, with its own
    // undo step and playback.
    EXPECT_EQ(undoNames().size(), steps + 2);
    EXPECT_EQ(player().requests.size(), 2u);

    SampleEdit edited;
    edited.speedSemitones = 2;
    storeEdit(edited);
    auto s = shown();
    EXPECT_EQ(s.edit.title, "Edit sound: +2.0 st");
    EXPECT_EQ(named<QLabel>("editTitle")->foregroundRole(), QPalette::Highlight);
    // Copy To… and Reset are present while there is an edit to copy or drop, and go away with it
    // below.
    EXPECT_EQ(s.edit.buttons, (Strings{"Edited", "Original", "Copy To…", "Reset"}));
    player().requests.clear();
    press(accessible(QStringLiteral("Reset")));
    s = shown();
    // Unlike a change made with a control, a reset asks for no playback.
    EXPECT_TRUE(player().requests.empty());
    EXPECT_EQ(s.edit.title, "Edit sound");
    EXPECT_EQ(named<QLabel>("editTitle")->foregroundRole(), QPalette::WindowText);
    EXPECT_EQ(s.edit.buttons, (Strings{"Edited", "Original"}));
    // The sample is plain again, yet the section stays open under the user's hand; folding comes
    // with a change of selection.
    EXPECT_TRUE(s.edit.open);
}

TEST_F(EditPanelTest, TheSectionOpensForAnEditedSampleAndFoldsForAPlainOne) {
    SampleEdit edited;
    edited.reverse = true;
    edited.gainDB = -6;
    edited.lowPassHz = 2'000;
    storeEdit(edited);
    // Away and back again, because whether the section is open is decided when a sample is
    // selected.
    selectSample(b);
    selectSample(a);
    auto s = shown();
    EXPECT_TRUE(s.edit.open);
    EXPECT_TRUE(s.edit.reverse);
    EXPECT_EQ(s.edit.volume, "-6.0 dB");
    EXPECT_EQ(s.edit.lowPass, "2 kHz");

    selectSample(b);
    s = shown();
    EXPECT_FALSE(s.edit.open);
    EXPECT_FALSE(s.edit.reverse);
    // Each reading must return to "off", so nothing from the edited sample lingers in the
    // controls.
    for (const auto& value : {s.edit.speed, s.edit.volume, s.edit.lowPass, s.edit.highPass}) EXPECT_EQ(value, "off");
}

}  // namespace
}  // namespace velk
