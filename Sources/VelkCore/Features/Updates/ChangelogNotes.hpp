#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace velk {

// The changelog's Markdown as the notes window shows it: the version
// sections, the unreleased one renamed, hard-wrapped lines joined into one
// line per paragraph or list item.
namespace ChangelogNotes {
inline constexpr std::string_view fileName = "CHANGELOG.md";
inline constexpr std::string_view notReleasedTitle = "Not released yet";

// The notes of the changelog in `folder` (the resource folder when none is
// given); none without a folder, when the file is not UTF-8, or when no
// section has content.
std::optional<std::string> bundled(const std::optional<std::filesystem::path>& folder);
std::optional<std::string> bundled();
std::optional<std::string> load(const std::filesystem::path& file);
std::optional<std::string> display(std::string_view changelog);
// Wrapped lines joined; paragraph breaks become single line breaks.
std::string unwrapped(std::string_view markdown);
}  // namespace ChangelogNotes

// The notes window's size for the screen it opens on, in points.
struct ReleaseNotesLayout {
    double width = 0;
    double height = 0;

    static constexpr double comfortableWidth = 560;
    static constexpr double comfortableHeight = 360;
    static constexpr double minimumWidth = 320;
    static constexpr double minimumHeight = 140;
    static constexpr double reservedWidth = 80;
    static constexpr double reservedHeight = 420;

    static ReleaseNotesLayout comfortable() { return {comfortableWidth, comfortableHeight}; }
    static ReleaseNotesLayout fitting(double visibleWidth, double visibleHeight);

    bool operator==(const ReleaseNotesLayout&) const = default;
};

}  // namespace velk
