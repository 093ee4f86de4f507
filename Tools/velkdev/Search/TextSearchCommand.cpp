// velkdev text-search --library DATA_DIR QUERY...: the library rows whose
// name, path or tags contain each query, as the library list's search finds them.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <numeric>

#include "Command.hpp"
#include "VelkCore/Features/Library/List/Filtering/LibraryColumns.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/Storage/Store/Areas/Samples/LibrarySampleQuery.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"

namespace {

int textSearch(const velkdev::Args& args) {
    // The size is tested first, so args[0] and args[1] exist when read. Having no query after the
    // folder is not caught here.
    if (args.size() < 2 || args[0] != "--library") {
        velkdev::printLine(velkdev::Json{{"error", "usage: velkdev text-search --library DATA_DIR QUERY..."}});
        return 1;
    }
    const std::filesystem::path database = std::filesystem::path(args[1]) / "library.sqlite";
    // Checked before opening, so a wrong folder is reported by its path.
    if (!std::filesystem::is_regular_file(database)) {
        velkdev::printLine(velkdev::Json{{"error", "There is no library at " + database.string() + "."}});
        return 1;
    }
    // Declared outside the try block because the queries below still read the names, while the
    // store is closed as soon as the records are loaded.
    std::vector<velk::SampleRecord> records;
    try {
        velk::LibraryStore store(database);
        records = store.sampleQuery().loadSamples();
    } catch (const std::exception& error) {
        velkdev::printLine(velkdev::Json{{"error", error.what()}});
        return 1;
    }

    // Built once and shared by all queries. A row number from it is used below as an index into
    // records, so records must keep its order.
    const velk::LibraryColumns columns(records, static_cast<std::int64_t>(records.size()), {}, 0);
    const velkdev::Args queries(args.begin() + 2, args.end());
    return velkdev::forEachInput(queries, [&](const std::string& query) {
        // The query is folded as the columns' text is, and the result is printed as "needle" to
        // show what was really looked for.
        const std::string needle = velk::LibraryColumns::fold(query);
        const velk::BitSet found = columns.rowsWithText(needle);
        std::vector<std::int64_t> rows;
        for (const auto row : found.setBits()) {
            // Rows at or past libraryCount are dropped before they are used as an index into
            // records.
            if (row < columns.libraryCount()) rows.push_back(row);
        }
        // Ordered by id, so the output does not depend on the order in which the samples were
        // loaded.
        std::sort(rows.begin(), rows.end(), [&](std::int64_t a, std::int64_t b) { return columns.id(a) < columns.id(b); });
        velkdev::Json ids = velkdev::Json::array(), names = velkdev::Json::array();
        for (const auto row : rows) {
            ids.push_back(columns.id(row));
            names.push_back(records[static_cast<std::size_t>(row)].name);
        }
        return velkdev::Json{{"query", query}, {"needle", needle}, {"ids", ids}, {"names", names}};
    });
}

VELKDEV_COMMAND("text-search", "--library DATA_DIR QUERY...",
                "library rows whose folded name, path or tags contain each query", textSearch);

}  // namespace
