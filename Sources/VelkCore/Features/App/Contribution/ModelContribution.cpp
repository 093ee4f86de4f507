// Which samples may share their labels, and each one's row and content hash.

#include "VelkCore/Features/App/Contribution/ModelContribution.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>
#include <unordered_map>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "VelkCore/Features/Audio/ML/Embedders/ClapEmbedder.hpp"
#include "VelkCore/Features/Library/Export/TrainingExport.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/Model/Vocabulary/CategoryResolver.hpp"
#include "VelkCore/Model/Vocabulary/SoundCategories.hpp"
#include "VelkCore/Model/Vocabulary/SoundMoods.hpp"
#include "VelkCore/Storage/Store/Areas/Tags/LibraryContribution.hpp"
#include "VelkCore/Storage/Store/Areas/Embeddings/LibraryEmbeddings.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/Crypto/Sha256.hpp"
#include "VelkCore/Support/DataStructures/VectorCodec.hpp"
#include "VelkCore/Support/Concurrency/HandOff.hpp"

namespace velk {

// These words are also hashed by contentHash for folder and name sources, so changing one changes
// those samples' hashes and has them shared again.
std::string_view toString(ContributionCategorySource source) {
    switch (source) {
        case ContributionCategorySource::manual: return "manual";
        case ContributionCategorySource::folder: return "folder";
        case ContributionCategorySource::name: return "name";
    }
    return "manual";
}

// Compares against toString, which keeps both directions in step. The match is exact: "folder" is
// found, "Folder" gives nothing.
std::optional<ContributionCategorySource> contributionCategorySourceFrom(std::string_view text) {
    for (auto source : {ContributionCategorySource::manual, ContributionCategorySource::folder,
                        ContributionCategorySource::name})
        if (toString(source) == text) return source;
    return std::nullopt;
}

// A source is kept only beside a category: a category without a source counts as manual, and a
// source without a category is dropped. The test reads this->categoryManual because the parameter
// of that name has already been moved from, so the member must stay declared before
// categorySource.
ContributionRow::ContributionRow(std::vector<std::uint8_t> embedding, std::optional<std::string> categoryManual,
                                 std::optional<ContributionCategorySource> categorySource,
                                 std::optional<std::vector<std::string>> moodsManual,
                                 std::optional<std::string> categoryAutomatic, std::optional<double> categoryConfidence)
    : embedding(std::move(embedding)),
      categoryManual(std::move(categoryManual)),
      categorySource(this->categoryManual ? categorySource.value_or(ContributionCategorySource::manual)
                                          : std::optional<ContributionCategorySource>()),
      moodsManual(std::move(moodsManual)),
      categoryAutomatic(std::move(categoryAutomatic)),
      categoryConfidence(categoryConfidence) {}

ModelContributionError ModelContributionError::invalidLabel() {
    return ModelContributionError(Kind::invalidLabel,
                                  "A label contains a character that cannot be shared. Nothing was sent.");
}

namespace ModelContribution {

namespace {

constexpr char moodSeparator = '\x1F';
// Stands for "no manual moods" in the hash, apart from an empty choice.
constexpr std::string_view noMoods = "\x02";
// Bounds for the number of rows asked of the store at once, as used by collectMatchedMetadata.
constexpr std::int64_t shortestPage = 2000;
constexpr std::int64_t longestAskedPage = 1'048'576;
// Caps the memory reserved up front, so a huge limit does not allocate for rows that may not
// exist.
constexpr std::int64_t reservedResults = 4096;
// Rows one task decodes and hashes: a few hundred microseconds of work.
constexpr std::size_t rowsPerTask = 64;

// A label as it may be shared, with where its category came from.
struct MatchedMeta {
    // category and source are set together or both empty; both are empty only when moodsManual is
    // present. The category may come from a folder or a name, though it later fills the row's
    // categoryManual.
    std::int64_t id = 0;
    std::optional<std::string> category;
    std::optional<ContributionCategorySource> source;
    std::optional<std::string> moodsManual;
    std::optional<std::string> categoryAutomatic;
    std::optional<double> confidence;
};

// Folder categories already resolved in one call, misses included: a
// library holds many files per folder.
class FolderCategories {
public:
    // The lookup uses a view and allocates nothing on a hit; a miss copies the folder into an
    // owned key, since scratch_ is handed out again on the next call. The returned reference stays
    // valid as the map grows, because unordered_map does not move its elements.
    const std::optional<std::string>& of(std::string_view relPath) {
        const std::string_view folder = SampleRecord::folderViewFor(relPath, scratch_);
        auto found = memo_.find(folder);
        if (found == memo_.end())
            found = memo_.emplace(std::string(folder), CategoryResolver::folderCategory(folder)).first;
        return found->second;
    }

private:
    // is_transparent, together with equal_to<>, is what lets find take a string_view without
    // building a string.
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
    };
    std::unordered_map<std::string, std::optional<std::string>, Hash, std::equal_to<>> memo_;
    std::string scratch_;
};

// Both bytes are separators in the hash: zero stands between parts, the mood separator between
// moods. A single mood holding "a", the separator and "b" would otherwise hash like the two moods
// "a" and "b".
bool holdsUnsharable(std::string_view text) {
    return text.find('\0') != std::string_view::npos || text.find(moodSeparator) != std::string_view::npos;
}

std::vector<std::string> sortedMoods(std::string_view stored) {
    std::vector<std::string> moods;
    // An empty text is a choice of no moods and gives an empty list; without this return the loop
    // would yield one empty mood.
    if (stored.empty()) return moods;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = stored.find(moodSeparator, start);
        moods.emplace_back(stored.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    std::sort(moods.begin(), moods.end());  // char_traits<char> orders as unsigned bytes
    return moods;
}

// Fixes the byte order so that the row and its hash are the same on every machine: 1.0f is always
// 00 00 80 3F.
std::vector<std::uint8_t> float32LittleEndian(const std::vector<float>& values) {
    std::vector<std::uint8_t> bytes(values.size() * sizeof(float));
    for (std::size_t i = 0; i < values.size(); ++i) {
        std::uint32_t word = std::bit_cast<std::uint32_t>(values[i]);
        if constexpr (std::endian::native != std::endian::little) word = __builtin_bswap32(word);
        std::memcpy(bytes.data() + i * sizeof(float), &word, sizeof word);
    }
    return bytes;
}

// Gathers up to limit samples after afterID that have something to share, reading further pages
// while too few qualify.
std::vector<MatchedMeta> collectMatchedMetadata(LibraryStore& store, std::string_view tag, std::int64_t afterID,
                                                std::int64_t limit) {
    // Asks for twice the limit because some rows will not qualify: a limit of 500 reads 2000 rows,
    // 3000 reads 6000. Capping the limit first keeps the doubling from overflowing.
    const std::int64_t pageLength = std::max(shortestPage, 2 * std::min(limit, longestAskedPage));
    std::vector<MatchedMeta> results;
    results.reserve(std::size_t(std::min(limit, reservedResults)));
    FolderCategories folders;
    std::int64_t after = afterID;
    while (std::int64_t(results.size()) < limit) {
        std::int64_t lastRead = after;
        const std::int64_t read = store.contribution().forEachEligibleAfter(
            tag, after, pageLength, [&](const ContributionMetadataRow& row) {
                lastRead = row.id;
                MatchedMeta meta{row.id, std::nullopt, std::nullopt, row.moodsManual, row.category,
                                 row.categoryConfidence};
                // The first source that answers wins: the user's own category, then the folder's,
                // then the name's.
                if (row.categoryManual) {
                    meta.category = row.categoryManual;
                    meta.source = ContributionCategorySource::manual;
                } else if (const auto& folder = folders.of(row.relPath)) {
                    meta.category = folder;
                    meta.source = ContributionCategorySource::folder;
                } else if (auto named = CategoryResolver::nameCategory(row.name)) {
                    meta.category = std::move(named);
                    meta.source = ContributionCategorySource::name;
                } else if (!row.moodsManual) {
                    // No category and no manual moods: nothing to share, so the row is skipped and
                    // reading goes on. Manual moods alone are enough to keep a row.
                    return true;
                }
                results.push_back(std::move(meta));
                // The rest of a page is never resolved once the results are full.
                return std::int64_t(results.size()) < limit;
            });
        // A short page means the store has no more rows. The second test ends the loop when no row
        // moved the cursor, which would otherwise ask for the same page for ever.
        if (read < pageLength || lastRead == after) break;
        after = lastRead;
    }
    return results;
}

}  // namespace

// Must accept exactly the rows collectMatchedMetadata keeps, or the count would disagree with the
// samples offered. The two stored flags are tested first, so folder and name are resolved only
// when needed.
std::int64_t eligibleCount(LibraryStore& store, SQLiteDB* in) {
    std::int64_t count = 0;
    FolderCategories folders;
    store.contribution().forEachEligible(
        ClapEmbedder::versionTag(),
        [&](const ContributionLabelColumns& row) {
            if (row.hasManualCategory || row.hasManualMoods || folders.of(row.relPath) ||
                CategoryResolver::nameCategory(row.name))
                ++count;
        },
        in);
    return count;
}

// Uses the same fallback as candidates, so the width stated for a batch agrees with the width its
// rows are checked against.
std::int64_t embeddingDimension(LibraryStore& store) {
    return store.embeddings().embeddedDimension(ClapEmbedder::versionTag()).value_or(defaultDimension);
}

std::vector<ContributionCandidate> candidates(LibraryStore& store, std::int64_t afterID, std::int64_t limit) {
    // Also keeps a negative limit from reaching the reserve in collectMatchedMetadata, where it
    // would turn into a huge unsigned size.
    if (limit <= 0) return {};
    // Taken once, so the rows, their width and their hashes name one model.
    const std::string tag = ClapEmbedder::versionTag();
    const auto matched = collectMatchedMetadata(store, tag, afterID, limit);
    if (matched.empty()) return {};
    const std::int64_t width = store.embeddings().embeddedDimension(tag).value_or(defaultDimension);

    std::vector<std::int64_t> ids;
    ids.reserve(matched.size());
    for (const auto& meta : matched) ids.push_back(meta.id);
    const auto blobs = store.contribution().embeddings(ids);

    // Rows are decoded and hashed side by side; the first failing row in id
    // order names the failure, as if they were made one after another.
    enum class Failure { none, changed, invalidLabel };
    std::vector<ContributionCandidate> out(matched.size());
    // Each task writes only its own indexes of out and failures, both sized beforehand, so no lock
    // is needed.
    std::vector<Failure> failures(matched.size(), Failure::none);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, matched.size(), rowsPerTask),
                      HandOff::spread([&](const tbb::blocked_range<std::size_t>& range) {
        std::vector<float> values;
        for (std::size_t i = range.begin(); i != range.end(); ++i) {
            const MatchedMeta& meta = matched[i];
            const auto blob = blobs.find(meta.id);
            // The metadata and the embeddings come from separate reads; a sample without its
            // embedding is taken as a library that changed in between.
            if (blob == blobs.end()) {
                failures[i] = Failure::changed;
                continue;
            }
            values.clear();
            VectorCodec::decodeFloat16(blob->second, values);
            if (std::int64_t(values.size()) != width || width > maximumDimension) {
                failures[i] = Failure::changed;
                continue;
            }
            std::optional<std::vector<std::string>> moods;
            if (meta.moodsManual) moods = sortedMoods(*meta.moodsManual);
            ContributionRow row(float32LittleEndian(values), meta.category, meta.source, std::move(moods),
                                meta.categoryAutomatic, meta.confidence);
            try {
                // Hashed before the row is moved into out. The error is noted rather than thrown,
                // so which failure is reported does not depend on which task ran first.
                out[i].contentHash = contentHash(row, tag);
            } catch (const ModelContributionError&) {
                failures[i] = Failure::invalidLabel;
                continue;
            }
            out[i].sampleID = meta.id;
            out[i].row = std::move(row);
        }
    }));
    // One failing row fails the whole page: the caller gets every candidate or an exception, never
    // a part.
    for (const Failure failure : failures) {
        if (failure == Failure::changed) throw TrainingExportError::changedDuringExport();
        if (failure == Failure::invalidLabel) throw ModelContributionError::invalidLabel();
    }
    return out;
}

