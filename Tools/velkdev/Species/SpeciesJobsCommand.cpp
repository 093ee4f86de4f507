// The field recordings of a library that the listening pass has still to hear.

#include <string>

#include <nlohmann/json.hpp>

#include "Command.hpp"
#include "Options.hpp"
#include "VelkCore/Storage/Store/Areas/Places/LibrarySpecies.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"

namespace {

int speciesJobs(const velkdev::Args& args) {
    return velkdev::single([&] {
        const velkdev::Options parse(args, {}, {"--library"});
        velk::LibraryStore store(parse.libraryFile());
        velkdev::Json jobs = velkdev::Json::array();
        for (const velk::SpeciesJob& job : store.species().recordingsNeedingSpecies())
            jobs.push_back(
                velkdev::Json{{"id", job.id}, {"name", job.name}, {"duration", job.duration}, {"path", job.url.string()}});
        return velkdev::Json{{"jobs", jobs}};
    });
}

VELKDEV_COMMAND("species-jobs", "--library DATA_DIR",
                "the field recordings whose species are still to be listened for, in id order", speciesJobs);

}  // namespace
