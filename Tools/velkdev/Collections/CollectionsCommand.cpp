// velkdev collections: a library's collections changed through the model's
// collection actions, in the order given, each change one undo step as the
// application records it; then the collections, the selected collection's
// members, the favourites, the undo and redo lists and the error shown.

#include <QCoreApplication>
#include <QEventLoop>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "CollectionsExport.hpp"
#include "Command.hpp"
#include "JsonValues.hpp"
#include "OpenedModel.hpp"
#include "Options.hpp"
#include "VelkCore/Features/Library/List/Table/SampleTable.hpp"
#include "VelkCore/Model/Records/CollectionRecord.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkStudio/Composition/InterfaceValues.hpp"
#include "VelkStudio/Coordination/Collections/CollectionsCoordinator.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/Core/CollectionsState.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Messages/MessagesCoordinator.hpp"
#include "VelkStudio/Coordination/Sidebar/SidebarCoordinator.hpp"
#include "VelkStudio/Coordination/Undo/UndoCoordinator.hpp"

namespace {

using velkdev::Json;

// Options accepts these names and runCollections picks its steps by them. Each one is followed by
// a value, --undo and --redo included, which take a count.
const std::set<std::string> collectionSteps = {"--create", "--rename",       "--move",     "--delete", "--add",
                                               "--remove", "--favorite",     "--cover",    "--remove-cover",
                                               "--describe", "--select",     "--undo",     "--redo"};

// "ID:REST", the rest possibly holding colons again.
std::pair<std::int64_t, std::string> collectionIDAndRest(const velkdev::Options& parse, const std::string& text) {
    // Only the first colon splits, so "5:Kicks: loud" gives 5 and "Kicks: loud". An empty rest is
    // passed on as it is; a missing colon throws.
    const auto at = text.find(':');
    if (at == std::string::npos) throw std::runtime_error("Expected ID:...: " + text);
    return {parse.integer(text.substr(0, at)), text.substr(at + 1)};
}

// The parts of one --create value. The ids stay empty and the parent stays unset when the text
// does not give them.
struct NewCollection {
    std::string name;
    std::vector<std::int64_t> ids;
    std::optional<std::int64_t> parent;
};

// NAME[:IDS][@PARENT]
NewCollection newCollectionArgument(const velkdev::Options& parse, std::string text) {
    NewCollection made;
    // The text is taken apart from its right end, parent first. "Kicks:4,5@2" gives parent 2 and
    // leaves "Kicks:4,5", which then gives the ids 4 and 5 and the name "Kicks". With the ids read
    // first, "4,5@2" would reach the number parser.
    if (const auto at = text.rfind('@'); at != std::string::npos) {
        made.parent = parse.integer(text.substr(at + 1));
        text.resize(at);
    }
    // The last colon counts, so "A:B:4" is the name "A:B" with sample 4. Whatever follows that
    // colon is read as ids, so a name that holds a colon needs an id list after it.
    if (const auto colon = text.rfind(':'); colon != std::string::npos) {
        made.ids = parse.integers(text.substr(colon + 1));
        text.resize(colon);
    }
    made.name = std::move(text);
    return made;
}

// The cover is made off the main queue: the queue runs until it is stored or refused.
void waitForCover(velk::AppModel& model) {
    auto& actions = velk::area<velk::CollectionsCoordinator>(model);
    const auto& state = velk::area<velk::CollectionsState>(model);
    // The limit is measured on the steady clock, so a change of the system time cannot stretch or
    // cut it. When the 60 seconds run out the function returns without an error, and the steps go
    // on.
    const auto give = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The busy ID is tested before each turn, so nothing is waited for when no cover is being
    // made. Each turn waits for the work and then runs the events of this thread, where the result
    // can be applied.
    while (state.busyCoverCollectionID() && std::chrono::steady_clock::now() < give) {
        actions.waitForWork();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

// Carries out one step by matching its name and parsing its value just before the action is
// called. A name that matches no branch does nothing, so a step added to collectionSteps needs a
// branch here too.
void applyCollectionStep(velk::AppModel& model, const velkdev::Options& parse, const std::string& name,
                         const std::string& value) {
    auto& actions = velk::area<velk::CollectionsCoordinator>(model);
    const auto& state = velk::area<velk::CollectionsState>(model);
    // The cover and description actions take a whole record instead of an ID. It is looked up when
    // the step runs, so it reflects the earlier steps as the state then shows them, and an unknown
    // ID throws before the action is called.
    const auto record = [&](std::int64_t id) {
        const auto found = state.collection(id);
        if (!found) throw std::runtime_error("No collection " + std::to_string(id) + ".");
        return *found;
    };
    if (name == "--create") {
        const auto made = newCollectionArgument(parse, value);
        actions.createCollection(made.name, made.ids, made.parent);
    } else if (name == "--rename") {
        const auto [id, text] = collectionIDAndRest(parse, value);
        actions.rename(id, text);
    } else if (name == "--move") {
        const auto [id, parent] = collectionIDAndRest(parse, value);
        actions.move(id, parent == "top" ? std::nullopt : std::optional<std::int64_t>(parse.integer(parent)));
    } else if (name == "--delete") {
        actions.deleteCollection(parse.integer(value));
    } else if (name == "--add") {
        const auto [id, ids] = collectionIDAndRest(parse, value);
        // The action takes the samples first and the collection second, the reverse of the order
        // in the option's value.
        actions.addToCollection(parse.integers(ids), id);
    } else if (name == "--remove") {
        const auto [id, ids] = collectionIDAndRest(parse, value);
        actions.removeFromCollection(parse.integers(ids), id);
    } else if (name == "--favorite") {
        actions.toggleFavorite(parse.integers(value));
    } else if (name == "--cover") {
        const auto [id, file] = collectionIDAndRest(parse, value);
        // Waiting here keeps the next step from starting while the cover is still busy, within the
        // limit of waitForCover.
        actions.startCoverEdit(record(id), std::filesystem::path(file));
        waitForCover(model);
    } else if (name == "--remove-cover") {
        actions.removeCover(record(parse.integer(value)));
    } else if (name == "--describe") {
        const auto [id, text] = collectionIDAndRest(parse, value);
        actions.saveDescription(text, record(id));
    } else if (name == "--select") {
        velk::area<velk::SidebarCoordinator>(model).selectSidebar(
            velk::SidebarSelection{velk::SidebarSelection::Collection{parse.integer(value)}});
    } else if (name == "--undo" || name == "--redo") {
        auto& undo = velk::area<velk::UndoCoordinator>(model);
        // The value is a count: "--undo 2" calls undoLastEdit twice, and zero or a negative number
        // calls nothing.
        for (std::int64_t i = parse.integer(value); i > 0; --i) {
            if (name == "--undo") undo.undoLastEdit();
            else undo.redoLastEdit();
        }
    }
}

// Gathers the report from several areas of the model and changes none of them, so it shows what
// the steps have left behind.
Json collectionsReport(velk::AppModel& model) {
    const auto& state = velk::area<velk::CollectionsState>(model);
    Json records = Json::array();
    for (const auto& record : state.records()) {
        records.push_back(Json{{"id", record.id},
                               {"name", record.name},
                               {"count", record.count},
                               {"ownCount", record.ownCount},
                               {"parentID", velkdev::json::orNull(record.parentID)},
                               {"description", velkdev::json::orNull(record.description)},
                               {"coverUpdated", velkdev::json::orNull(record.coverUpdated)}});
    }
    // Both lists come from one pass over the loaded samples. A member ID without a sample record
    // therefore does not appear in "members".
    std::vector<std::int64_t> members, favorites;
    for (const velk::SampleRecord& sample : velk::area<velk::LibraryDataCoordinator>(model).sampleByID().records()) {
        if (state.members().contains(sample.id)) members.push_back(sample.id);
        if (sample.favorite) favorites.push_back(sample.id);
    }
    // Sorting by ID makes the output independent of the order in which the sample records are
    // held.
    std::sort(members.begin(), members.end());
    std::sort(favorites.begin(), favorites.end());
    const auto& steps = velk::area<velk::UndoCoordinator>(model).undoList();
    Json undoNames = Json::array(), redoNames = Json::array();
    for (const auto& step : steps.undoable()) undoNames.push_back(step.name);
    for (const auto& step : steps.redoable()) redoNames.push_back(step.name);
    return Json{{"records", records},
                {"members", members},
                {"favorites", favorites},
                {"undoNames", undoNames},
                {"redoNames", redoNames},
                {"errorMessage", velkdev::json::orNull(velk::area<velk::MessagesCoordinator>(model).errorMessage())}};
}

// The arguments are parsed and the steps collected before the model is opened, so an argument that
// Options refuses stops the command without opening the library.
Json runCollections(const velkdev::Args& args) {
    auto names = collectionSteps;
    names.insert("--library");
    // The begin and end come from two calls, which is valid only because the function returns a
    // reference to the same static set each time. Returning a copy would pair iterators of two
    // different sets.
    names.insert(velkdev::collectionExportValueNames().begin(), velkdev::collectionExportValueNames().end());
    // --mono is passed apart from the other names because it stands alone; the names in the last
    // argument are followed by a value.
    const velkdev::Options parse(args, {velkdev::collectionExportFlag}, names);
    std::vector<std::pair<std::string, std::string>> ordered;
    // The step size depends on the argument: one for --mono, two for the rest. In {"--mono",
    // "--create", "Drums"} the walk goes from 0 to 1 and finds the pair there; a fixed step of two
    // would land on "Drums". A --mono at the very end is not visited, which loses nothing, as the
    // flag is read through parse.
    for (std::size_t i = 0; i + 1 < args.size();) {
        // The one flag takes no value.
        if (args[i] == velkdev::collectionExportFlag) {
            ++i;
            continue;
        }
        if (collectionSteps.contains(args[i])) ordered.emplace_back(args[i], args[i + 1]);
        i += 2;
    }
    // Declared outside the callback so that the report is still there once withOpenedModel has
    // returned.
    Json result;
    // The model is opened by folder, so the parent of the library file is passed and not the file
    // itself.
    velkdev::withOpenedModel(parse.libraryFile().parent_path(), [&](velk::AppModel& model) {
        for (const auto& [name, value] : ordered) applyCollectionStep(model, parse, name, value);
        // The report is taken before any export, so its "errorMessage" is the one left by the
        // steps. The export adds its own under "export".
        result = collectionsReport(model);
        // The exports run after the changes, and report beside them.
        if (parse.has("--export")) result["export"] = velkdev::exportSelectionReport(model, parse);
        // Both can be asked for in one command, and the pack then runs second. They read the same
        // --to and --template, so both get the same folder and naming template.
        if (parse.has("--pack")) result["pack"] = velkdev::samplePackReport(model, parse);
    });
    return result;
}

VELKDEV_COMMAND("collections",
                "--library DATA_DIR [--create NAME[:IDS][@PARENT]] [--rename ID:NAME] [--move ID:PARENT|top] "
                "[--delete ID] [--add ID:IDS] [--remove ID:IDS] [--favorite IDS] [--cover ID:FILE] "
                "[--remove-cover ID] [--describe ID:TEXT] [--select ID] [--undo N] [--redo N] "
                "[--export IDS --to DIR [--template T] [--bits keep|int16|int24|float32] [--mono] [--rate HZ]] "
                "[--pack ID --to DIR [--formats IDS] [--template T] [--cancel-after N]]",
                "change a library's collections through the model's actions in the order given: {records, members, "
                "favorites, undoNames, redoNames, errorMessage}; then copy samples into DIR as the export sheet does "
                "({export: {copied, revealed, errorMessage}}) or write a collection as a sample pack ({pack: {phase, "
                "report, progressUpdates}})",
                [](const velkdev::Args& args) { return velkdev::single([&] { return runCollections(args); }); });

}  // namespace
