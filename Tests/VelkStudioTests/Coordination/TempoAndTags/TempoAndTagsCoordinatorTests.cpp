// User tempo and user tags of several samples, each change one named step
// whose undo touches only the samples it changed.

#include <gtest/gtest.h>

#include <clocale>

#include "../SoundEditFixture.hpp"
#include "VelkStudio/Coordination/TempoAndTags/TempoAndTagsCoordinator.hpp"
#include "VelkCore/Storage/Store/Areas/Samples/LibrarySamples.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkStudio/Coordination/Undo/UndoCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"

namespace velk {
namespace {

// A braced single id would pick the one-sample tempo edit, which records no step.
using IDs = std::vector<std::int64_t>;

// The helpers read a sample from two places: bpm() and tags() from the model's library data,
// storedBPMs() from the store itself, so an edit that reaches just one of them shows up. The ids
// a, b and c come from the base fixture.
class TempoAndTags : public test::SoundEditFixture {
protected:
    std::optional<double> bpm(std::int64_t id) {
        return area<LibraryDataCoordinator>(model()).sampleByID()[id]->bpmManual;
    }
    std::vector<std::string> tags(std::int64_t id) {
        return area<LibraryDataCoordinator>(model()).sampleByID()[id]->tags;
    }
    std::int64_t storedBPMs() {
        std::int64_t count = 0;
        // has_value() counts as 0 or 1, so 3 means that each of the three samples has a user tempo
        // in the store.
        for (const std::int64_t id : {a, b, c}) count += store().samples().sample(id)->bpmManual.has_value();
        return count;
    }
};

TEST_F(TempoAndTags, TempoStepsCountOnlyChangedSamplesAndNameTheTempoWithoutTheLocale) {
    auto& tempoAndTags = area<TempoAndTagsCoordinator>(model());
    tempoAndTags.setBPM(IDs{}, std::nullopt);
    tempoAndTags.setBPM({a, b, c}, std::nullopt);  // none has a user tempo
    EXPECT_TRUE(undoNames().empty());

    tempoAndTags.setBPM(IDs{a}, 120.0);
    // Sample a already has 120, so the step counts b and c alone: three ids given, one unchanged,
    // 2 in the name.
    tempoAndTags.setBPM({a, b, c}, 120.0);
    EXPECT_EQ(undoNames().back(), "Set Tempo to 120 for 2 samples");
    EXPECT_EQ(storedBPMs(), 3);

    // A German user's decimal comma must never reach a step name.
    const bool german = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    // Under the German locale, locale-aware formatting would give "98,5". Where that locale is not
    // installed, setlocale returns null and the lines below still check the plain number format.
    tempoAndTags.setBPM(IDs{b}, 98.5);
    tempoAndTags.setBPM(IDs{c}, 98.0);
    // The locale belongs to the whole process, so leaving it German would change number formatting
    // in later tests.
    if (german) std::setlocale(LC_NUMERIC, "C");
    const auto names = undoNames();
    EXPECT_EQ(names[names.size() - 2], "Set Tempo to 98.5 for 1 sample");
    EXPECT_EQ(names.back(), "Set Tempo to 98 for 1 sample");

    // Takes back the 98 on c and returns it to 120 from the earlier step, not to an unset tempo.
    area<UndoCoordinator>(model()).undoLastEdit();
    EXPECT_EQ(bpm(c), 120);
    // Here a has 120 and b has 98.5, so clearing changes both and both are counted.
    tempoAndTags.setBPM({a, b}, std::nullopt);
    EXPECT_EQ(undoNames().back(), "Use Detected Tempo for 2 samples");
    EXPECT_EQ(bpm(a), std::nullopt);
}

TEST_F(TempoAndTags, AddingATagSkipsThoseThatHaveItInAnyCaseAndSortsTheTags) {
    auto& tempoAndTags = area<TempoAndTagsCoordinator>(model());
    // Commas and spaces alone contain no tag name, so nothing changes and no step is recorded.
    tempoAndTags.addTag(" , ,, ", {a, b});
    EXPECT_TRUE(undoNames().empty());

    tempoAndTags.addTag("kick", {a});
    // The existing "kick" on a matches regardless of case, so b and c get that stored spelling
    // instead of "Kick".
    tempoAndTags.addTag("Kick", {a, b, c});
    EXPECT_EQ(undoNames().back(), "Tag 2 samples \"kick\"");  // the stored name
    EXPECT_EQ(tags(a), std::vector<std::string>{"kick"});
    EXPECT_EQ(tags(b), std::vector<std::string>{"kick"});

    tempoAndTags.addTag("gamma", {b});
    tempoAndTags.addTag("Beta", {b});
    tempoAndTags.addTag("alpha", {b});
    // The order ignores case: comparing bytes would put "Beta" before "alpha".
    EXPECT_EQ(tags(b), (std::vector<std::string>{"alpha", "Beta", "gamma", "kick"}));

    auto& undo = area<UndoCoordinator>(model());
    undo.undoLastEdit();  // the addition of alpha
    undo.undoLastEdit();
    undo.undoLastEdit();
    undo.undoLastEdit();  // Kick on b and c only
    EXPECT_EQ(tags(a), std::vector<std::string>{"kick"});
    EXPECT_TRUE(tags(b).empty());
    EXPECT_TRUE(tags(c).empty());
}

TEST_F(TempoAndTags, RemovingATagNamesItsStoredFormAndUndoRestoresItWhereRemoved) {
    auto& tempoAndTags = area<TempoAndTagsCoordinator>(model());
    tempoAndTags.addTag("kick", {a, b});
    // Sample c never had the tag, so the undo below must give it back to a and b without adding it
    // to c.
    tempoAndTags.removeTag("KICK", {a, b, c});
    EXPECT_EQ(undoNames().back(), "Remove tag \"kick\"");
    EXPECT_TRUE(tags(a).empty());
    EXPECT_TRUE(tags(b).empty());
    area<UndoCoordinator>(model()).undoLastEdit();
    EXPECT_EQ(tags(a), std::vector<std::string>{"kick"});
    EXPECT_EQ(tags(b), std::vector<std::string>{"kick"});
    EXPECT_TRUE(tags(c).empty());

    // The redo puts the removal back on the undo list, and the fruitless removal of "snare" must
    // leave that list at two names.
    area<UndoCoordinator>(model()).redoLastEdit();
    tempoAndTags.removeTag("snare", {a, b});  // nobody has it
    EXPECT_EQ(undoNames(), (std::vector<std::string>{"Tag 2 samples \"kick\"", "Remove tag \"kick\""}));
}

}  // namespace
}  // namespace velk
