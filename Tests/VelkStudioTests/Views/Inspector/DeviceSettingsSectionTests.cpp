// The per-sample device settings section on the offscreen platform: undo
// names, mixed controls, typed and dragged numbers, the reset buttons.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <QWidget>

#include <clocale>
#include <memory>
#include <string>
#include <vector>

#include "../../App/OffscreenApp.hpp"
#include "../../Coordination/ModelLibrary.hpp"
#include "VelkCore/Features/Devices/Settings/SampleParameterTable.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkCore/State/Devices/DevicesState.hpp"
#include "VelkStudio/Coordination/Devices/DeviceValueEditsCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Undo/UndoCoordinator.hpp"
#include "VelkStudio/Views/Inspector/DeviceSettingsSection.hpp"
#include "VelkStudio/Views/PanelComponents.hpp"

namespace velk {
namespace {

using IDs = std::vector<std::int64_t>;

const DeviceProfile& squidDevice() { return DeviceProfile::squidSalmple(); }

// Three samples and an open settings section over them. The section takes its values when show()
// is called, so a test that changes something calls again() to read the stored state back into the
// rows. The type() helper already does this.
struct DeviceSettingsSectionTest : testing::Test {
    // The application must exist before make() creates the first widget, since Qt cannot build a
    // widget without one.
    DeviceSettingsSectionTest() {
        test::offscreenApplication();
        library.addFiles({"a.wav", "b.wav", "c.wav"});
        library.open();
        for (const auto* name : {"a", "b", "c"}) ids.push_back(library.idOf(name));
        make(squidDevice());
    }

    // The old widget is deleted before its section is replaced. The new section gets no parent, so
    // the owner pointer alone is responsible for its widget. Rows fetched from the previous
    // section must not be used after this call.
    void make(const DeviceProfile& device) {
        owner.reset();
        section = std::make_unique<DeviceSettingsSection>(*library.model, device, nullptr);
        owner.reset(section->widget());
        section->setOpen(true);
        owner->resize(320, 900);
        show(ids);
    }
    void show(const IDs& shown) {
        shownIDs = shown;
        section->show(shown);
        // adjustSize() finds the height the rows need but may change the width too, so the width
        // is put back to 320 with the new height kept.
        owner->adjustSize();
        owner->resize(320, owner->height());
    }
    void again() { show(shownIDs); }
    // Goes through the coordinator as a real edit, so each call also leaves an undo step named
    // "Set", which tests counting steps must include. The given values are merged into the
    // sample's set, and its other parameters keep theirs.
    void store(std::int64_t id, std::map<std::string, std::int64_t> values) {
        area<DeviceValueEditsCoordinator>(*library.model)
                .changeDeviceValues({id}, squidDevice(), "Set", [&](SampleParameterValues& set) {
                    for (const auto& [key, value] : values) set.values[key] = value;
                });
    }
    // Reads the model and not the controls, so a test can tell a committed value from one that is
    // merely displayed. A sample with no values at all, or none for this device, gives nullopt.
    std::optional<std::int64_t> stored(std::int64_t id, const std::string& parameter) {
        const auto& values = area<DevicesState>(*library.model).values();
        const auto sample = values.find(id);
        if (sample == values.end()) return std::nullopt;
        const auto set = sample->second.find(squidDevice().id);
        if (set == sample->second.end()) return std::nullopt;
        return set->second[std::string_view(parameter)];
    }
    std::vector<std::string> stepNames() { return test::undoStepNames(*library.model); }
    // Selecting everything first makes the typed text replace the number instead of being added to
    // it. Return commits, and again() then shows what was really stored.
    void type(DeviceSettingRow& row, const char* text) {
        row.field()->setFocus();
        row.field()->selectAll();
        QTest::keyClicks(row.field(), QString::fromUtf8(text));
        QTest::keyClick(row.field(), Qt::Key_Return);
        again();
    }

