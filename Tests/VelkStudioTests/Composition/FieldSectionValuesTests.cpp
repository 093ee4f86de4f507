/*
 * Checks the values behind the inspector's sections for field recordings: place, noise reduction,
 * timestamps, species and sounds. Most tests hand plain state to a function and compare the texts,
 * flags and choices it returns, so no view is needed. The released value is different: it keeps a
 * drag between calls, and its result depends on the order of press, change and release. Optionals
 * carry much of the meaning, with an empty one standing for no place, no running job, no filter or
 * nothing to write.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "VelkCore/Features/Audio/Descriptors/DescriptorFilter.hpp"
#include "VelkCore/Model/Editing/SampleEdit.hpp"
#include "VelkStudio/Composition/Inspector/FieldSectionValues.hpp"

using namespace velk;

namespace {

// The recording's own place wins over the library's, and without either the button offers the map.
// Coordinates are written with four decimals, so 1.5 becomes "1.5000".
TEST(FieldPlaceValuesTest, OwnPlaceLibraryPlaceOrNone) {
    const auto own = GeoPoint::make(1.5, 2);
    const auto library = GeoPoint::make(-33.86, 151.2094);

    // The last argument says whether the species model is ready. It has no effect here, since the
    // note is for a missing place only.
    const FieldPlace::Values mine = FieldPlace::values(own, library, true);
    EXPECT_EQ(mine.shown, own);
    EXPECT_EQ(mine.button, "1.5000, 2.0000");
    EXPECT_EQ(mine.markerTitle, "Recorded here");
    EXPECT_EQ(mine.previewMenu,
              (std::vector<std::string>{"Open in Maps", "Change Place…", "Use the Library's Place"}));
    EXPECT_TRUE(mine.showsClear);
    EXPECT_TRUE(mine.showsMaps);
    EXPECT_FALSE(mine.showsNote);

    // With nothing of its own the recording has nothing to clear, so both the clear button and the
    // menu's third entry go, while the map stays available for the borrowed place.
    const FieldPlace::Values fallback = FieldPlace::values(std::nullopt, library, true);
    EXPECT_EQ(fallback.shown, library);
    EXPECT_EQ(fallback.button, "-33.8600, 151.2094 (library)");
    EXPECT_EQ(fallback.markerTitle, "Library's place");
    EXPECT_EQ(fallback.previewMenu, (std::vector<std::string>{"Open in Maps", "Change Place…"}));
    EXPECT_FALSE(fallback.showsClear);
    EXPECT_TRUE(fallback.showsMaps);

    const FieldPlace::Values none = FieldPlace::values(std::nullopt, std::nullopt, true);
    EXPECT_EQ(none.shown, std::nullopt);
    EXPECT_EQ(none.button, "Choose on Map…");
    EXPECT_TRUE(none.previewMenu.empty());
    EXPECT_FALSE(none.showsMaps);
    EXPECT_TRUE(none.showsNote) << "a ready species model asks for a place";
    EXPECT_FALSE(FieldPlace::values(std::nullopt, std::nullopt, false).showsNote);
}

// A job takes precedence over the stored amount, and the stored amount over the plain offer. The
// three arguments are the job if there is one, the stored amount, and whether the model is
// installed.
TEST(FieldNoiseValuesTest, RunningActiveOrNone) {
    // Never begun, so it counts as waiting; the other phase has begun and reports progress.
    NoiseJobPhase queued;
    NoiseJobPhase running;
    running.begin();
    running.report(0.996);

    const FieldNoise::Values waiting = FieldNoise::values(queued, 0.5, true);
    EXPECT_EQ(waiting.state, FieldNoise::State::running);
    EXPECT_TRUE(waiting.queued);
    EXPECT_EQ(waiting.title, "Noise reduction") << "a job hides the stored amount";
    EXPECT_FALSE(waiting.accentTitle);

    const FieldNoise::Values progress = FieldNoise::values(running, 0, true);
    EXPECT_FALSE(progress.queued);
    // Cutting keeps an unfinished job from reading "100%": 0.996 gives "99%".
    EXPECT_EQ(progress.progressText, "99%") << "progress is cut, not rounded";

    // With no job, an amount above zero makes the state active, and the title shows it as a
    // percentage in the accent colour.
    const FieldNoise::Values active = FieldNoise::values(std::nullopt, 0.5, true);
    EXPECT_EQ(active.state, FieldNoise::State::active);
    EXPECT_EQ(active.title, "Noise reduction: 50%");
    EXPECT_TRUE(active.accentTitle);

    EXPECT_EQ(FieldNoise::values(std::nullopt, 0, true).note, "Best for voices; use lower amounts for nature sounds.");
    EXPECT_EQ(FieldNoise::values(std::nullopt, 0, false).note, "Needs the noise reduction model.");
    EXPECT_EQ(FieldNoise::values(std::nullopt, 0, false).state, FieldNoise::State::none);
    EXPECT_TRUE(FieldNoise::values(std::nullopt, 0, false).canReduce) << "the click offers the download";

    // A model this build cannot obtain: the button stays, disabled, with the reason under it.
    const std::string why = "Not offered here.";
    // The optional fourth argument is the reason the model can't be obtained. It replaces the note
    // and disables the button, but only while the model is absent, as the installed case below
    // shows.
    const FieldNoise::Values unobtainable = FieldNoise::values(std::nullopt, 0, false, why);
    EXPECT_EQ(unobtainable.note, why);
    EXPECT_FALSE(unobtainable.canReduce);
    const FieldNoise::Values installedByHand = FieldNoise::values(std::nullopt, 0, true, why);
    EXPECT_TRUE(installedByHand.canReduce);
    EXPECT_EQ(installedByHand.note, "Best for voices; use lower amounts for nature sounds.");
}

// The amount counts only if the trim is valid for the file's length: 0 to 10 fits a length of 20.
// A missing or invalid trim reads as 0, the same as no reduction.
TEST(FieldNoiseValuesTest, TheStoredAmountIsReadFromAValidTrim) {
    SampleTrim trim{0, 10, 0, {}};
    trim.edit.noiseReduction = 0.5;
    EXPECT_DOUBLE_EQ(FieldNoise::storedAmount(trim, 20), 0.5);
    EXPECT_DOUBLE_EQ(FieldNoise::storedAmount(std::nullopt, 20), 0);
    EXPECT_DOUBLE_EQ(FieldNoise::storedAmount(trim, 0), 0) << "no trim is valid for a file of no length";
    // Stored amounts are rounded, unlike a running job's progress: 0.996 is "100%" here, and
    // 0.005, exactly half a percent, goes up to "1%".
    const std::vector<std::pair<double, std::string>> percents = {
        {0.5, "50%"}, {0.996, "100%"}, {0.005, "1%"}, {0.004, "0%"}, {1, "100%"}};
    for (const auto& [fraction, text] : percents) EXPECT_EQ(wholePercent(fraction), text) << fraction;
}

TEST(ReleasedValueTest, ADragWritesOnceOnReleaseAndAKeyStepAtOnce) {
    ReleasedValue slider;
    slider.press();
    EXPECT_EQ(slider.change(0.4), std::nullopt);
    EXPECT_EQ(slider.change(0.3), std::nullopt);
    EXPECT_EQ(slider.dragged(), 0.3);
    EXPECT_EQ(slider.release(), 0.3);
    EXPECT_EQ(slider.dragged(), std::nullopt);
    EXPECT_EQ(slider.release(), std::nullopt) << "a second release writes nothing";
    EXPECT_EQ(slider.change(0.35), 0.35) << "a keyboard step is a finished change";
}

// A disclosure holds the total, the limit while collapsed, and whether it is expanded. The button
// counts the chips left out: 9 in total with a limit of 4 gives "+5".
TEST(TimestampChipsTest, FourShownThenAPlusButtonThenShowFewer) {
    struct Case {
        TimestampDisclosure disclosure;
        int shown;
        TimestampChips::Layout::Button button;
        std::string title;
    };
    using Button = TimestampChips::Layout::Button;
    // At exactly the limit nothing is left out, so there is no button even if the row is still
    // marked expanded, as can happen when the total shrinks.
    const std::vector<Case> cases = {
        {{4, 4, false}, 4, Button::none, ""},
        {{5, 4, false}, 4, Button::more, "+1"},
        {{5, 4, true}, 5, Button::fewer, "Show Fewer"},
        {{4, 4, true}, 4, Button::none, ""},
        {{9, 4, false}, 4, Button::more, "+5"},
    };
    for (const Case& c : cases) {
        const TimestampChips::Layout layout = TimestampChips::layout(c.disclosure);
        EXPECT_EQ(layout.shown, c.shown) << c.disclosure.total;
        EXPECT_EQ(layout.button, c.button) << c.disclosure.total;
        EXPECT_EQ(layout.title, c.title) << c.disclosure.total;
    }
    // The help gives the full total, 9, where the button title gives the remainder.
    EXPECT_EQ(TimestampChips::layout({9, 4, false}).help, "Show all 9 timestamps");
}

// New totals replace the old ones while the expanded flag carries over: "a" goes from 6 to 5 and
// stays open, "b" from 5 to 7 and stays closed. A name not seen before starts collapsed with a
// limit of 4.
TEST(TimestampChipsTest, ReconcilingKeepsExpandedRowsAndDropsGoneOnes) {
    const TimestampChips::Disclosures old = {{"a", {6, 4, true}}, {"b", {5, 4, false}}, {"gone", {8, 4, true}}};
    const TimestampChips::Disclosures now = TimestampChips::reconcile(old, {{"a", 5}, {"b", 7}, {"new", 2}});
    EXPECT_EQ(now, (TimestampChips::Disclosures{{"a", {5, 4, true}}, {"b", {7, 4, false}}, {"new", {2, 4, false}}}));
}

// Seconds are cut, so 65.9 is 1:05 and not 1:06. Hours appear only when needed, and minutes are
// then padded: 3725 is 1:02:05.
TEST(TimestampChipsTest, HelpTextsNameTheTime) {
    EXPECT_EQ(TimestampChips::help(65.9, false), "Play from 1:05");
    EXPECT_EQ(TimestampChips::help(3725, false), "Play from 1:02:05");
    EXPECT_EQ(TimestampChips::help(3, true), "Your tag: play from 0:03");
}

// Makes an occurrence whose spans last 3 seconds and start 10 seconds apart: two spans are 0 to 3
// and 10 to 13. The span count is passed on as well, so it agrees with the list.
SpeciesOccurrence occurrence(const std::string& scientific, float confidence = 0.9f, int spans = 1) {
    SpeciesOccurrence out{scientific, scientific + " common", {0, 0, scientific, scientific + " common", confidence}, {}, spans};
    for (int i = 0; i < spans; ++i) out.spans.push_back({i * 10.0, i * 10.0 + 3});
    return out;
}

TEST(FieldSpeciesValuesTest, KindsMenuAndListing) {
    // The insect is entered first on purpose of the order check: the result must list birds before
    // insects all the same.
    const FieldSpecies::Kinds kinds = {{"Gryllus", SpeciesKind::insect}, {"Turdus", SpeciesKind::bird}};
    const std::vector<SpeciesKind> heard = FieldSpecies::kindsHeard(kinds);
    EXPECT_EQ(heard, (std::vector<SpeciesKind>{SpeciesKind::bird, SpeciesKind::insect})) << "in the order of kinds";
    EXPECT_EQ(FieldSpecies::kindMenu(heard), (std::vector<std::string>{"All Kinds", "", "Birds", "Insects"}));
    // A single kind leaves nothing to choose between, so there is no menu.
    EXPECT_TRUE(FieldSpecies::kindMenu({SpeciesKind::bird}).empty());

    const std::vector<SpeciesOccurrence> all = {occurrence("Turdus"), occurrence("Gryllus"), occurrence("Unknown")};
    const auto insects = FieldSpecies::listed(all, kinds, SpeciesKind::insect);
    ASSERT_EQ(insects.size(), 1u);
    EXPECT_EQ(insects[0].scientific, "Gryllus");
    EXPECT_EQ(FieldSpecies::listed(all, kinds, SpeciesKind::other).size(), 1u) << "an unknown name counts as other";
    EXPECT_EQ(FieldSpecies::listed(all, kinds, std::nullopt).size(), 3u);

    // A chosen kind is kept only while it is still heard; otherwise the filter would leave an
    // empty list.
    EXPECT_EQ(FieldSpecies::keptKind(SpeciesKind::insect, heard), SpeciesKind::insect);
    EXPECT_EQ(FieldSpecies::keptKind(SpeciesKind::frog, heard), std::nullopt) << "a kind no longer heard: all kinds";
    EXPECT_EQ(FieldSpecies::kindText(SpeciesKind::bird), std::nullopt);
    EXPECT_EQ(FieldSpecies::kindText(SpeciesKind::frog), "Frog or toad");
}

// Species already found give the list whatever the model's state. Without any, a ready model shows
// the list while indexing or listening and nothing when idle. A model that isn't ready leads to
// the offer, even during indexing, or to the note if it can't be obtained.
TEST(FieldSpeciesValuesTest, ListOfferOrNothing) {
    using Content = FieldSpecies::Content;
    struct Case {
        bool has, ready, indexing, listening;
        Content content;
        // Defaults to true, so only the rows about an unobtainable model have to spell it out.
        bool obtainable = true;
    };
    const std::vector<Case> cases = {
        {true, false, false, false, Content::list},  {false, true, false, false, Content::nothing},
        {false, true, true, false, Content::list},   {false, true, false, true, Content::list},
        {false, false, true, false, Content::offer}, {false, false, false, false, Content::offer},
        // A model this build cannot obtain has a note in place of the offer.
        {false, false, false, false, Content::notOffered, false},
        {true, false, false, false, Content::list, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FieldSpecies::content(c.has, c.ready, c.indexing, c.listening, c.obtainable), c.content)
            << c.has << c.ready << c.indexing << c.listening << c.obtainable;
}

SoundOccurrence sound(const std::string& name, std::vector<SoundStamp> stamps) {
    return SoundOccurrence{name, {}, std::move(stamps)};
}

// A stamp is a time range plus an optional tag id: empty for a detection, set for the user's own
// tag. Once species are named, the "Birds" row goes unless one of its stamps is tagged.
TEST(FieldSoundsValuesTest, DetectedBirdsStepAsideForNamedSpecies) {
    const SoundOccurrence detectedBirds = sound("Birds", {{{1, 2}, std::nullopt}});
    const SoundOccurrence taggedBirds = sound("Birds", {{{1, 2}, std::nullopt}, {{5, 6}, 7}});
    const SoundOccurrence wind = sound("Wind", {{{0, 9}, std::nullopt}});

    EXPECT_EQ(FieldSounds::shown({detectedBirds, wind}, false).size(), 2u);
    const auto named = FieldSounds::shown({detectedBirds, wind}, true);
    ASSERT_EQ(named.size(), 1u);
    EXPECT_EQ(named[0].name, "Wind");
    EXPECT_EQ(FieldSounds::shown({taggedBirds, wind}, true).size(), 2u) << "the user's own tag keeps the row";

    // The arguments are whether species are named and whether any rows are left. An empty section
    // still shows when no species are named, because it then carries one of the texts below.
    EXPECT_FALSE(FieldSounds::isShown(true, false)) << "species named and nothing left: no section";
    EXPECT_TRUE(FieldSounds::isShown(false, false));
    EXPECT_EQ(FieldSounds::emptyText(false, true), "Listening…");
    EXPECT_EQ(FieldSounds::emptyText(false, false), "No sounds identified.");
    EXPECT_EQ(FieldSounds::emptyText(true, false), std::nullopt);
}

// Choosing a sound swaps the category, here "Rain" for "Birds", and must carry the tempo range and
// moods over, or the user's other filters would be lost.
TEST(FieldSoundsValuesTest, ANameNarrowsOnlyTheCategory) {
    DescriptorFilter filter;
    filter.setBPM(100, 140);
    filter.setMoods({"Aggressive"});
    filter.setCategory("Rain");
    const DescriptorFilter narrowed = FieldSounds::narrowed(filter, "Birds");
    EXPECT_EQ(narrowed.currentCategory(), "Birds");
    EXPECT_EQ(narrowed.currentBPMMin(), 100);
    EXPECT_EQ(narrowed.currentBPMMax(), 140);
    EXPECT_EQ(narrowed.currentMoods(), (std::set<std::string>{"Aggressive"}));
}

// The menu depends on the stamp's tag id. Without one it offers to dismiss the detection; with one
// it looks the id up among the loaded tags, and 7 finds the tag below. An id that isn't loaded
// gives no item, so there is never a removal without a tag to remove.
TEST(FieldSoundsValuesTest, AChipMenuDismissesDetectionsAndRemovesLoadedTags) {
    const SoundTag mine{7, 1, "Birds", 5, 6};
    using Item = FieldSounds::StampMenu::Item;
    EXPECT_EQ(FieldSounds::menu({{1, 2}, std::nullopt}, {}).item, Item::dismiss);
    const FieldSounds::StampMenu loaded = FieldSounds::menu({{5, 6}, 7}, {mine});
    EXPECT_EQ(loaded.item, Item::removeTag);
    EXPECT_EQ(loaded.tag, mine);
    EXPECT_EQ(FieldSounds::menu({{5, 6}, 7}, {}).item, Item::none) << "the editor holds another recording's tags";
}

}  // namespace
