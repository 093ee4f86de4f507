// The effects drawer's values without a display: enabling and texts over
// every phase, the cards' commands by place in the chain, parameter sliders
// and their texts, binding by slot id, and the add-effect menu's sections.

#include <gtest/gtest.h>

#include <unicode/locid.h>

#include <optional>
#include <string>
#include <vector>

#include "VelkCore/Features/Music/Effects/Catalog/PluginCatalog.hpp"
#include "VelkStudio/Composition/Editor/EffectsDrawerValues.hpp"

namespace velk {
namespace {

using Activity = EffectsControls::Activity;

// Scope guard for ICU's default locale, which is shared by the whole process: without the restore,
// a test that switches language would change the number texts of tests run after it. Guards may
// overlap, since each one remembers the locale it found and locals are destroyed in reverse order.
class EffectsDrawerLocale {
public:
    // The old locale is read in the initializer list, before the body replaces it. ICU calls
    // return early when handed a failed status, so the status has to start at U_ZERO_ERROR.
    explicit EffectsDrawerLocale(const char* name) : previous_(icu::Locale::getDefault()) {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale(name), status);
    }
    ~EffectsDrawerLocale() {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(previous_, status);
    }

private:
    icu::Locale previous_;
};

// Each row gives one input state and what the drawer must show for it. Several columns are checked
// against two flags, so a pair that drifts apart fails here.
TEST(EffectsDrawerValues, EnablingAndTextsFollowPhaseScanningChainAndSamples) {
    struct Case {
        Activity phase;
        bool scanning;
        std::size_t chain;
        std::size_t samples;
        // cards and tail, rescan and add, preview and bounce, stop, close
        bool cards, rescan, play, stop, close;
        const char* stopTitle;
        const char* bounceTitle;
        bool hint;
        std::optional<std::string> status;
    };
    const std::optional<std::string> none;
    const std::optional<std::string> reading = "Reading plug-ins\u2026";
    // The rows pin independent rules. Cards need the idle phase; rescan also needs no scan
    // running; play needs idle, a filled chain and at least one sample. The stop title is "Cancel"
    // outside idle. "Bounce All…" starts at two samples whatever the chain holds, and the hint
    // follows the empty chain alone, so it stays even while bouncing.
    const Case cases[] = {
            {Activity::idle, false, 0, 0, true, true, false, true, true, "Stop", "Bounce\u2026", true, none},
            // An empty chain disables preview and bounce even with samples.
            {Activity::idle, false, 0, 2, true, true, false, true, true, "Stop", "Bounce All\u2026", true, none},
            // No samples disables them too.
            {Activity::idle, false, 1, 0, true, true, false, true, true, "Stop", "Bounce\u2026", false, none},
            {Activity::idle, false, 2, 1, true, true, true, true, true, "Stop", "Bounce\u2026", false, none},
            {Activity::idle, false, 2, 2, true, true, true, true, true, "Stop", "Bounce All\u2026", false, none},
            // Scanning: only rescan and add wait; the chain stays usable.
            {Activity::idle, true, 1, 1, true, false, true, true, true, "Stop", "Bounce\u2026", false, reading},
            {Activity::idle, true, 0, 0, true, false, false, true, true, "Stop", "Bounce\u2026", true, reading},
            {Activity::loadingEffect, false, 1, 1, false, false, false, true, true, "Cancel", "Bounce\u2026", false,
             none},
            {Activity::loadingEffect, true, 1, 2, false, false, false, true, true, "Cancel", "Bounce All\u2026",
             false, reading},
            {Activity::changingChain, false, 2, 1, false, false, false, true, true, "Cancel", "Bounce\u2026", false,
             none},
            // While a bounce target is chosen neither stop nor close works.
            {Activity::choosingBounceTarget, false, 1, 1, false, false, false, false, false, "Cancel", "Bounce\u2026",
             false, none},
            {Activity::bouncing, false, 1, 2, false, false, false, true, true, "Cancel", "Bounce All\u2026", false,
             none},
            {Activity::bouncing, true, 0, 1, false, false, false, true, true, "Cancel", "Bounce\u2026", true,
             reading},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.phase) << " scanning " << c.scanning << " chain "
                                        << c.chain << " samples " << c.samples);
        // The last two inputs, the bundle without effects and the progress text, stay empty here.
        // The status can then come only from scanning, and no notice may appear.
        const EffectsDrawerLook look = effectsDrawerLook({c.phase, c.scanning, c.chain, c.samples, {}, {}});
        EXPECT_EQ(look.cardsEnabled, c.cards);
        EXPECT_EQ(look.tailEnabled, c.cards);
        EXPECT_EQ(look.rescanEnabled, c.rescan);
        EXPECT_EQ(look.addEffectEnabled, c.rescan);
        EXPECT_EQ(look.previewEnabled, c.play);
        EXPECT_EQ(look.bounceEnabled, c.play);
        EXPECT_EQ(look.stopEnabled, c.stop);
        EXPECT_EQ(look.closeEnabled, c.close);
        EXPECT_EQ(look.stopTitle, c.stopTitle);
        EXPECT_EQ(look.bounceTitle, c.bounceTitle);
        EXPECT_EQ(look.hint.has_value(), c.hint);
        if (c.hint) {
            EXPECT_EQ(*look.hint, "Add an effect to audition sounds through it.");
        }
        EXPECT_EQ(look.status, c.status);
        EXPECT_FALSE(look.notice);
    }
}

