#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <string_view>

namespace velk {

// Which files the library treats as sounds. Scanning, watching and dropped
// files all ask here; only the name is looked at, never the content.
namespace AudioFileSupport {

// The lower-case extensions of the formats the library reads.
const std::set<std::string>& supportedExtensions();

// True when the extension of the path's last component, lower-cased, is one
// of supportedExtensions(); a name without an extension is not supported.
bool isSupported(const std::filesystem::path& path);

// The same test on a bare file name's bytes, without making a string: the
// text after the last "." (which must not be the first byte) is one of
// supportedExtensions() with ASCII letters folded.
bool isSupportedName(std::string_view fileName);

}  // namespace AudioFileSupport

}  // namespace velk
