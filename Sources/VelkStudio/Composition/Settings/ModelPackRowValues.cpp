/*
 * Decides what a model pack's row in the settings shows, along with the texts of the download
 * prompt and the models tab. A row is described by one ModelPackRowFacts; small helpers pick the
 * running or failed download, the failure note and the load problem out of it, and buttons,
 * statusKind, failureText and statusText each weigh them in a fixed order. These orders have to
 * agree, since the kind tells the view which of the texts to show. Sizes on disk come from two
 * measuring functions that open a model store and turn exceptions into a log entry and an empty
 * result.
 */
#include "VelkStudio/Composition/Settings/ModelPackRowValues.hpp"

#include <algorithm>
#include <variant>

#include "VelkCore/Features/Audio/ML/Hub/KeptDownloads.hpp"
#include "VelkCore/Model/Product/ProductIdentity.hpp"
#include "VelkCore/Support/Logging/Log.hpp"
#include "VelkCore/Support/Text/ByteCountText.hpp"
#include "VelkCore/Support/Text/Plural.hpp"

namespace velk {

namespace {

// The pointer leads into the facts passed in, so it must not outlive them; null when there is no
// item or it is in another state.
const ModelDownloads::Working* workingOf(const ModelPackRowFacts& facts) {
    return facts.item ? std::get_if<ModelDownloads::Working>(&*facts.item) : nullptr;
}

const ModelDownloads::Failed* failedOf(const ModelPackRowFacts& facts) {
    return facts.item ? std::get_if<ModelDownloads::Failed>(&*facts.item) : nullptr;
}

// Declared ahead because statusText calls it before its definition; both unnamed namespaces are
// the same one within this source.
std::string baseStatusText(const ModelPackRowFacts& facts);

const ModelPackNote* failureNoteOf(const ModelPackRowFacts& facts) {
    return facts.note && facts.note->failure ? &*facts.note : nullptr;
}

// A load problem stands only for a pack that is on disk.
const std::string* loadProblemOf(const ModelPackRowFacts& facts) {
    if (!facts.loadProblem || std::holds_alternative<ModelPackMissing>(facts.state)) return nullptr;
    return &*facts.loadProblem;
}

std::string lowerFirst(std::string text) {
    // Changes A to Z alone, so a title that starts with a byte of a longer UTF-8 character stays
    // intact.
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] - 'A' + 'a');
    return text;
}

}  // namespace

std::string ModelPackTexts::notOffered(const ModelPack& pack, const std::optional<std::filesystem::path>& folder) {
    const std::string product(ProductIdentity::name);
    std::string text = "This copy of " + product + " does not offer this model for download: no public copy of it "
                       "is named in its list of models.";
    // The instructions need both a folder and file names; without either, the refusal stands
    // alone.
    if (!folder || pack.files.empty()) return text;
    return text + " To add it yourself, put " + localizedList(pack.files) + " into " + folder->string() +
           ", the folder " + product + " looks for models in, and start " + product + " again.";
}

std::string ModelPackTexts::removeQuestion(const ModelPack& pack, std::int64_t bytes) {
    std::string title = pack.title;
    // The title starts a line; inside the question it is a common noun.
    if (!title.empty() && title[0] >= 'A' && title[0] <= 'Z') title[0] = static_cast<char>(title[0] - 'A' + 'a');
    std::string question = "Remove the " + title + "?";
    // With nothing measured, which includes a failed measurement, the question leaves the size out
    // rather than speak of 0 bytes.
    if (bytes > 0) question += " " + fileSizeText(bytes) + " of downloaded files are deleted.";
    return question;
}

std::string ModelPackTexts::notOfferedBrief(const ModelPack& pack) {
    return "This copy of " + std::string(ProductIdentity::name) + " does not offer the " + lowerFirst(pack.title) +
           " for download; Settings > Models says how to add it.";
}

std::string ModelPackRowValues::downloadTitle(const std::optional<std::int64_t>& size) {
    if (!size) return std::string(ModelPackTexts::download);
    return std::string(ModelPackTexts::download) + " (" + fileSizeText(*size) + ")";
}