TEST(EffectsDrawerValues, StatusNoticeAndTail) {
    // The progress shows verbatim unless the catalogue is being read.
    EXPECT_EQ(effectsDrawerLook({Activity::loadingEffect, false, 0, 0, {}, "Loading effect\u2026"}).status,
              "Loading effect\u2026");
    // Same progress text as above, but with scanning on: the reading text wins.
    EXPECT_EQ(effectsDrawerLook({Activity::idle, true, 0, 0, {}, "Loading effect\u2026"}).status,
              "Reading plug-ins\u2026");
    // Both spellings must give "Tape". A std::filesystem path that ends in a slash has an empty
    // filename, so the title can't simply be the stem of the path as given.
    for (const char* bundle : {"/usr/lib/vst3/Tape.vst3", "/usr/lib/vst3/Tape.vst3/"}) {
        EXPECT_EQ(effectsDrawerLook({Activity::idle, false, 0, 0, bundle, {}}).notice,
                  "No audio effects were found in Tape. Another kind of plug-in will not work as an effect.");
    }
    // Only the last extension is cut, so the dot inside "My.Verb" survives, and the extension is
    // recognised in capitals too.
    EXPECT_EQ(EffectsDrawerValues::bundleTitle("/p/My.Verb.CLAP/"), "My.Verb");

    // The tail is written without the locale's digits.
    const EffectsDrawerLocale german("de_DE");
    // A German locale would write a decimal comma. The point in "2.5 s" shows that the locale is
    // ignored, and whole numbers still carry one decimal.
    EXPECT_EQ(EffectsDrawerValues::tailText(0), "0.0 s");
    EXPECT_EQ(EffectsDrawerValues::tailText(2.5), "2.5 s");
    EXPECT_EQ(EffectsDrawerValues::tailText(10), "10.0 s");
}

