/*
 * Keeps typed settings in a map, in memory or backed by a JSON file, and tells subscribers the key
 * after each write. The typed reads all go through the virtual value() and check which type it
 * holds. A write stores under the lock, then calls changed() once the lock is released. For the
 * file, set and remove also go through scheduleSave(), which saves at once or, after
 * writeBehind(), posts a delayed turn that ends in flush(). The dirty flag and the generation
 * number, both guarded by the same lock, decide whether such a turn still has anything to write.
 */
#include "VelkCore/Support/State/Preferences.hpp"

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "VelkCore/Support/Concurrency/MainQueue.hpp"
#include "VelkCore/Support/Crypto/PostQuantumSignature.hpp"
#include "VelkCore/Support/Files/FileBytes.hpp"
#include "VelkCore/Support/Files/LibraryLocation.hpp"
#include "VelkCore/Support/Logging/Log.hpp"
#include "VelkCore/Support/Text/TechnicalText.hpp"

namespace velk {

namespace fs = std::filesystem;
using json = nlohmann::json;

std::optional<bool> Preferences::boolValue(std::string_view key) const {
    auto found = value(key);
    if (!found || !std::holds_alternative<bool>(*found)) return std::nullopt;
    return std::get<bool>(*found);
}

std::optional<std::int64_t> Preferences::integer(std::string_view key) const {
    auto found = value(key);
    if (!found || !std::holds_alternative<std::int64_t>(*found)) return std::nullopt;
    return std::get<std::int64_t>(*found);
}

std::optional<double> Preferences::number(std::string_view key) const {
    auto found = value(key);
    if (!found) return std::nullopt;
    if (auto* d = std::get_if<double>(&*found)) return *d;
    // A stored whole number 3 reads as 3.0 here, but integer() gives nothing for a stored 3.0.
    if (auto* i = std::get_if<std::int64_t>(&*found)) return static_cast<double>(*i);
    return std::nullopt;
}

std::optional<std::string> Preferences::string(std::string_view key) const {
    auto found = value(key);
    if (!found || !std::holds_alternative<std::string>(*found)) return std::nullopt;
    // The optional holds this call's own copy, so its text can be moved out without touching the
    // stored setting.
    return std::get<std::string>(std::move(*found));
}

std::optional<std::vector<std::uint8_t>> Preferences::data(std::string_view key) const {
    auto found = value(key);
    if (!found || !std::holds_alternative<std::vector<std::uint8_t>>(*found)) return std::nullopt;
    return std::get<std::vector<std::uint8_t>>(std::move(*found));
}

std::optional<std::vector<std::string>> Preferences::strings(std::string_view key) const {
    auto found = value(key);
    if (!found || !std::holds_alternative<std::vector<std::string>>(*found)) return std::nullopt;
    return std::get<std::vector<std::string>>(std::move(*found));
}

Preferences::ChangeSubscription Preferences::observeChanges(ChangeHandler handler) const {
    // The returned pointer is the only strong reference; the list keeps a weak one, so dropping
    // the subscription is enough to disconnect.
    auto subscription = std::make_shared<const ChangeHandler>(std::move(handler));
    std::lock_guard guard(handlersLock_);
    // Entries of dropped subscriptions are swept out here, when the next one is added; until then
    // changed() passes over them.
    std::erase_if(handlers_, [](const auto& weak) { return weak.expired(); });
    handlers_.push_back(subscription);
    return subscription;
}

void Preferences::changed(std::string_view key) const {
    std::vector<std::shared_ptr<const ChangeHandler>> live;
    {
        std::lock_guard guard(handlersLock_);
        if (handlers_.empty()) return;
        live.reserve(handlers_.size());
        // Locking each entry keeps its handler alive for this round, even if its subscription is
        // dropped while an earlier handler runs.
        for (const auto& weak : handlers_)
            if (auto handler = weak.lock()) live.push_back(std::move(handler));
    }
    // Outside the lock, so a handler may subscribe, drop or write again.
    for (const auto& handler : live) (*handler)(key);
}

std::optional<PreferenceValue> InMemoryPreferences::value(std::string_view key) const {
    std::lock_guard guard(lock_);
    auto found = values_.find(key);
    if (found == values_.end()) return std::nullopt;
    // Copied while the lock is held, so a later write cannot alter what the caller received.
    return found->second;
}

void InMemoryPreferences::set(std::string_view key, PreferenceValue value) {
    {
        std::lock_guard guard(lock_);
        values_.insert_or_assign(std::string(key), std::move(value));
    }
    changed(key);
}

void InMemoryPreferences::remove(std::string_view key) {
    {
        std::lock_guard guard(lock_);
        if (auto found = values_.find(key); found != values_.end()) values_.erase(found);
    }
    // Handlers are called even when the key was not there.
    changed(key);
}

namespace {

json encoded(const PreferenceValue& value) {
    return std::visit(
        [](const auto& v) -> json {
            using T = std::decay_t<decltype(v)>;
            // Bytes need their own shape: as a plain array they would come back as numbers, which
            // decoded() refuses, or, when empty, as an empty list of texts.
            if constexpr (std::is_same_v<T, std::vector<std::uint8_t>>) {
                return json{{"data", Base64::encode(v)}};
            } else {
                return json(v);
            }
        },
        value);
}

std::optional<PreferenceValue> decoded(const json& value) {
    if (value.is_boolean()) return PreferenceValue(value.get<bool>());
    if (value.is_number_integer()) {
        // An unsigned number past the signed range becomes a double: 9223372036854775808 reads as
        // about 9.22e18 instead of turning negative.
        if (value.is_number_unsigned() && value.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) {
            return PreferenceValue(value.get<double>());
        }
        return PreferenceValue(value.get<std::int64_t>());
    }
    if (value.is_number_float()) return PreferenceValue(value.get<double>());
    if (value.is_string()) return PreferenceValue(value.get<std::string>());
    if (value.is_array()) {
        std::vector<std::string> texts;
        texts.reserve(value.size());
        for (const json& element : value) {
            // One element that is not a text rejects the whole array; an empty array is an empty
            // list of texts.
            if (!element.is_string()) return std::nullopt;
            texts.push_back(element.get<std::string>());
        }
        return PreferenceValue(std::move(texts));
    }
    // Only an object whose single member is a text under "data" counts as bytes, and only if its
    // Base64 decodes.
    if (value.is_object() && value.size() == 1 && value.contains("data") && value["data"].is_string()) {
        if (auto bytes = Base64::decode(value["data"].get<std::string>())) return PreferenceValue(std::move(*bytes));
    }
    return std::nullopt;
}

}  // namespace

namespace {

// The file's values; none when it is missing, and an undecodable file's
// bytes as the second member.
std::pair<std::optional<JSONFilePreferences::Values>, bool> decodedPreferencesFile(const fs::path& file) {
    auto bytes = FileBytes::read(file);
    if (!bytes) return {std::nullopt, false};
    // With exceptions turned off, a syntax error yields a discarded value, which the next line
    // tests.
    json root = json::parse(*bytes, nullptr, false);
    if (root.is_discarded() || !root.is_object()) return {std::nullopt, true};
    JSONFilePreferences::Values values;
    for (auto& [key, stored] : root.items()) {
        // An entry that fits no setting type is skipped by itself; the others still load.
        if (auto value = decoded(stored)) values.insert_or_assign(key, std::move(*value));
    }
    return {std::move(values), false};
}

}  // namespace

JSONFilePreferences::JSONFilePreferences(fs::path file) : file_(std::move(file)) {
    auto [values, undecodable] = decodedPreferencesFile(file_);
    // Done before any save can happen, since a save replaces the file whole.
    if (undecodable && !FileBytes::setAside(file_)) {
        Log::storage().error("The settings file could not be read and could not be set aside.");
    }
    if (values) values_ = std::move(*values);
}

std::optional<JSONFilePreferences::Values> JSONFilePreferences::read(const fs::path& file) {
    return decodedPreferencesFile(file).first;
}

fs::path JSONFilePreferences::defaultURL() { return fileIn("Tessmere"); }

fs::path JSONFilePreferences::fileIn(std::string_view folderName) {
    // Only an absolute path counts; an empty variable fails the test on its first character.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') {
        return fs::path(xdg) / folderName / "preferences.json";
    }
    return LibraryLocation::homeFolder() / ".config" / folderName / "preferences.json";
}

