/*
 * Splits one refinement text into its positive and negative terms with QueryRefinement::parse and
 * returns both as JSON.
 */
#include <nlohmann/json.hpp>

#include <string>

#include "Command.hpp"
#include "VelkCore/Features/Search/QueryRefinement.hpp"

namespace {

// The words of a refinement field as the search reads them.
int runRefineWords(const velkdev::Args& args) {
    return velkdev::single([&] {
        // Several words must be quoted as one argument; separate ones are refused, not joined.
        if (args.size() != 1) throw std::runtime_error("Give the text as one argument.");
        const auto refinement = velk::QueryRefinement::parse(args.front());
        return velkdev::Json{{"positiveTerms", refinement.positiveTerms}, {"negativeTerms", refinement.negativeTerms}};
    });
}

VELKDEV_COMMAND("refine-words", "TEXT", "the positive and negative terms of a refinement text", runRefineWords);

}  // namespace
