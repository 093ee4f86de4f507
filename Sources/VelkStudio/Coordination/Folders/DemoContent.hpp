#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "VelkCore/Features/Demo/DemoDownloader.hpp"
#include "VelkStudio/Coordination/Core/DemoMachinery.hpp"

namespace velk {

// The demo content the first-run flow drives in the application: the demo
// sound table, the destination rules, the verified download, the copy that
// never replaces a file and the starter project.
class DemoContent final : public DemoMachinery {
public:
    // The release server's archive where the build names one, else the
    // archive the program came with; either with the build's size and digest.
    DemoContent();
    // Another source (tests serve an archive of their own).
    explicit DemoContent(DemoDownloader downloader);

    std::size_t soundCount() const override;
    std::int64_t archiveBytes() const override;
    bool downloadsArchive() const override;
    std::optional<std::string> category(const std::string& relativePath) const override;
    std::string defaultFolder(const std::string& home) const override;
    std::vector<std::string> prepare(const std::string& folder) override;
    bool isDefault(const std::string& chosen, const std::string& defaultFolder) const override;
    void discardIfUnused(const std::vector<std::string>& created) override;
    std::optional<std::string> libraryFolder(const std::string& folder,
                                             const std::vector<std::string>& roots) const override;
    std::string fetch(const std::function<void(const DownloadProgress<DemoDownloadPhase>&)>& progress,
                      const std::function<bool()>& isCanceled) override;
    void discard(const std::string& folder) override;
    DemoCopyReport copy(const std::string& from, const std::string& to,
                        const std::function<bool()>& isCanceled) override;
    std::optional<DemoProjectPlan> makeProject(const std::map<std::string, std::int64_t>& demoSamples) override;

private:
    DemoDownloader downloader_;
};

}  // namespace velk
