// velkdev export-name --library DATA_DIR --template T ID...: the file names an
// export gives the library's samples, in the order given.
#include <nlohmann/json.hpp>

#include "Command.hpp"
#include "Options.hpp"
#include "VelkCore/Features/Library/Export/ExportNaming.hpp"
#include "VelkCore/Storage/Store/Areas/Samples/LibrarySamples.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"

namespace {

// Gathers all ids before the store is opened, because the names depend on how many samples there
// are in total as well as on each one's place.
velkdev::Json exportNames(const velkdev::Args& args) {
    velkdev::Args named;
    std::vector<std::int64_t> ids;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i].starts_with("--")) {
            named.push_back(args[i]);
            // Takes the value along with its option, so that the template or the folder is not
            // parsed as an id.
            if (i + 1 < args.size()) named.push_back(args[++i]);
        } else {
            // An Options without arguments serves only for its integer parsing; the real one
            // cannot be built until the loop has collected all named arguments.
            ids.push_back(velkdev::Options({}, {}, {}).integer(args[i]));
        }
    }
    const velkdev::Options options(named, {}, {"--library", "--template"});
    velk::LibraryStore store(options.libraryFile());
    const std::string templateText = options.required("--template");
    velkdev::Json names = velkdev::Json::array();
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const auto sample = store.samples().sample(ids[i]);
        // One unknown id fails the whole command, and the names already made are dropped with it.
        if (!sample) throw std::runtime_error("No sample " + std::to_string(ids[i]) + ".");
        // Places count from 1: for the ids 7 3, sample 7 is 1 of 2 and sample 3 is 2 of 2. An id
        // given twice gets a name for each place.
        names.push_back(
            velk::ExportNaming::fileName(templateText, *sample, std::int64_t(i) + 1, std::int64_t(ids.size())));
    }
    return velkdev::Json{{"names", names}};
}

}  // namespace

VELKDEV_COMMAND("export-name", "--library DIR --template T ID...",
                "the file names an export's template gives the library's samples, counted in the order given",
                [](const velkdev::Args& args) { return velkdev::single([&] { return exportNames(args); }); });