std::optional<PreferenceValue> JSONFilePreferences::value(std::string_view key) const {
    std::lock_guard guard(lock_);
    auto found = values_.find(key);
    if (found == values_.end()) return std::nullopt;
    return found->second;
}

// A turn still posted on the queue finds alive_ expired afterwards and does nothing.
JSONFilePreferences::~JSONFilePreferences() { flush(); }

void JSONFilePreferences::set(std::string_view key, PreferenceValue value) {
    {
        std::lock_guard guard(lock_);
        values_.insert_or_assign(std::string(key), std::move(value));
        scheduleSave();
    }
    // Called after the lock is released: a handler that reads a setting back takes the same
    // non-recursive mutex.
    changed(key);
}

void JSONFilePreferences::remove(std::string_view key) {
    {
        std::lock_guard guard(lock_);
        auto found = values_.find(key);
        // Removing a missing key writes nothing to the file, though handlers are still told.
        if (found != values_.end()) {
            values_.erase(found);
            scheduleSave();
        }
    }
    changed(key);
}

void JSONFilePreferences::writeBehind(MainQueue& queue, std::chrono::milliseconds quiet) {
    std::lock_guard guard(lock_);
    queue_ = &queue;
    quiet_ = quiet;
}

void JSONFilePreferences::flush() {
    std::lock_guard guard(lock_);
    // A delayed turn that comes after an explicit flush finds nothing waiting and stops here.
    if (!dirty_) return;
    dirty_ = false;
    save();
}

