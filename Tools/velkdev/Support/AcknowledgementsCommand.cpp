// velkdev acknowledgements NOTICE [--build NAME]... [--resources DIR]
// [--rtf OUT] [--html OUT]: the notice file read as the build reads it, what
// it covers and, given the resources folder, the files no notice covers.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "Command.hpp"
#include "Options.hpp"
#include "VelkCore/Features/App/Support/Acknowledgements.hpp"

namespace {

using velkdev::Json;
using velk::Acknowledgements;

// Shared by the error for a missing NOTICE and by the command's registration, so the two texts
// cannot drift apart.
constexpr const char* usageAcknowledgements = "NOTICE [--build NAME]... [--resources DIR] [--rtf OUT] [--html OUT]";

// Turns one block into an object with a single key that tells its kind. get_if gives null for a
// kind the variant does not hold; the final std::get has no such test and throws if the block is
// none of the three, so a new kind needs a branch here.
Json blockJson(const Acknowledgements::Block& block) {
    if (const auto* paragraph = std::get_if<Acknowledgements::Paragraph>(&block))
        return Json{{"paragraph", paragraph->text}};
    if (const auto* text = std::get_if<Acknowledgements::Preformatted>(&block)) return Json{{"preformatted", text->text}};
    return Json{{"files", std::get<Acknowledgements::Files>(block).names}};
}

void writeText(const std::string& file, const std::string& text) {
    // Binary mode keeps the line ends as they are in the text, and an existing file is replaced.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
    // Closing before the check matters: the stream buffers, so a full disk may only show when the
    // rest is flushed.
    out.close();
    if (!out) throw std::runtime_error("Could not write " + file);
}

// Every file and folder name under the resources, in a stable order.
std::vector<std::string> resourceNames(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    // Only the last part of each path is kept, so the same name in two folders appears twice. The
    // iterator's order is unspecified, hence the sort.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

Json acknowledgements(const velkdev::Args& args) {
    // The notice path must be the first argument. The emptiness test comes first because args[0]
    // needs an element to read.
    if (args.empty() || args[0].starts_with("--"))
        throw std::runtime_error(std::string("Usage: velkdev acknowledgements ") + usageAcknowledgements);
    const velkdev::Options options(velkdev::Args(args.begin() + 1, args.end()), {},
                                   {"--build", "--resources", "--rtf", "--html"});
    const std::vector<std::string> builds = options.values("--build");
    // A ParseError's sentence is the error printed, as any other failure's.
    const Acknowledgements document =
        Acknowledgements::load(args[0], std::set<std::string>(builds.begin(), builds.end()));
    // The credit files are written before the result is built, so a failed write throws and no
    // result is returned.
    if (const auto rtf = options.value("--rtf")) writeText(*rtf, document.rtf());
    if (const auto html = options.value("--html")) writeText(*html, document.html());
    Json sections = Json::array();
    for (const auto& section : document.sections) {
        Json blocks = Json::array();
        for (const auto& block : section.blocks) blocks.push_back(blockJson(block));
        sections.push_back(Json{{"title", section.title},
                                {"build", section.build ? Json(*section.build) : Json(nullptr)},
                                {"blocks", blocks}});
    }
    // The set is already sorted and free of duplicates, so the "covered" list comes out in the
    // same order on each run.
    const std::set<std::string> covered = document.coveredFiles();
    // Without --resources the "uncovered" list is empty because nothing was compared, not because
    // each file has a notice.
    const auto resources = options.value("--resources");
    return Json{{"title", document.title},
                {"sections", sections},
                {"covered", std::vector<std::string>(covered.begin(), covered.end())},
                {"uncovered", resources ? document.uncovered(resourceNames(*resources)) : std::vector<std::string>{}}};
}

VELKDEV_COMMAND("acknowledgements", usageAcknowledgements,
                "the notice file as the build reads it (sections of the builds named kept): title, sections [{title, "
                "build, blocks}], covered (the file names its notices cover), uncovered (the files of --resources DIR "
                "none covers); --rtf and --html write the credits; a notice that does not parse gives error, exit 1",
                [](const velkdev::Args& args) { return velkdev::single([&] { return acknowledgements(args); }); });

}  // namespace
