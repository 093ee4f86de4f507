#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace velk {

class LibraryStore;
class MoodScorer;

// Sorting a library's sounds into categories and moods and labelling the
// segments of field recordings. Each step is a call on the library; the
// pass decides which run and which failure the user hears of.
class LibraryClassification {
public:
    virtual ~LibraryClassification() = default;

    // The model version the library's embeddings come from.
    virtual std::optional<std::string> storedModelVersion() = 0;
    // The installed listening model's version.
    virtual std::string listeningModelVersion() = 0;
    virtual std::int64_t categoryBacklog() = 0;
    virtual bool moodsAreStale() = 0;
    virtual bool soundsAreStale() = 0;
    // Each throws on failure.
    virtual void categorize() = 0;
    // False, without an error, when the text encoder or the mood directions
    // cannot be made; the moods then stay stale for the next pass.
    virtual bool assignMoods() = 0;
    virtual void labelSounds() = 0;

    // Whether the pass has anything to do: the embeddings are the listening
    // model's and a category backlog, stale moods or stale segment sounds
    // wait.
    bool isDue();
    // The pass: categories, moods, segment sounds, each when due. Every step
    // runs; the first failure becomes the sentence returned. Nothing when
    // all went well, nothing was due, or the embeddings are not the
    // listening model's (categories are only computed from those).
    std::optional<std::string> run();
};

// The steps on a library store, with the categorizer for the listening
// model's version (its trained head or its prompt matrices) and the
// installed text encoder.
class StoreClassification final : public LibraryClassification {
public:
    explicit StoreClassification(LibraryStore& store) : store_(store) {}

    std::optional<std::string> storedModelVersion() override;
    std::string listeningModelVersion() override;
    std::int64_t categoryBacklog() override;
    bool moodsAreStale() override;
    bool soundsAreStale() override;
    void categorize() override;
    bool assignMoods() override;
    void labelSounds() override;

    // The mood directions from the installed text encoder; nothing when the
    // encoder cannot be loaded or a prompt cannot be embedded (`onFailure`
    // then hears why).
    static std::optional<MoodScorer> moodScorer(const std::function<void(const std::string&)>& onFailure = {});

private:
    LibraryStore& store_;
};

}  // namespace velk
