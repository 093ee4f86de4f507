// Collections in a library's store, changed step by step in the order given,
// then listed with the add-to-collection menu they make.

#include <chrono>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "Command.hpp"
#include "JsonValues.hpp"
#include "Options.hpp"
#include "VelkCore/Features/Library/Collections/CollectionCover.hpp"
#include "VelkCore/Model/Records/CollectionRecord.hpp"
#include "VelkCore/Storage/Store/Areas/Collections/LibraryCollections.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"

namespace {

// Seconds since the system clock's epoch, with the fraction kept. The steps call it as they run,
// so two steps of one command carry their own times.
double collectionStoreNow() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// "ID<separator>REST", the rest possibly holding the separator again.
std::pair<std::int64_t, std::string> idAndRest(const velkdev::Options& parse, const std::string& text,
                                                char separator) {
    // The split is at the first separator, so with ':' the text "12:Kicks: loud" gives 12 and
    // "Kicks: loud". "12:" gives 12 and an empty rest, while a text without the separator throws.
    const auto at = text.find(separator);
    if (at == std::string::npos) throw std::runtime_error("Expected ID" + std::string(1, separator) + "...: " + text);
    return {parse.integer(text.substr(0, at)), text.substr(at + 1)};
}

// Both parts are built from one read of the records, so the list and the menu describe the same
// state.
velkdev::Json listing(velk::LibraryCollections& collections) {
    const auto records = collections.collections();
    velkdev::Json list = velkdev::Json::array();
    for (const auto& record : records) {
        list.push_back(velkdev::Json{{"id", record.id},
                                     {"name", record.name},
                                     {"count", record.count},
                                     {"ownCount", record.ownCount},
                                     {"parentID", velkdev::json::orNull(record.parentID)},
                                     {"description", velkdev::json::orNull(record.description)},
                                     {"coverUpdated", velkdev::json::orNull(record.coverUpdated)}});
    }
    // The menu goes through the tree: the flat records are nested first, and the entries are then
    // taken from that tree.
    velkdev::Json menu = velkdev::Json::array();
    for (const auto& entry : velk::CollectionNode::menuEntries(velk::CollectionNode::tree(records)))
        menu.push_back(velkdev::Json{{"id", entry.id}, {"title", entry.title}});
    return velkdev::Json{{"collections", list}, {"menu", menu}};
}

int collectionStore(const velkdev::Args& args) {
    return velkdev::single([&] {
        // This set has two uses: with --library added it is what Options accepts, and alone it
        // picks the steps out of the arguments below.
        const std::set<std::string> steps = {"--create", "--add",      "--rename",  "--move",
                                             "--delete-restore",        "--cover", "--describe"};
        // The steps keep the order they were given in; Options checks the names and values.
        const velkdev::Options parse(args, {}, [&] {
            auto names = steps;
            names.insert("--library");
            return names;
        }());
        // The raw arguments are walked as name and value pairs, which works because no option here
        // is a flag without a value. For {"--library", "lib", "--create", "Drums", "--create",
        // "Bass"} the walk stops at 0, 2 and 4, skips the library and keeps both creates, so a
        // repeated step runs each time it is given.
        std::vector<std::pair<std::string, std::string>> ordered;
        for (std::size_t i = 0; i + 1 < args.size(); i += 2)
            if (steps.contains(args[i])) ordered.emplace_back(args[i], args[i + 1]);

        // The values of the steps are parsed only when their turn comes, so a bad ID in the third
        // step throws after the first two have been carried out.
        velk::LibraryStore store(parse.libraryFile());
        auto& collections = store.collections();
        for (const auto& [name, value] : ordered) {
            if (name == "--create") {
                // The last '@' marks the parent, so "A@B@3" makes "A@B" under 3, and the text
                // after that '@' must be a number. Without an '@', substr(0, npos) takes the whole
                // value as the name and the parent stays empty.
                const auto at = value.rfind('@');
                std::optional<std::int64_t> parent;
                if (at != std::string::npos) parent = parse.integer(value.substr(at + 1));
                collections.createCollection(value.substr(0, at), parent, collectionStoreNow());
            } else if (name == "--add") {
                const auto [id, samples] = idAndRest(parse, value, ':');
                collections.addToCollection(id, parse.integers(samples), collectionStoreNow());
            } else if (name == "--rename") {
                const auto [id, newName] = idAndRest(parse, value, ':');
                collections.renameCollection(id, newName);
            } else if (name == "--move") {
                const auto [id, parent] = idAndRest(parse, value, ':');
                // "top" is the one word accepted here and passes no parent; other text has to
                // parse as a collection's ID.
                collections.setParent(id, parent == "top" ? std::nullopt
                                                          : std::optional<std::int64_t>(parse.integer(parent)));
            } else if (name == "--delete-restore") {
                const std::int64_t id = parse.integer(value);
                // The backup has to be taken before the delete, as it is what the restore works
                // from. An ID that gives no backup throws here, with nothing deleted.
                const auto backup = collections.collectionBackup(id);
                if (!backup) throw velk::CollectionError::missingParent();
                collections.deleteCollection(id);
                collections.restoreCollection(*backup);
            } else if (name == "--cover") {
                const auto [id, image] = idAndRest(parse, value, ':');
                // One time is used both for making the cover and for storing it, so the two agree.
                const double now = collectionStoreNow();
                collections.setCollectionCover(id, velk::CollectionCover::make(std::filesystem::path(image), now), now);
            } else if (name == "--describe") {
                const auto [id, text] = idAndRest(parse, value, ':');
                collections.setCollectionDescription(id, text, collectionStoreNow());
            }
        }
        return listing(collections);
    });
}

VELKDEV_COMMAND("collection-store",
                "--library DIR [--create NAME[@PARENT]] [--add ID:ID,...] [--rename ID:NAME] [--move ID:PARENT|top] "
                "[--delete-restore ID] [--cover ID:IMAGE] [--describe ID:TEXT]",
                "change a library's collections in the order given, then list them with their menu",
                collectionStore);

}  // namespace
