#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "VelkCore/Model/Editing/SampleEdit.hpp"
#include "VelkCore/Model/Records/RecordHash.hpp"
#include "VelkCore/Model/Vocabulary/NameSet.hpp"

namespace velk {

// The indexing state of a library row; the texts are the values of samples.status.
enum class SampleStatus { pending, ok, failed, missing };

std::string_view toString(SampleStatus status);
// Case-sensitive: any other text gives no status.
std::optional<SampleStatus> sampleStatusFrom(std::string_view text);

// One row of the library as the rest of the system sees it. Identified by `id`;
// compared and hashed over all 38 stored fields.
struct SampleRecord {
    std::int64_t id;
    std::int64_t rootID;
    std::string rootPath;  // absolute
    std::string relPath;   // "/"-separated, relative to the root
    std::string name;      // file name without its extension
    std::string ext;       // lower case, without the dot
    double duration;       // 0 until the file was read
    double sampleRate;     // 0 until the file was read
    int channels;          // 0 until the file was read
    std::int64_t size;
    double mtime;
    SampleStatus status;
    int useCount;
    std::optional<double> lastUsed{};
    int cueCount;
    int playCount = 0;
    std::optional<double> lastPlayed{};
    std::optional<double> loudnessDB{};
    std::optional<double> peakDB{};
    std::optional<double> crestDB{};
    std::optional<double> centroidHz{};
    std::optional<bool> isLoop{};
    std::optional<double> bpm{};
    std::optional<double> bpmManual{};
    std::optional<double> pitchHz{};
    std::optional<std::string> keyName{};
    std::optional<std::string> category{};          // from the classifier
    std::optional<std::string> categoryManual{};    // chosen by the user
    std::optional<std::string> resolvedCategory{};  // read from folder and file names
    bool isRegularSample = false;
    bool isJoined = false;
    bool favorite = false;
    bool hidden = false;
    std::vector<std::string> tags{};
    MoodSet autoMoods{};
    // Kept even when hasManualMoods is false; look at hasManualMoods first.
    MoodSet manualMoods{};
    // An empty manual choice counts: the user said the sample has no moods.
    bool hasManualMoods = false;
    SoundSet soundSet{};

    // The root's path with the relative path appended.
    std::filesystem::path url() const { return urlFor(rootPath, relPath); }
    // A root's path joined with a relative path that never replaces it.
    static std::filesystem::path urlFor(std::string_view rootPath, std::string_view relPath);
    std::string folder() const { return folderFor(relPath); }
    // The folder part of a relative path; empty for a file at the top of its root.
    static std::string folderFor(std::string_view relPath);
    // The same folder without a copy: a view into the path, or into `scratch`
    // where the path has to be rebuilt. For loops over the whole library.
    static std::string_view folderViewFor(std::string_view relPath, std::string& scratch);
    // The folder, or the root folder's own name for a file at the top of it.
    std::string folderText() const;

    bool isFieldRecording() const;
    std::optional<double> effectiveBPM() const { return bpmManual ? bpmManual : bpm; }
    std::optional<std::string> effectiveCategory() const;

    const MoodSet& moodSet() const { return hasManualMoods ? manualMoods : autoMoods; }
    std::vector<std::string> moods() const { return moodSet().names(); }
    // Stores into the set in effect; never changes hasManualMoods.
    void setMoods(const std::vector<std::string>& names);
    std::vector<std::string> moodsAuto() const { return autoMoods.names(); }
    void setMoodsAuto(const std::vector<std::string>& names) { autoMoods = MoodSet(names); }
    std::optional<std::vector<std::string>> moodsManual() const;
    // A list, even an empty one, sets manual moods; nothing clears them.
    void setMoodsManual(const std::optional<std::vector<std::string>>& names);
    std::vector<std::string> sounds() const { return soundSet.names(); }
    void setSounds(const std::vector<std::string>& names);

    std::string moodText() const;
    std::string tagsText() const;
    std::string formatText() const;

    // Sort keys of the library table and lists.
    double bpmSort() const { return effectiveBPM().value_or(-1); }
    std::string keySort() const { return keyName.value_or(""); }
    double levelSort() const { return loudnessDB.value_or(-200); }
    double brightnessSort() const { return centroidHz.value_or(-1); }
    double lastPlayedSort() const { return lastPlayed.value_or(0); }
    std::string categorySort() const;

    bool operator==(const SampleRecord&) const = default;
    std::size_t hashValue() const;
};

// Names a sound to play, audition or render: a file, optionally trimmed.
struct SampleSource {
    std::filesystem::path url;
    std::optional<SampleTrim> trim{};

    bool operator==(const SampleSource&) const = default;
};

}  // namespace velk

VELK_STD_HASH(velk::SampleRecord);
