/*
 * Keeps a list of plug-in bundles with the classes read from each, and converts it to and from
 * JSON. Lookups and changes go through one linear search by path, so the first entry for a bundle
 * decides. An absent class list (unread) and an empty one (read, nothing found) mean different
 * things, and that difference is preserved when the catalogue is rebuilt, filtered, encoded and
 * decoded.
 */
#include "VelkCore/Features/Music/Effects/Catalog/PluginCatalog.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "VelkCore/Features/Music/Effects/EffectsJsonValues.hpp"

namespace velk {

namespace {

// Stricter than path's own ==, which compares element by element: a doubled separator makes a
// different bundle here.
bool sameCatalogBundle(const std::filesystem::path& a, const std::filesystem::path& b) { return a.native() == b.native(); }

}  // namespace

PluginCatalog::PluginCatalog(std::int64_t version, std::vector<Entry> entries)
    : version(version), entries(std::move(entries)) {}

// Classes are copied from the kept catalogue, but its version is not; the new one has
// currentVersion. A bundle that was read without result keeps its empty list and stays read, while
// one that is new or was unread starts without a list.
PluginCatalog::PluginCatalog(const std::vector<std::filesystem::path>& discovered, const PluginCatalog* keeping) {
    entries.reserve(discovered.size());
    for (const std::filesystem::path& bundle : discovered) {
        const std::vector<VST3Plugin>* kept = keeping ? keeping->classes(bundle) : nullptr;
        entries.push_back(Entry{bundle, kept ? std::optional(*kept) : std::nullopt});
    }
}

// The pointer leads into `entries`, so it is good only until an entry is added or the list is
// replaced.
const PluginCatalog::Entry* PluginCatalog::entry(const std::filesystem::path& bundle) const {
    const auto found = std::find_if(entries.begin(), entries.end(),
                                    [&](const Entry& entry) { return sameCatalogBundle(entry.bundle, bundle); });
    return found == entries.end() ? nullptr : &*found;
}

PluginCatalog::Entry* PluginCatalog::firstEntry(const std::filesystem::path& bundle) {
    // Casting const away is allowed because this method is itself non-const, so the entry found is
    // not a const object.
    return const_cast<Entry*>(std::as_const(*this).entry(bundle));
}

const std::vector<VST3Plugin>* PluginCatalog::classes(const std::filesystem::path& bundle) const {
    const Entry* found = entry(bundle);
    // Null covers both an unknown bundle and an unread one; a pointer to an empty vector means the
    // bundle was read.
    return found && found->plugins ? &*found->plugins : nullptr;
}

void PluginCatalog::record(std::vector<VST3Plugin> plugins, const std::filesystem::path& bundle) {
    if (Entry* found = firstEntry(bundle)) {
        found->plugins = std::move(plugins);
    } else {
        entries.push_back(Entry{bundle, std::move(plugins)});
    }
}

void PluginCatalog::markUnread(const std::filesystem::path& bundle) {
    if (Entry* found = firstEntry(bundle)) {
        // Dropping the list, rather than emptying it, makes the bundle visible again: isVisible
        // passes unread bundles but hides read ones with no effect.
        found->plugins.reset();
    } else {
        entries.push_back(Entry{bundle, std::nullopt});
    }
}

bool PluginCatalog::isVisible(const std::filesystem::path& bundle, bool showingAll) const {
    const Entry* found = entry(bundle);
    if (!found || showingAll || found->isUnread()) return true;
    // The list is present here, since unread entries returned above. An empty one gives false.
    return std::any_of(found->plugins->begin(), found->plugins->end(),
                       [](const VST3Plugin& plugin) { return PluginKinds::isEffect(plugin.kind); });
}

std::vector<std::filesystem::path> PluginCatalog::bundles(bool showingAll, std::optional<bool> isCLAP) const {
    std::vector<std::filesystem::path> passing;
    for (const Entry& item : entries) {
        // A temporary plug-in holding just the path is built so that isCLAP can be asked about a
        // bundle whose classes may be unread. Without a format given, both kinds pass.
        if (isCLAP && VST3Plugin{item.bundle, {}, {}, PluginKind::unknown}.isCLAP() != *isCLAP) continue;
        // Looks the path up afresh, so a second entry for the same bundle is judged by the first
        // one's classes.
        if (isVisible(item.bundle, showingAll)) passing.push_back(item.bundle);
    }
    return passing;
}

std::string PluginCatalog::encodedJSON() const {
    using nlohmann::json;
    json list = json::array();
    for (const Entry& item : entries) {
        json object{{"bundle", EffectsJson::urlValue(item.bundle)}};
        // An unread bundle gets no "plugins" key, while a read one without classes gets an empty
        // array; decoding tells them apart by this.
        if (item.plugins) {
            json plugins = json::array();
            for (const VST3Plugin& plugin : *item.plugins) plugins.push_back(EffectsJson::pluginValue(plugin));
            object["plugins"] = std::move(plugins);
        }
        list.push_back(std::move(object));
    }
    return EffectsJson::dumped(json{{"version", version}, {"entries", std::move(list)}});
}

std::optional<PluginCatalog> PluginCatalog::decodedJSON(std::string_view text) {
    using namespace EffectsJson;
    const nlohmann::json document = parsed(text);
    requireObject(document, "");
    PluginCatalog catalog;
    // Any 64-bit version is accepted and handed on as read; it is not compared with currentVersion
    // here.
    catalog.version = integerFrom(required(document, "version", ""), "version", INT64_MIN, INT64_MAX);
    const nlohmann::json& list = required(document, "entries", "");
    requireList(list, "entries");
    for (std::size_t index = 0; index < list.size(); ++index) {
        // Names the element by its index, such as entries[2], for the helpers that check its
        // values.
        const std::string path = "entries[" + std::to_string(index) + "]";
        requireObject(list[index], path);
        Entry item{urlFrom(required(list[index], "bundle", path), joinedPath(path, "bundle")), std::nullopt};
        if (const nlohmann::json* plugins = optional(list[index], "plugins")) {
            requireList(*plugins, joinedPath(path, "plugins"));
            // Must happen before the loop: an empty array adds no plug-in, and without this the
            // bundle would come back as unread.
            item.plugins.emplace();
            for (std::size_t i = 0; i < plugins->size(); ++i)
                item.plugins->push_back(pluginFrom((*plugins)[i], joinedPath(path, "plugins") + "[" +
                                                                       std::to_string(i) + "]"));
        }
        catalog.entries.push_back(std::move(item));
    }
    return catalog;
}

}  // namespace velk
