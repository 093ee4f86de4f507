#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace velk {

class MainQueue;

// One stored setting: a flag, a whole number, a number, a text, bytes or a
// list of texts.
using PreferenceValue =
    std::variant<bool, std::int64_t, double, std::string, std::vector<std::uint8_t>, std::vector<std::string>>;

// The user's settings by key. Keys are the names the program gives them.
// Implementations are safe to use from any thread.
class Preferences {
public:
    using ChangeHandler = std::function<void(std::string_view key)>;
    // Keeps a handler connected; dropping it disconnects.
    using ChangeSubscription = std::shared_ptr<const ChangeHandler>;

    Preferences() = default;
    Preferences(const Preferences&) = delete;
    Preferences& operator=(const Preferences&) = delete;
    virtual ~Preferences() = default;

    // `handler` is called with the key after every set or remove, on the
    // writer's thread and after the value is stored, until the subscription
    // is dropped. A handler that touches main-thread state posts to its queue.
    [[nodiscard]] ChangeSubscription observeChanges(ChangeHandler handler) const;

    virtual std::optional<PreferenceValue> value(std::string_view key) const = 0;
    virtual void set(std::string_view key, PreferenceValue value) = 0;
    virtual void remove(std::string_view key) = 0;

    bool contains(std::string_view key) const { return value(key).has_value(); }
    // Typed reads: nothing when the key is missing or holds another type
    // (a whole number reads as a number too).
    std::optional<bool> boolValue(std::string_view key) const;
    std::optional<std::int64_t> integer(std::string_view key) const;
    std::optional<double> number(std::string_view key) const;
    std::optional<std::string> string(std::string_view key) const;
    std::optional<std::vector<std::uint8_t>> data(std::string_view key) const;
    std::optional<std::vector<std::string>> strings(std::string_view key) const;

protected:
    // Implementations call this after every set and remove, without their own lock held.
    void changed(std::string_view key) const;

private:
    mutable std::mutex handlersLock_;
    mutable std::vector<std::weak_ptr<const ChangeHandler>> handlers_;
};

// Settings kept in memory only (tests).
class InMemoryPreferences : public Preferences {
public:
    std::optional<PreferenceValue> value(std::string_view key) const override;
    void set(std::string_view key, PreferenceValue value) override;
    void remove(std::string_view key) override;

private:
    mutable std::mutex lock_;
    std::map<std::string, PreferenceValue, std::less<>> values_;
};

// Settings in a JSON file, read once when made and written whole (atomically)
// after every change. Bytes are stored as {"data": "<base64>"}, lists of
// texts as JSON arrays. A file that
// cannot be decoded is moved to "<name>.bak" and the settings start empty, so
// the next write never overwrites what the user had.
class JSONFilePreferences : public Preferences {
public:
    explicit JSONFilePreferences(std::filesystem::path file);
    // Writes what is still waiting.
    ~JSONFilePreferences() override;
    JSONFilePreferences(const JSONFilePreferences&) = delete;
    JSONFilePreferences& operator=(const JSONFilePreferences&) = delete;

    // From now on a burst of changes (a slider drag) is written once: the
    // file is written when no change came for `quiet` on `queue`. flush()
    // writes what waits; writeAtOnce() does too and ends writing behind (at
    // quit, before the queue goes).
    void writeBehind(MainQueue& queue, std::chrono::milliseconds quiet);
    void flush();
    void writeAtOnce();

    // $XDG_CONFIG_HOME/Tessmere/preferences.json (~/.config when that is
    // unset or relative). Throws FolderError without a home folder.
    static std::filesystem::path defaultURL();
    // "preferences.json" in the settings folder `folderName` beside ours.
    static std::filesystem::path fileIn(std::string_view folderName);

    using Values = std::map<std::string, PreferenceValue, std::less<>>;
    // The values of a settings file, read only: none when it is missing or
    // cannot be decoded, and the file is never set aside.
    static std::optional<Values> read(const std::filesystem::path& file);

    const std::filesystem::path& file() const noexcept { return file_; }

    std::optional<PreferenceValue> value(std::string_view key) const override;
    // A failed write is logged; the value stays in memory for this run.
    void set(std::string_view key, PreferenceValue value) override;
    void remove(std::string_view key) override;

private:
    void save();  // with lock_ held
    void scheduleSave();  // with lock_ held: save now, or once the burst is over

    std::filesystem::path file_;
    mutable std::mutex lock_;
    Values values_;
    MainQueue* queue_ = nullptr;
    std::chrono::milliseconds quiet_{0};
    std::uint64_t generation_ = 0;  // changes so far; a pending write is for one of them
    bool dirty_ = false;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace velk
