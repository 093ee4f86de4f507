/*
 * Cuts a description, then trims it, copying only what is kept; text blank throughout its first
 * 4000 characters gives none, whatever follows.
 */
#include "VelkCore/Features/Library/Collections/CollectionDescription.hpp"

#include "VelkCore/Support/Text/UnicodeText.hpp"

namespace velk::CollectionDescription {

std::optional<std::string> cleaned(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    const std::string_view kept =
        UnicodeText::trimmingWhitespacesAndNewlines(UnicodeText::prefixCharacters(*text, limit));
    if (kept.empty()) return std::nullopt;
    return std::string(kept);
}

}  // namespace velk::CollectionDescription
