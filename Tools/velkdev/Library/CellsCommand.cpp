// velkdev cells --library DATA_DIR [ID...]: each sample's library table cells
// as the application shows them in en_US, with its type and listening line.
#include <nlohmann/json.hpp>

#include <unicode/locid.h>

#include <stdexcept>

#include "Command.hpp"
#include "Options.hpp"
#include "SnapshotJson.hpp"
#include "VelkStudio/Composition/Format.hpp"
#include "VelkStudio/Composition/Library/LibraryColumn.hpp"

namespace {

using velkdev::Json;

// The cells are keyed by column id, and the columns come from LibraryColumn::all(), so a column
// added there shows up here with no change to this function.
Json cellsOf(const velk::SampleRecord& record) {
    Json cells = Json::object();
    for (const auto& column : velk::LibraryColumn::all()) cells[std::string(column.id())] = column.text(record);
    return Json{{"id", record.id},
                {"cells", cells},
                {"type", velk::SampleTexts::typeText(record)},
                {"playLine", velk::Format::playLine(record)}};
}

// Handles its own errors: whatever is thrown inside the try is printed as {"error": ...} and gives
// the exit code 1.
int cells(const velkdev::Args& args) {
    UErrorCode status = U_ZERO_ERROR;
    // Set before any cell text is made, so the output does not vary with the language settings of
    // the machine.
    icu::Locale::setDefault(icu::Locale("en_US"), status);
    // Declared outside the try and filled in once the options are read. It has to outlive the use
    // of snapshot below, which is a reference into it.
    std::optional<velkdev::snapshot::Opened> opened;
    try {
        // "--library DIR" among the ids, in any place.
        velkdev::Args named, ids;
        // Sorts the arguments into options and ids: "7 --library D 9" gives named = --library, D
        // and ids = 7, 9.
        for (std::size_t i = 0; i < args.size(); ++i) {
            if (args[i].starts_with("--")) {
                named.push_back(args[i]);
                // The value is taken along with its option, or the folder would end up among the
                // ids. An option in last place goes in alone, which the bounds check allows for.
                if (i + 1 < args.size()) named.push_back(args[++i]);
            } else {
                ids.push_back(args[i]);
            }
        }
        const velkdev::Options options(named, {}, {"--library"});
        opened.emplace(velkdev::snapshot::open(options, false));
        const auto& snapshot = opened->snapshot;
        if (ids.empty()) {
            // The rows are walked through snapshot.order, not from 0 up, as that is what puts the
            // samples in name order.
            for (const std::int32_t row : snapshot.order) velkdev::printLine(cellsOf(*snapshot.table.recordAt(row)));
            return 0;
        }
        return velkdev::forEachInput(ids, [&](const std::string& text) {
            const std::int64_t id = options.integer(text);
            // The table is read by row, not by id, so each id asked for is searched from the first
            // row on.
            for (std::int64_t row = 0; row < snapshot.table.count(); ++row) {
                const auto* record = snapshot.table.recordAt(row);
                if (record->id == id) return cellsOf(*record);
            }
            throw std::runtime_error("No sample with id " + text);
        });
    } catch (const std::exception& error) {
        velkdev::printLine(Json{{"error", error.what()}});
        return 1;
    }
}

VELKDEV_COMMAND("cells", "--library DATA_DIR [ID...]",
                "each sample's library table cells in en_US (all in name order without ids), its type and listening line",
                cells);

}  // namespace
