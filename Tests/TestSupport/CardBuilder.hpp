#pragma once

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>

#include "TestSupport/TempDir.hpp"
#include "VelkCore/Features/Devices/Cards/CardListing.hpp"

namespace velk::test {

// A sampler card as a plain folder: no device and no privilege needed.
class CardBuilder {
public:
    CardBuilder() : dir_("card") {}

    const std::filesystem::path& volume() const { return dir_.path(); }
    std::filesystem::path operator/(const std::filesystem::path& relative) const { return dir_.path() / relative; }

    // Each makes its missing parent folders.
    CardBuilder& folder(const std::string& relative);
    CardBuilder& file(const std::string& relative, const std::string& bytes = "x");
    CardBuilder& link(const std::string& relative, const std::filesystem::path& target);
    CardBuilder& remove(const std::string& relative);

private:
    TempDir dir_;
};

// The system lister, except where a test makes a folder fail to list or an
// entry's kind or size unreadable (tests run as root: permissions prove
// nothing). Paths are absolute.
class FaultyCardLister final : public CardLister {
public:
    std::set<std::filesystem::path> failingFolders;
    std::set<std::filesystem::path> unreadableKinds;
    std::set<std::filesystem::path> unreadableSizes;
    std::set<std::filesystem::path> otherFileSystem;  // folders that read as mounted from elsewhere

    CardListing list(const std::filesystem::path& folder, bool withSizes) override;
    std::int64_t listings() const { return system_.listings(); }

private:
    SystemCardLister system_;
};

}  // namespace velk::test
