#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velk {

struct DeviceCollectionPlan;
struct DeviceProfile;

// The words of the collection send sheet, from the plan it shows.
namespace DeviceCollectionSheetValues {

inline constexpr int width = 520;

// "Send “Drums” to ALM Squid Salmple"; "Collection" while no collection was found.
std::string title(const std::optional<std::string>& collectionName, const DeviceProfile* device);
std::string noDriveHint(const DeviceProfile* device);

struct Row {
    std::string_view symbol;  // "square.grid.2x2" for a bank, "folder" for a Pool folder
    std::string text;
    bool operator==(const Row&) const = default;
};

struct Summary {
    std::string headline;  // empty when the plan goes nowhere
    std::vector<Row> rows;
    std::vector<std::string> blockers;  // shown in red with "xmark.octagon"
    std::vector<std::string> warnings;  // shown in orange with "exclamationmark.triangle"
    bool operator==(const Summary&) const = default;
};
Summary summary(const DeviceCollectionPlan& plan, const DeviceProfile* device);

inline constexpr std::string_view blockerSymbol = "xmark.octagon";
inline constexpr std::string_view warningSymbol = "exclamationmark.triangle";

bool sendEnabled(bool busy, bool hasDrive, const DeviceCollectionPlan* plan);

}  // namespace DeviceCollectionSheetValues

}  // namespace velk
