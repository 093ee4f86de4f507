#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velk {

// The filter every text meant for the maker passes before it leaves the
// machine or reaches the clipboard: file addresses and user paths become
// "<path>", audio and library file names "<file>", personal terms "<name>".
// The texts it reads hold names taken from the user's files, so every pass is
// a hand-written scan that runs in time linear in the text.
namespace PrivacyRedactor {

// Paths that say nothing about the user and stay readable.
bool isSystem(std::string_view path);

std::string redact(std::string_view text, const std::vector<std::string>& terms = {});

// Replaces every case-insensitive occurrence of one term by "<name>",
// leaving the placeholders already in the text intact.
std::string redactTerm(std::string_view text, std::string_view term);

// The user's login name, full name and the host name, in that order (empty
// entries where the system gives none).
std::vector<std::string> personalTerms();

}  // namespace PrivacyRedactor

}  // namespace velk
