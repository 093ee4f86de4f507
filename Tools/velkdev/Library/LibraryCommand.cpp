/*
 * Opens a library store in each given folder, then reads the schema version and the names of the
 * schema objects back through the store's read connection. The folder is made first, and each
 * folder gives one JSON object.
 */
#include <filesystem>
#include <system_error>

#include <nlohmann/json.hpp>

#include "Command.hpp"
#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Schema/Schema.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"

namespace {
VELKDEV_COMMAND("library", "DIR...", "open (creating or migrating) the library in each data folder and list its schema",
                [](const velkdev::Args& args) {
                    return velkdev::forEachInput(args, [](const std::string& dir) {
                        std::filesystem::path folder(dir);
                        // Succeeds quietly when the folder already exists. It must come before the
                        // store is opened, because SQLite creates a missing database file but not
                        // its missing parent folders.
                        std::filesystem::create_directories(folder);
                        velk::LibraryStore store(folder / "library.sqlite");
                        auto& db = *store.readDB();
                        velkdev::Json tables = velkdev::Json::array(), indexes = velkdev::Json::array(),
                                      triggers = velkdev::Json::array();
                        for (const auto& object : velk::Schema::objects(db)) {
                            // Whatever is neither a table nor an index lands among the triggers,
                            // so a view, if listed, would appear there.
                            if (object.type == "table") tables.push_back(object.name);
                            else if (object.type == "index") indexes.push_back(object.name);
                            else triggers.push_back(object.name);
                        }
                        return velkdev::Json{{"version", db.scalarInt("PRAGMA user_version").value_or(0)},
                                             {"tables", tables},
                                             {"indexes", indexes},
                                             {"triggers", triggers}};
                    });
                });
}  // namespace
