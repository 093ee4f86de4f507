#include "VelkCore/Features/Library/Collections/SamplePackPlan.hpp"

#include <unordered_set>

#include "VelkCore/Features/Library/Collections/SamplePackNames.hpp"
#include "VelkCore/Features/Library/Export/ExportNaming.hpp"
#include "VelkCore/Support/Text/ASCIICase.hpp"

namespace velk {

namespace {

constexpr std::string_view readmeFileName = "readme.txt";
constexpr std::string_view coverFileName = "cover.jpg";

// The template's name for the sample without the sample's own extension
// (Kick.WAV of a wav sample is Kick).
std::string planStem(const std::string& templateText, const SampleRecord& sample, std::int64_t position,
                     std::int64_t total) {
    std::string stem = ExportNaming::fileName(templateText, sample, position, total);
    if (!sample.ext.empty() && stem.size() > sample.ext.size()) {
        const std::size_t dot = stem.size() - sample.ext.size() - 1;
        if (stem[dot] == '.' && equalsIgnoringASCIICase(std::string_view(stem).substr(dot + 1), sample.ext))
            stem.resize(dot);
    }
    return stem;
}

}  // namespace

std::vector<std::string> SamplePackPlan::emptySubCollections() const {
    std::vector<std::string> names;
    for (const auto& sub : subCollections)
        if (sub.isEmpty()) names.push_back(sub.name);
    return names;
}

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
    std::size_t given = ownSamples.size();
    for (const auto& child : children) given += child.samples.size();
    std::unordered_set<std::int64_t> taken;
    taken.reserve(given);
    std::vector<SamplePackSample*> own;
    for (auto& sample : ownSamples)
        if (taken.insert(sample.sample.id).second) own.push_back(&sample);
    std::vector<std::vector<SamplePackSample*>> placed(children.size());
    std::size_t total = own.size();
    for (std::size_t i = 0; i < children.size(); ++i) {
        for (auto& sample : children[i].samples)
            if (taken.insert(sample.sample.id).second) placed[i].push_back(&sample);
        total += placed[i].size();
    }

    SamplePackNames::Allocator root;
    root.used.reserve(own.size() + children.size() + 2);
    root.reserve(readmeFileName);
    root.reserve(coverFileName);
    // Folders first, so a sub-collection keeps its plain name and a
    // colliding own file gets the number.
    for (std::size_t i = 0; i < children.size(); ++i) {
        auto& child = children[i];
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
        std::string stem = allocator.allocate(planStem(templateText, sample.sample, ++position, std::int64_t(total)));
        plan.items.push_back({std::move(sample.sample), std::move(sample.trim), folder, std::move(stem)});
    };
    for (auto* sample : own) place(*sample, root, std::nullopt);
    for (std::size_t i = 0; i < children.size(); ++i) {
        if (placed[i].empty()) continue;
        SamplePackNames::Allocator folder;
        folder.used.reserve(placed[i].size() + 1);
        folder.reserve(coverFileName);
        for (auto* sample : placed[i]) place(*sample, folder, plan.subCollections[i].folderName);
    }
    return plan;
}

}  // namespace velk
