#pragma once

#include <optional>
#include <string_view>
#include <utility>

namespace velk {

// Where a picture of the editor stands: none asked for, being computed,
// shown, or failed.
enum class EditorPicturePhase { nothing, reading, ready, unavailable };
std::string_view toString(EditorPicturePhase phase);  // "nothing", "reading", "ready", "unavailable"

// A picture of the editor in one of its phases, with its content when ready.
// Equal when the phases are, and for ready pictures the contents too.
template <class Content>
class EditorPicture {
public:
    EditorPicture() = default;
    static EditorPicture ready(Content content) { return EditorPicture(std::move(content)); }
    static EditorPicture nothing() { return EditorPicture(EditorPicturePhase::nothing); }
    static EditorPicture reading() { return EditorPicture(EditorPicturePhase::reading); }
    static EditorPicture unavailable() { return EditorPicture(EditorPicturePhase::unavailable); }

    EditorPicturePhase phase() const { return phase_; }
    // The content of a ready picture, else none.
    const Content* content() const { return content_ ? &*content_ : nullptr; }

    bool operator==(const EditorPicture&) const = default;

private:
    explicit EditorPicture(EditorPicturePhase phase) : phase_(phase) {}
    explicit EditorPicture(Content content) : phase_(EditorPicturePhase::ready), content_(std::move(content)) {}

    EditorPicturePhase phase_ = EditorPicturePhase::nothing;
    std::optional<Content> content_;
};

}  // namespace velk
