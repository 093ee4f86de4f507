/*
 * Decides whether a library's sounds need sorting again and runs the steps that are due, first as
 * a rule over abstract queries and steps, then bound to a library store. The due check compares
 * model versions before it looks at any backlog, and the pass goes through that check before its
 * first step. The steps on the store hand their work to LibraryLabelling and keep nothing between
 * calls beyond the reference to the store.
 */
#include "VelkStudio/Coordination/Indexing/LibraryClassification.hpp"

#include "VelkCore/Features/Audio/ML/Categories/LibraryLabelling.hpp"

#include <exception>
#include <memory>
#include <vector>

#include "VelkCore/Features/Audio/ML/Categories/Categorizer.hpp"
#include "VelkCore/Features/Audio/ML/Embedders/ClapEmbedder.hpp"
#include "VelkCore/Features/Audio/ML/Embedders/ClapTextEncoder.hpp"
#include "VelkCore/Features/Audio/ML/Categories/LibraryCategorizer.hpp"
#include "VelkCore/Features/Audio/ML/Categories/MoodScorer.hpp"
#include "VelkCore/Model/Vocabulary/SoundCategories.hpp"
#include "VelkCore/Model/Vocabulary/SoundMoods.hpp"
#include "VelkCore/Storage/Store/Areas/Tags/LibraryCategories.hpp"
#include "VelkCore/Storage/Store/Areas/Tags/LibraryMoods.hpp"
#include "VelkCore/Storage/Store/Areas/Editing/LibrarySegmentSounds.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/Logging/Log.hpp"

namespace velk {

bool LibraryClassification::isDue() {
    const std::optional<std::string> stored = storedModelVersion();
    // A library with no stored version counts like one embedded by another model: nothing is due,
    // even with a backlog of 40, because the categorizer is made for the listening model's
    // version.
    if (!stored || *stored != listeningModelVersion()) return false;
    return categoryBacklog() > 0 || moodsAreStale() || soundsAreStale();
}

std::optional<std::string> LibraryClassification::run() {
    if (!isDue()) return std::nullopt;

    std::optional<std::string> firstFailure;
    const auto attempt = [&](auto&& step) {
        try {
            step();
        } catch (const std::exception& error) {
            // One step's boundary: the listening models' runtime throws
            // standard errors as well as the store's. The first one reaches
            // the sentence; the other steps still run.
            if (!firstFailure) firstFailure = error.what();
        }
    };
    // Each condition is asked again, since isDue() is already true when one of the three holds.
    // With a backlog of 0, fresh moods and stale sounds, only labelSounds() runs.
    if (categoryBacklog() >= 1) attempt([&] { categorize(); });
    if (moodsAreStale()) attempt([&] { assignMoods(); });
    if (soundsAreStale()) attempt([&] { labelSounds(); });
    if (!firstFailure) return std::nullopt;
    std::string sentence = "Some sounds could not be sorted into categories or moods: ";
    sentence += *firstFailure;
    sentence += ". Files are only read, never moved or changed.";
    return sentence;
}

std::optional<std::string> StoreClassification::storedModelVersion() { return store_.meta("model_version"); }
std::string StoreClassification::listeningModelVersion() { return ClapEmbedder::versionTag(); }
std::int64_t StoreClassification::categoryBacklog() { return LibraryLabelling::categoryBacklog(store_.categories()); }
bool StoreClassification::moodsAreStale() { return LibraryLabelling::moodsAreStale(store_); }
bool StoreClassification::soundsAreStale() { return LibraryLabelling::soundsAreStale(store_.segmentSounds()); }

void StoreClassification::categorize() {
    LibraryLabelling::categorize(store_.categories(), LibraryCategorizer::forModel(listeningModelVersion()));
}

std::optional<MoodScorer> StoreClassification::moodScorer(const std::function<void(const std::string&)>& onFailure) {
    try {
        const std::shared_ptr<ClapTextEncoder> encoder = ClapTextEncoder::load();
        std::vector<MoodScorer::Mood> moods;
        for (const VocabularyEntry& entry : SoundMoods::all()) moods.emplace_back(entry.name, entry.prompts);
        // The lambda borrows the local encoder, so it is valid only until this function returns.
        // An embedding error thrown while the scorer is being built lands in the catch below.
        return MoodScorer([&](const std::string& text) { return encoder->embed(text); }, moods);
    } catch (const std::exception& error) {
        // The text encoder's runtime throws standard errors. Without it no
        // moods are assigned this time.
        if (onFailure) {
            onFailure(error.what());
        } else {
            Log::goingPast(Log::models(), "The text encoder could not be loaded; moods were not assigned", error);
        }
        return std::nullopt;
    }
}

// Builds the scorer anew on each call and before the store is touched, so a failed load changes no
// moods. No listener is passed, so the reason goes to the log.
bool StoreClassification::assignMoods() {
    const std::optional<MoodScorer> scorer = moodScorer();
    if (!scorer) return false;
    LibraryLabelling::assignMoods(store_, *scorer);
    return true;
}

// Limits the categorizer to the names of the segment vocabulary, where categorize() passes no list
// of names.
void StoreClassification::labelSounds() {
    std::vector<std::string> names;
    for (const VocabularyEntry& entry : SoundCategories::segmentVocabulary()) names.push_back(entry.name);
    LibraryLabelling::labelSegments(store_.segmentSounds(), LibraryCategorizer::forModel(listeningModelVersion(), names),
                                    2, 0.2f);
}

}  // namespace velk
