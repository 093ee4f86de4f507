/*
 * Turns a collection of sample ids into a plan of folders or banks, reading the card's state only
 * from the contents passed in and writing nothing. A collection with sub-collections becomes a new
 * set, and one without goes to the Pool. The set branch gathers its problems and still fills in
 * the destination, so one pass can report several of them; the Pool branch stops at the first
 * blocker and leaves no destination. A caller therefore has to ask isBlocked before acting on a
 * destination, because having one does not mean the plan may be sent.
 */
#include "VelkCore/Features/Devices/Sending/CollectionPlan.hpp"

#include <algorithm>
#include <unordered_set>

#include "VelkCore/Features/Devices/DeviceContents.hpp"
#include "VelkCore/Features/Devices/Profiles/DeviceLayout.hpp"
#include "VelkCore/Support/Text/NumberText.hpp"
#include "VelkCore/Support/Text/Plural.hpp"
#include "VelkCore/Support/Text/UnicodeText.hpp"

namespace velk {
namespace {

std::string collectionNumber(std::int64_t n) { return NumberText::integer(n); }

std::string collectionQuoted(const std::string& text) { return "“" + text + "”"; }

// Gives the count as a signed 64-bit value, so it compares with the layout's limits without mixing
// signed and unsigned.
std::int64_t collectionSize(const std::vector<std::int64_t>& ids) { return static_cast<std::int64_t>(ids.size()); }

// Leaves the destination at its default None, so the result counts as blocked twice over. Warnings
// found before the blocker can be handed in, so they are not lost when a fresh plan replaces the
// old one.
DeviceCollectionPlan blockedPlan(std::string blocker, std::vector<std::string> warnings = {}) {
    DeviceCollectionPlan plan;
    plan.warnings = std::move(warnings);
    plan.blockers.push_back(std::move(blocker));
    return plan;
}

void appendAll(std::vector<std::string>& to, const std::vector<std::string>& from) {
    to.insert(to.end(), from.begin(), from.end());
}

// After the first check nothing returns early: each later problem is added to the lists and the
// set is built regardless.
DeviceCollectionPlan setPlan(const std::string& name, const std::vector<std::int64_t>& ownSamples,
                             const std::vector<DeviceCollectionPlan::Child>& children, const DeviceContents& contents,
                             const DeviceLayout& layout) {
    if (!layout.banks() || layout.maxSets() < 1)
        return blockedPlan(layout.name() + " has no sets, so a collection with sub-collections has nowhere to go.");
    DeviceCollectionPlan plan;
    std::vector<std::string> existing;
    // Sets without a name are left out, as they have none the new set could clash with.
    for (const DeviceSet& set : contents.sets)
        if (set.name) existing.push_back(*set.name);
    const DeviceNameReport report = layout.checkSetName(name, existing, std::nullopt);
    appendAll(plan.warnings, report.warnings);
    appendAll(plan.blockers, report.blockers);
    // The comparison is >= because the new set needs a place of its own: with a limit of 8, 7
    // named sets leave room and 8 do not.
    if (contents.namedSetCount() >= layout.maxSets())
        plan.blockers.push_back("The module reads at most " + collectionNumber(layout.maxSets()) +
                                " sets and the stick has " + collectionNumber(contents.namedSetCount()) + ".");

    DeviceCollectionPlan::Set set{name, {}};
    for (const DeviceCollectionPlan::Child& child : children) {
        // Skipping before the bank is added keeps the numbers free of gaps: children with 3, 0 and
        // 2 samples give banks 1 and 2, not 1 and 3.
        if (child.samples.empty()) {
            plan.warnings.push_back(collectionQuoted(child.name) + " has no samples, so it gets no bank.");
            continue;
        }
        // A bank that is too full is still added below, so the bank count and the name checks
        // cover it too.
        if (collectionSize(child.samples) > layout.slotsPerBank())
            plan.blockers.push_back(collectionQuoted(child.name) + " has " +
                                    Plural::count(collectionSize(child.samples), "%lld sample", "%lld samples") +
                                    ", but a bank holds " + collectionNumber(layout.slotsPerBank()) +
                                    ". Move some into another sub-collection first.");
        set.banks.push_back({static_cast<std::int64_t>(set.banks.size()) + 1, child.name, child.samples});
    }
    // Counted after empty sub-collections were dropped, so they do not use up the set's bank
    // limit. It is 0 when every sub-collection was empty.
    const auto bankCount = static_cast<std::int64_t>(set.banks.size());
    if (bankCount == 0) plan.blockers.push_back("The sub-collections have no samples to send.");
    if (bankCount > layout.maxBanksPerSet())
        plan.blockers.push_back(collectionQuoted(name) + " has " +
                                Plural::count(bankCount, "%lld sub-collection", "%lld sub-collections") +
                                ", but a set holds " + collectionNumber(layout.maxBanksPerSet()) + " banks.");
    // Runs once the numbers are settled, so each warning names the bank the user will see on the
    // device.
    for (const DeviceCollectionPlan::Bank& bank : set.banks)
        for (const std::string& warning : layout.checkBankName(bank.name).warnings)
            plan.warnings.push_back("Bank " + collectionNumber(bank.number) + ": " + warning);

    // Finds the samples that would silently stay behind, since a set has banks only for
    // sub-collections. Both sides are sets of ids, so a repeat counts once: own samples 1, 2, 2, 3
    // with 1 in a sub-collection give a count of 2.
    std::unordered_set<std::int64_t> inChildren;
    for (const DeviceCollectionPlan::Child& child : children)
        inChildren.insert(child.samples.begin(), child.samples.end());
    std::unordered_set<std::int64_t> ownOnly;
    for (const std::int64_t id : ownSamples)
        if (!inChildren.contains(id)) ownOnly.insert(id);
    const auto n = static_cast<std::int64_t>(ownOnly.size());
    if (n == 1)
        plan.warnings.push_back("1 sample is only in " + collectionQuoted(name) +
                                " itself, not in a sub-collection, so it is not sent.");
    if (n > 1)
        plan.warnings.push_back(collectionNumber(n) + " samples are only in " + collectionQuoted(name) +
                                " itself, not in a sub-collection, so they are not sent.");
    plan.destination = std::move(set);
    return plan;
}

// Cuts the samples into folders of at most `perFolder` entries each.
DeviceCollectionPlan numberedPoolPlan(const std::string& folder, const std::vector<std::int64_t>& samples,
                                      std::int64_t perFolder, DeviceCollectionPlan plan,
                                      const std::optional<std::string>& targetSet) {
    // At least 1, so the division below cannot divide by zero.
    const std::int64_t m = std::max<std::int64_t>(perFolder, 1);
    const std::int64_t c = collectionSize(samples);
    DeviceCollectionPlan::Pool pool{targetSet, {}};
    if (c <= m) {
        pool.groups.push_back({{folder}, samples});
    } else {
        // Division rounded up: 250 samples at 100 per folder give (250 + 99) / 100 = 3 folders.
        const std::int64_t k = (c + m - 1) / m;
        // The numbered folders are themselves entries of the outer folder, so there can be at most
        // m of them. That caps a collection at m * m samples, for example 16 at 4 per folder.
        if (k > m)
            return blockedPlan("A Pool folder holds " + collectionNumber(m) + " entries, so " +
                                   Plural::count(c, "%lld sample", "%lld samples") +
                                   " are too many even for numbered folders.",
                               std::move(plan.warnings));
        // Cuts consecutive runs, so the collection's order is kept. The min shortens the last one:
        // 250 samples at 100 give 0 to 99, 100 to 199 and 200 to 249. The path repeats the name,
        // as in Kicks, then Kicks 1 inside it.
        for (std::int64_t i = 0; i < k; ++i) {
            const auto from = samples.begin() + i * m;
            const auto to = samples.begin() + std::min(c, (i + 1) * m);
            pool.groups.push_back({{folder, folder + " " + collectionNumber(i + 1)}, {from, to}});
        }
        plan.warnings.push_back(
            "A Pool folder holds " + collectionNumber(m) + " entries, so the samples go into " +
            Plural::count(k, "%lld folder", "%lld folders") + " called " + collectionQuoted(folder + " 1") + " to " +
            collectionQuoted(folder + " " + collectionNumber(k)) + " inside " + collectionQuoted(folder) + ".");
    }
    plan.destination = std::move(pool);
    return plan;
}

// The checks run from the device to the collection to the folder name, and each failure returns at
// once.
DeviceCollectionPlan poolPlan(const std::string& name, const std::vector<std::int64_t>& samples,
                              const DeviceContents& contents, const DeviceLayout& layout,
                              const std::optional<std::string>& poolSet) {
    if (!layout.supportsPool())
        return blockedPlan(layout.name() +
                           " has no folder for loose samples, so a collection without sub-collections has nowhere "
                           "to go.");
    const DevicePoolLayout poolLayout = layout.poolLayout();
    if (!poolLayout.fixedPoolFolders.empty())
        return blockedPlan(layout.shortName() + " reads only its " +
                           collectionNumber(static_cast<std::int64_t>(poolLayout.fixedPoolFolders.size())) +
                           " fixed folders, so a collection cannot be sent in one go. Send its samples one at a "
                           "time.");
    if (samples.empty()) return blockedPlan(collectionQuoted(name) + " has no samples to send.");

    std::optional<std::string> targetSet;
    // Points at the folders the new name must not clash with: the drive's own Pool, unless the
    // Pool lies in each set, when the chosen set's folders take over below.
    const std::vector<DevicePoolFolder>* existing = &contents.poolFolders;
    if (poolLayout.poolIsPerSet) {
        const DeviceSet* set = poolSet ? contents.set(poolSet) : nullptr;
        if (!set || !set->hasPool)
            return blockedPlan("Choose the set whose " + layout.poolFolder() + " folder the collection goes into.");
        targetSet = set->name;
        existing = &set->poolFolders;
    }
    // No folder is made here, so the name checks below do not apply. The single group has an empty
    // path and takes all samples, with no split.
    if (layout.poolIsLooseFiles()) {
        DeviceCollectionPlan plan;
        plan.destination = DeviceCollectionPlan::Pool{std::nullopt, {{{}, samples}}};
        return plan;
    }
    const std::vector<std::string> path = layout.poolPath(name);
    if (path.empty())
        return blockedPlan(collectionQuoted(name) + " has no letters or numbers a Pool folder name can use.");
    // A reference into path, which has to stay alive until the plan is built.
    const std::string& folder = path.front();
    if (layout.isDeviceFolder(folder))
        return blockedPlan(collectionQuoted(folder) + " is a folder " + layout.shortName() +
                           " keeps for itself. Rename the collection so the samples are not mixed in.");
    DeviceCollectionPlan plan;
    if (folder != name)
        plan.warnings.push_back(
            "A Pool folder name can only hold letters, numbers, spaces, - and _, so the folder for " +
            collectionQuoted(name) + " is called " + collectionQuoted(folder) + ".");
    // Case is ignored because a file system that does the same would treat Kicks and KICKS as one
    // folder, and the samples would be mixed.
    const bool taken = std::any_of(existing->begin(), existing->end(), [&](const DevicePoolFolder& each) {
        return UnicodeText::equalIgnoringCase(each.name, folder);
    });
    if (taken)
        return blockedPlan("The Pool already has a folder called " + collectionQuoted(folder) +
                               ". Rename the collection or the folder, so the samples are not mixed in.",
                           std::move(plan.warnings));
    return numberedPoolPlan(folder, samples, layout.maxEntriesPerFolder(), std::move(plan), targetSet);
}

}  // namespace

// A plan with no blockers is still blocked while it has no destination, as a default-made one is.
bool DeviceCollectionPlan::isBlocked() const { return !blockers.empty() || std::holds_alternative<None>(destination); }

// At most one of the two branches runs, as the variant holds one kind at a time; with None the
// count stays 0.
std::int64_t DeviceCollectionPlan::sampleCount() const {
    std::int64_t count = 0;
    if (const auto* set = std::get_if<Set>(&destination))
        for (const Bank& bank : set->banks) count += collectionSize(bank.samples);
    if (const auto* pool = std::get_if<Pool>(&destination))
        for (const PoolGroup& group : pool->groups) count += collectionSize(group.samples);
    return count;
}

std::vector<std::int64_t> DeviceCollectionPlan::sampleIDs() const {
    std::vector<std::int64_t> ids;
    std::unordered_set<std::int64_t> seen;
    const auto take = [&](const std::vector<std::int64_t>& samples) {
        // insert reports true only for an id not seen before, so banks holding 5, 7 and 7, 9 give
        // 5, 7, 9, while sampleCount gives 4.
        for (const std::int64_t id : samples)
            if (seen.insert(id).second) ids.push_back(id);
    };
    if (const auto* set = std::get_if<Set>(&destination))
        for (const Bank& bank : set->banks) take(bank.samples);
    if (const auto* pool = std::get_if<Pool>(&destination))
        for (const PoolGroup& group : pool->groups) take(group.samples);
    return ids;
}

DeviceCollectionPlan DeviceCollectionPlan::make(const std::string& name, const std::vector<std::int64_t>& ownSamples,
                                                const std::vector<Child>& children, const DeviceContents& contents,
                                                const DeviceLayout& layout, const std::optional<std::string>& poolSet) {
    // The choice rests on whether sub-collections exist, not on whether they hold samples: if all
    // are empty the plan is a blocked set, and the Pool is not tried instead.
    if (!children.empty()) return setPlan(name, ownSamples, children, contents, layout);
    return poolPlan(name, ownSamples, contents, layout, poolSet);
}

}  // namespace velk
