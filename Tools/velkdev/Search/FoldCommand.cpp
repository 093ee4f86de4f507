// velkdev fold TEXT...: the search form of each text, as queries and the
// library's search text are folded.
#include <nlohmann/json.hpp>

#include "Command.hpp"
#include "VelkCore/Features/Library/List/Filtering/LibraryColumns.hpp"

namespace {
VELKDEV_COMMAND("fold", "TEXT...", "the folded search form of each text", [](const velkdev::Args& args) {
    return velkdev::forEachInput(args, [](const std::string& text) {
        return velkdev::Json{{"text", text}, {"folded", velk::LibraryColumns::fold(text)}};
    });
});
}  // namespace
