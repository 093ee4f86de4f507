#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "VelkCore/Model/Editing/SampleEdit.hpp"
#include "VelkCore/Support/Error.hpp"

namespace velk {

// One sound to join, in the order the user chose.
struct JoinSource {
    std::filesystem::path url;
    // The kept span, fade-out and sound edit; none joins the whole file unchanged.
    std::optional<SampleTrim> trim;
    // Used in cue labels, the library's record of the join and error sentences.
    std::string name;
    std::optional<std::int64_t> sampleID;

    // Without a name, the file name without its extension.
    explicit JoinSource(std::filesystem::path url, std::optional<SampleTrim> trim = std::nullopt,
                        std::optional<std::string> name = std::nullopt,
                        std::optional<std::int64_t> sampleID = std::nullopt);

    // The seconds this source adds to a join, before anything is rendered:
    // the kept span of a file of `fileDuration`, shortened by a faster edit.
    double estimatedSeconds(double fileDuration) const;

    bool operator==(const JoinSource&) const = default;
};

// The limits of each joined file. Stored as JSON by the join sheet.
struct JoinSettings {
    static constexpr double maximumSeconds = 300;
    static constexpr std::int64_t maximumCuePoints = 65'536;

    double maxSeconds;
    double silenceSeconds;
    std::int64_t maxCuePoints;  // "cue sets" in the user's words
    bool mono;

    // At least one frame and at most 300 s long, 0 ... 300 s of silence,
    // 1 ... 65,536 sounds a file; a NaN anywhere fails.
    bool isValid() const;

    // {"maxSeconds", "silenceSeconds", "maxCuePoints", "mono"} in that order.
    std::string toJson() const;
    // All four keys required; throws RecordCodingError otherwise.
    static JoinSettings fromJson(std::string_view json);

    bool operator==(const JoinSettings&) const = default;
};

// One sound's stretch inside one joined file, in frames at 44,100 Hz: it
// takes endFrame - startFrame frames of the rendered source from
// sourceStartFrame on.
struct JoinedRegion {
    std::int64_t sourceIndex = 0;
    std::int64_t sourceStartFrame = 0;
    std::int64_t startFrame = 0;
    std::int64_t endFrame = 0;  // exclusive

    std::int64_t length() const { return endFrame - startFrame; }
    bool operator==(const JoinedRegion&) const = default;
};

struct JoinedFilePlan {
    std::vector<JoinedRegion> regions;

    // The end of the last region: a joined file ends with its last sound.
    std::int64_t frameCount() const { return regions.empty() ? 0 : regions.back().endFrame; }
    bool operator==(const JoinedFilePlan&) const = default;
};

class JoinError : public Error {
public:
    enum class Case { tooLarge, unsupportedChannels, invalidSettings, verificationFailed };

    // "<name> is too large to join at once. Trim it in the inspector before joining."
    static JoinError tooLarge(const std::string& name);
    // "<name> has more than two channels. Join mono or stereo samples."
    static JoinError unsupportedChannels(const std::string& name);
    static JoinError invalidSettings();
    static JoinError verificationFailed();

    Case which() const { return which_; }

private:
    JoinError(Case which, const std::string& text) : Error(text), which_(which) {}
    Case which_;
};

// Packs rendered sounds into as few files as the settings allow.
namespace JoinPlanner {

inline constexpr double sampleRate = 44'100;

// The plans of the joined files in file order. Throws
// JoinError::invalidSettings for invalid settings or a count below 1.
std::vector<JoinedFilePlan> plan(const std::vector<std::int64_t>& frameCounts, const JoinSettings& settings);

// How many files sounds of these lengths would make; 0 when planning fails.
std::int64_t estimatedFileCount(const std::vector<double>& seconds, const JoinSettings& settings);

}  // namespace JoinPlanner

namespace JoinNaming {

inline constexpr std::string_view defaultName = "Joined";

// The user's text as a file-name stem, "Joined" when nothing is left.
std::string baseName(std::string_view name);
// "<base> 01.wav", "<base> 100.wav".
std::string fileName(std::string_view base, std::int64_t number);

}  // namespace JoinNaming

}  // namespace velk
