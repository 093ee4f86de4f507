#pragma once

#include <string>
#include <string_view>

namespace velk {

// The name and lower-case extension of a relative path, as stored in
// samples.name and samples.ext.
struct SampleNames {
    static std::string baseName(std::string_view relPath);
    static std::string ext(std::string_view relPath);
};

}  // namespace velk