// Step counts of zero or less mean a continuous slider. With n steps there are n + 1 positions,
// and position p stands for p / n: position 3 of 4 steps is 0.75.
TEST(EffectsDrawerValues, ParameterSlidersAndPercentages) {
    struct Case {
        std::int64_t steps;
        int maximum;
        // Left empty for the continuous rows, so the inner loop doesn't run and only their maximum
        // is compared.
        std::vector<double> positions;  // the value of every position, when few
    };
    const Case cases[] = {
            {0, EffectsDrawerValues::continuousSteps, {}},
            {-3, EffectsDrawerValues::continuousSteps, {}},
            {1, 1, {0, 1}},
            {4, 4, {0, 0.25, 0.5, 0.75, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.steps);
        EXPECT_EQ(EffectsDrawerValues::sliderMaximum(c.steps), c.maximum);
        for (std::size_t position = 0; position < c.positions.size(); ++position) {
            // Checked in both directions, so a slider set from a stored value reads back as that
            // same value.
            EXPECT_DOUBLE_EQ(EffectsDrawerValues::sliderValue(static_cast<int>(position), c.steps),
                             c.positions[position]);
            EXPECT_EQ(EffectsDrawerValues::sliderPosition(c.positions[position], c.steps),
                      static_cast<int>(position));
        }
    }
    // A stepped slider takes the nearest step; a value outside 0...1 its end.
    EXPECT_EQ(EffectsDrawerValues::sliderPosition(0.3, 4), 1);
    // With one step the slider is a switch: 0.7 is nearer to 1 than to 0.
    EXPECT_EQ(EffectsDrawerValues::sliderPosition(0.7, 1), 1);
    EXPECT_EQ(EffectsDrawerValues::sliderPosition(1.5, 0), EffectsDrawerValues::continuousSteps);
    EXPECT_EQ(EffectsDrawerValues::sliderPosition(-1, 0), 0);
    // Position 1234 giving 0.1234 means that one continuous position is worth a ten-thousandth of
    // the range.
    EXPECT_DOUBLE_EQ(EffectsDrawerValues::sliderValue(1234, 0), 0.1234);

    const EffectsDrawerLocale english("en_US");
    // Unlike the tail, percentages follow the default locale, so each expectation needs its guard
    // set first. 0.004 is 0.4 percent and rounds down to "0%".
    EXPECT_EQ(EffectsDrawerValues::percentText(0.5), "50%");
    EXPECT_EQ(EffectsDrawerValues::percentText(1), "100%");
    EXPECT_EQ(EffectsDrawerValues::percentText(0.004), "0%");
    // Created while the English guard is still alive: this one puts back en_US, then the English
    // one puts back the locale the test started with.
    const EffectsDrawerLocale french("fr_FR");
    EXPECT_EQ(EffectsDrawerValues::percentText(0.5), "50\u00a0%");
}

// Builds a slot whose id also serves as its bundle name and plug-in texts, so a test can tell
// slots apart by one letter.
EffectSlot cardSlot(const std::string& id, bool hasEditor, std::vector<VST3Parameter> parameters, bool bypass = false) {
    EffectSlot slot;
    slot.id = id;
    slot.plugin = VST3Plugin{"/p/" + id + ".vst3", id, id, PluginKind::effect};
    slot.parameters = std::move(parameters);
    slot.hasEditor = hasEditor;
    slot.bypass = bypass;
    return slot;
}

// Covers first, middle, last and sole place in a chain, combined with the three card bodies: own
// editor, sliders, or the note that there is nothing to edit.
TEST(EffectsDrawerValues, CardsByPlaceEditorAndBypass) {
    const VST3Parameter gain{1, "Gain", 0.5, 0};
    const EffectSlot a = cardSlot("A", true, {gain});
    const EffectSlot b = cardSlot("B", false, {gain}, true);
    const EffectSlot c = cardSlot("C", false, {});
    struct Case {
        EffectChain chain;
        EffectSlot slot;
        EffectCardLook look;
    };
    // In each look the first flag is false for the first slot and the second false for the last.
    // The next three are editor, sliders and the note: B has a parameter but no editor and gets
    // sliders, C has neither and gets the note. The title names what a click does, so the bypassed
    // B reads "Enable Effect".
    const Case cases[] = {
            // A chain of one: neither move works.
            {{a}, a, {false, false, true, false, false, "Bypass Effect"}},
            // An editor of its own: no sliders and no "No editable parameters.".
            {{a, b, c}, a, {false, true, true, false, false, "Bypass Effect"}},
            {{a, b, c}, b, {true, true, false, true, false, "Enable Effect"}},
            {{a, b, c}, c, {true, false, false, false, true, "Bypass Effect"}},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.slot.id + " of " + std::to_string(each.chain.size()));
        // Only the chain and the slot are passed, so the place has to be worked out from the
        // chain.
        EXPECT_EQ(effectCardLook(each.chain, each.slot), each.look);
    }
}

