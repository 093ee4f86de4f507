#include "VelkCore/Features/Library/Export/SampleExporter.hpp"

#include <system_error>

namespace velk::SampleExporter {

namespace fs = std::filesystem;

namespace {

bool taken(const fs::path& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

// The system's sentence for a failed file operation, without its paths.
std::string describe(const std::error_code& ec) { return ec.message(); }

}  // namespace

fs::path uniqueURL(const fs::path& folder, const std::string& fileName) {
    fs::path candidate = folder / fileName;
    const auto dot = fileName.rfind('.');
    const bool hasExtension = dot != std::string::npos;
    const std::string stem = hasExtension ? fileName.substr(0, dot) : fileName;
    const std::string extension = hasExtension ? fileName.substr(dot + 1) : std::string();
    for (long long counter = 2; taken(candidate); ++counter) {
        std::string name = stem + " " + std::to_string(counter);
        if (hasExtension) name += "." + extension;
        candidate = folder / name;
    }
    return candidate;
}

Report copy(const std::vector<fs::path>& sources, const fs::path& folder) {
    std::vector<CopyItem> items;
    items.reserve(sources.size());
    for (const auto& source : sources) items.push_back({source, source.filename().string()});
    return copy(items, folder);
}

Report copy(const std::vector<CopyItem>& items, const fs::path& folder) {
    Report report;
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
        for (const auto& item : items) report.failures.push_back({item.source, describe(ec)});
        return report;
    }
    for (const auto& item : items) {
        const fs::path destination = uniqueURL(folder, item.fileName);
        std::error_code copyError;
        // Never over an existing file: a name taken meanwhile fails the item.
        fs::copy_file(item.source, destination, fs::copy_options::none, copyError);
        if (copyError) report.failures.push_back({item.source, describe(copyError)});
        else report.copied.push_back(destination);
    }
    return report;
}

}  // namespace velk::SampleExporter
