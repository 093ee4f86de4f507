#pragma once

#include <concepts>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "VelkCore/Support/Files/FileBytes.hpp"
#include "VelkCore/Support/State/Preferences.hpp"
#include "VelkCore/Support/Logging/Log.hpp"

namespace velk {

// A document saved whole as JSON in the data folder. A type provides:
//   static constexpr std::string_view fileName;           its file's name
//   static std::vector<std::string> legacyKeys();          settings keys older versions
//                                                          used; the first holds the data
//   T sanitized() const;                                   every value in its range
//   static std::optional<T> decodedJSON(std::string_view); plain decoding
//   std::string encodedJSON() const;                       compact JSON
// and may replace the reading of older data with its own
//   static std::optional<T> decodedFromLegacyData(std::string_view bytes);
//   static std::optional<T> decodedFromPreferences(const Preferences&);
template <class T>
concept SavedDocument = requires(const T& document, std::string_view bytes) {
    { T::fileName } -> std::convertible_to<std::string_view>;
    { T::legacyKeys() } -> std::convertible_to<std::vector<std::string>>;
    { document.sanitized() } -> std::same_as<T>;
    { T::decodedJSON(bytes) } -> std::same_as<std::optional<T>>;
    { document.encodedJSON() } -> std::convertible_to<std::string>;
};

namespace DocumentFiles {
// The data folder (created when missing); throws FolderError.
std::filesystem::path dataFolder();
// The bytes stored under `key`: data as it is, a text as its UTF-8 bytes.
std::optional<std::string> legacyBytes(const Preferences& defaults, std::string_view key);
}  // namespace DocumentFiles

// Places, saves, loads and moves out of the settings any SavedDocument.
template <SavedDocument T>
struct DocumentStore {
    // fileName in the data folder, beside the library database.
    static std::filesystem::path defaultURL() { return DocumentFiles::dataFolder() / std::string(T::fileName); }

    static std::optional<T> decodedFromLegacyData(std::string_view bytes) {
        if constexpr (requires { { T::decodedFromLegacyData(bytes) } -> std::same_as<std::optional<T>>; }) {
            return T::decodedFromLegacyData(bytes);
        } else {
            auto document = T::decodedJSON(bytes);
            if (!document) return std::nullopt;
            return document->sanitized();
        }
    }

    static std::optional<T> decodedFromPreferences(const Preferences& defaults) {
        if constexpr (requires { { T::decodedFromPreferences(defaults) } -> std::same_as<std::optional<T>>; }) {
            return T::decodedFromPreferences(defaults);
        } else {
            const std::vector<std::string> keys = T::legacyKeys();
            if (keys.empty()) return std::nullopt;
            auto bytes = DocumentFiles::legacyBytes(defaults, keys.front());
            if (!bytes) return std::nullopt;
            return decodedFromLegacyData(*bytes);
        }
    }

    // Atomic: the earlier file stays when the write fails. Throws.
    static void save(const T& document, const std::filesystem::path& url) {
        FileBytes::writeAtomically(url, document.encodedJSON());
    }

    // Nothing for a missing or unreadable file. A file that does not decode is
    // moved to "<name>.bak" first, so falling back to defaults and saving
    // later never overwrites the user's work unseen.
    static std::optional<T> load(const std::filesystem::path& url) {
        auto bytes = FileBytes::read(url);
        if (!bytes) return std::nullopt;
        std::optional<T> document;
        // A decoder that throws has failed to decode like one that returns
        // nothing: the file is still set aside before callers fall back.
        try {
            document = decodedFromLegacyData(*bytes);
        } catch (const std::exception& error) {
            Log::goingPast(Log::storage(), "A document could not be decoded and is set aside", error);
            document.reset();
        }
        if (!document) FileBytes::setAside(url);
        return document;
    }

    // Moves a copy kept in the settings by older versions into its file, once.
    // False only when the folder cannot be found or the file not written; the
    // settings copy then stays for the next start.
    static bool migrateLegacy(Preferences& defaults, std::optional<std::filesystem::path> folder = std::nullopt) {
        std::filesystem::path file;
        try {
            file = folder ? *folder / std::string(T::fileName) : defaultURL();
        } catch (const std::exception& error) {
            Log::goingPast(Log::storage(), "No folder for a document; its settings copy stays", error);
            return false;
        }
        std::error_code ec;
        if (std::filesystem::exists(std::filesystem::symlink_status(file, ec))) {
            forgetLegacyCopies(defaults);
            return true;
        }
        auto legacy = decodedFromPreferences(defaults);
        if (!legacy) return true;
        try {
            save(*legacy, file);
        } catch (const std::exception& error) {
            Log::goingPast(Log::storage(), "A document could not be moved out of the settings; it stays there", error);
            return false;
        }
        forgetLegacyCopies(defaults);
        return true;
    }

private:
    static void forgetLegacyCopies(Preferences& defaults) {
        for (const std::string& key : T::legacyKeys()) defaults.remove(key);
    }
};

// The plug-in catalogue's file. `Catalog` provides decodedJSON / encodedJSON
// as documents do and an integer `version`; a default-made Catalog is the
// empty catalogue of version 1.
template <class Catalog>
struct PluginCatalogStore {
    static constexpr std::string_view fileName = "plugins.json";

    std::filesystem::path url;

    static std::filesystem::path defaultURL() { return DocumentFiles::dataFolder() / std::string(fileName); }

    // The empty version-1 catalogue for a missing, unreadable or undecodable
    // file, or one of another version. Never throws.
    Catalog load() const {
        auto bytes = FileBytes::read(url);
        if (!bytes) return Catalog{};
        std::optional<Catalog> catalog;
        try {
            catalog = Catalog::decodedJSON(*bytes);
        } catch (const std::exception& error) {
            Log::goingPast(Log::storage(), "A catalog could not be decoded; it reads as empty", error);
            return Catalog{};
        }
        if (!catalog || catalog->version != 1) return Catalog{};
        return std::move(*catalog);
    }

    void save(const Catalog& catalog) const { FileBytes::writeAtomically(url, catalog.encodedJSON()); }
};

}  // namespace velk
