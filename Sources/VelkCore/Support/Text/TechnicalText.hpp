#pragma once

#include <exception>
#include <filesystem>
#include <string>

namespace velk {

// The path between double quotes, any double quote or line feed inside it
// written as "?": the redactor's quoted-path pass then always removes it
// whole, however many blanks its folder names hold. Every message that names
// a path writes it so.
std::string quotedPath(const std::filesystem::path& path);

// A caught error as text for logs and error details: a file system error is
// its code's message followed by each of its paths through `quotedPath`;
// any other error its `what()`.
std::string technicalDescription(const std::exception& error);

}  // namespace velk
