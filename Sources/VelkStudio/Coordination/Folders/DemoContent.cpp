/*
 * Serves the first-run flow by handing its calls to the demo table, destination, copier and
 * project code, converting between strings and filesystem paths on the way. The state it keeps is
 * the downloader, set at construction, whose size and optional local archive also decide what
 * archiveBytes() and downloadsArchive() report. A flow prepares a folder, fetches, copies from the
 * path fetch() returned and then discards that path; makeProject() comes later, since it needs the
 * ids of samples already in the library.
 */
#include "VelkStudio/Coordination/Folders/DemoContent.hpp"

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "VelkCore/Features/App/Support/ServiceSettings.hpp"
#include "VelkCore/Features/Demo/DemoCopier.hpp"
#include "VelkCore/Features/Demo/DemoDestination.hpp"
#include "VelkCore/Features/Demo/DemoProject.hpp"
#include "VelkCore/Features/Demo/DemoSounds.hpp"
#include "VelkStudio/Coordination/Folders/DemoArchivePin.hpp"

namespace velk {
namespace {

// A build that names a published archive downloads it; every other build
// reads the archive it came with, held to the digest the build pinned.
DemoDownloader applicationDownloader() {
    DemoDownloader downloader;
    if (ServiceSettings::build().downloadsDemo()) {
        downloader.size = DemoSounds::archiveSize();
        downloader.sha256 = DemoSounds::archiveSHA256();
    } else {
        downloader.size = DemoArchivePin::size();
        downloader.sha256 = DemoArchivePin::sha256();
        // Setting localArchive is also what makes downloadsArchive() answer false, so the folder
        // panel's wording follows from this line.
        downloader.localArchive = DemoArchivePin::location();
    }
    return downloader;
}

// Sets the download's cancel token once the flow's question says so; the
// flow's cancel is a question, the downloader listens to a token.
class DemoCancelWatch {
public:
    // The question is copied into the thread but the token is only referenced, so the token must
    // outlive the watch.
    DemoCancelWatch(const std::function<bool()>& isCanceled, CancelToken& token)
        : thread_([this, isCanceled, &token] {
              std::unique_lock guard(lock_);
              while (!done_) {
                  // An empty question never cancels; the loop then just waits for the destructor.
                  // The lock is held while the question runs, so it must not wait for the watch to
                  // be destroyed.
                  if (isCanceled && isCanceled()) {
                      token.cancel();
                      return;
                  }
                  // A cancel reaches the token about 50 ms late at worst, plus the time the
                  // question takes. The destructor's notify cuts the wait short, so a finished
                  // fetch does not sit out the interval.
                  wake_.wait_for(guard, std::chrono::milliseconds(50));
              }
          }) {}
    ~DemoCancelWatch() {
        {
            std::lock_guard guard(lock_);
            done_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    DemoCancelWatch(const DemoCancelWatch&) = delete;
    DemoCancelWatch& operator=(const DemoCancelWatch&) = delete;

private:
    std::mutex lock_;
    std::condition_variable wake_;
    bool done_ = false;
    // Declared last, so the lock, the condition and the flag exist before the thread that uses
    // them starts.
    std::thread thread_;
};

}  // namespace

DemoContent::DemoContent() : downloader_(applicationDownloader()) {}

DemoContent::DemoContent(DemoDownloader downloader) : downloader_(std::move(downloader)) {}

std::size_t DemoContent::soundCount() const { return DemoSounds::sounds().size(); }

std::int64_t DemoContent::archiveBytes() const { return downloader_.size; }

bool DemoContent::downloadsArchive() const { return !downloader_.localArchive.has_value(); }

std::optional<std::string> DemoContent::category(const std::string& relativePath) const {
    const auto* sound = DemoSounds::find(relativePath);
    if (!sound) return std::nullopt;
    return sound->category;
}

std::string DemoContent::defaultFolder(const std::string& home) const {
    return DemoDestination::defaultFolder(home).string();
}

std::vector<std::string> DemoContent::prepare(const std::string& folder) {
    std::vector<std::string> created;
    for (const auto& made : DemoDestination::prepare(folder)) created.push_back(made.string());
    return created;
}

bool DemoContent::isDefault(const std::string& chosen, const std::string& defaultFolder) const {
    return DemoDestination::isDefault(chosen, defaultFolder);
}

void DemoContent::discardIfUnused(const std::vector<std::string>& created) {
    DemoDestination::discardIfUnused(std::vector<std::filesystem::path>(created.begin(), created.end()));
}

std::optional<std::string> DemoContent::libraryFolder(const std::string& folder,
                                                      const std::vector<std::string>& roots) const {
    return DemoDestination::libraryFolder(std::filesystem::path(folder), roots);
}

std::string DemoContent::fetch(const std::function<void(const DownloadProgress<DemoDownloadPhase>&)>& progress,
                               const std::function<bool()>& isCanceled) {
    // The token comes before the watch because destruction runs in reverse: the watch joins its
    // thread first, also when fetch() throws, and only then does the token go.
    CancelToken cancel;
    DemoCancelWatch watch(isCanceled, cancel);
    return downloader_.fetch(progress, &cancel).string();
}

void DemoContent::discard(const std::string& folder) { DemoDownloader::discard(folder); }

DemoCopyReport DemoContent::copy(const std::string& from, const std::string& to,
                                 const std::function<bool()>& isCanceled) {
    const auto report = DemoCopier::copy(from, to, isCanceled);
    return {report.copied, report.skipped, report.finished, report.skippedSummary()};
}

std::optional<DemoProjectPlan> DemoContent::makeProject(const std::map<std::string, std::int64_t>& demoSamples) {
    auto project = DemoProject::make(demoSamples);
    if (!project) return std::nullopt;
    return DemoProjectPlan{project->groove.id, project->groove.bpm, std::move(project->drums),
                           std::move(project->melody)};
}

}  // namespace velk
