// velkdev filter --library DATA_DIR [options]: the library's visible list for
// one set of inputs, built from a snapshot as the application builds it, in
// display order, with the counts shown beside it and the empty panel.
#include <nlohmann/json.hpp>

#include <filesystem>
#include <stdexcept>

#include "Command.hpp"
#include "FilterOptions.hpp"
#include "Options.hpp"
#include "Library/SnapshotJson.hpp"
#include "VelkCore/Features/Library/List/Filtering/EmptyListState.hpp"
#include "VelkCore/Features/Library/List/Filtering/LibraryView.hpp"

namespace {

using velkdev::Json;
using velkdev::number;
using velkdev::parsed;

// Tries the smart list's own names first, then the library rule's names; text that neither knows
// is an error from `parsed`.
velk::SmartFilter smartOf(const std::string& text) {
    if (auto smart = velk::smartFilterFrom(text)) return *smart;
    // The rule's own names, which list the smart lists in the same order.
    const auto rule = parsed(velk::librarySmartFilterFrom(text), "smart list", text);
    // The cast goes by number, so both enumerations must keep the same order. A value inserted in
    // just one of them would make rule names select the wrong list without any error.
    return static_cast<velk::SmartFilter>(static_cast<std::uint8_t>(rule));
}

// Turns the options into the inputs of one list build. An option that is absent leaves the field's
// default, except that the query becomes empty text and the time becomes the current one.
velk::LibraryInputs inputsOf(const velkdev::Options& options) {
    velk::LibraryInputs inputs;
    if (auto smart = options.value("--smart")) inputs.smart = smartOf(*smart);
    if (auto tag = options.value("--tag")) inputs.tag = *tag;
    if (auto folder = options.value("--folder")) {
        // A folder id as the sidebar names it: "12|" or "12|Drums/".
        const auto bar = folder->find('|');
        if (bar == std::string::npos) throw std::runtime_error("A folder is ROOTID|PATH: " + *folder);
        // Both forms are kept: the split scope goes to the list build with the other inputs, while
        // scopeOf uses the unsplit text to find the folder's node.
        inputs.folderSelection = *folder;
        inputs.folder = velk::LibraryFolderScope{options.integer(folder->substr(0, bar)), folder->substr(bar + 1)};
    }
    inputs.descriptor = velkdev::FilterOptions::read(options).descriptor();
    inputs.query = options.value("--query").value_or("");
    if (auto seed = options.value("--shuffle")) inputs.shuffleSeed = static_cast<std::uint64_t>(options.integer(*seed));
    // Giving --now fixes the clock, so results that depend on the time can be repeated.
    inputs.now = options.value("--now") ? number(*options.value("--now")) : velk::currentTimeSeconds();
    inputs.sort = velkdev::snapshot::sortOf(options);
    return inputs;
}

// The sidebar place the list shows, as the empty panel names it.
velk::EmptyListState::Scope scopeOf(const velk::LibraryInputs& inputs, const velk::LibrarySnapshot& snapshot) {
    using Scope = velk::EmptyListState::Scope;
    // A folder wins over a tag, and a tag over the smart list, when several are given. A folder
    // missing from the tree is named by its raw id, such as "12|Drums/".
    if (inputs.folderSelection) {
        const auto* node = velk::FolderNode::find(*inputs.folderSelection, snapshot.folderTree);
        return Scope::folder(node ? node->name : *inputs.folderSelection);
    }
    if (inputs.tag) return Scope::tag(*inputs.tag);
    switch (inputs.smart) {
    case velk::SmartFilter::favorites: return Scope{Scope::Place::favorites, {}};
    case velk::SmartFilter::neverUsed: return Scope{Scope::Place::neverUsed, {}};
    case velk::SmartFilter::neverPlayed: return Scope{Scope::Place::neverPlayed, {}};
    case velk::SmartFilter::notPlayedRecently: return Scope{Scope::Place::notPlayedRecently, {}};
    case velk::SmartFilter::hidden: return Scope{Scope::Place::hidden, {}};
    case velk::SmartFilter::mostUsed:
    // Most used and recently grabbed share one place, so the empty panel is built alike for both.
    case velk::SmartFilter::recentlyGrabbed: return Scope{Scope::Place::used, {}};
    // Leaves the switch for the default scope below. There is no default case, which lets a
    // compiler warn when a new smart list is not handled.
    case velk::SmartFilter::all: break;
    }
    return Scope{};
}

std::string_view actionName(velk::EmptyListState::Action action) {
    using Action = velk::EmptyListState::Action;
    switch (action) {
    case Action::clearSearch: return "clearSearch";
    case Action::clearFilters: return "clearFilters";
    case Action::showAllSamples: return "showAllSamples";
    case Action::addFolder: return "addFolder";
    case Action::addDemo: return "addDemo";
    }
    // Reached only by a value that no case above names.
    return "";
}

Json filterLibrary(const velkdev::Args& args) {
    const velkdev::Options options(args, {"--descending"},
                                   {"--library", "--query", "--smart", "--tag", "--folder", "--kind", "--bpm", "--length",
                                    "--key", "--category", "--mood", "--order", "--shuffle", "--now"});
    // The options are read before the library is opened, so a malformed one fails without opening
    // it.
    const velk::LibraryInputs inputs = inputsOf(options);
    const auto opened = velkdev::snapshot::open(options, false);
    // A reference into `opened`, which must stay alive for as long as the snapshot is used, here
    // to the end of the function.
    const auto& snapshot = opened.snapshot;
    const auto view = velk::LibraryView::build(inputs, snapshot.columns, snapshot.table, snapshot.libraryRows,
                                               snapshot.counts, nullptr, &snapshot.order);

    Json ids = Json::array(), names = Json::array();
    // Each row indexes both the columns and the table. Ids and names are filled in the same pass,
    // so equal positions in the two arrays are the same sample.
    for (const std::int32_t row : view.rows) {
        ids.push_back(snapshot.columns.id(row));
        names.push_back(snapshot.table.recordAt(row)->name);
    }
    Json out{{"total", view.total}, {"ids", ids}, {"names", names}, {"filtersActive", view.filtersActive}};
    Json typeCounts = Json::array();
    for (const auto& count : view.emptyTypeCounts) {
        typeCounts.push_back(Json{{"kind", velk::title(count.kind)}, {"count", count.count}});
    }
    out["emptyTypeCounts"] = typeCounts;
    // The two search keys appear in the output only when the view has search rows. The smart
    // counts are dereferenced under this same test, so the view has to supply both together.
    if (view.searchRows) {
        out["searchIDs"] = snapshot.columns.ids(*view.searchRows);
        Json smart = Json::object();
        for (const auto& [list, count] : *view.smartCounts) smart[std::string(velk::toString(list))] = count;
        out["smartCounts"] = smart;
    }
    out["counts"] = velkdev::snapshot::counts(
        velk::LibraryCounts{view.tagCounts, view.categoryCounts, view.moodCounts, view.hiddenCount});
    // The "empty" key is present only when no row is listed. The library count tells a library
    // with no samples from one whose samples the inputs all exclude.
    if (view.rows.empty()) {
        const auto empty = velk::EmptyListState::make(inputs.query, view.filtersActive, scopeOf(inputs, snapshot),
                                                      snapshot.columns.libraryCount() == 0,
                                                      inputs.descriptor.currentKind(), view.emptyTypeCounts);
        Json actions = Json::array();
        for (const auto action : empty.actions) actions.push_back(actionName(action));
        out["empty"] = Json{{"title", empty.title},
                            {"message", empty.message},
                            {"systemImage", empty.systemImage},
                            {"actions", actions}};
    }
    return out;
}

int filter(const velkdev::Args& args) {
    return velkdev::single([&] { return filterLibrary(args); });
}

VELKDEV_COMMAND("filter",
                "--library DATA_DIR [--query TEXT] [--smart RAW] [--tag NAME] [--folder FOLDER_ID] [--kind RAW] "
                "[--bpm MIN:MAX] [--length MIN:MAX] [--key TONIC] [--category NAME] [--mood NAME]... [--order COLUMN] "
                "[--descending] [--shuffle SEED] [--now SECONDS]",
                "the library's visible list for one set of inputs, in display order, with its counts and empty panel", filter);

}  // namespace
