#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "VelkCore/Model/Records/IndexRecords.hpp"

namespace velk {

enum class EditorTagKind { detectedSound, manualSound, species };

std::string_view toString(EditorTagKind kind);
namespace EditorTagKinds {
// The kind of a stored text, exactly as toString writes it.
std::optional<EditorTagKind> from(std::string_view rawValue);
}  // namespace EditorTagKinds

// What removing a tag from the rail means.
namespace EditorTagActions {
struct DismissDetectedSound {
    std::string name;
    TimeSpan span;
    bool operator==(const DismissDetectedSound&) const = default;
};
struct RemoveManualTag {
    std::int64_t id;
    bool operator==(const RemoveManualTag&) const = default;
};
struct DismissSpecies {
    std::string scientific;
    TimeSpan span;
    bool operator==(const DismissSpecies&) const = default;
};
}  // namespace EditorTagActions

using EditorTagAction =
    std::variant<EditorTagActions::DismissDetectedSound, EditorTagActions::RemoveManualTag, EditorTagActions::DismissSpecies>;

// One tag on the editor's timeline rail: a detected sound, the user's own
// sound tag (with its row id) or a species.
struct EditorTag {
    EditorTagKind kind = EditorTagKind::detectedSound;
    std::string name;  // sound name, or the scientific name of a species
    std::optional<std::string> common;
    TimeSpan span{0, 0};
    std::optional<std::int64_t> tagID;

    // What makes two tags the same tag; the common name is left out.
    struct ID {
        EditorTagKind kind;
        std::string name;
        double start;
        double end;
        std::optional<std::int64_t> tagID;
        bool operator==(const ID&) const = default;
    };
    ID id() const { return {kind, name, span.start, span.end, tagID}; }

    // What the rail and its lists show: a species' common name when it has
    // one, else its scientific name; a sound's display name.
    std::string displayName() const;
    // Dismissing the span of a detected sound or a species, or removing the
    // user's tag; none for a user's tag without a row id.
    std::optional<EditorTagAction> action() const;

    bool operator==(const EditorTag&) const = default;
};

}  // namespace velk