std::string ModelPackRowValues::downloadTitle(const std::optional<std::int64_t>& size, std::int64_t keptBytes) {
    if (keptBytes <= 0) return downloadTitle(size);
    // When the size is unknown or the kept bytes already reach it, no remainder is given. A size
    // of 500 with 200 kept shows 300 left.
    if (!size || *size <= keptBytes) return std::string(ModelPackTexts::resumeDownload);
    return std::string(ModelPackTexts::resumeDownload) + " (" + fileSizeText(*size - keptBytes) + " left)";
}

std::vector<ModelPackButton> ModelPackRowValues::buttons(const ModelPackRowFacts& facts) {
    // The order matters: a removal under way hides the buttons, and a running download offers Stop
    // whatever the pack's state on disk is. A failed download is not a working one, so it falls
    // through to the state and a missing pack can be downloaded again.
    if (facts.removing) return {};
    if (workingOf(facts)) return {{ModelPackAction::stop, std::string(ModelPackTexts::stop), ""}};
    if (std::holds_alternative<ModelPackBundled>(facts.state)) return {};
    if (std::holds_alternative<ModelPackMissing>(facts.state)) {
        // A pack that is not offered gets no button; baseStatusText shows the reason in its place.
        if (facts.notOffered) return {};
        return {{ModelPackAction::download, downloadTitle(facts.size, facts.keptBytes), ""}};
    }
    std::vector<ModelPackButton> shown;
    // What remains is a downloaded pack: it can be removed in any case, and updated first when
    // there is something newer.
    if (facts.updateAvailable) shown.push_back({ModelPackAction::update, std::string(ModelPackTexts::update), ""});
    shown.push_back({ModelPackAction::remove, std::string(ModelPackTexts::remove), std::string(ModelPackTexts::removeHelp)});
    return shown;
}

ModelPackStatusKind ModelPackRowValues::statusKind(const ModelPackRowFacts& facts) {
    if (facts.removing) return ModelPackStatusKind::text;
    // An item is either failed or working, never both. Working is tested before the notes, so a
    // failure note from earlier does not cover the progress of a new download.
    if (failedOf(facts)) return ModelPackStatusKind::failure;
    if (workingOf(facts)) return ModelPackStatusKind::progress;
    if (failureNoteOf(facts) || loadProblemOf(facts)) return ModelPackStatusKind::failure;
    return ModelPackStatusKind::text;
}

std::string ModelPackRowValues::failureText(const ModelPackRowFacts& facts) {
    // The download's own failure comes first, then a failure note, then a load problem. Empty when
    // none applies, as for rows whose kind is text.
    if (const auto* failed = failedOf(facts)) return failed->text;
    if (const auto* note = failureNoteOf(facts)) return note->text;
    if (const auto* problem = loadProblemOf(facts)) return *problem;
    return {};
}

std::string ModelPackRowValues::statusText(const ModelPackRowFacts& facts) {
    if (facts.removing) return std::string(ModelPackTexts::removing);
    const std::string base = baseStatusText(facts);
    // A failure note is left to failureText, and during a download the progress text stands
    // without a note.
    if (!facts.note || facts.note->failure || workingOf(facts)) return base;
    // Joins two sentences without doubling the full stop: "Not downloaded" gets ". " before the
    // note, while a text ending in "Update available." gets a space.
    return base + (base.ends_with('.') ? " " : ". ") + facts.note->text;
}

namespace {

// The row's status without its note.
std::string baseStatusText(const ModelPackRowFacts& facts) {
    // Progress goes before the state, because a pack being downloaded for the first time still
    // counts as missing.
    if (const auto* working = workingOf(facts)) return ModelPackRowValues::progressText(working->progress);
    if (std::holds_alternative<ModelPackMissing>(facts.state)) {
        if (facts.notOffered) return *facts.notOffered;
        // What an interrupted download left is said, and the next one starts from it.
        if (facts.keptBytes <= 0) return "Not downloaded";
        const std::string kept = fileSizeText(facts.keptBytes);
        // The total is named just when it exceeds what is kept, so the text cannot say that more
        // was kept than the whole.
        if (facts.size && *facts.size > facts.keptBytes)
            return "Partly downloaded, " + kept + " of " + fileSizeText(*facts.size) + " kept to resume";
        return "Partly downloaded, " + kept + " kept to resume";
    }
    if (std::holds_alternative<ModelPackBundled>(facts.state))
        return "Included in this copy of " + std::string(ProductIdentity::name);
    const std::string used = "Downloaded, " + fileSizeText(facts.diskUse);
    return facts.updateAvailable ? used + ". Update available." : used;
}

}  // namespace

