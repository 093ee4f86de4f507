// velkdev swap --library DIR --sample ID [--variation Close|Medium|Wide]
// [--history ID,...] [--seed N]: the similar sounds a drum track playing that
// sample may move to, and the one "Try a Similar Sound" picks.
#include <nlohmann/json.hpp>

#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "Command.hpp"
#include "DrumLibrary.hpp"
#include "Options.hpp"
#include "VelkCore/Features/Music/Drums/DrumSwap.hpp"

namespace {

using velkdev::Json;

// Caps the printed list only; the pick is still drawn from all the candidates.
constexpr std::size_t shownSwapCandidates = 40;

int runSwap(const velkdev::Args& args) {
    return velkdev::single([&] {
        const velkdev::Options options(args, {}, {"--library", "--sample", "--variation", "--history", "--seed"});
        // Medium applies only when the option is absent. A word that does not parse is an error
        // and does not fall back to it.
        auto variation = velk::DrumVariation::medium;
        if (const auto text = options.value("--variation")) {
            const auto parsed = velk::drumVariationFrom(*text);
            if (!parsed) throw std::runtime_error("--variation is Close, Medium or Wide.");
            variation = *parsed;
        }
        const std::vector<std::int64_t> history =
            options.has("--history") ? options.integers(options.required("--history")) : std::vector<std::int64_t>{};
        // With --seed the generator starts from the same state on each run, so the same library
        // and options repeat the pick. Without it the seed comes from the random device and the
        // pick may differ between runs. A negative seed wraps to a large unsigned value.
        std::mt19937_64 generator(options.has("--seed") ? static_cast<std::uint64_t>(options.integer(options.required("--seed")))
                                                        : std::random_device{}());

        const velkdev::DrumLibrary library(options);
        const auto& reference = library.record(options.integer(options.required("--sample")));
        // An empty index is passed as null, so the search is told there is none instead of being
        // given one without vectors.
        const velk::VectorIndex* index = library.index.isEmpty() ? nullptr : &library.index;
        // Refers to the local library, so it must not be kept beyond this call.
        const velk::SimilarSounds::Lookup lookup = [&](std::int64_t id) { return library.find(id); };
        const auto candidates = velk::DrumSwap::candidatesAvoiding(history, reference, index, velk::SimilarSoundsWeights{},
                                                                   library.samples, lookup, {});
        const auto picked = velk::DrumSwap::pick(candidates, velk::spreadOf(variation), generator);
        // With 55 candidates the first 40 are listed, yet the pick may be any of the 55, so it can
        // be missing from the list. When nothing is picked, "pick" is null.
        const std::size_t shown = std::min(candidates.size(), shownSwapCandidates);
        return Json{{"candidates", std::vector<std::int64_t>(candidates.begin(), candidates.begin() + static_cast<std::ptrdiff_t>(shown))},
                    {"pick", picked ? Json(*picked) : Json(nullptr)}};
    });
}

VELKDEV_COMMAND("swap", "--library DIR --sample ID [--variation Close|Medium|Wide] [--history ID,...] [--seed N]",
                "the similar sounds a drum track may swap to, and the one picked", runSwap);

}  // namespace
