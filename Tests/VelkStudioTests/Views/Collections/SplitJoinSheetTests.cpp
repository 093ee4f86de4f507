// The split and join sheets in their dialog on the offscreen platform, over
// a model on the manual queue: the measurement is set through the split
// state, the sampler profiles on the devices state, the settings in the
// model's preferences.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPalette>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QTest>
#include <QWidget>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../../App/OffscreenApp.hpp"
#include "../../Coordination/ModelLibrary.hpp"
#include "../../Coordination/ModelRoot.hpp"
#include "TestSupport/ScopedICULocale.hpp"
#include "VelkCore/Features/Devices/Drives/DeviceRegistry.hpp"
#include "VelkCore/Features/Devices/Profiles/DeviceProfile.hpp"
#include "VelkCore/Support/State/Preferences.hpp"
#include "VelkStudio/Composition/Music/JoinSheetValues.hpp"
#include "VelkCore/Features/Music/Playback/SamplePlayer.hpp"
#include "VelkStudio/Coordination/AppEnvironment.hpp"
#include "VelkStudio/Coordination/Core/PlaybackServices.hpp"
#include "VelkStudio/Coordination/StandIns/RecordingPlaybackServices.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkCore/State/Devices/DevicesState.hpp"
#include "VelkStudio/Coordination/Joins/JoinCoordinator.hpp"
#include "VelkStudio/Coordination/Splits/SplitCoordinator.hpp"
#include "VelkStudio/Views/Collections/SplitWaveformView.hpp"
#include "VelkStudio/Views/Editor/WaveformView.hpp"
#include "VelkStudio/Views/RootDialogs.hpp"

namespace velk {
namespace {

// Loud stretches of 0.1 s with 0.4 s of quiet after each, every 10 ms.
LoudnessEnvelope sheetEnvelope(int pieces, double sound = 0.1) {
    // With the default sound of 0.1 s, a piece is 10 loud values and 40 quiet ones, 0.5 s in all,
    // so three pieces give 150 values and a duration of 1.5 s. Zero pieces give an empty envelope
    // of duration 0.
    LoudnessEnvelope envelope;
    envelope.hop = 0.01;
    for (int i = 0; i < pieces; ++i) {
        // Adding 0.5 rounds to the nearest count instead of cutting down: 0.29 * 100 is slightly
        // below 29 in binary and would otherwise give 28 values.
        envelope.levelsDB.insert(envelope.levelsDB.end(), int(sound * 100 + 0.5), -10.0f);
        envelope.levelsDB.insert(envelope.levelsDB.end(), 40, -180.0f);
    }
    envelope.duration = double(envelope.levelsDB.size()) * envelope.hop;
    return envelope;
}

// Members are built in the order declared and destroyed in reverse, which the fixture leans on:
// the application exists before the window, and the window goes before the environment and the
// library it was set up over.
struct SplitJoinSheets : testing::Test {
    QApplication& application = test::offscreenApplication();

    SplitJoinSheets() {
        library.addFiles({"Kick.wav", "Snare.wav"});
        library.open();
        window.resize(1000, 800);
        window.show();
        environment = std::make_unique<AppEnvironment>(test::environmentOf(model()));
        dialogs = &RootDialogs::attach(*environment, library.queue, &window);
    }

    AppModel& model() { return *library.model; }
    SplitState& split() { return area<SplitCoordinator>(model()).state(); }
    Preferences& preferences() { return area<Preferences>(model()); }
    QWidget* sheet() { return dialogs->sheetDialog(); }
    template <class W>
    W* child(const char* name) {
        // findChild matches the type as well as the object name, so a null result means no open
        // sheet, no such name, or a widget of another class.
        return sheet() ? sheet()->findChild<W*>(QString::fromLatin1(name)) : nullptr;
    }
    std::string text(const char* name) {
        auto* label = child<QLabel>(name);
        // A closed sheet, a missing label and a hidden label all read as "<hidden>", so a mistyped
        // name passes a check that expects a hidden line. Visibility is judged relative to the
        // sheet, not by whether the dialog itself is on screen.
        return label && label->isVisibleTo(sheet()) ? label->text().toStdString() : std::string("<hidden>");
    }
    std::string title() {
        auto* label = sheet() ? sheet()->findChild<QLabel*>(QStringLiteral("sheetTitle")) : nullptr;
        return label ? label->text().toStdString() : "";
    }

