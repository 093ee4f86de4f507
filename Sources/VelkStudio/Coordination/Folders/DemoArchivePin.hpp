#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace velk {

// The demo archive the build made and installs with the program: its byte
// count and SHA-256 (written by the build from the file it made), and where
// it lies. Copying the demo sounds holds the file to both, as a download is.
namespace DemoArchivePin {

std::int64_t size();
std::string sha256();  // 64 lower-case hex characters

// "DemoSounds-v1.zip" in the installed resource folder, else in the build's
// own resources when the program runs from the build; where it would be
// when neither has it (copying then says the demo sounds are missing).
std::filesystem::path location();

}  // namespace DemoArchivePin

}  // namespace velk
