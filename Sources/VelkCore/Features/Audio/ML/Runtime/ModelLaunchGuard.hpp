#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velk {

// Keeps a model that crashed the program while loading from crashing it at
// every start: a marker "<name>.loading" stands in `folder` while a model is
// tried, and one left behind by a process that is gone skips the model until
// the user tries again or the model's file changes.
struct ModelLaunchGuard {
    std::filesystem::path folder;

    // What a marker file holds.
    struct Marker {
        std::string session;
        std::optional<std::string> program;
        std::optional<std::int32_t> pid;
        std::string source;
        double sourceModified = 0;

        bool operator==(const Marker&) const = default;
    };

    // $TESSMERE_LAUNCH_GUARD_DIR when set and not empty, else "Launch guard"
    // in the models folder (throws FolderError when that cannot be made).
    // The folder is not created here.
    static ModelLaunchGuard standard();

    // This launch: a random UUID made once per process.
    static const std::string& currentSession();
    // This program: its file with links resolved, else the process name.
    static std::string currentProgram();

    // Whether a load of `name` must be skipped; removes the marker when its
    // model file changed since the crash.
    bool isSkipped(std::string_view name) const;
    // Whether this launch is loading `name` now.
    bool isLoading(std::string_view name) const;
    // Every skipped model, in ascending order.
    std::vector<std::string> skippedModels() const;

    // Writes this launch's marker for `name` trying `source`; failures leave
    // the attempt unguarded.
    void begin(std::string_view name, const std::filesystem::path& source) const;
    void end(std::string_view name) const;
    // Removes the markers of this launch (at normal termination).
    void endLoading() const;
    // Removes every marker and leftover marker write, then the folder when
    // nothing else is in it, so every model is tried again.
    void tryAgain() const;

    // Names with a marker, in the folder's listing order.
    std::vector<std::string> loadingNames() const;
    std::optional<Marker> marker(std::string_view name) const;
    // Modification time of the item at `path` in seconds since 1970.
    static std::optional<double> modified(const std::filesystem::path& path);

    bool operator==(const ModelLaunchGuard&) const = default;
};

}  // namespace velk
