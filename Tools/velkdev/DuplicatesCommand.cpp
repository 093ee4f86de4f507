/*
 * Finds samples with identical audio in a library and prints them as JSON groups. The command
 * opens the store, turns the --unavailable list into a set of root ids and hands both to the
 * finder, whose groups are copied out in the order they come.
 */
#include <nlohmann/json.hpp>

#include <string_view>

#include "Command.hpp"
#include "Options.hpp"
#include "VelkCore/Features/Library/Duplicates/DuplicateFinder.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"

namespace {

// "3,7,12" → {3, 7, 12}.
velk::DuplicateFinder::RootIDSet rootIDs(const velkdev::Options& options, std::string_view list) {
    velk::DuplicateFinder::RootIDSet ids;
    // Takes one item a turn off the front of the view. Empty items are skipped, so "3,,7," gives
    // {3, 7}, and a repeated id is held once.
    while (!list.empty()) {
        const auto comma = list.find(',');
        const auto item = list.substr(0, comma);
        if (!item.empty()) ids.insert(options.integer(std::string(item)));
        if (comma == std::string_view::npos) break;
        list.remove_prefix(comma + 1);
    }
    return ids;
}

VELKDEV_COMMAND("duplicates", "--library DIR [--unavailable ID,...]",
                "groups of samples with identical audio, the copy to keep first",
                [](const velkdev::Args& args) {
                    return velkdev::single([&] {
                        const velkdev::Options options(args, {}, {"--library", "--unavailable"});
                        velk::LibraryStore store(options.libraryFile());
                        // Without the option the text is empty, and so is the set.
                        const auto unavailable = rootIDs(options, options.value("--unavailable").value_or(""));
                        velkdev::Json groups = velkdev::Json::array();
                        for (const auto& group : velk::DuplicateFinder::find(store, unavailable)) {
                            groups.push_back(velkdev::Json{{"id", group.id}, {"ids", group.ids}});
                        }
                        return velkdev::Json{{"groups", groups}};
                    });
                });

}  // namespace