std::string contentHash(const ContributionRow& row) { return contentHash(row, ClapEmbedder::versionTag()); }

// Hashes, in this order, the three versions, the embedding, the category, the moods and sometimes
// the source. Changing the order or a version changes the hashes, so samples in the ledger count
// as unsent again. The automatic category and its confidence are left out: a change in them alone
// does not cause another share.
std::string contentHash(const ContributionRow& row, std::string_view versionTag) {
    std::string moodsText(noMoods);
    if (row.moodsManual) {
        for (const auto& mood : *row.moodsManual)
            if (holdsUnsharable(mood)) throw ModelContributionError::invalidLabel();
        auto moods = *row.moodsManual;
        // Sorting a copy makes the order in which moods were chosen irrelevant and leaves the row
        // as it was.
        std::sort(moods.begin(), moods.end());
        moodsText.clear();
        for (std::size_t i = 0; i < moods.size(); ++i) {
            if (i > 0) moodsText += moodSeparator;
            moodsText += moods[i];
        }
    }
    const std::string_view category = row.categoryManual ? std::string_view(*row.categoryManual) : std::string_view();
    if (holdsUnsharable(category)) throw ModelContributionError::invalidLabel();

    Sha256 sha;
    bool first = true;
    const auto part = [&](const void* bytes, std::size_t count) {
        // The literal's own terminating zero is the byte that is fed in. It keeps "ab" followed by
        // "c" apart from "a" followed by "bc".
        if (!first) sha.update("", 1);  // one 0x00 between neighbouring parts
        first = false;
        sha.update(bytes, count);
    };
    const auto text = [&](std::string_view value) { part(value.data(), value.size()); };
    text(versionTag);
    text(SoundCategories::version);
    text(SoundMoods::version);
    part(row.embedding.data(), row.embedding.size());
    text(category);
    text(moodsText);
    // A manual or absent source adds no part, so the same category hashes differently when it was
    // set by hand than when it came from a folder.
    if (row.categorySource == ContributionCategorySource::folder ||
        row.categorySource == ContributionCategorySource::name)
        text(toString(*row.categorySource));
    return sha.finishHex();
}

}  // namespace ModelContribution

}  // namespace velk
