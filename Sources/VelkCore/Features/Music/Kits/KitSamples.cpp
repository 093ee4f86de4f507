/*
 * Boils a collection down to one small row per sample, with category and folder names turned into
 * integer codes, so that a kit compares numbers instead of strings. The constructor fills the rows
 * and code tables in one pass, and the lookup methods translate names through the same tables.
 * Codes follow the order of first appearance, so they hold only within the object that made them.
 */
#include "VelkCore/Features/Music/Kits/KitSamples.hpp"

#include <cstring>
#include <optional>

#include "VelkCore/Features/Music/Kits/KitBuilder.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"

namespace velk {

// Two rows to a 64-byte cache line: the walk over a whole collection streams them.
static_assert(sizeof(KitSamples::Row) == 32);

namespace {

// The category a sample counts under, without copying it.
const std::optional<std::string>& kitSampleCategory(const SampleRecord& sample) {
    // A manual category wins over the resolved one, and that over the record's own. The result
    // refers into the sample and must not outlive it.
    if (sample.categoryManual) return sample.categoryManual;
    if (sample.resolvedCategory) return sample.resolvedCategory;
    return sample.category;
}

// A folder is only ever compared within one added folder: the key is the
// added folder's id, then the folder's bytes.
void setKitFolderKey(std::string& key, std::int64_t rootID, std::string_view folder) {
    // The id takes a fixed number of bytes, so id and folder cannot run into each other and the
    // same folder name under two roots gives two keys.
    key.resize(sizeof rootID);
    std::memcpy(key.data(), &rootID, sizeof rootID);
    key.append(folder);
}

std::int32_t kitCodeFor(StringMap<std::int32_t>& codes, const std::string& key) {
    if (const auto found = codes.find(key); found != codes.end()) return found->second;
    // Taken before the insertion, the size numbers the keys 0, 1, 2 and so on, which never meets
    // noFolder at -1.
    const auto code = static_cast<std::int32_t>(codes.size());
    codes.emplace(key, code);
    return code;
}

std::int32_t kitCodeOf(const StringMap<std::int32_t>& codes, std::int64_t rootID, std::string_view folder) {
    std::string key;
    setKitFolderKey(key, rootID, folder);
    const auto found = codes.find(key);
    return found == codes.end() ? KitSamples::noFolder : found->second;
}

}  // namespace

KitSamples::KitSamples(SampleRecordsView samples) {
    rows_.reserve(static_cast<std::size_t>(samples.size()));
    std::string key;
    std::string scratch;
    // Neighbouring samples mostly share a folder: its codes are looked up once per run.
    std::string lastKey;
    Row last;
    bool haveLast = false;
    for (const SampleRecord& sample : samples) {
        Row row;
        row.id = sample.id;
        row.offerable = !sample.hidden && sample.status == SampleStatus::ok && sample.isLoop != true;
        row.hasLoudness = sample.loudnessDB.has_value();
        row.loudnessDB = sample.loudnessDB.value_or(0);
        if (const auto& category = kitSampleCategory(sample)) {
            auto found = categoryCodes_.find(*category);
            if (found == categoryCodes_.end()) {
                categoryNames_.push_back(*category);
                // The name is already in the list, so the first category gets 1 and 0 stays free
                // for samples without one.
                found = categoryCodes_.emplace(*category, static_cast<std::int32_t>(categoryNames_.size())).first;
            }
            row.category = found->second;
        }
        const std::string_view folder = SampleRecord::folderViewFor(sample.relPath, scratch);
        setKitFolderKey(key, sample.rootID, folder);
        if (haveLast && key == lastKey) {
            row.folder = last.folder;
            row.top = last.top;
        } else {
            row.folder = kitCodeFor(folderCodes_, key);
            // lastKey is only borrowed here to build the top folder's key; it must be set to the
            // full folder key before the next sample is compared with it.
            setKitFolderKey(lastKey, sample.rootID, KitBuilder::topFolder(folder));
            row.top = kitCodeFor(topCodes_, lastKey);
            lastKey = key;
            last = row;
            haveLast = true;
        }
        rows_.push_back(row);
    }
}

std::int32_t KitSamples::categoryCode(std::string_view name) const {
    const auto found = categoryCodes_.find(name);
    return found == categoryCodes_.end() ? 0 : found->second;
}

std::int32_t KitSamples::folderCode(std::int64_t rootID, std::string_view folder) const {
    return kitCodeOf(folderCodes_, rootID, folder);
}

std::int32_t KitSamples::topCode(std::int64_t rootID, std::string_view top) const {
    return kitCodeOf(topCodes_, rootID, top);
}

}  // namespace velk
