/*
 * Works out the layout of a sample pack before it is written: which samples go where, and under
 * which folder and file names. Repeated formats and samples are dropped first, since the total and
 * the positions used in file names count just the samples placed. Folders are then named before
 * the files beside them, and each sub-collection names its files on its own. The queries read the
 * finished sub-collection list.
 */
#include "VelkCore/Features/Library/Collections/SamplePackPlan.hpp"

#include <algorithm>
#include <unordered_set>

#include "VelkCore/Features/Library/Collections/SamplePackNames.hpp"
#include "VelkCore/Features/Library/Export/ExportNaming.hpp"

namespace velk {

namespace {

constexpr std::string_view readmeFileName = "readme.txt";
constexpr std::string_view coverFileName = "cover.jpg";

}  // namespace

std::vector<std::string> SamplePackPlan::emptySubCollections() const {
    std::vector<std::string> names;
    for (const auto& sub : subCollections)
        if (sub.isEmpty()) names.push_back(sub.name);
    return names;
}

// A cover on an empty sub-collection doesn't count: with no sample placed, make gives it no
// folder.
bool SamplePackPlan::hasSubCollectionCovers() const {
    for (const auto& sub : subCollections)
        if (!sub.isEmpty() && sub.cover) return true;
    return false;
}

SamplePackPlan SamplePackPlan::make(const std::string& name, const std::optional<std::string>& description,
                                    const std::optional<CollectionCover>& cover,
                                    std::vector<SamplePackSample> ownSamples, std::vector<SamplePackSource> children,
                                    const std::vector<PackFormat>& formats, const std::string& templateText,
                                    const std::filesystem::path& destination) {
    SamplePackPlan plan;
    plan.name = name;
    plan.description = description;
    plan.cover = cover;
    plan.templateText = templateText;

    std::unordered_set<std::string> formatIDs;
    for (const auto& format : formats)
        if (formatIDs.insert(format.id()).second) plan.formats.push_back(format);

    plan.rootFolderName = SamplePackNames::availableFolderName(SamplePackNames::sanitizeComponent(name), destination);

    // Each sample once: at the own level when it is there, else in the first
    // sub-collection that holds it.
    std::size_t count = ownSamples.size();
    for (const auto& child : children) count += child.samples.size();
    // These point into the two by-value parameters, so neither list may be resized before the
    // samples are moved out below.
    std::vector<SamplePackSample*> given;
    given.reserve(count);
    for (auto& sample : ownSamples) given.push_back(&sample);
    for (auto& child : children)
        for (auto& sample : child.samples) given.push_back(&sample);
    std::vector<bool> first(count, false);
    {
        // The ids seen, open-addressed: a sample's first place is where its id is new.
        std::size_t slots = 16;
        while (slots < count * 2) slots *= 2;
        // At most half the slots fill, so probing ends. `filled` is kept apart from the ids
        // because no id value, not even 0, is set aside to mean free.
        std::vector<std::int64_t> seen(slots);
        std::vector<bool> filled(slots, false);
        const std::size_t mask = slots - 1;
        for (std::size_t i = 0; i < count; ++i) {
            const std::int64_t id = given[i]->sample.id;
            // The high half of the product is used, as its low bits depend on the id's low bits
            // alone.
            std::size_t at = std::size_t(std::uint64_t(id) * 0x9E3779B97F4A7C15ull >> 32) & mask;
            while (filled[at] && seen[at] != id) at = (at + 1) & mask;
            if (filled[at]) continue;
            filled[at] = true;
            seen[at] = id;
            first[i] = true;
        }
    }

    // `at` runs on through both loops in the order of `given`. With own A, B and a child holding
    // B, C, the flags are 1, 1, 0, 1: own keeps A and B, the child gets C, and the total is 3.
    std::size_t at = 0;
    std::vector<SamplePackSample*> own;
    for (; at < ownSamples.size(); ++at)
        if (first[at]) own.push_back(given[at]);
    std::vector<std::vector<SamplePackSample*>> placed(children.size());
    std::size_t total = own.size();
    for (std::size_t i = 0; i < children.size(); ++i) {
        placed[i].reserve(children[i].samples.size());
        for (std::size_t end = at + children[i].samples.size(); at < end; ++at)
            if (first[at]) placed[i].push_back(given[at]);
        total += placed[i].size();
    }

    SamplePackNames::Allocator root;
    root.used.reserve(own.size() + children.size() + 2);
    // A folder or stem with the same key as a reserved name gets a number: "Readme.txt" becomes
    // "Readme.txt 2".
    root.reserve(readmeFileName);
    root.reserve(coverFileName);
    // Folders first, so a sub-collection keeps its plain name and a
    // colliding own file gets the number.
    for (std::size_t i = 0; i < children.size(); ++i) {
        auto& child = children[i];
        // The name is copied, not moved, because the allocator still needs it below. A child with
        // nothing placed is listed too, with an empty folder name, which keeps both lists on the
        // same index.
        SamplePackSubCollection sub{child.name, std::string(), std::move(child.description), std::move(child.cover),
                                    std::int64_t(placed[i].size())};
        // The allocator sanitises the name.
        if (!placed[i].empty()) sub.folderName = root.allocate(child.name);
        plan.subCollections.push_back(std::move(sub));
    }

    plan.items.reserve(total);
    std::int64_t position = 0;
    // The allocator sanitises each stem.
    const auto place = [&](SamplePackSample& sample, SamplePackNames::Allocator& allocator,
                           const std::optional<std::string>& folder) {
        // The stem is made before the sample is moved from on the next step. Positions start at 1
        // and run on across folders: with two own samples, the first sub-collection's first file
        // is number 3.
        std::string stem =
            allocator.allocate(ExportNaming::fileStem(templateText, sample.sample, ++position, std::int64_t(total)));
        plan.items.emplace_back(std::move(sample.sample), std::move(sample.trim), folder, std::move(stem));
    };
    for (auto* sample : own) place(*sample, root, std::nullopt);
    for (std::size_t i = 0; i < children.size(); ++i) {
        if (placed[i].empty()) continue;
        // A fresh allocator for each folder, so the same stem may appear in two folders without a
        // number.
        SamplePackNames::Allocator folder;
        folder.used.reserve(placed[i].size() + 1);
        folder.reserve(coverFileName);
        for (auto* sample : placed[i]) place(*sample, folder, plan.subCollections[i].folderName);
    }
    return plan;
}

}  // namespace velk
