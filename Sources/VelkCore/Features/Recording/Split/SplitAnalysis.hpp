#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "VelkCore/Features/Audio/FrontEnd/LoudnessEnvelope.hpp"
#include "VelkCore/Features/Recording/Split/SplitSettings.hpp"
#include "VelkCore/Model/Records/IndexRecords.hpp"

namespace velk {

// One recording offered for splitting.
struct SplitSource {
    std::filesystem::path url;
    std::string name;
    std::int64_t sampleID = 0;

    bool operator==(const SplitSource&) const = default;
};

// One recording with the pieces to write.
struct SplitRecording {
    std::filesystem::path url;
    std::vector<TimeSpan> spans;

    bool operator==(const SplitRecording&) const = default;
};

// The state of one split of several recordings: which are still being
// measured, which failed, the pieces of each, and the starting level chosen
// from the first recording measured. Changed on the main thread only; the
// envelopes are measured elsewhere and fed in with the generation `start`
// returned, so results of an earlier split are ignored.
class SplitAnalysis {
public:
    struct Measuring {
        bool operator==(const Measuring&) const = default;
    };
    struct Ready {
        bool operator==(const Ready&) const = default;
    };
    struct Failed {
        std::string message;
        bool operator==(const Failed&) const = default;
    };
    using State = std::variant<Failed, Measuring, Ready>;

    class Entry {
    public:
        std::string id;  // a new UUID for every start
        SplitSource source;
        State state = Measuring{};
        std::vector<TimeSpan> spans;

        // The envelope's duration; nothing while measuring.
        std::optional<double> duration() const {
            return envelope_ ? std::optional<double>(envelope_->duration) : std::nullopt;
        }

    private:
        friend class SplitAnalysis;
        // Kept so the pieces can be recut without reading the file again.
        std::optional<LoudnessEnvelope> envelope_;
    };

    static constexpr std::int64_t largeBatch = 500;
    // Longest piece the preview plays.
    static constexpr double longestPreviewedPiece = 300;

    explicit SplitAnalysis(SplitSettings settings = SplitSettings(), std::optional<float> rememberedLevel = std::nullopt)
        : settings_(settings), rememberedLevel_(rememberedLevel) {}

    // New entries, all measuring; returns the generation results must carry.
    std::int64_t start(const std::vector<SplitSource>& sources);
    void stop();

    // The measured envelope of one entry. False (and nothing changes) for
    // another generation, an unknown id or an entry no longer measuring.
    bool accept(LoudnessEnvelope envelope, const std::string& id, std::int64_t generation);
    bool fail(const std::string& message, const std::string& id, std::int64_t generation);

    // The user's own level wins over the automatic choice from then on.
    void setSilenceLevel(float level);
    void setSensitivity(double value);
    // Leaves the automatic level choice open.
    void setMinimumSilence(double seconds);

    const std::vector<Entry>& entries() const { return entries_; }
    const std::vector<Entry>& allEntries() const { return entries_; }
    const SplitSettings& settings() const { return settings_; }
    SplitSettings currentSettings() const { return settings_; }
    std::int64_t revision() const { return revision_; }

    std::vector<TimeSpan> spans(const std::string& id) const;
    bool hasPieceTooLongToPreview(const std::string& id) const;
    bool isMeasuring() const;
    std::int64_t totalPieces() const;
    std::int64_t recordingsWithPieces() const;
    bool isLargeBatch() const { return totalPieces() > largeBatch; }
    // Every entry with pieces, in entry order.
    std::vector<SplitRecording> recordings() const;

private:
    Entry* measuringEntry(const std::string& id, std::int64_t generation, std::size_t* index);
    bool decideLevel(std::size_t index);
    void recut();

    SplitSettings settings_;
    std::vector<Entry> entries_;
    std::int64_t revision_ = 0;
    std::int64_t generation_ = 0;
    std::optional<float> rememberedLevel_;
    bool levelDecided_ = false;
};

}  // namespace velk
