#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velk {

class UpdateActivity;

// What the update install sheet shows for the updater's state.
namespace UpdateInstallSheetValues {

struct Look {
    bool ready = false;
    std::string title;
    // The progress bar is there while not ready; without a fraction it has
    // no value (indeterminate).
    bool showsProgress = true;
    std::optional<double> fraction;
    // The bar's accessible name: the installation's message.
    std::string progressLabel;
    std::string message;

    bool operator==(const Look&) const = default;
};

Look look(const UpdateActivity& activity);

inline constexpr std::string_view symbol = "waveform.circle";
inline constexpr std::string_view cancel = "Cancel";
inline constexpr std::string_view later = "Later";
inline constexpr std::string_view restart = "Restart";

}  // namespace UpdateInstallSheetValues

}  // namespace velk