    // Opens a split of recordings: a count of pieces each, none for one
    // that cannot be read, -1 for one still measuring.
    std::vector<std::string> openSplit(const std::vector<std::optional<int>>& recordings, std::string name = "") {
        // The sources are named r0, r1 and so on, with numbers from 1. Nothing here writes the wav
        // files; the measurements are handed to the state directly.
        std::vector<SplitSource> sources;
        for (std::size_t i = 0; i < recordings.size(); ++i)
            sources.push_back({library.data / ("r" + std::to_string(i) + ".wav"), "r" + std::to_string(i),
                               std::int64_t(i + 1)});
        // This is an EXPECT because the function returns a value, and gtest's ASSERT macros only
        // work in functions returning void.
        EXPECT_TRUE(split().openFlow(sources, std::move(name)));
        // The returned ids run parallel to the recordings, and the generation ties every result
        // handed in below to this run of the analysis.
        const auto started = split().startAnalysis(sources, preferences());
        for (std::size_t i = 0; i < recordings.size(); ++i) {
            // The test is for an empty optional, not for zero: a count of 0 is a successful
            // measurement without pieces, while -1 takes neither branch and leaves the recording
            // pending.
            if (!recordings[i]) split().failAnalysis("unreadable", started.ids[i], started.generation);
            else if (*recordings[i] >= 0)
                split().acceptAnalysis(sheetEnvelope(*recordings[i]), 44'100, started.ids[i], started.generation);
        }
        // As the measurement does after each recording: the preview takes the new cuts.
        area<SplitCoordinator>(model()).splitCutsChanged();
        library.settle();
        activate();
        return started.ids;
    }

    void openJoin(std::size_t count, std::vector<DeviceProfile> profiles = {}) {
        // The registry is replaced before the flow opens because the sheet picks its starting
        // settings from the profiles. Calling this without profiles therefore also clears those of
        // an earlier call.
        area<DevicesState>(model()).setRegistry(DeviceRegistry({}, std::move(profiles), {}));
        std::vector<JoinSource> sources;
        for (std::size_t i = 0; i < count; ++i)
            sources.emplace_back(library.data / ("s" + std::to_string(i) + ".wav"), std::nullopt,
                                 "Sound " + std::to_string(i + 1));
        // A failed ASSERT leaves only this helper, not the test that called it, so the test goes
        // on and may then meet a null sheet.
        ASSERT_TRUE(area<JoinCoordinator>(model()).modifyFlow(
                [&](JoinFlow& flow) { return flow.open(sources, ""); }));
        library.settle();
        ASSERT_TRUE(sheet());
        activate();
    }

    // Focus moves only inside the active window.
    void activate() {
        if (!sheet()) return;
        sheet()->window()->activateWindow();
        QApplication::setActiveWindow(sheet()->window());
        library.settle();
    }

    void typeInto(const char* field, const QString& text) {
        auto* edit = child<QLineEdit>(field);
        ASSERT_TRUE(edit) << field;
        // Taking the focus also takes it away from the field edited before, which makes that one
        // commit its text.
        edit->setFocus();
        // With the old text selected the first key replaces it. Keys are used rather than setText
        // because setText does not emit textEdited. The new text is not committed here by Return
        // or by leaving the field.
        edit->selectAll();
        QTest::keyClicks(edit, text);
        library.settle();
    }

    // Declared ahead of the environment so that it is destroyed after it: the environment is made
    // from this library's model.
    test::ModelLibrary library;
    std::unique_ptr<AppEnvironment> environment;  // the dialogs keep a reference
    QWidget window;
    // Points at the object that attach returned; the fixture does not delete it.
    RootDialogs* dialogs = nullptr;
};

DeviceProfile sheetProfile(std::string id, std::string name, std::optional<double> maxSeconds) {
    // Without maxSeconds the join sheet shows 300 for such a profile. Together with the cues and
    // stereo below this equals JoinSettings{300, 0.25, 128, false}, which the preset test counts
    // on when it stores an equal preset.
    DeviceProfile profile;
    profile.id = std::move(id);
    profile.name = std::move(name);
    profile.audio.maxSeconds = maxSeconds;
    profile.audio.mono = false;
    profile.cues = DeviceProfile::Cues{128, 0.25};
    return profile;
}

// ---- Split

TEST_F(SplitJoinSheets, SplitTitleAndListHeightFollowTheRecordings) {
    // One and three rows take 30 and 82 points, so a row adds 26. Six rows would need 160, but the
    // list stops at 112 and shows its scroll bar instead.
    struct Case {
        std::vector<std::optional<int>> recordings;
        const char* title;
        int height;
        bool scrolls;
    };
    for (const Case& c : {Case{{2}, "Split Recording", 30, false}, Case{{2, 1, 3}, "Split 3 Recordings", 82, false},
                          Case{{1, 1, 1, 1, 1, 1}, "Split 6 Recordings", 112, true}}) {
        openSplit(c.recordings);
        ASSERT_TRUE(sheet()) << c.title;
        EXPECT_EQ(title(), c.title);
        auto* list = child<QScrollArea>("splitRecordings");
        ASSERT_TRUE(list);
        EXPECT_EQ(list->parentWidget()->height(), c.height) << c.title;
        EXPECT_EQ(list->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn, c.scrolls) << c.title;
        // Each turn has to end with an idle flow, since the next one opens another split in the
        // same fixture.
        child<QPushButton>("cancelSplit")->click();
        library.settle();
        EXPECT_FALSE(sheet()) << c.title;
        EXPECT_TRUE(split().flow().isIdle()) << c.title;
    }
}

TEST_F(SplitJoinSheets, SplitNameShowsThePromptAndTheNamesLine) {
    openSplit({2});
    auto* name = child<QLineEdit>("splitName");
    ASSERT_TRUE(name);
    EXPECT_EQ(name->placeholderText(), "Split");
    EXPECT_EQ(text("namesLine"), "Named Split 01, Split 02, …");
    // The second name holds only spaces and dots. The state keeps it exactly as typed, while the
    // line of names falls back to the prompt, as it does for an empty field.
    for (const auto& [typed, line] : std::vector<std::pair<QString, std::string>>{
                 {"Rain walk", "Named Rain walk 01, Rain walk 02, …"}, {" .. ", "Named Split 01, Split 02, …"}}) {
        typeInto("splitName", typed);
        EXPECT_EQ(split().nameValue(), typed.toStdString());
        EXPECT_EQ(text("namesLine"), line);
    }
}

TEST_F(SplitJoinSheets, SplitSlidersFollowAndStoreTheSettings) {
    struct Level {
        double db;
        int position;
    };
    // The slider runs against the level: -20 dB is 0 and -80 dB is 1000, so the position is (-20 -
    // level) / 60 * 1000, and -50 gives 500.
    for (const Level& c : {Level{-50, 500}, Level{-20, 0}, Level{-80, 1000}}) {
        // The settings are stored before the sheet opens, because this part checks what the
        // sliders show on opening.
        preferences().set("split.silenceLevel", c.db);
        preferences().set("split.minimumSilence", 0.1);
        openSplit({2});
        EXPECT_EQ(child<QSlider>("sensitivitySlider")->value(), c.position) << c.db;
        // The scale is logarithmic from 0.02 to 5 s: 0.1 lies at ln(5) / ln(250), about 0.291 of
        // the way. A linear scale would put it near 16.
        EXPECT_NEAR(child<QSlider>("minimumSilenceSlider")->value(), 290, 5);
        child<QPushButton>("cancelSplit")->click();
        library.settle();
    }
    preferences().set("split.minimumSilence", 5.0);
    openSplit({2});
    EXPECT_EQ(child<QSlider>("minimumSilenceSlider")->value(), 1000);

    // A quarter of the way is -20 - 0.25 * 60 = -35 dB. The move has to reach both the stored
    // preference and the settings of the running analysis.
    child<QSlider>("sensitivitySlider")->setValue(250);
    EXPECT_EQ(preferences().number("split.silenceLevel"), -35);
    EXPECT_FLOAT_EQ(split().analysis().settings().silenceLevelDB(), -35);

    test::ScopedICULocale english;
    struct Typed {
        QString text;
        double stored;
        const char* shown;
    };
    // The rows build on each other. 10 is held to the upper end 5, 0.005 to the lower end 0.02,
    // and the unreadable text keeps the 0.02 left by the row before.
    for (const Typed& c : {Typed{"10", 5, "5"}, Typed{"0.005", 0.02, "0.02"}, Typed{"oops", 0.02, "0.02"}}) {
        typeInto("minimumSilenceField", c.text);
        QTest::keyClick(child<QLineEdit>("minimumSilenceField"), Qt::Key_Return);
        library.settle();
        EXPECT_DOUBLE_EQ(*preferences().number("split.minimumSilence"), c.stored) << c.text.toStdString();
        EXPECT_EQ(child<QLineEdit>("minimumSilenceField")->text().toStdString(), c.shown);
        ASSERT_TRUE(sheet()) << "Return in the field only commits it";
    }
    // The sheet was opened before either locale was set, so the field has to read the locale in
    // force when the text is committed: a decimal comma now gives 0.5.
    test::ScopedICULocale german("de_DE");
    typeInto("minimumSilenceField", "0,5");
    child<QSlider>("sensitivitySlider")->setFocus();  // committing on focus loss
    library.settle();
    EXPECT_DOUBLE_EQ(*preferences().number("split.minimumSilence"), 0.5);
}

TEST_F(SplitJoinSheets, SplitSummaryAndChooseFolderFollowTheMeasurement) {
    struct Case {
        std::vector<std::optional<int>> recordings;
        std::string summary;
        std::string warning;
        bool canChoose;
    };
    // The warning starts above 500 pieces: 200 + 200 + 100 shows none, one more does, and the
    // folder can still be chosen. In the last row the pending recording decides the summary
    // although three pieces are already known.
    for (const Case& c : std::vector<Case>{
                 {{200, 200, 100}, "500 pieces from 3 recordings", "<hidden>", true},
                 {{200, 200, 101}, "501 pieces from 3 recordings",
                  "That makes 501 files. Raise the minimum silence or lower the sensitivity.", true},
                 {{0}, "No separate sounds found. Raise the sensitivity or shorten the minimum silence.", "<hidden>",
                  false},
                 {{std::nullopt, std::nullopt}, "The recordings could not be read.", "<hidden>", false},
                 {{3, -1}, "Listening to the recordings…", "<hidden>", false}}) {
        openSplit(c.recordings);
        EXPECT_EQ(text("splitSummary"), c.summary);
        EXPECT_EQ(text("splitWarning"), c.warning);
        EXPECT_EQ(child<QPushButton>("chooseSplitFolder")->isEnabled(), c.canChoose) << c.summary;
        // An empty optional at the front marks the unreadable case; the row with a count of 0 has
        // a value and is skipped.
        if (!c.recordings.front()) {
            std::vector<std::string> statuses;
            for (auto* label : sheet()->findChildren<QLabel*>(QStringLiteral("rowStatus")))
                statuses.push_back(label->text().toStdString());
            EXPECT_EQ(statuses, (std::vector<std::string>{"Could not be read", "Could not be read"}));
        }
        child<QPushButton>("cancelSplit")->click();
        library.settle();
    }
}

TEST_F(SplitJoinSheets, SplitStripShowsTheShownRecordingAndPlaysAClickedPiece) {
    // The first recording is the one shown on opening. The second stays pending so that the
    // spinner can be checked on it later.
    const auto ids = openSplit({3, -1});
    auto* strip = SplitWaveformView::of(sheet()->findChild<QWidget*>(QStringLiteral("splitWaveform")));
    ASSERT_TRUE(strip);
    EXPECT_EQ(strip->input().spans.size(), 3u);
    // Three pieces of 50 values at 0.01 s each make 1.5 s.
    EXPECT_DOUBLE_EQ(strip->input().duration, 1.5);
    // The spinner belongs to the recording shown, so the pending second one must not start it
    // here.
    EXPECT_FALSE(strip->spinning());
    auto* preview = child<QPushButton>("previewButton");
    EXPECT_TRUE(preview->isEnabled());
    EXPECT_EQ(text("pieceLine"), "<hidden>");
    QAccessibleInterface* stripFace = QAccessible::queryAccessibleInterface(strip->widget());
    ASSERT_TRUE(stripFace);
    EXPECT_EQ(stripFace->text(QAccessible::Name), "Waveform of r0");
    EXPECT_EQ(stripFace->text(QAccessible::Value), "3 pieces");
    EXPECT_EQ(stripFace->childCount(), 0);

    // Clicking in the middle of the strip plays the middle piece.
    QTest::mouseClick(strip->widget(), Qt::LeftButton, {}, QPoint(int(strip->widget()->width() * 0.55 / 1.5), 40));
    library.settle();
    EXPECT_TRUE(split().isPreviewRunning());
    // The click fell at 0.55 s of the 1.5 s, and the second piece sounds from 0.5 to 0.6 s. The
    // state counts pieces from 0, the line under the strip from 1.
    EXPECT_EQ(split().playingPieceValue(), 1);
    EXPECT_EQ(preview->text(), "Stop");
    EXPECT_EQ(text("pieceLine"), "Piece 2 of 3");
    // The click leaves the focus on the sheet's content, not on the strip, so the keys handled
    // there keep working.
    EXPECT_TRUE(sheet()->findChild<QWidget*>(QStringLiteral("splitSheet"))->hasFocus());

    // The one still measuring: only the spinner, and nothing to preview once stopped.
    preview->click();
    library.settle();
    area<SplitCoordinator>(model()).selectSplitRecording(ids[1]);
    library.settle();
    EXPECT_TRUE(strip->spinning());
    EXPECT_FALSE(preview->isEnabled());
    // Each recording shown has its peaks asked for (an unreadable file gives none).
    EXPECT_TRUE(test::pumpUntil(library.queue, [&] {
        // Null means that no answer has arrived yet. An answer without peaks is not null, so the
        // wait ends for unreadable files as well.
        return split().peaksValue(ids[0]) != nullptr && split().peaksValue(ids[1]) != nullptr;
    }));
}

TEST_F(SplitJoinSheets, SpaceTogglesThePreviewExceptInTheNameField) {
    const auto ids = openSplit({3, 0});
    auto* content = sheet()->findChild<QWidget*>(QStringLiteral("splitSheet"));
    ASSERT_TRUE(content);
    content->setFocus();
    QTest::keyClick(content, Qt::Key_Space);
    library.settle();
    EXPECT_TRUE(split().isPreviewRunning());
    // Qt normally presses a focused button on Space. Here that would cancel the split, which is
    // why the sheet is checked to be still open afterwards.
    QTest::keyClick(child<QPushButton>("cancelSplit"), Qt::Key_Space);
    library.settle();
    EXPECT_FALSE(split().isPreviewRunning()) << "Space on a button toggles the preview too";
    EXPECT_TRUE(sheet());

    // In the name field Space has to stay an ordinary character and leave the preview stopped.
    typeInto("splitName", "a b");
    EXPECT_EQ(split().nameValue(), "a b");
    EXPECT_FALSE(split().isPreviewRunning());

    // A recording without pieces, stopped: Space does nothing.
    area<SplitCoordinator>(model()).selectSplitRecording(ids[1]);
    library.settle();
    // The name field still has the focus from the typing above, and Space there would only add to
    // the name.
    content->setFocus();
    QTest::keyClick(content, Qt::Key_Space);
    library.settle();
    EXPECT_FALSE(split().isPreviewRunning());
}

TEST_F(SplitJoinSheets, ChooseFolderStopsThePreviewAndQueuesThePieces) {
    openSplit({3, 2});
    child<QPushButton>("previewButton")->click();
    library.settle();
    ASSERT_TRUE(split().isPreviewRunning());
    child<QPushButton>("chooseSplitFolder")->click();
    library.settle();
    EXPECT_FALSE(split().isPreviewRunning());
    EXPECT_FALSE(sheet());
    // The sheet is gone but the flow is not idle: it waits for the folder, and the coordinator
    // offers a panel for it.
    EXPECT_TRUE(split().flow().isChoosingFolder());
    EXPECT_TRUE(area<SplitCoordinator>(model()).folderPanel().has_value());
}

TEST_F(SplitJoinSheets, ThePieceLineHidesInThePauseBetweenPieces) {
    openSplit({3});
    // The cast to a reference throws std::bad_cast if the model is not using the recording player,
    // so a wrong setup fails here rather than further on.
    auto& player = dynamic_cast<RecordingSamplePlayer&>(area<SamplePlayerControls>(model()));
    // Plays the part of the audio player: a sample id says that this sample is sounding, and no id
    // gives the empty state reported when a piece has ended.
    const auto report = [&](std::optional<std::int64_t> playing) {
        PlaybackState state;
        if (playing) state.playing = PlaybackState::Playing{*playing, 0};
        player.report(state);
        // Runs what is waiting without moving the clock, so the pause before the next piece stays
        // pending until the test advances it.
        library.queue.runPending();
    };
    child<QPushButton>("previewButton")->click();
    library.queue.runPending();
    ASSERT_FALSE(player.requests.empty());
    // The id comes from the player's latest request, so the report matches the piece the preview
    // has just asked for.
    report(player.requests.back().sampleID);
    EXPECT_EQ(text("pieceLine"), "Piece 1 of 3");
    report(std::nullopt);
    EXPECT_EQ(text("pieceLine"), "<hidden>");
    // The preview is still running during the pause, although nothing sounds and the piece line is
    // hidden.
    EXPECT_EQ(child<QPushButton>("previewButton")->text(), "Stop");
    // The clock is moved by hand, so no real time passes; 301 ms are enough for the pause to end
    // and the second piece to begin.
    library.queue.advance(std::chrono::milliseconds(301));
    library.queue.runPending();
    EXPECT_EQ(text("pieceLine"), "Piece 2 of 3");
}

TEST_F(SplitJoinSheets, EscapeCancelsAndReturnChoosesTheFolder) {
    openSplit({2});
    QTest::keyClick(sheet(), Qt::Key_Escape);
    library.settle();
    EXPECT_FALSE(sheet());
    EXPECT_TRUE(split().flow().isIdle());

    openSplit({2, -1});
    auto* content = sheet()->findChild<QWidget*>(QStringLiteral("splitSheet"));
    // Return is sent to the content rather than to a field, where it would commit the text instead
    // of choosing the folder.
    content->setFocus();
    QTest::keyClick(content, Qt::Key_Return);
    library.settle();
    ASSERT_TRUE(sheet()) << "Choose Folder… is not enabled while one recording measures";
    child<QPushButton>("cancelSplit")->click();
    library.settle();

    openSplit({2});
    // Looked up again because the earlier pointer belongs to a sheet that has since closed.
    content = sheet()->findChild<QWidget*>(QStringLiteral("splitSheet"));
    content->setFocus();
    QTest::keyClick(content, Qt::Key_Return);
    library.settle();
    EXPECT_FALSE(sheet());
    EXPECT_TRUE(split().flow().isChoosingFolder());
}

// ---- Join

TEST_F(SplitJoinSheets, JoinOpensOnStoredSettingsTheFirstProfileOrTheDefaults) {
    // With neither stored settings nor profiles the sheet falls back to 11 s, 0.1 s of silence, 64
    // cue sets and mono.
    openJoin(3);
    EXPECT_EQ(title(), "Join 3 samples");
    EXPECT_EQ(child<QLineEdit>("maximumLength")->text(), "11");
    EXPECT_EQ(child<QLineEdit>("silenceBetween")->text(), "0.1");
    EXPECT_EQ(child<QLineEdit>("cueSets")->text(), "64");
    EXPECT_EQ(child<QComboBox>("channels")->currentText(), "Mono");
    EXPECT_EQ(child<QComboBox>("presetPicker")->currentText(), "Custom");
    EXPECT_EQ(text("joinNamesLine"), "Named Joined 01.wav, Joined 02.wav, …");
    child<QPushButton>("cancelJoin")->click();
    library.settle();
    EXPECT_FALSE(sheet());

    // Cancelling stored nothing, so the first profile now supplies the values: no length limit of
    // its own gives 300, and mono = false gives Stereo.
    openJoin(3, {sheetProfile("a", "Sampler A", std::nullopt)});
    EXPECT_EQ(child<QLineEdit>("maximumLength")->text(), "300");
    EXPECT_EQ(child<QComboBox>("presetPicker")->currentText(), "Sampler A");
    EXPECT_EQ(child<QComboBox>("channels")->currentText(), "Stereo");
    child<QPushButton>("cancelJoin")->click();
    library.settle();

    // These two bytes are not valid JSON. Stored settings that cannot be read count as none, and
    // as this opening also clears the profiles, the defaults return.
    preferences().set(JoinSheetKeys::settings, std::vector<std::uint8_t>{'{', 'x'});
    openJoin(3);
    EXPECT_EQ(child<QLineEdit>("maximumLength")->text(), "11");
}

TEST_F(SplitJoinSheets, JoinPresetsSaveByNameAndNeverShadowAProfile) {
    const std::vector<SavedJoinPreset> stored = {{"ID-1", "Kick Set", JoinSettings{11, 0.1, 64, true}},
                                                 {"ID-2", "Twin", JoinSettings{300, 0.25, 128, false}}};
    const std::string json = *JoinSheetValues::encodePresets(stored);
    preferences().set(JoinSheetKeys::presets, std::vector<std::uint8_t>(json.begin(), json.end()));
    openJoin(3, {sheetProfile("a", "Sampler A", std::nullopt)});
    // The profile and Twin have equal settings: the profile shows.
    EXPECT_EQ(child<QComboBox>("presetPicker")->currentText(), "Sampler A");
    EXPECT_EQ(child<QComboBox>("presetPicker")->count(), 4);

    child<QPushButton>("savePreset")->click();
    ASSERT_TRUE(child<QLineEdit>("presetName")->isVisibleTo(sheet()));
    // The name differs from the profile's only in case, which is enough to refuse it.
    typeInto("presetName", "sampler a");
    EXPECT_FALSE(child<QPushButton>("savePresetName")->isEnabled());
    // Return does not go through the disabled button, so it needs its own check: the stored bytes
    // stay as they were and the sheet stays open.
    QTest::keyClick(child<QLineEdit>("presetName"), Qt::Key_Return);
    library.settle();
    EXPECT_EQ(preferences().data(JoinSheetKeys::presets), std::vector<std::uint8_t>(json.begin(), json.end()));
    EXPECT_TRUE(sheet());

    // The length goes from 300 to 30, which matches neither the profile nor a stored preset, so
    // the picker falls back to Custom.
    typeInto("maximumLength", "30");
    EXPECT_EQ(child<QComboBox>("presetPicker")->currentText(), "Custom");
    // This matches a saved preset apart from case, so saving replaces that one in place: it keeps
    // ID-1 and its position, and takes the new spelling and the current settings. The count stays
    // at two.
    typeInto("presetName", "kick set");
    ASSERT_TRUE(child<QPushButton>("savePresetName")->isEnabled());
    child<QPushButton>("savePresetName")->click();
    library.settle();
    const auto saved = JoinSheetValues::storedPresets(preferences().data(JoinSheetKeys::presets));
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(saved[0], (SavedJoinPreset{"ID-1", "kick set", JoinSettings{30, 0.25, 128, false}}));
    EXPECT_EQ(saved[1], stored[1]);
    EXPECT_FALSE(child<QLineEdit>("presetName")->isVisibleTo(sheet()));
    EXPECT_EQ(child<QComboBox>("presetPicker")->currentText(), "kick set");
}

TEST_F(SplitJoinSheets, JoinPickerFollowsTheJoinableProfilesAsTheyChange) {
    openJoin(2);
    auto* picker = child<QComboBox>("presetPicker");
    EXPECT_EQ(picker->count(), 1);
    DeviceProfile plain = sheetProfile("p", "Plain Player", 10);
    // Without cues a profile cannot be joined for. It comes first in the registry, yet the picker
    // must leave it out and begin with Sampler A.
    plain.cues.reset();
    area<DevicesState>(model()).setRegistry(
            DeviceRegistry({}, {plain, sheetProfile("a", "Sampler A", std::nullopt)}, {}));
    // The picker pointer is kept across the change: the open sheet has to refill the same combo
    // box, not build another.
    library.settle();
    ASSERT_EQ(picker->count(), 2);
    EXPECT_EQ(picker->itemText(0), "Sampler A");
    EXPECT_EQ(picker->itemData(0).toString(), "device:a");
    // The profile becoming available does not alter the values in the sheet, which still hold the
    // defaults and so match no profile.
    EXPECT_EQ(picker->currentText(), "Custom");
    // Emitted directly because Qt sends activated only when the user picks an item;
    // setCurrentIndex would not send it.
    picker->activated(0);
    library.settle();
    EXPECT_EQ(child<QLineEdit>("maximumLength")->text(), "300");
    EXPECT_EQ(child<QLineEdit>("cueSets")->text(), "128");
    EXPECT_EQ(picker->currentText(), "Sampler A");
}

TEST_F(SplitJoinSheets, JoinSoundOrderAndTheSourcesNeeded) {
    // One sample is enough to open the sheet but not to join, so only the button is disabled.
    openJoin(1);
    EXPECT_EQ(title(), "Join 1 sample");
    EXPECT_FALSE(child<QPushButton>("chooseJoinFolder")->isEnabled());
    EXPECT_EQ(text("soundOrderMore"), "<hidden>");
    // Closes the sheet from the model's side instead of by its button: first the flow, then the
    // coordinator is told, so that another join can open.
    area<JoinCoordinator>(model()).modifyFlow([](JoinFlow& flow) { flow.dismissSheet(); });
    area<JoinCoordinator>(model()).joinSheetDismissed();
    library.settle();

    openJoin(7);
    // Only visible labels are collected. Five sounds are listed by name and the rest counted: 7 -
    // 5 gives "and 2 more".
    std::vector<std::string> lines;
    for (auto* label : sheet()->findChild<QWidget*>(QStringLiteral("soundOrder"))->findChildren<QLabel*>())
        if (label->isVisibleTo(sheet())) lines.push_back(label->text().toStdString());
    EXPECT_EQ(lines, (std::vector<std::string>{"Sound order", "1. Sound 1", "2. Sound 2", "3. Sound 3", "4. Sound 4",
                                               "5. Sound 5", "and 2 more"}));
    EXPECT_TRUE(child<QPushButton>("chooseJoinFolder")->isEnabled());
}

TEST_F(SplitJoinSheets, JoinLimitsOutOfRangeShowTheSentenceAndDisableBoth) {
    // The texts below use a decimal point and a grouping comma, so 65,537 has to be read as 65537.
    test::ScopedICULocale english;
    openJoin(2);
    struct Case {
        const char* field;
        const char* typed;
        bool valid;
    };
    // The order of rows matters: the last one for each field leaves a valid value behind,
    // otherwise the valid row of the next field would still find the sheet refusing. The ends
    // themselves, 300, 0 and 65536, are allowed.
    for (const Case& c : {Case{"maximumLength", "0", false}, Case{"maximumLength", "300.5", false},
                          Case{"maximumLength", "300", true}, Case{"silenceBetween", "-0.5", false},
                          Case{"silenceBetween", "300.5", false}, Case{"silenceBetween", "0", true},
                          Case{"cueSets", "0", false}, Case{"cueSets", "65,537", false}, Case{"cueSets", "65536", true}}) {
        typeInto(c.field, c.typed);
        // Read straight after typing, without Return or a change of focus, so the limits have to
        // be checked on every edit.
        const std::string sentence = text("invalidSettings");
        EXPECT_EQ(sentence != "<hidden>", !c.valid) << c.field << " " << c.typed;
        EXPECT_EQ(child<QPushButton>("savePreset")->isEnabled(), c.valid) << c.field << " " << c.typed;
        EXPECT_EQ(child<QPushButton>("chooseJoinFolder")->isEnabled(), c.valid) << c.field << " " << c.typed;
    }
    EXPECT_EQ(text("invalidSettings"), "<hidden>");
    // A text that does not read keeps the last value and shows it again on leaving.
    typeInto("cueSets", "many");
    child<QLineEdit>("maximumLength")->setFocus();
    library.settle();
    // The value was typed without a separator; shown again it is formatted for the locale, hence
    // the comma.
    EXPECT_EQ(child<QLineEdit>("cueSets")->text(), "65,536");
}

TEST_F(SplitJoinSheets, JoinCancelKeepsTheStoredSettingsAndConfirmingStoresThem) {
    const std::string before = JoinSettings{20, 0.5, 8, false}.toJson();
    preferences().set(JoinSheetKeys::settings, std::vector<std::uint8_t>(before.begin(), before.end()));
    openJoin(2);
    typeInto("maximumLength", "40");
    child<QPushButton>("cancelJoin")->click();
    library.settle();
    // The raw bytes are compared, so even writing the same settings back in another form would
    // fail.
    EXPECT_EQ(preferences().data(JoinSheetKeys::settings), std::vector<std::uint8_t>(before.begin(), before.end()));
    area<JoinCoordinator>(model()).joinSheetDismissed();
    library.settle();

    test::ScopedICULocale german("de_DE");
    openJoin(2);
    // The stored 20 returns, not the 40 typed before cancelling.
    EXPECT_EQ(child<QLineEdit>("maximumLength")->text(), "20");
    typeInto("maximumLength", "12,5");
    typeInto("joinName", "Kicks");
    EXPECT_EQ(area<JoinCoordinator>(model()).flow().name(), "Kicks");
    child<QPushButton>("chooseJoinFolder")->click();
    library.settle();
    const auto stored = preferences().data(JoinSheetKeys::settings);
    ASSERT_TRUE(stored);
    // Only the length was edited; the other three values come through from the stored settings.
    // The name went into the flow and is not part of these settings.
    EXPECT_EQ(JoinSettings::fromJson(std::string(stored->begin(), stored->end())), (JoinSettings{12.5, 0.5, 8, false}));
    EXPECT_FALSE(area<JoinCoordinator>(model()).flow().isSheetOpen());
    EXPECT_FALSE(sheet());
}

}  // namespace
}  // namespace velk

namespace velk {
namespace {

// The strip's picture: how much of the accent colour a column of a
// 500-point strip (white background, black accent) holds halfway down.
struct StripPicture {
    QImage image{500, 96, QImage::Format_ARGB32_Premultiplied};
    explicit StripPicture(const SplitStripInput& input) {
        // A QImage created from a size has undefined pixels, so the white background has to be
        // painted first.
        image.fill(Qt::white);
        QPalette palette;
        palette.setColor(QPalette::Highlight, Qt::black);
        // Mid is made as white as the background, so that whatever is drawn with it vanishes and
        // only the accent is measured.
        palette.setColor(QPalette::Mid, Qt::white);
        WaveformView waveform;
        // The painter ends with the constructor, before tint reads the image.
        QPainter painter(&image);
        paintSplitStrip(painter, QRectF(0, 0, 500, 96), input, waveform, 1.0, palette);
    }
    // 0 for white, 1 for black.
    double tint(int x) const { return 1.0 - qRed(image.pixel(x, 48)) / 255.0; }
};

TEST(SplitStripPaint, BandsAndEdgesLandOnTheirColumns) {
    // These tests do not use the fixture above, so the application has to be started here.
    test::offscreenApplication();
    SplitStripInput narrow;
    // 500 points for 10 s are 50 a second. The piece starts at 100 and would be only 0.5 points
    // wide, so the strip has to widen it to stay visible.
    narrow.duration = 10;
    narrow.spans = {{2.00, 2.01}};
    const StripPicture one(narrow);
    // A band 1 point wide at x 100 with its two edges at 100 and 101.
    EXPECT_GT(one.tint(100), 0.5);
    EXPECT_LT(one.tint(97), 0.01);
    EXPECT_LT(one.tint(103), 0.01);

    SplitStripInput three;
    // At 100 points a second the bands cover 50 to 150, 200 to 300 and 350 to 450. Index 2 counts
    // from 0, so the last one is playing, and column 175 lies in a gap.
    three.duration = 5;
    three.spans = {{0.5, 1.5}, {2, 3}, {3.5, 4.5}};
    three.playing = 2;
    const StripPicture played(three);
    // Inside the bands, away from their edges: 0.13 of the accent, 0.38 for the playing one.
    EXPECT_NEAR(played.tint(100), 0.13, 0.02);
    EXPECT_NEAR(played.tint(400), 0.38, 0.02);
    EXPECT_LT(played.tint(175), 0.01);
    // Edges are centred on the piece's ends: a 1-point line at 0.7 puts half
    // of itself on the column after the band, the playing piece's 1.5-point
    // line at full strength three quarters.
    EXPECT_NEAR(played.tint(150), 0.35, 0.03);
    // The line reaches from 449.25 to 450.75 and so covers 0.75 of column 450.
    EXPECT_NEAR(played.tint(450), 0.75, 0.03);

    // The copy keeps the spans and the playing piece, so only the zero duration can be what leaves
    // column 100 white, where the band showed before. Positions cannot be worked out by dividing
    // by it.
    SplitStripInput unmeasured = three;
    unmeasured.duration = 0;
    EXPECT_LT(StripPicture(unmeasured).tint(100), 0.01);
}

}  // namespace
}  // namespace velk
