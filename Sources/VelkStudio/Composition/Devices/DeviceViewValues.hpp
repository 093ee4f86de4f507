#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velk {

struct DeviceNameReport;

// What the small views every device screen shares decide, as values: the
// sign beside a typed name, the free-slot capsule and the level switch.
namespace DeviceViewValues {

// An sRGB colour with its opacity, 0-255 each.
struct Tint {
    int red = 0;
    int green = 0;
    int blue = 0;
    int alpha = 255;
    bool operator==(const Tint&) const = default;
};

inline constexpr Tint red{255, 59, 48};
inline constexpr Tint orange{255, 149, 0};

struct NameIssueSign {
    std::string_view symbol;  // "xmark.octagon.fill" or "exclamationmark.triangle.fill"
    Tint tint;
    std::string accessibleName;
    std::string help;  // the report's message
    bool operator==(const NameIssueSign&) const = default;
};
// None for a clean report: nothing shows and the sign takes no room.
std::optional<NameIssueSign> nameIssueSign(const DeviceNameReport& report);

// The badge's number, its help and its accessible name.
std::string freeSlotsText(std::int64_t count);
std::string freeSlotsHelp(std::int64_t count);
std::string freeSlotsAccessibleName(std::int64_t count);
// The number's colour on the orange capsule in a dark or a light appearance.
Tint freeSlotsTextTint(bool dark);

inline constexpr std::string_view matchLevelsTitle = "Match levels";
inline constexpr std::string_view matchLevelsHelp = "Sets every sample to the same loudness, with peaks kept below -1 dB.";

}  // namespace DeviceViewValues

// One in-place rename of a set or bank, as a value: every way the edit can
// end (Return, focus leaving, Escape) goes through here, and once it ended
// it answers nothing again, so the placing view hears of it exactly once.
class DeviceRenameEdit {
public:
    enum class Outcome { none, commit, cancel };

    explicit DeviceRenameEdit(std::string initial) : initial_(std::move(initial)) {}

    // `blocked` is whether the typed text's report has a blocker. A blocked
    // name on Return keeps the edit open; leaving the field drops it.
    Outcome finish(bool save, bool blurred, const std::string& draft, bool blocked);
    Outcome escape();
    bool finished() const { return finished_; }
    const std::string& initial() const { return initial_; }

private:
    Outcome end(Outcome outcome) {
        finished_ = true;
        return outcome;
    }

    std::string initial_;
    bool finished_ = false;
};

}  // namespace velk
