/*
 * Turns the release server's JSON list into checked entries, or throws a Problem saying why the
 * list was refused. decode works in two stages: wireItems checks the JSON shape of each entry,
 * then accepted checks the values of those whose id the catalog knows. A fault in either stage
 * rejects the whole list, so a caller gets a full manifest or none. The list's signature plays no
 * part here; ModelManifestSignature checks that separately.
 */
#include "VelkCore/Features/Audio/ML/Packs/ModelManifest.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <nlohmann/json.hpp>
#include <set>

#include "VelkCore/Features/Audio/ML/Packs/ModelCatalog.hpp"
#include "VelkCore/Features/Updates/HostingURLs.hpp"
#include "VelkCore/Support/Text/WebAddress.hpp"

namespace velk {

using json = nlohmann::json;

namespace ModelHosting {

// The slash is added only when missing, so a base of "x" and one of "x/" both give
// "x/models/linux/manifest.json".
std::string manifestURL() {
    std::string base = HostingURLs::releases();
    if (base.empty()) return {};  // no release server: no list to ask for
    if (!base.ends_with('/')) base += '/';
    return base + std::string(folder) + "/linux/manifest.json";
}

}  // namespace ModelHosting

// The base class needs its message before any member exists, so the lambda picks it from the
// parameters; packID is moved into packID_ only afterwards. Each return must be a std::string, as
// the lambda's return type is deduced from all of them.
ModelManifest::Problem::Problem(Case c, std::string packID)
    : Error([&] {
          switch (c) {
              case Case::invalidEntry:
                  return "The website's list has a problem with the model \"" + packID + "\", so it was not used.";
              case Case::insecureAddress:
                  return "The model \"" + packID + "\" is not offered over a secure connection, so it was not used.";
              case Case::unreadable: return std::string("The list of models on the website could not be read.");
              case Case::unsupportedFormat:
                  return std::string(
                      "The list of models is from a newer version of Tessmere. Update the app to download models.");
          }
          return std::string();
      }()),
      case_(c),
      packID_(std::move(packID)) {}

ModelManifest::Problem ModelManifest::Problem::invalidEntry(const std::string& packID) {
    return Problem(Case::invalidEntry, packID);
}
ModelManifest::Problem ModelManifest::Problem::insecureAddress(const std::string& packID) {
    return Problem(Case::insecureAddress, packID);
}
ModelManifest::Problem ModelManifest::Problem::unreadable() { return Problem(Case::unreadable, {}); }
ModelManifest::Problem ModelManifest::Problem::unsupportedFormat() { return Problem(Case::unsupportedFormat, {}); }

namespace {

// One object of "models" with the JSON types checked; absent optional keys
// (or null) stay empty.
struct WireItem {
    std::string id;
    // Absence is recorded here and judged in accepted, so an entry for a pack the catalog does not
    // know may lack any of these keys.
    std::optional<std::string> version;
    std::optional<std::int64_t> size;
    std::optional<std::string> sha256;
    std::optional<std::string> url;
    std::optional<std::vector<std::string>> features;
    std::optional<std::string> license;
    std::optional<std::vector<std::string>> files;
};

// Marks a fault in the JSON's shape inside these helpers; decode turns it into
// Problem::unreadable, so it does not leave this file.
struct Unreadable {};

// The JSON library stores a parsed 5 as unsigned and -5 as signed, so both kinds are handled.
// Fractions such as 1.0, and values above INT64_MAX, which would turn negative in the cast, are
// refused.
std::int64_t integer(const json& value) {
    if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<std::int64_t>();
    if (value.is_number_unsigned() && value.get<std::uint64_t>() <= std::uint64_t(INT64_MAX))
        return static_cast<std::int64_t>(value.get<std::uint64_t>());
    throw Unreadable{};
}

// The pointer leads into `object` and is valid only as long as that object lives unchanged.
const json* optionalKey(const json& object, const char* key) {
    auto found = object.find(key);
    if (found == object.end() || found->is_null()) return nullptr;
    return &*found;
}

std::optional<std::string> optionalString(const json& object, const char* key) {
    const json* value = optionalKey(object, key);
    if (!value) return std::nullopt;
    if (!value->is_string()) throw Unreadable{};
    return value->get<std::string>();
}

std::optional<std::vector<std::string>> optionalStrings(const json& object, const char* key) {
    const json* value = optionalKey(object, key);
    if (!value) return std::nullopt;
    if (!value->is_array()) throw Unreadable{};
    std::vector<std::string> out;
    for (const auto& item : *value) {
        if (!item.is_string()) throw Unreadable{};
        out.push_back(item.get<std::string>());
    }
    return out;
}

// Wrong JSON types are refused in every entry, even for packs the catalog does not know; unknown
// keys are ignored.
std::vector<WireItem> wireItems(std::string_view bytes) {
    // The last argument turns exceptions off: bad JSON comes back as a discarded value.
    const json root = json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (root.is_discarded() || !root.is_object()) throw Unreadable{};
    auto formatValue = root.find("format");
    auto models = root.find("models");
    if (formatValue == root.end() || models == root.end() || !models->is_array()) throw Unreadable{};
    const std::int64_t format = integer(*formatValue);
    std::vector<WireItem> items;
    for (const auto& object : *models) {
        if (!object.is_object()) throw Unreadable{};
        auto id = object.find("id");
        if (id == object.end() || !id->is_string()) throw Unreadable{};
        WireItem item;
        item.id = id->get<std::string>();
        item.version = optionalString(object, "version");
        if (const json* size = optionalKey(object, "size")) item.size = integer(*size);
        item.sha256 = optionalString(object, "sha256");
        item.url = optionalString(object, "url");
        item.features = optionalStrings(object, "features");
        item.license = optionalString(object, "license");
        item.files = optionalStrings(object, "files");
        items.push_back(std::move(item));
    }
    // Compared only after all entries were read, so a list with both a broken shape and another
    // format number is reported as unreadable.
    if (format != ModelManifest::format) throw ModelManifest::Problem::unsupportedFormat();
    return items;
}

// 64 hex digits are the 32 bytes of a SHA-256. Upper-case digits are refused, so a digest has just
// one accepted spelling.
bool isDigest(std::string_view text) {
    if (text.size() != 64) return false;
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

// 1 to 40 letters, numbers, "." and "-" (letters and numbers in the Unicode sense).
bool isVersion(std::string_view text) {
    std::int32_t i = 0;
    const auto length = static_cast<std::int32_t>(text.size());
    int count = 0;
    while (i < length) {
        UChar32 c;
        // Steps over one whole code point, so the limit of 40 counts characters, not bytes: 40
        // two-byte letters pass. Ill-formed UTF-8 gives a negative c. "1.0-beta" passes, "1_0"
        // does not.
        U8_NEXT(text.data(), i, length, c);
        if (c < 0) return false;
        const bool number = u_charType(c) == U_DECIMAL_DIGIT_NUMBER || u_charType(c) == U_LETTER_NUMBER ||
                            u_charType(c) == U_OTHER_NUMBER;
        if (!(u_isalpha(c) || number || c == '.' || c == '-')) return false;
        if (++count > 40) return false;
    }
    return count >= 1;
}

// No backslash, no leading "/", no ".." between slashes.
bool isSafeAddressText(std::string_view url) {
    if (url.find('\\') != std::string_view::npos || url.starts_with('/')) return false;
    std::size_t start = 0;
    // Looks at each piece between slashes: "a/../b" is refused at its second piece, while "a..b/c"
    // passes. With <= the empty piece after a final slash is still visited, and then start moves
    // past the size and ends the loop.
    while (start <= url.size()) {
        std::size_t end = url.find('/', start);
        if (end == std::string_view::npos) end = url.size();
        if (url.substr(start, end - start) == "..") return false;
        start = end + 1;
    }
    return true;
}

ModelManifest::Entry accepted(const WireItem& item, const ModelPack& pack, std::string_view base, bool allowLocal) {
    const auto invalid = [&] { return ModelManifest::Problem::invalidEntry(item.id); };
    // Comes first because the checks below dereference these fields. features and license may be
    // absent and become empty.
    if (!item.version || !item.size || !item.sha256 || !item.url || !item.files) throw invalid();
    if (!isDigest(*item.sha256)) throw invalid();
    // Both ends are allowed: 1 byte up to 4294967296 bytes.
    if (*item.size < 1 || *item.size > ModelManifest::sizeLimit) throw invalid();
    if (!isVersion(*item.version)) throw invalid();
    // Compared as sets, so order and repeats do not matter: "b", "a", "a" matches a pack of "a"
    // and "b". The entry keeps the names as the list gave them.
    if (std::set<std::string>(item.files->begin(), item.files->end()) !=
        std::set<std::string>(pack.files.begin(), pack.files.end()))
        throw invalid();
    if (!isSafeAddressText(*item.url)) throw invalid();
    const auto address = WebAddress::resolved(*item.url, base);
    if (!address) throw invalid();
    const std::string absolute = address->text();
    // Tested on the resolved address, since a relative url takes its scheme and host from `base`.
    if (!WebAddress::isAllowed(absolute, allowLocal)) throw ModelManifest::Problem::insecureAddress(item.id);
    return ModelManifest::Entry{item.id,
                                *item.version,
                                *item.size,
                                *item.sha256,
                                absolute,
                                item.features.value_or(std::vector<std::string>{}),
                                item.license.value_or(std::string()),
                                *item.files};
}

}  // namespace

// Problem::unsupportedFormat from wireItems matches neither catch below and reaches the caller as
// it is.
ModelManifest ModelManifest::decode(std::string_view bytes, std::string_view base, bool allowLocal) {
    std::vector<WireItem> items;
    try {
        items = wireItems(bytes);
    } catch (const Unreadable&) {
        throw Problem::unreadable();
    } catch (const json::exception&) {
        throw Problem::unreadable();
    }
    ModelManifest manifest;
    std::set<std::string> seen;
    for (const auto& item : items) {
        const auto pack = ModelCatalog::pack(item.id);
        // Unknown ids are passed over before the duplicate and value checks, so a list may offer
        // packs this build does not have.
        if (!pack) continue;
        // insert reports false for an id already seen. A repeat is refused rather than merged, so
        // ids are unique in a decoded manifest.
        if (!seen.insert(item.id).second) throw Problem::invalidEntry(item.id);
        manifest.entries.push_back(accepted(item, *pack, base, allowLocal));
    }
    return manifest;
}

// Returns a copy of the first match, so the result stays valid if the manifest goes away.
std::optional<ModelManifest::Entry> ModelManifest::entry(std::string_view id) const {
    for (const auto& e : entries) {
        if (e.id == id) return e;
    }
    return std::nullopt;
}

}  // namespace velk
