// velkdev species-pass --library DATA_DIR: the library's listening pass for
// species with the installed models, as the indexing pass runs it.

#include <nlohmann/json.hpp>

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "Command.hpp"
#include "Options.hpp"
#include "VelkCore/Features/Audio/ML/Runtime/ModelErrors.hpp"
#include "VelkCore/Features/Recording/Species/SpeciesClassifier.hpp"
#include "VelkCore/Features/Recording/Species/SpeciesDetector.hpp"
#include "VelkCore/Features/Recording/Species/SpeciesIndexer.hpp"
#include "VelkCore/Features/Recording/Species/SpeciesLabels.hpp"
#include "VelkCore/Features/Recording/Species/SpeciesLocationFilter.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"

namespace {

int speciesPass(const velkdev::Args& args) {
    return velkdev::single([&] {
        const velkdev::Options parse(args, {}, {"--library"});
        velk::LibraryStore store(parse.libraryFile());
        auto classifier = velk::SpeciesClassifier::load();
        const auto labels = velk::SpeciesLabels::load(velk::SpeciesLabels::detectorFile);
        if (!labels) throw std::runtime_error("The species labels are missing: install the species model again.");
        const velk::SpeciesDetector detector(std::move(classifier), *labels);
        std::shared_ptr<const velk::SpeciesLocationFilter> filter;
        try {
            filter = velk::SpeciesLocationFilter::load();
        } catch (const velk::ModelLoadError&) {
            // As in the application: without the place model nothing is filtered by place.
        }
        const std::int64_t saved = velk::SpeciesIndexer::run(
            store, detector, filter.get(),
            [](std::int64_t done, std::int64_t total, const std::string& name) {
                velkdev::printLine(velkdev::Json{{"done", done}, {"total", total}, {"name", name}});
            },
            [] { return false; });
        return velkdev::Json{{"saved", saved}};
    });
}

VELKDEV_COMMAND("species-pass", "--library DATA_DIR",
                "listens for species in the library's field recordings that need it: each report (done, total, "
                "name), then saved",
                speciesPass);

}  // namespace
