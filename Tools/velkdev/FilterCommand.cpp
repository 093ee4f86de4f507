// velkdev filter --library DATA_DIR [options]: the library's visible list for
// one filter request, in display order, with the counts shown beside it.
#include <nlohmann/json.hpp>

#include <filesystem>
#include <stdexcept>

#include "Command.hpp"
#include "Options.hpp"
#include "VelkCore/Features/Library/Library/Filtering/LibraryCounts.hpp"
#include "VelkCore/Features/Library/Library/Filtering/LibraryFilter.hpp"
#include "VelkCore/Features/Library/Library/Filtering/LibraryOrder.hpp"
#include "VelkCore/Features/Library/Library/Filtering/LibraryViewMode.hpp"
#include "VelkCore/Features/Library/Library/Table/SampleTable.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/Text/NumberText.hpp"

namespace {

using velkdev::Json;

// Reads a number for --now and the range options, and turns a failed parse into an error that
// quotes the text.
double number(std::string_view text) {
    if (auto parsed = velk::NumberText::parseDouble(text)) return *parsed;
    throw std::runtime_error("Not a number: " + std::string(text));
}

// "MIN:MAX", either side may be empty.
std::pair<std::optional<double>, std::optional<double>> range(const std::string& text) {
    // The first colon splits the text: "90:120" gives 90 and 120, "90:" gives only a minimum, and
    // ":" gives no bound at all. A text without a colon is refused, so a single number is not
    // taken as an exact match.
    const auto colon = text.find(':');
    if (colon == std::string::npos) throw std::runtime_error("A range is MIN:MAX: " + text);
    const std::string min = text.substr(0, colon), max = text.substr(colon + 1);
    return {min.empty() ? std::nullopt : std::optional<double>(number(min)),
            max.empty() ? std::nullopt : std::optional<double>(number(max))};
}

// Unwraps the result of a name lookup, or fails with a message naming both the option's subject
// and the text, such as "Unknown kind: x".
template <class T>
T parsed(std::optional<T> value, const std::string& what, const std::string& text) {
    if (!value) throw std::runtime_error("Unknown " + what + ": " + text);
    return *value;
}

// Builds the sound-property part of the request. Each setter is called only when its option is
// present, so an option left out keeps the filter's own default.
velk::DescriptorFilter descriptorOf(const velkdev::Options& options) {
    velk::DescriptorFilter descriptor;
    if (auto kind = options.value("--kind")) descriptor.setKind(parsed(velk::descriptorKindFrom(*kind), "kind", *kind));
    if (auto bpm = options.value("--bpm")) {
        const auto [min, max] = range(*bpm);
        descriptor.setBPM(min, max);
    }
    if (auto length = options.value("--length")) {
        const auto [min, max] = range(*length);
        descriptor.setLength(min, max);
    }
    if (auto key = options.value("--key")) descriptor.setTonic(parsed(velk::DescriptorFilter::tonicNamed(*key), "key", *key));
    if (auto category = options.value("--category")) descriptor.setCategory(*category);
    // --mood may be repeated, and all its values go into one setMoods call, since a call per value
    // could not hand over the whole set.
    const auto moods = options.values("--mood");
    if (!moods.empty()) descriptor.setMoods({moods.begin(), moods.end()});
    return descriptor;
}

// Translates the options into one request without touching the library. Options left out keep the
// request's defaults, apart from the query, which becomes empty.
velk::LibraryFilterRequest requestOf(const velkdev::Options& options) {
    velk::LibraryFilterRequest request;
    if (auto smart = options.value("--smart")) request.smart = parsed(velk::librarySmartFilterFrom(*smart), "smart list", *smart);
    if (auto tag = options.value("--tag")) request.tag = *tag;
    if (auto folder = options.value("--folder")) {
        // Only the first bar separates the two parts: "3|Drums/Kicks" is root 3 with the path
        // "Drums/Kicks", and any later bar stays in the path.
        const auto bar = folder->find('|');
        if (bar == std::string::npos) throw std::runtime_error("A folder is ROOTID|PATH: " + *folder);
        request.folder = velk::LibraryFolderScope{options.integer(folder->substr(0, bar)), folder->substr(bar + 1)};
    }
    request.descriptor = descriptorOf(options);
    request.query = options.value("--query").value_or("");
    // The seed is read as a signed integer and then cast, so a negative one wraps: -1 becomes the
    // largest 64-bit value.
    if (auto seed = options.value("--shuffle")) request.shuffleSeed = static_cast<std::uint64_t>(options.integer(*seed));
    if (auto now = options.value("--now")) request.now = number(*now);
    return request;
}

// Writes each count list as an array of name and count pairs, which keeps the order it was built
// in; an object keyed by name would not show that order in every JSON type.
Json countsJson(const velk::LibraryCounts& counts) {
    const auto list = [](const std::vector<velk::LibraryCount>& entries) {
        Json array = Json::array();
        for (const auto& entry : entries) array.push_back(Json{{"name", entry.name}, {"count", entry.count}});
        return array;
    };
    return Json{{"tags", list(counts.tagCounts)},
                {"categories", list(counts.categoryCounts)},
                {"moods", list(counts.moodCounts)},
                {"hiddenCount", counts.hiddenCount}};
}

// Loads the records, sorts all of them, filters with that order, and then counts. Rows are indices
// shared by the columns and the table, so both must come from the same records in the same
// sequence.
Json filterLibrary(const velkdev::Args& args) {
    const velkdev::Options options(args, {"--descending"},
                                   {"--library", "--query", "--smart", "--tag", "--folder", "--kind", "--bpm", "--length",
                                    "--key", "--category", "--mood", "--order", "--shuffle", "--now"});
    // Parsed before the store is opened, so a misspelt value fails without loading the library.
    const velk::LibraryFilterRequest request = requestOf(options);
    velk::LibrarySortChoice sort;
    if (auto column = options.value("--order")) sort.column = parsed(velk::sortColumnFrom(*column), "column", *column);
    sort.ascending = !options.has("--descending");

    std::vector<velk::SampleRecord> records = velk::LibraryStore(options.libraryFile()).loadSamples();
    // The columns must be built before the next line, which moves the records into the table and
    // leaves the vector unfit for reading.
    const velk::LibraryColumns columns(records, static_cast<std::int64_t>(records.size()), {}, 0);
    const velk::SampleTable table(std::move(records));
    const std::vector<std::int32_t> order = velk::LibraryOrder::make(table, columns, sort);
    // The order is passed by address and has to stay alive for the whole call.
    const velk::LibraryFilterResult result =
        velk::LibraryFilter::run(request, columns, table, velk::LibraryFilter::libraryRows(columns), true, &order);

    // The two arrays run in parallel: the name at a position belongs to the id at the same
    // position.
    Json ids = Json::array(), names = Json::array();
    for (const std::int32_t row : result.rows) {
        ids.push_back(columns.id(row));
        names.push_back(table.recordAt(row)->name);
    }
    Json out{{"total", result.total}, {"ids", ids}, {"names", names}};
    // Counted over the whole table. These counts are the answer when there is no query, and
    // otherwise supply the hidden count for the narrower ones below.
    const velk::LibraryCounts library = velk::LibraryCounts::build(table, columns);
    // Without a query the output has no searchIDs or smartCounts, so a reader of the JSON has to
    // allow for both keys being absent.
    if (request.query.empty()) {
        out["counts"] = countsJson(library);
        return out;
    }
    out["searchIDs"] = columns.ids(result.searchRows);
    Json smart = Json::object();
    // Uses the request's own time, so --now governs these counts as well as the filter itself.
    for (const auto& [list, count] : velk::LibraryFilter::smartCounts(result.searchRows, columns, request.now)) {
        smart[std::string(velk::toString(list))] = count;
    }
    out["smartCounts"] = smart;
    // Tags, categories and moods are counted again over the search rows, while the hidden count is
    // carried over from the whole library.
    out["counts"] = countsJson(velk::LibraryCounts::build(table, columns, result.searchRows, library.hiddenCount));
    return out;
}

int filter(const velkdev::Args& args) {
    return velkdev::single([&] { return filterLibrary(args); });
}

VELKDEV_COMMAND("filter",
                "--library DATA_DIR [--query TEXT] [--smart RAW] [--tag NAME] [--folder ROOTID|PATH] [--kind RAW] "
                "[--bpm MIN:MAX] [--length MIN:MAX] [--key TONIC] [--category NAME] [--mood NAME]... [--order COLUMN] "
                "[--descending] [--shuffle SEED] [--now SECONDS]",
                "the library's visible list for one filter request, in display order, with its counts", filter);

}  // namespace