    test::ModelLibrary library;
    IDs ids, shownIDs;
    std::unique_ptr<DeviceSettingsSection> section;
    // Members are destroyed in reverse order: the widget goes first, then the section, and the
    // library with the model they use goes last.
    std::unique_ptr<QWidget> owner;
};

TEST_F(DeviceSettingsSectionTest, ActionNamesFollowTheSettingAndTheSampleCount) {
    show({ids[0]});
    auto& pitch = *section->row("pitch");
    type(pitch, "1.5");
    pitch.resetButton()->click();
    // A new value is typed after the reset so that the button for the whole section has something
    // to clear.
    type(pitch, "2");
    qobject_cast<QPushButton*>(section->resetAll())->click();
    EXPECT_EQ(stepNames(), (std::vector<std::string>{"Change Pitch", "Reset Pitch", "Change Pitch", "Reset Squid Settings"}));
    EXPECT_EQ(stored(ids[0], "pitch"), std::nullopt);

    show(ids);
    type(pitch, "3");
    EXPECT_EQ(stepNames().back(), "Change Pitch for 3 samples");
    // Stored pitch is in hundredths of the number in the field, so typing 3 stores 300 for each of
    // the three samples.
    for (const auto id : ids) EXPECT_EQ(stored(id, "pitch"), 300);
}

TEST_F(DeviceSettingsSectionTest, DifferingValuesShowMixedControlsUntilACommitMakesThemEqual) {
    store(ids[0], {{"pitch", 150}, {"loopMode", 2}, {"reverse", 1}});
    again();
    auto& pitch = *section->row("pitch");
    auto& loop = *section->row("loopMode");
    auto& reverse = *section->row("reverse");
    EXPECT_EQ(pitch.field()->text(), "Mixed");
    // A mixed slider does not take one sample's value: it stands at 100 although the first sample
    // has 150 stored, and it is drawn at half opacity.
    EXPECT_EQ(pitch.slider()->value(), 100);
    EXPECT_EQ(qobject_cast<QGraphicsOpacityEffect*>(pitch.slider()->graphicsEffect())->opacity(), 0.5);
    EXPECT_EQ(loop.picker()->itemText(0), "Mixed");
    EXPECT_EQ(loop.picker()->currentText(), "Mixed");
    EXPECT_EQ(reverse.checkbox()->checkState(), Qt::PartiallyChecked);
    EXPECT_TRUE(pitch.shown().mixed);

    type(pitch, "1.5");
    loop.picker()->setCurrentIndex(0);
    // setCurrentIndex() does not emit activated(), which Qt sends only for a user's choice, so the
    // test emits it by hand.
    Q_EMIT loop.picker()->activated(0);  // "Mixed" commits nothing
    // One step is the "Set" from store() and the other is the typed pitch. Choosing "Mixed" added
    // none.
    EXPECT_EQ(stepNames().size(), 2u);
    // While "Mixed" takes index 0, the real choices sit one place further down, so index 3 commits
    // the value 2 that is checked below.
    Q_EMIT loop.picker()->activated(3);  // "ZigZag"
    reverse.checkbox()->click();         // mixed turns on with 1
    again();
    EXPECT_EQ(pitch.field()->text(), "1.50");
    EXPECT_EQ(qobject_cast<QGraphicsOpacityEffect*>(pitch.slider()->graphicsEffect())->opacity(), 1.0);
    EXPECT_NE(loop.picker()->itemText(0), "Mixed");
    EXPECT_EQ(loop.picker()->currentText(), "ZigZag");
    EXPECT_EQ(reverse.checkbox()->checkState(), Qt::Checked);
    for (const auto id : ids) {
        EXPECT_EQ(stored(id, "loopMode"), 2);
        EXPECT_EQ(stored(id, "reverse"), 1);
    }
    // Showing on with exactly 1, a click turns it off.
    reverse.checkbox()->click();
    again();
    EXPECT_EQ(reverse.checkbox()->checkState(), Qt::Unchecked);
    // Switching off removes the value instead of storing a zero.
    for (const auto id : ids) EXPECT_EQ(stored(id, "reverse"), std::nullopt);
}

TEST_F(DeviceSettingsSectionTest, AHiddenResetButtonKeepsTheRowAsWideAndNoValueMeansNoResetAll) {
    auto& level = *section->row("level");
    auto& attack = *section->row("attack");
    EXPECT_TRUE(section->resetAll()->isHidden());
    EXPECT_EQ(section->disclosure()->palette().color(QPalette::ButtonText),
              owner->palette().color(QPalette::WindowText));
    EXPECT_TRUE(level.resetButton()->isHidden());
    EXPECT_FALSE(level.resetButton()->isEnabled());

    // One sample out of the three shown is enough to bring up the row's reset button and the one
    // for the whole section.
    store(ids[1], {{"level", 50}});
    again();
    EXPECT_FALSE(level.resetButton()->isHidden());
    EXPECT_TRUE(level.resetButton()->isEnabled());
    EXPECT_TRUE(attack.resetButton()->isHidden());
    EXPECT_FALSE(section->resetAll()->isHidden());
    EXPECT_EQ(section->disclosure()->palette().color(QPalette::ButtonText),
              owner->palette().color(QPalette::Highlight));
    // Geometry is only meaningful once the layout has run, which takes a shown widget and
    // processed events. The level row shows its reset button and the attack row hides it, yet the
    // fields may differ only in their vertical position.
    owner->show();
    QApplication::processEvents();
    EXPECT_EQ(level.field()->geometry(), attack.field()->geometry().translated(0, level.field()->y() - attack.field()->y()));
    EXPECT_EQ(level.slider()->width(), attack.slider()->width());
}

TEST_F(DeviceSettingsSectionTest, TypedNumbersCommitOnlyWholeFiniteValues) {
    show({ids[0]});
    auto& pitch = *section->row("pitch");
    struct Case {
        const char* typed;
        std::optional<std::int64_t> stored;
        const char* field;
    };
    // Each entry is typed over the result of the one before, so a rejected text must leave the
    // earlier 400 in place. "1,5" is read with a decimal comma, "9" is limited to 4.00, and
    // "1e400" is too large for a double and is rejected like "inf".
    for (const auto& test : std::vector<Case>{{"1,5", 150, "1.50"},
                                              {"9", 400, "4.00"},
                                              {"abc", 400, "4.00"},
                                              {"nan", 400, "4.00"},
                                              {"inf", 400, "4.00"},
                                              {"1e400", 400, "4.00"},
                                              {"0.5", 50, "0.50"}}) {
        type(pitch, test.typed);
        EXPECT_EQ(stored(ids[0], "pitch"), test.stored) << test.typed;
        EXPECT_EQ(pitch.field()->text(), test.field) << test.typed;
    }
    // Only "1,5", "9" and "0.5" changed anything; the four rejected texts left no undo step.
    EXPECT_EQ(stepNames().size(), 3u);

    // A German user's locale changes neither what is read nor what is shown.
    const QLocale was;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // Copied into a string because a later setlocale() call may overwrite the text behind the
    // returned pointer. Both locales apply to the whole process and are put back at the end so
    // that other tests do not inherit them.
    const std::string numeric = std::setlocale(LC_NUMERIC, nullptr);
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    type(pitch, "1.5");
    EXPECT_EQ(stored(ids[0], "pitch"), 150);
    EXPECT_EQ(pitch.field()->text(), "1.50");
    std::setlocale(LC_NUMERIC, numeric.c_str());
    QLocale::setDefault(was);
}

TEST_F(DeviceSettingsSectionTest, ADragUpdatesTheFieldThroughoutAndCommitsOnceOnRelease) {
    auto& pitch = *section->row("pitch");
    pitch.slider()->setSliderDown(true);
    for (const int value : {120, 180, 230}) {
        pitch.slider()->setValue(value);
        // The expected text is put together from whole numbers: 120 gives "1" and "20", so "1.20".
        // This works only for values whose last two digits are 10 or more, since 205 would come
        // out as "2.5".
        EXPECT_EQ(pitch.field()->text().toStdString(), std::to_string(value / 100) + "." + std::to_string(value % 100));
    }
    EXPECT_TRUE(stepNames().empty());
    pitch.slider()->setSliderDown(false);
    again();
    // Three moves during the drag make a single undo step, recorded when the slider is let go.
    EXPECT_EQ(stepNames(), (std::vector<std::string>{"Change Pitch for 3 samples"}));
    for (const auto id : ids) EXPECT_EQ(stored(id, "pitch"), 230);

    // A key step commits at once.
    pitch.slider()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(stepNames().size(), 2u);
    // One single step of the slider is one hundredth, from 230 to 231, and it is an undo step of
    // its own.
    for (const auto id : ids) EXPECT_EQ(stored(id, "pitch"), 231);
}

TEST_F(DeviceSettingsSectionTest, GroupsWithoutParametersHaveNoTitleAndSpeedNamesItsChannels) {
    const auto titles = [&] {
        std::vector<std::string> shown;
        // Group titles are found by their object name, so renaming it in the section would leave
        // this list empty.
        for (auto* label : owner->findChildren<QLabel*>(QStringLiteral("deviceSettingsGroup")))
            shown.push_back(label->text().toStdString());
        return shown;
    };
    EXPECT_EQ(titles(), (std::vector<std::string>{"Quality", "Envelope", "Loop"}));
    const auto& speed = *section->row("speed");
    EXPECT_TRUE(speed.widget()->toolTip().endsWith(QStringLiteral(" Channels 1 to 5 only.")));
    bool noted = false;
    for (auto* label : speed.widget()->findChildren<QLabel*>()) noted = noted || label->text() == "Channels 1 to 5 only";
    EXPECT_TRUE(noted);

    DeviceProfile noEnvelope = squidDevice();
    std::erase_if(noEnvelope.sampleParameters->parameters,
                  [](const SampleParameter& p) { return p.group == SampleParameter::Group::envelope; });
    // This replaces the section, so the speed row fetched above is not used from here on. With its
    // parameters gone, the group loses its title, and asking for one of its rows gives null.
    make(noEnvelope);
    EXPECT_EQ(titles(), (std::vector<std::string>{"Quality", "Loop"}));
    EXPECT_EQ(section->row("level"), nullptr);
}

}  // namespace
}  // namespace velk
