#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "VelkCore/Features/Music/Effects/VST3Plugin.hpp"

namespace velk {

// What is known of every bundle found: its classes once they have been read.
// Bundles match by whole path, bytes compared; of two entries for one bundle
// the first wins in every lookup and change.
struct PluginCatalog {
    static constexpr std::int64_t currentVersion = 1;

    struct Entry {
        std::filesystem::path bundle;  // as discovery gave it
        // Absent: not read yet; empty: read, no acceptable class.
        std::optional<std::vector<VST3Plugin>> plugins;

        bool isUnread() const { return !plugins; }
        bool operator==(const Entry&) const = default;
    };

    std::int64_t version = currentVersion;
    std::vector<Entry> entries;

    PluginCatalog() = default;
    PluginCatalog(std::int64_t version, std::vector<Entry> entries);
    // One entry per discovered bundle, in order, with the classes the kept
    // catalogue read for it; bundles not found again are dropped.
    PluginCatalog(const std::vector<std::filesystem::path>& discovered, const PluginCatalog* keeping);

    const Entry* entry(const std::filesystem::path& bundle) const;
    const std::vector<VST3Plugin>* classes(const std::filesystem::path& bundle) const;
    const std::vector<Entry>& catalogEntries() const { return entries; }
    // On the first matching entry, else on a new one at the end.
    void record(std::vector<VST3Plugin> plugins, const std::filesystem::path& bundle);
    void markUnread(const std::filesystem::path& bundle);
    // Offered in the add-effect menu: unknown and unread bundles are, and
    // read ones when they hold an effect (or all of them when showing all).
    bool isVisible(const std::filesystem::path& bundle, bool showingAll) const;
    std::vector<std::filesystem::path> bundles(bool showingAll, std::optional<bool> isCLAP) const;

    bool operator==(const PluginCatalog&) const = default;

    // The body of "plugins.json"; decoding throws EffectsJsonError.
    std::string encodedJSON() const;
    static std::optional<PluginCatalog> decodedJSON(std::string_view text);

private:
    Entry* firstEntry(const std::filesystem::path& bundle);
};

}  // namespace velk
