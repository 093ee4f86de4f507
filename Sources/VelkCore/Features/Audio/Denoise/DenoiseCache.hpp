#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velk {

class DeepFilterNet;

// The noise-reduced copies of the user's recordings, one folder of 24-bit CAF
// files named by a digest of the source's path, size and date, so a recording
// is rendered once and its copy reused until it changes. Reuse refreshes a
// copy's date; after each rendering the folder is trimmed to a size limit,
// least recently used first. No state but the folder; any thread.
struct DenoiseCache {
    std::filesystem::path directory;

    static constexpr std::int64_t defaultMaxBytes = 8589934592;  // 8 GiB

    bool operator==(const DenoiseCache&) const = default;

    // "Denoised" in the data folder, or in this process's private temporary
    // root when there is no data folder. Not created here.
    static DenoiseCache standard();

    // Where the copy of `source` belongs, whether or not it exists; nothing
    // when the source's size or date cannot be read.
    std::optional<std::filesystem::path> location(const std::filesystem::path& source) const;
    // The copy when it matches the source's length and channels (its date
    // refreshed); a copy that does not match is deleted.
    std::optional<std::filesystem::path> existing(const std::filesystem::path& source) const;
    // The valid copy, rendered first when needed with the network `load`
    // gives (DeepFilterNet::load when empty), then the folder pruned to
    // defaultMaxBytes. Throws AudioFileError when the source cannot be
    // opened, ModelLoadError, or what the rendering throws.
    std::filesystem::path render(const std::filesystem::path& source, const std::function<void(double)>& progress,
                                 const std::function<bool()>& isCanceled,
                                 const std::function<std::shared_ptr<DeepFilterNet>()>& load = {}) const;
    // Removes copies, oldest first, until the folder holds at most `maxBytes`
    // (never `keeping`); hidden temporary files are not counted and go when
    // older than an hour. Never fails.
    void prune(std::int64_t maxBytes, const std::optional<std::filesystem::path>& keeping) const;

    // One listed entry, for the pruning rule.
    struct Entry {
        std::string name;
        std::optional<std::int64_t> size;
        std::optional<double> date;  // seconds since 1970
    };
    // The names prune removes from entries in listing order, at `now`.
    static std::vector<std::string> pruned(const std::vector<Entry>& entries, std::int64_t maxBytes,
                                           const std::optional<std::string>& keeping, double now);
};

}  // namespace velk
