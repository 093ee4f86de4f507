#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "VelkCore/Features/Search/VectorIndex.hpp"
#include "VelkCore/Model/Records/IndexRecords.hpp"
#include "VelkCore/Storage/Store/SoundCorrections.hpp"
#include "VelkCore/Support/Text/StringMap.hpp"

namespace velk {

class LibraryStore;

// One ranked sample hit; `segment` is the moment that produced or raised it.
struct TextHit {
    std::int64_t sampleID = 0;
    float score = 0;
    std::optional<SegmentMatch> segment;

    bool operator==(const TextHit&) const = default;
};

// Every stored segment embedding of one model version, answering which moment
// of each long recording matches a query best. Immutable; shared as
// std::shared_ptr<const SegmentIndex>.
class SegmentIndex {
public:
    static constexpr std::uint8_t noSound = 255;

    // One span per id, ids x dim values, codes empty or one per row; anything
    // else stops the program.
    SegmentIndex(std::vector<std::int64_t> sampleIDs, std::vector<TimeSpan> spans, std::vector<float> vectors,
                 std::int64_t dim, std::vector<std::uint8_t> soundCodes, std::vector<std::string> sounds);
    SegmentIndex(std::vector<std::int64_t> sampleIDs, std::vector<TimeSpan> spans,
                 std::vector<std::uint16_t> float16Vectors, std::int64_t dim, std::vector<std::uint8_t> soundCodes,
                 std::vector<std::string> sounds);

    static std::shared_ptr<const SegmentIndex> empty();
    // Every stored segment of the model. Rows of unequal stored width give
    // the empty index and one line on the storage log. Throws DBError.
    static std::shared_ptr<const SegmentIndex> load(LibraryStore& store, std::string_view modelVersion);

    const std::vector<std::int64_t>& sampleIDs() const { return sampleIDs_; }
    const std::vector<TimeSpan>& spans() const { return spans_; }
    std::int64_t dim() const { return matrix_.dim(); }
    std::int64_t count() const { return static_cast<std::int64_t>(sampleIDs_.size()); }
    bool isEmpty() const { return sampleIDs_.empty(); }
    bool hasGroups() const { return groupStarts_.has_value(); }
    std::optional<std::string> sound(std::int64_t ofRow) const;

    using Matches = std::unordered_map<std::int64_t, SegmentMatch>;
    Matches bestMatches(const std::vector<float>& query, std::optional<std::int64_t> excluding,
                        const SoundCorrections& corrections) const;
    // A segment scores its best over the queries; queries not `dim` long are left out.
    Matches bestMatches(const std::vector<std::vector<float>>& queries, std::optional<std::int64_t> excluding,
                        const SoundCorrections& corrections) const;

    // The same through the other strategy, for checking both agree.
    Matches bestMatchesInterleaved(const std::vector<float>& query, std::optional<std::int64_t> excluding,
                                   const SoundCorrections& corrections) const;

private:
    SegmentIndex(std::vector<std::int64_t> sampleIDs, std::vector<TimeSpan> spans, VectorIndex matrix,
                 std::vector<std::uint8_t> soundCodes, std::vector<std::string> sounds);

    struct Best {
        std::int64_t row = -1;
        float score = 0;
        std::int32_t query = 0;
    };
    struct Sound {
        std::optional<std::string> name;
        std::uint8_t code = noSound;
    };

    void scoreMaxAcross(const std::vector<const std::vector<float>*>& queries, std::vector<float>& scores,
                        std::vector<std::int32_t>& which) const;
    Matches resolve(const std::vector<float>& scores, const std::vector<std::int32_t>* which,
                    std::optional<std::int64_t> excluding, const SoundCorrections& corrections, bool grouped) const;
    Sound soundOf(std::int64_t sampleID, std::int64_t row, const SoundCorrections& corrections) const;
    SegmentMatch finish(std::int64_t sampleID, const Best& best, const Sound& sound, std::vector<TimeSpan> detected,
                        const SoundCorrections& corrections) const;

    std::vector<std::int64_t> sampleIDs_;
    std::vector<TimeSpan> spans_;
    VectorIndex matrix_;  // rows keyed 0 ... count - 1
    std::vector<std::uint8_t> soundCodes_;
    std::vector<std::string> sounds_;
    StringMap<std::uint8_t> codeOfSound_;
    std::optional<std::vector<std::int64_t>> groupStarts_;
};

// One loaded segment index per model version, shared by the searchers.
class SegmentIndexCache {
public:
    // Loads under the lock, so concurrent searches wait for one load. A
    // failed load keeps what was cached. Throws DBError.
    std::shared_ptr<const SegmentIndex> index(LibraryStore& store, std::string_view modelVersion);
    void invalidate();

private:
    std::mutex lock_;
    std::optional<std::pair<std::string, std::shared_ptr<const SegmentIndex>>> cached_;
};

namespace SegmentMerge {
// Neighbours of the sample index as hits without a moment, in their order.
std::vector<TextHit> sampleHits(const VectorIndex& index, const std::vector<VectorIndex::Neighbor>& neighbors);
// Hits (best first) raised by their recordings' matches, matches of other
// recordings added when they beat the last hit; at most `limit`.
std::vector<TextHit> merge(const std::vector<TextHit>& hits, const SegmentIndex::Matches& segments,
                           std::int64_t limit);
}  // namespace SegmentMerge

}  // namespace velk
