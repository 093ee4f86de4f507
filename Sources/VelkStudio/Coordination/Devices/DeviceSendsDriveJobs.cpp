// Set-up and level-matching jobs: one running per drive, the rest waiting
// in order; each writes inside its drive's turn and ends once the drives
// were read again.
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "VelkCore/Features/Devices/Cards/CardListing.hpp"
#include "VelkCore/Features/Devices/Setup/DriveFileCalls.hpp"
#include "VelkCore/Features/Devices/Setup/DriveInitializer.hpp"
#include "VelkCore/Model/Product/ProductIdentity.hpp"
#include "VelkCore/State/Devices/DevicesState.hpp"
#include "VelkCore/Support/Error.hpp"
#include "VelkCore/Support/Text/Plural.hpp"
#include "VelkStudio/Coordination/Devices/DeviceSendsCoordinator.hpp"
#include "VelkStudio/Coordination/Devices/DeviceSendsHost.hpp"
#include "VelkStudio/Coordination/Devices/DevicesCoordinator.hpp"

namespace velk {

// The worker fills one of two shared slots and the main-queue step reads them, so an error never
// crosses queues as an exception. A plan that throws leaves the plan slot empty, and then only the
// failure is shown and no request is published.
void DeviceSendsCoordinator::requestSetUp(const UsbDrive& drive, const DeviceProfile& device) {
    auto plan = std::make_shared<std::optional<DriveInitializer::Plan>>();
    auto failure = std::make_shared<std::optional<std::string>>();
    // The file calls are copied into the closure here, so the worker does not read the member
    // while the main queue may be changing it.
    offMain(
        [drive, device, plan, failure, calls = driveFiles_] {
            SystemCardLister lister;
            try {
                *plan = DriveInitializer(device).plan(drive.url, drive.formatDescription, lister,
                                                      calls ? *calls : DriveFileCalls::live());
            } catch (const Error& error) {
                *failure = error.what();
            }
        },
        [this, drive, device, plan, failure] {
            if (*failure) host_.show(Error(**failure), "The drive could not be set up. Your files were not changed.");
            if (*plan) host_.devices().setSetUpRequest(DriveSetUpRequest{drive, device, **plan});
        });
}

void DeviceSendsCoordinator::setUp(const DriveSetUpRequest& request) {
    // Cleared before any check, so the pending request goes away on every path, also when the plan
    // cannot run.
    host_.devices().setSetUpRequest(std::nullopt);
    if (!request.plan.canRun()) return;
    if (request.plan.remembersOnly) {
        const std::string product(ProductIdentity::name);
        // The mark is filed under the volume identifier. Without one there is nothing to remember
        // the card by, so this leaves before marking or refreshing.
        if (!request.drive.volumeID) {
            host_.showFailure("The system gives " + request.drive.name + " no identifier, so " + product +
                              " cannot remember it. Nothing was written to the drive.");
            return;
        }
        host_.drives().markedDrives().mark(request.drive.volumeID, request.device.id);
        host_.setStatusMessage(request.drive.name + " is remembered as a " + request.device.shortName +
                               " card until " + product + " quits. Nothing was written to it.");
        // Comes after the mark, so the drives are read again with the mark already in place.
        host_.drives().refreshUsbDrives(false);
        return;
    }
    // The job carries only the drive and the profile, not the confirmed plan. createFolders has
    // the initializer look at the card again once the job's turn comes, which may be after other
    // jobs have changed it.
    submitDriveTask(DriveJob::setUp(DeviceDrive{request.drive, request.device}));
}

void DeviceSendsCoordinator::submitDriveTask(const DriveJob& job) {
    // Either answer leaves the job with the devices state. A queued job is not started from here
    // but by runDriveTask, when the job ahead of it finishes.
    const DriveTasks::Admission admission = host_.devices().requestDriveJob(job);
    if (std::holds_alternative<DriveTasks::Queued>(admission)) {
        host_.setStatusMessage(job.driveName() + " is busy. This will run when the current task on it is done.");
        return;
    }
    // Started here, not later on the queue, so its write turn is asked for
    // before any send asked after it.
    runDriveTask(std::get<DriveTasks::Started>(admission).ticket, job);
}

// Runs one job and, from its ending, the next one on the same drive. With jobs A and B asked for
// in that order, B is queued; A's ending gets B back with its own ticket and starts it. The chain
// moves only when perform calls its callback, so a path that forgot to call it would leave B
// waiting.
void DeviceSendsCoordinator::runDriveTask(std::int64_t ticket, DriveJob job) {
    perform(job, [this, ticket, job] {
        const std::string id = job.driveID();
        // The connection is looked up now, not when the job started, because the drive may have
        // been pulled out while the job ran.
        const DriveTasks::Finished finished = host_.devices().finishDriveJob(ticket, id, isDriveConnected(id));
        reportDropped(finished.dropped);
        if (finished.next) runDriveTask(finished.next->ticket, finished.next->job);
    });
}

void DeviceSendsCoordinator::perform(const DriveJob& job, std::function<void()> done) {
    if (job.task() == DriveTask::settingUp) {
        createFolders(job.drive(), std::move(done));
        return;
    }
    const DeviceDrive drive = job.drive();
    const std::filesystem::path root = drive.rootURL();
    // Written by the worker and read later on the main queue, so both closures share it. It stays
    // empty when the work throws, and the failure is shown in its place.
    auto report = std::make_shared<DeviceNormalizeReport>();
    // Takes copies of the root and the normalizer, so replacing the normalizer later does not
    // touch a job already submitted.
    auto normalize = [report, root, normalizer = normalizer_] {
        *report = normalizer ? normalizer(root) : DeviceNormalizer::normalizeAll(root);
    };
    // The settle callback can come after this coordinator is gone. It checks this token before
    // using the host or the job's ending, both of which need the coordinator.
    std::weak_ptr<bool> alive = alive_;
    writeInTurn(drive.drive, std::move(normalize), [this, alive, drive, root, report, done](Failure failure) {
        // Done on failure too, since a run that stopped partway may already have rewritten some
        // files.
        host_.forgetCachedFiles(root.string());
        host_.drives().afterDrivesSettle([this, alive, drive, report, failure, done] {
            if (!alive.lock()) return;
            // The message comes before the job's ending, which may at once start the next job or
            // report dropped ones.
            host_.showFailure(failure ? *failure : normalizeSummary(*report, drive.name()));
            done();
        });
    });
}

// Runs the set-up in the drive's write turn and picks one of three messages: the error, nothing
// made because the card already had everything, or the number of items made. The message is shown
// right after the write, but the job ends only when the drives have settled.
void DeviceSendsCoordinator::createFolders(const DeviceDrive& drive, std::function<void()> done) {
    auto made = std::make_shared<std::vector<std::string>>();
    auto initialize = [drive, made, calls = driveFiles_] {
        SystemCardLister lister;
        *made = DriveInitializer(drive.device).initialize(drive.url(), drive.formatDescription(), lister,
                                                           calls ? *calls : DriveFileCalls::live());
    };
    std::weak_ptr<bool> alive = alive_;
    writeInTurn(drive.drive, std::move(initialize), [this, alive, drive, made, done](Failure failure) {
        const std::string& device = drive.device.shortName;
        if (failure)
            host_.show(Error(*failure), "The drive could not be set up. Your files were not changed.");
        else if (made->empty())
            host_.setStatusMessage(drive.name() + " is already set up for " + device);
        else
            host_.setStatusMessage("Set up " + drive.name() + " for " + device + ": " +
                                   Plural::count(static_cast<std::int64_t>(made->size()), "%lld item", "%lld items") +
                                   " made.");
        host_.drives().afterDrivesSettle([alive, done] {
            if (alive.lock()) done();
        });
    });
}

bool DeviceSendsCoordinator::isDriveConnected(const std::string& id) const {
    const DevicesState& devices = host_.devices();
    if (devices.drive(id)) return true;
    // A drive still to be set up may not be recognised as a device yet and is then listed only
    // here. Without this second look its ending would count as a disconnection.
    for (const UsbDrive& drive : devices.otherDrives())
        if (drive.id() == id) return true;
    return false;
}

void DeviceSendsCoordinator::reportDropped(const std::vector<DriveJob>& dropped) {
    if (dropped.empty()) return;
    // The first job is enough for the name, as the list comes from finishing a job on a single
    // drive. One message covers however many were dropped.
    host_.setStatusMessage(dropped.front().driveName() +
                           " was disconnected, so the work that was waiting was canceled. Work already running may "
                           "have written to the drive.");
}

// Builds one to three lines; the skipped and failed lines appear only when there is something to
// list. With 7 skipped files the count says 7, five names follow and then an ellipsis; with
// exactly 5 there is no ellipsis. With 4 failures the count says 4 and the first three are listed,
// parted by semicolons.
std::string DeviceSendsCoordinator::normalizeSummary(const DeviceNormalizeReport& report, const std::string& drive) {
    std::string text = "Levels on " + drive + ": " + Plural::count(report.adjusted, "%lld sample", "%lld samples") +
                       " changed, " + std::to_string(report.alreadyMatched) + " already matched.";
    if (!report.skipped.empty()) {
        // Never more than the list holds, which keeps the iterator range below within bounds.
        const std::size_t shown = std::min<std::size_t>(report.skipped.size(), 5);
        const std::vector<std::string> names(report.skipped.begin(), report.skipped.begin() + shown);
        text += "\n" + std::to_string(report.skipped.size()) + " not 16-bit WAV, left as they are: " +
                localizedList(names) + (report.skipped.size() > shown ? "…" : "");
    }
    if (!report.failed.empty()) {
        std::string failures;
        for (std::size_t i = 0; i < std::min<std::size_t>(report.failed.size(), 3); ++i)
            failures += (i ? "; " : "") + report.failed[i];
        text += "\nCould not change " + std::to_string(report.failed.size()) + ": " + failures;
    }
    return text;
}

}  // namespace velk
