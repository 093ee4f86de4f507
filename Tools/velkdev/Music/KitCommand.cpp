// velkdev kit --library DIR --anchor ID [--per-slot N]: the drum kit the kit
// builder proposes around one sample.
#include <nlohmann/json.hpp>

#include <stdexcept>

#include "Command.hpp"
#include "DrumLibrary.hpp"
#include "Options.hpp"
#include "VelkCore/Features/Music/Kits/KitBuilder.hpp"
#include "VelkCore/Features/Music/Kits/KitSamples.hpp"

namespace {

using velkdev::Json;

// Both answers are computed from one loaded library, with the same anchor and the same limit per
// slot.
int runKit(const velkdev::Args& args) {
    return velkdev::single([&] {
        const velkdev::Options options(args, {}, {"--library", "--anchor", "--per-slot"});
        const std::int64_t perSlot = options.has("--per-slot") ? options.integer(options.required("--per-slot"))
                                                               : velk::KitBuilder::defaultPerSlot;
        const velkdev::DrumLibrary library(options);
        // This refers to a record inside library, so library has to outlive every use of it. An
        // unknown id throws here, before the index is looked at.
        const auto& anchor = library.record(options.integer(options.required("--anchor")));
        // Suggestions are drawn from the index, so an empty one is reported as an error instead of
        // as a kit without candidates.
        if (library.index.isEmpty()) throw std::runtime_error("Kits need the library's sound analysis, and it has none yet.");
        // One column of the kit's fields serves both questions.
        const velk::KitSamples samples(library.samples);
        const auto slots = velk::KitBuilder::suggest(anchor, samples, library.index,
                                                     velk::KitBuilder::defaultCategories(), perSlot);
        Json slotList = Json::array();
        for (const auto& slot : slots)
            slotList.push_back(Json{{"id", slot.id}, {"title", slot.title}, {"candidates", slot.candidates}});
        // anySound is asked separately from the slots, without the category list that suggest
        // receives.
        return Json{{"slots", std::move(slotList)},
                    {"anySound", velk::KitBuilder::anySoundCandidates(anchor, samples, library.index, perSlot)}};
    });
}

VELKDEV_COMMAND("kit", "--library DIR --anchor ID [--per-slot N]",
                "the drum kit proposed around one sample, slot by slot", runKit);

}  // namespace
