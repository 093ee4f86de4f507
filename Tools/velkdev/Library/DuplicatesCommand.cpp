/*
 * Opens a library, has DuplicateFinder group its samples, and returns the groups as {"groups":
 * [{"id", "ids"}, ...]} in the order the finder gives them.
 */
#include <nlohmann/json.hpp>


#include "Command.hpp"
#include "Options.hpp"
#include "VelkCore/Features/Library/Duplicates/DuplicateFinder.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"

namespace {

VELKDEV_COMMAND("duplicates", "--library DIR [--unavailable ID,...]",
                "groups of samples with identical audio, the copy to keep first",
                [](const velkdev::Args& args) {
                    return velkdev::single([&] {
                        const velkdev::Options options(args, {}, {"--library", "--unavailable"});
                        velk::LibraryStore store(options.libraryFile());
                        const auto listed = options.integers(options.value("--unavailable").value_or(""));
                        // These are ids of roots, the added folders, not of samples. Held as a
                        // set, an id listed twice counts once.
                        const velk::DuplicateFinder::RootIDSet unavailable(listed.begin(), listed.end());
                        // An explicit array, so a library without copies gives "groups": []
                        // instead of null.
                        velkdev::Json groups = velkdev::Json::array();
                        for (const auto& group : velk::DuplicateFinder::find(store, unavailable)) {
                            groups.push_back(velkdev::Json{{"id", group.id}, {"ids", group.ids}});
                        }
                        return velkdev::Json{{"groups", groups}};
                    });
                });

}  // namespace