std::string ModelPackRowValues::progressText(const DownloadProgress<ModelInstallPhase>& progress) {
    switch (progress.phase) {
    case ModelInstallPhase::verifying: return "Checking…";
    case ModelInstallPhase::installing: return "Installing…";
    case ModelInstallPhase::downloading: break;
    }
    // A total below 1 means the size is not known yet. The other two phases have returned above,
    // so byte counts appear for downloading alone.
    if (progress.total < 1) return "Starting…";
    return fileSizeText(progress.bytes) + " of " + fileSizeText(progress.total);
}

std::optional<double> ModelPackRowValues::barValue(const DownloadProgress<ModelInstallPhase>& progress) {
    // No value without a known total, so the fraction is asked for just when there is something to
    // divide by.
    if (progress.total < 1) return std::nullopt;
    return progress.fraction();
}

std::int64_t measureModelDiskUse(const std::function<ModelStore()>& open, const std::optional<ModelPack>& pack) {
    try {
        // An empty function means the standard store. Opening is inside the try block because it
        // can throw as well as the measuring.
        const ModelStore store = open ? open() : ModelStore::standard();
        // Without a pack the whole store is measured.
        return pack ? store.diskUse(*pack) : store.totalDiskUse();
    } catch (const std::exception& error) {
        // A models folder that cannot be made takes no space; the view says nothing more.
        Log::goingPast(Log::models(), "The models folder could not be measured", error);
        return 0;
    }
}

ModelPackSpace measureModelPackSpace(const std::function<ModelStore()>& open, const ModelPack& pack) {
    try {
        const ModelStore store = open ? open() : ModelStore::standard();
        // Both figures come from the same store, so they describe the same folder. If either
        // throws, neither is returned.
        return {store.diskUse(pack), KeptDownloads::bytes(store, pack.id)};
    } catch (const std::exception& error) {
        // As for the disk use: a models folder that cannot be made keeps nothing.
        Log::goingPast(Log::models(), "The models folder could not be measured", error);
        return {};
    }
}

std::vector<ModelPack> ModelPromptValues::packs(ModelFeature feature, bool available,
                                                const std::function<ModelPackState(const ModelPack&)>& stateOf) {
    std::vector<ModelPack> kept;
    // When the feature is not available, each of its packs is kept and stateOf is not called;
    // otherwise just the missing ones are.
    for (const ModelPack& pack : ModelCatalog::packsFor(feature))
        if (!available || std::holds_alternative<ModelPackMissing>(stateOf(pack))) kept.push_back(pack);
    return kept;
}

bool ModelPromptValues::working(const std::vector<ModelPack>& packs,
                                const std::map<std::string, ModelDownloads::Item>& items) {
    // Goes by the presence of an item under the pack's id, whichever state it holds.
    return std::any_of(packs.begin(), packs.end(), [&](const ModelPack& pack) { return items.contains(pack.id); });
}

std::string ModelPromptValues::title(const std::vector<ModelPack>& packs) {
    std::vector<std::string> titles;
    titles.reserve(packs.size());
    for (const ModelPack& pack : packs) titles.push_back(pack.title);
    return "Download " + localizedList(titles) + "?";
}

bool ModelPromptValues::reindexes(ModelFeature feature) {
    return feature == ModelFeature::listening || feature == ModelFeature::textSearch;
}

bool ModelPromptValues::downloadEnabled(bool working, bool hasList, bool offered) {
    return !working && hasList && offered;
}

std::optional<std::string> ModelsTabValues::failure(const std::optional<std::string>& manifestError, bool isLoading) {
    // While a list is loading, an error from before is held back; it shows again if it is still
    // set afterwards.
    if (isLoading) return std::nullopt;
    return manifestError;
}

bool ModelsTabValues::checkEnabled(bool isLoading) { return !isLoading; }

}  // namespace velk
