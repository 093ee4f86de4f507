// velkdev training-export --library DATA_DIR OUT [--manual-only] [--date ISO8601]:
// writes the library's embeddings and labels into a new dated folder in OUT.
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <ctime>

#include "Command.hpp"
#include "Options.hpp"
#include "VelkCore/Features/Library/Export/TrainingExport.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"

namespace {

using velkdev::Json;

// "2025-03-04T08:15:00Z" or with an offset ("+01:00"), in seconds since 1970.
double isoDate(const std::string& text) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, consumed = 0;
    // sscanf does not count %n, so six means that all the numbers were read. consumed is then
    // where the zone starts: 19 for "2025-03-04T08:15:00Z".
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &year, &month, &day, &hour, &minute, &second,
                    &consumed) != 6)
        throw std::runtime_error("Not an ISO 8601 date: " + text);
    std::tm parts{};
    // std::tm counts years from 1900 and months from 0, so March 2025 becomes 125 and 2.
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = second;
    // timegm reads the parts as UTC; mktime would apply the machine's own time zone.
    double seconds = double(timegm(&parts));
    const std::string zone = text.substr(std::size_t(consumed));
    int offsetHours = 0, offsetMinutes = 0;
    if (zone == "Z") return seconds;
    // The size check refuses shorter forms such as "+1:00" and any text after the offset.
    if (zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') &&
        std::sscanf(zone.c_str() + 1, "%2d:%2d", &offsetHours, &offsetMinutes) == 2) {
        const double offset = offsetHours * 3600.0 + offsetMinutes * 60.0;
        // A zone ahead of UTC reaches the same clock time earlier, so its offset is taken away:
        // 08:15 at +01:00 is 07:15 UTC.
        return zone[0] == '+' ? seconds - offset : seconds + offset;
    }
    // A date without a zone ends here too, rather than being taken as local time or UTC.
    throw std::runtime_error("Not an ISO 8601 date: " + text);
}

// Sorts the arguments so that OUT may stand before, between or after the options, then opens the
// library and writes the export.
Json trainingExport(const velkdev::Args& args) {
    velkdev::Args named;
    std::vector<std::string> positional;
    for (std::size_t i = 0; i < args.size(); ++i) {
        // Tested before the general case because this flag takes no value; otherwise it would
        // swallow OUT when OUT follows it.
        if (args[i] == "--manual-only") {
            named.push_back(args[i]);
        } else if (args[i].starts_with("--")) {
            named.push_back(args[i]);
            // Takes the next argument along as the value, so that a library path is not counted as
            // OUT. If nothing follows, the name goes alone to Options.
            if (i + 1 < args.size()) named.push_back(args[++i]);
        } else {
            positional.push_back(args[i]);
        }
    }
    if (positional.size() != 1)
        throw std::runtime_error("Usage: velkdev training-export --library DIR OUT [--manual-only] [--date ISO8601]");
    const velkdev::Options options(named, {"--manual-only"}, {"--library", "--date"});
    velk::LibraryStore store(options.libraryFile());
    // Both branches give seconds since 1970, with fractions when the clock is used.
    const double date = options.value("--date") ? isoDate(*options.value("--date"))
                                                : std::chrono::duration<double>(
                                                      std::chrono::system_clock::now().time_since_epoch())
                                                      .count();
    const auto summary = velk::TrainingExport::write(store, positional[0], options.has("--manual-only"), date);
    return Json{{"folder", summary.folder.string()},
                {"rows", summary.rows},
                {"manual", summary.manual},
                {"automatic", summary.automatic},
                {"skippedUncategorized", summary.skippedUncategorized},
                {"skippedFieldRecordings", summary.skippedFieldRecordings},
                {"skippedAutomatic", summary.skippedAutomatic}};
}

}  // namespace

VELKDEV_COMMAND("training-export", "--library DIR OUT [--manual-only] [--date ISO8601]",
                "write the library's embeddings (embeddings.npy), labels (labels.csv) and metadata.json into a new "
                "dated folder in OUT",
                [](const velkdev::Args& args) { return velkdev::single([&] { return trainingExport(args); }); });
