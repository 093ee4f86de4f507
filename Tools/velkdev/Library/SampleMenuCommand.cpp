// velkdev sample-menu --library DATA_DIR ID...: the sample menu for those
// samples as the list's right-click would build it, as a tree of
// {"title", "children"} submenus, {"title"} actions and {"divider": true}.
#include <nlohmann/json.hpp>


#include <filesystem>
#include <stdexcept>
#include <vector>

#include "Command.hpp"
#include "OpenedModel.hpp"
#include "Options.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/SampleMenu/SampleMenuCoordinator.hpp"

namespace {

using velkdev::Json;

// Walks the entries in menu order and calls itself for a submenu, so the JSON nests as deep as the
// menu does. An action that can't be used now is kept and carries its reason under "disabled"; one
// that can has no such key.
Json tree(const std::vector<velk::SampleMenuEntry>& entries) {
    Json list = Json::array();
    for (const auto& entry : entries) {
        switch (entry.kind) {
        case velk::SampleMenuEntry::Kind::divider: list.push_back(Json{{"divider", true}}); break;
        case velk::SampleMenuEntry::Kind::action:
            if (entry.enabled)
                list.push_back(Json{{"title", entry.title}});
            else
                list.push_back(Json{{"title", entry.title}, {"disabled", entry.reason}});
            break;
        case velk::SampleMenuEntry::Kind::submenu:
            list.push_back(Json{{"title", entry.title}, {"children", tree(entry.children)}});
            break;
        }
    }
    return list;
}

Json showSampleMenu(const velkdev::Args& args) {
    velkdev::Args named;
    std::vector<std::string> ids;
    for (std::size_t i = 0; i < args.size(); ++i) {
        // Sorts the words into options and ids, because Options is handed only the former.
        // "--library lib 7 9" leaves {"--library", "lib"} in named and {"7", "9"} in ids. A
        // "--library" that comes last has no value to take along, so it falls to the next branch
        // and goes to Options alone.
        if (args[i] == "--library" && i + 1 < args.size()) {
            named.push_back(args[i]);
            named.push_back(args[++i]);
        } else if (args[i].starts_with("--")) {
            named.push_back(args[i]);
        } else {
            ids.push_back(args[i]);
        }
    }
    const velkdev::Options options(named, {}, {"--library"});
    const std::filesystem::path folder = options.libraryFile().parent_path();
    if (ids.empty()) throw std::runtime_error("Give at least one sample id.");
    std::vector<std::int64_t> sampleIDs;
    // Keeps the order and any repeats of the ids as typed.
    for (const auto& id : ids) sampleIDs.push_back(options.integer(id));

    Json result;
    // The tree is turned into JSON inside the callback, while the model is open; result lives
    // outside so that it outlasts the call.
    velkdev::withOpenedModel(folder, [&](velk::AppModel& model) {
        result = tree(velk::area<velk::SampleMenuCoordinator>(model).entries(sampleIDs));
    });
    return result;
}

VELKDEV_COMMAND("sample-menu", "--library DATA_DIR ID...",
                "the sample menu for those samples: [{title, children} | {title} | {divider: true}, ...]",
                [](const velkdev::Args& args) { return velkdev::single([&] { return showSampleMenu(args); }); });

}  // namespace
