#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "VelkCore/Features/Audio/ML/Packs/ModelCatalog.hpp"
#include "VelkCore/Features/Audio/ML/Hub/ModelDownloads.hpp"
#include "VelkCore/Features/Audio/ML/Packs/ModelStore.hpp"

namespace velk {

// What the model pack views show, decided without the toolkit: a pack row's
// buttons and texts, the download sheet's packs, title and enabled rules, and
// the Models tab's texts.

namespace ModelPackTexts {
inline constexpr std::string_view download = "Download";
inline constexpr std::string_view resumeDownload = "Resume Download";
inline constexpr std::string_view update = "Update";
inline constexpr std::string_view stop = "Stop";
inline constexpr std::string_view remove = "Remove";
inline constexpr std::string_view removeHelp =
        "Deletes the downloaded files. Your samples and library are unchanged; you can download it again.";
inline constexpr std::string_view failureSymbol = "exclamationmark.triangle";
inline constexpr std::string_view listFailureSymbol = "wifi.exclamationmark";
inline constexpr std::string_view tryAgain = "Try Again";
inline constexpr std::string_view notNow = "Not Now";
inline constexpr std::string_view modelsSettings = "Models Settings…";
inline constexpr std::string_view reindexNote =
        "Existing samples in your library will be re-indexed, which can take a while.";
inline constexpr std::string_view modelsSection = "Models";
inline constexpr std::string_view diskSpaceUsed = "Disk space used";
inline constexpr std::string_view checkForUpdates = "Check for Updates";
inline constexpr std::string_view showInFileManager = "Show in File Manager";

// A pack this build cannot obtain, on its Models row: that it is not offered,
// and the files to put into `folder` (the models folder the program searches;
// none when it cannot be made) to add it by hand.
std::string notOffered(const ModelPack& pack, const std::optional<std::filesystem::path>& folder);
// The same in one sentence where the pack's feature is used.
std::string notOfferedBrief(const ModelPack& pack);
// The question Remove asks first: "Remove the language model? 3.43 GB of
// downloaded files are deleted." The size is left out when unknown (0).
std::string removeQuestion(const ModelPack& pack, std::int64_t bytes);
inline constexpr std::string_view removeDetail = "Your samples and library are unchanged; you can download it again.";
inline constexpr std::string_view cancel = "Cancel";
inline constexpr std::string_view removing = "Removing…";
}  // namespace ModelPackTexts

enum class ModelPackAction { download, update, stop, remove };

// A sentence the row keeps about what last happened to its pack: a removal
// that failed, or what Try Models Again did. A failure shows as the row's
// red line, otherwise it follows the row's own status.
struct ModelPackNote {
    std::string text;
    bool failure = false;
    bool operator==(const ModelPackNote&) const = default;
};

struct ModelPackButton {
    ModelPackAction action;
    std::string title;
    std::string help;  // the tooltip; empty for none
    bool operator==(const ModelPackButton&) const = default;
};

// What a pack row is given: the pack's state, its download entry, the size
// the list at hand gives it, whether an update waits and its disk use.
struct ModelPackRowFacts {
    ModelPackState state = ModelPackMissing{};
    std::optional<ModelDownloads::Item> item;
    std::optional<std::int64_t> size;
    bool updateAvailable = false;
    std::int64_t diskUse = 0;
    // Bytes an earlier download of the pack left to resume from.
    std::int64_t keptBytes = 0;
    // None while this build can obtain the pack; else what the row says in
    // place of a Download (ModelPackTexts::notOffered).
    std::optional<std::string> notOffered = std::nullopt;
    // Why the pack on disk could not be used (ModelState::loadProblem): the
    // row's failure while nothing else is under way.
    std::optional<std::string> loadProblem = std::nullopt;
    // The pack's files are being deleted: the row says so and offers nothing.
    bool removing = false;
    // What the coordinator last said of the pack (ModelPacksCoordinator::note).
    std::optional<ModelPackNote> note = std::nullopt;
};

// The row's status line: the red failure (a failed download, else a pack on
// disk that could not be used), the progress row or a plain text.
enum class ModelPackStatusKind { failure, progress, text };

namespace ModelPackRowValues {

// The first matching rule decides: removing → none; working → Stop; bundled → none; missing →
// Download (with its size), or none when this build cannot obtain it;
// downloaded → Update while one waits, then Remove.
std::vector<ModelPackButton> buttons(const ModelPackRowFacts& facts);
ModelPackStatusKind statusKind(const ModelPackRowFacts& facts);
std::string statusText(const ModelPackRowFacts& facts);
// The failure message of a failed entry, else a failure note, else the load
// problem of a pack on disk, else empty.
std::string failureText(const ModelPackRowFacts& facts);
std::string progressText(const DownloadProgress<ModelInstallPhase>& progress);
// The bar's value out of 1; none while the total is below 1 byte
// (indeterminate).
std::optional<double> barValue(const DownloadProgress<ModelInstallPhase>& progress);
// "Download (300 MB)", or "Download" without a size.
std::string downloadTitle(const std::optional<std::int64_t>& size);
// With bytes kept from an earlier download: "Resume Download (69 MB left)".
std::string downloadTitle(const std::optional<std::int64_t>& size, std::int64_t keptBytes);

}  // namespace ModelPackRowValues

// Bytes a pack (or, without one, the whole models folder) takes, off the main
// thread: `open` makes the store (none: the standard one); 0 when it cannot.
std::int64_t measureModelDiskUse(const std::function<ModelStore()>& open, const std::optional<ModelPack>& pack);

// A pack's disk use and the bytes its part files keep, measured together.
struct ModelPackSpace {
    std::int64_t diskUse = 0;
    std::int64_t keptBytes = 0;
    bool operator==(const ModelPackSpace&) const = default;
};
ModelPackSpace measureModelPackSpace(const std::function<ModelStore()>& open, const ModelPack& pack);

namespace ModelPromptValues {

// The feature's catalogue packs that are missing, or all of them while the
// feature is not available.
std::vector<ModelPack> packs(ModelFeature feature, bool available,
                             const std::function<ModelPackState(const ModelPack&)>& stateOf);
// Any listed pack has a download entry, in progress or failed.
bool working(const std::vector<ModelPack>& packs, const std::map<std::string, ModelDownloads::Item>& items);
// "Download Listening model?"
std::string title(const std::vector<ModelPack>& packs);
// Similar sounds and text search re-index the library once their model arrives.
bool reindexes(ModelFeature feature);
// Only while no listed pack is working, the list is at hand and this build
// can obtain every listed pack.
bool downloadEnabled(bool working, bool hasList, bool offered = true);

}  // namespace ModelPromptValues

namespace ModelsTabValues {

// Shown only while the last fetch failed and no new one runs.
std::optional<std::string> failure(const std::optional<std::string>& manifestError, bool isLoading);
bool checkEnabled(bool isLoading);

}  // namespace ModelsTabValues

}  // namespace velk