TEST(EffectsDrawerValues, SlotsAreFoundAndReplacedByID) {
    const EffectChain chain{cardSlot("A", false, {}), cardSlot("B", false, {})};
    // ASSERT rather than EXPECT, because the next line dereferences the pointer and must not run
    // on null.
    ASSERT_NE(EffectsDrawerValues::slotWithID(chain, "B"), nullptr);
    EXPECT_EQ(EffectsDrawerValues::slotWithID(chain, "B")->id, "B");
    EXPECT_EQ(EffectsDrawerValues::slotWithID(chain, "Z"), nullptr);

    EffectSlot changed = chain[1];
    changed.bypass = true;
    // The chain is const, so the replacement comes back as a new chain. Comparing all of it shows
    // that B kept its place and A was left alone.
    const auto replaced = EffectsDrawerValues::replacingSlot(chain, changed);
    ASSERT_TRUE(replaced);
    EXPECT_EQ(*replaced, (EffectChain{chain[0], changed}));
    EXPECT_FALSE(EffectsDrawerValues::replacingSlot({chain[0]}, changed)) << "a write to a slot that is gone drops";
}

// The menu lists hidden entries too, marked by a flag, instead of leaving them out. The last value
// of an item and of a section is that flag.
TEST(AddEffectMenuValues, SectionsHideBundlesWithoutEffectsUnlessAllShow) {
    const std::filesystem::path synth = "/v/Synth.vst3/", delay = "/v/Delay.vst3/", unread = "/v/Unread.vst3/";
    const std::filesystem::path verb = "/c/Verb.CLAP/", keys = "/c/Keys.clap/";
    PluginCatalog catalog;
    catalog.record({VST3Plugin{synth, "S", "Synth", PluginKind::instrument}}, synth);
    catalog.record({VST3Plugin{delay, "D", "Delay", PluginKind::effect}}, delay);
    catalog.record({VST3Plugin{keys, "K", "Keys", PluginKind::instrument}}, keys);
    // Three bundles are recorded with their classes and one is marked unread. The Verb bundle is
    // not entered at all, and its row below still expects it to show: only a known lack of effects
    // hides a bundle.
    catalog.markUnread(unread);
    struct Case {
        std::vector<std::filesystem::path> bundles;
        bool showAll;
        std::vector<AddEffectMenuSection> sections;
    };
    // In the effects-only row Synth is hidden but its section stays, because Delay and Unread
    // show. Keys is the only CLAP entry, so hiding it hides the section. With all plug-ins shown,
    // the same bundles give the same items with every flag off.
    const Case cases[] = {
            {{}, false, {}},
            // Only CLAP bundles: no VST3 section; capitals count as CLAP.
            {{verb}, false, {{"CLAP", {{"Verb", verb, false}}, false}}},
            // Effects only: an instrument bundle whose classes were read hides,
            // one not read yet stays, and a section of hidden bundles hides.
            {{delay, synth, unread, keys},
             false,
             {{"VST3", {{"Delay", delay, false}, {"Synth", synth, true}, {"Unread", unread, false}}, false},
              {"CLAP", {{"Keys", keys, true}}, true}}},
            {{delay, synth, unread, keys},
             true,
             {{"VST3", {{"Delay", delay, false}, {"Synth", synth, false}, {"Unread", unread, false}}, false},
              {"CLAP", {{"Keys", keys, false}}, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bundles.size() << " bundles, all " << c.showAll);
        EXPECT_EQ(AddEffectMenuValues::sections(c.bundles, catalog, c.showAll), c.sections);
    }
    // The label says what the click will do, not the current state: while only effects show, it
    // offers all plug-ins.
    EXPECT_EQ(AddEffectMenuValues::showAllLabel(false), "Show All Plug-ins");
    EXPECT_EQ(AddEffectMenuValues::showAllLabel(true), "Show Effects Only");
}

}  // namespace
}  // namespace velk