void JSONFilePreferences::writeAtOnce() {
    std::lock_guard guard(lock_);
    queue_ = nullptr;
    // Makes every turn already posted out of date, while the cleared queue makes later changes
    // save at once.
    ++generation_;
    if (!dirty_) return;
    dirty_ = false;
    save();
}

// With a quiet time of 300 ms and changes at 0, 100 and 200 ms, the turns come at 300, 400 and 500
// ms with generations 1, 2 and 3. The first two no longer match the counter and return; the third
// writes all three changes.
void JSONFilePreferences::scheduleSave() {
    if (!queue_) {
        save();
        return;
    }
    dirty_ = true;
    // Each change moves the write back; only the newest one's turn writes.
    const std::uint64_t generation = ++generation_;
    std::weak_ptr<int> alive = alive_;
    queue_->postAfter(quiet_, [this, alive, generation] {
        // Tested before any member is touched, because the turn may come after this object is
        // gone.
        if (alive.expired()) return;
        {
            std::lock_guard guard(lock_);
            if (generation != generation_) return;
        }
        // The lock is released first because flush() takes it itself. A change that slips in
        // between is written now too, and its own turn then finds nothing to do.
        flush();
    });
}

void JSONFilePreferences::save() {
    json root = json::object();
    for (const auto& [key, value] : values_) root[key] = encoded(value);
    try {
        std::error_code ec;
        fs::create_directories(file_.parent_path(), ec);
        // Bytes that are not valid UTF-8 are replaced in the output; the default handling would
        // throw and leave every setting unsaved.
        FileBytes::writeAtomically(file_, root.dump(2, ' ', false, json::error_handler_t::replace) + "\n");
    } catch (const std::exception& error) {
        Log::storage().error("The settings could not be saved: " + technicalDescription(error));
    }
}

}  // namespace velk
