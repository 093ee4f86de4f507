// The sample pack sheet's and the export sheet's named states: the form with
// a cover, its notes, the open formats, a run writing, finished and failed,
// and the export sheet for a few samples and for many.
#include <QAbstractButton>
#include <QImage>
#include <QPainter>
#include <QRadialGradient>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "WindowStates.hpp"
#include "VelkCore/Features/Library/Collections/SamplePackRun.hpp"
#include "VelkCore/Model/Editing/SampleEdit.hpp"
#include "VelkCore/State/Editor/EditorState.hpp"
#include "VelkCore/Support/State/Preferences.hpp"
#include "VelkStudio/Coordination/Collections/CollectionsCoordinator.hpp"
#include "VelkStudio/Coordination/Core/CollectionsState.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Views/RootDialogs.hpp"
#include "VelkStudio/Coordination/SamplePacks/SamplePackCoordinator.hpp"

namespace {

using velkdev::WindowStage;
using velkdev::WindowState;

// Sets up the windows in which the pack sheet and the export sheet are shown in a given state. The
// pack states create real collections in the stage's library, set the preferences and then open
// the sheet. Those that show a run hand a filled SamplePackRun to the collections state, so no
// pack is exported to reach them. Each registration wraps its setup in packState, which also fixes
// how many samples the stage gets. Anything a setup needs but cannot find throws, so the state is
// not shown half prepared.
std::int64_t packCollection(WindowStage& stage, const std::string& name, std::vector<std::int64_t> members,
                            std::optional<std::int64_t> parent = std::nullopt) {
    stage.area<velk::CollectionsCoordinator>().createCollection(name, members, parent);
    // The new id is found by name, and the first match wins, so a setup must give its collections
    // different names.
    for (const auto& record : stage.area<velk::CollectionsState>().records())
        if (record.name == name) return record.id;
    throw std::runtime_error("The collection " + name + " was not made.");
}

// Takes a slice of the stage's samples and stops at the end of the list, so asking for too many
// gives fewer ids and no error. From 3 with count 2 gives the samples at indexes 3 and 4.
std::vector<std::int64_t> packSamples(const WindowStage& stage, std::size_t from, std::size_t count) {
    std::vector<std::int64_t> ids;
    for (std::size_t i = from; i < from + count && i < stage.sampleIDs.size(); ++i) ids.push_back(stage.sampleIDs[i]);
    return ids;
}

// A drawn cover, stored through the collection actions; waits until it is.
void packCover(WindowStage& stage, std::int64_t id) {
    QImage picture(300, 300, QImage::Format_RGB32);
    QPainter painter(&picture);
    QRadialGradient gradient(150, 150, 200);
    gradient.setColorAt(0, QColor(90, 170, 200));
    gradient.setColorAt(1, QColor(30, 50, 110));
    painter.fillRect(picture.rect(), gradient);
    // Painting has to be finished before the picture is saved, as the painter holds the image
    // until then.
    painter.end();
    const std::filesystem::path folder = velkdev::freshFolder("pack-cover");
    std::filesystem::create_directories(folder);
    const auto file = folder / "cover.png";
    if (!picture.save(QString::fromStdString(file.string()), "PNG")) throw std::runtime_error("No cover was written.");
    auto& collections = stage.area<velk::CollectionsState>();
    // The collection is dereferenced without a test, so the id must be that of an existing
    // collection, as rainPack provides.
    stage.area<velk::CollectionsCoordinator>().startCoverEdit(*collections.collection(id), file);
    velkdev::settleUntil(
            [&] {
                // The record is fetched anew on each check, since one fetched before the edit
                // would not show the stored cover.
                const auto now = collections.collection(id);
                return now && now->coverUpdated;
            },
            "The cover's storing");
}

// Rain (with a cover) holding Drums; the sheet opens on it over `destination`.
std::int64_t rainPack(WindowStage& stage, const std::filesystem::path& destination) {
    // Rain has to be made first, because its id is the parent that Drums is created under. The
    // slices 0 to 2 and 3 to 4 do not overlap, so the pack has five different samples.
    const auto rain = packCollection(stage, "Rain", packSamples(stage, 0, 3));
    packCollection(stage, "Drums", packSamples(stage, 3, 2), rain);
    packCover(stage, rain);
    std::filesystem::create_directories(destination);
    // The preference is set before the callers open the sheet, so the destination is already there
    // when it appears.
    stage.area<velk::Preferences>().set("pack.destination", destination.string());
    return rain;
}

// Lets the window settle before looking, because a sheet that was just asked for may not have been
// built yet. The caller gets a borrowed pointer; the dialogs keep the sheet.
QWidget* openSheet(WindowStage& stage) {
    velkdev::settleQuiet(stage);
    velk::RootDialogs* dialogs = velk::RootDialogs::of(stage.window);
    QWidget* sheet = dialogs ? dialogs->sheetDialog() : nullptr;
    if (!sheet) throw std::runtime_error("The sheet did not open.");
    return sheet;
}

void clickNamed(WindowStage& stage, QWidget* sheet, const char* name) {
    // Finds the button by its Qt object name, not by its label, so renaming the object in the
    // sheet breaks the state that clicks it.
    auto* button = sheet->findChild<QAbstractButton*>(QString::fromLatin1(name));
    if (!button) throw std::runtime_error(std::string("The sheet has no ") + name + ".");
    button->click();
    velkdev::settleQuiet(stage);
}

std::function<void(WindowState&)> packState(std::function<void(WindowStage&)> setup) {
    return [setup = std::move(setup)](WindowState& state) {
        // Nine samples are enough for the longest slice taken here, the seven of
        // export-sheet-many. A state that needs more has to raise this, as packSamples would
        // quietly return fewer.
        state.samples = 9;
        state.setup = setup;
    };
}

// Only builds a path, long enough to test how the sheet shows it; rainPack creates the folders.
// Each call asks for a fresh folder, so a setup that needs the path twice must keep the result.
std::filesystem::path longDestination() {
    return velkdev::freshFolder("packs") / "Exports for the Autumn Library Release" / "Field Recordings and Kits";
}

VELKDEV_WINDOW_STATE("sample-pack-form", packState([](WindowStage& stage) {
                         const auto rain = rainPack(stage, longDestination());
                         stage.area<velk::CollectionsState>().openSamplePack(rain);
                     }));

VELKDEV_WINDOW_STATE("sample-pack-notes", packState([](WindowStage& stage) {
                         // Into the library's own folder, where "a-b-c" is taken.
                         const auto& roots = stage.area<velk::LibraryDataCoordinator>().roots();
                         // The first root is used as the destination below, and front() on an
                         // empty list would be undefined.
                         if (roots.empty()) throw std::runtime_error("No added folder.");
                         const std::filesystem::path inside = roots.front().path;
                         // Puts the clash in place before the sheet opens. An already existing
                         // folder is no error here.
                         std::filesystem::create_directories(inside / "a-b-c");
                         stage.area<velk::Preferences>().set("pack.destination", inside.string());
                         const auto odd = packCollection(stage, "a/b:c", packSamples(stage, 0, 4));
                         stage.area<velk::CollectionsState>().openSamplePack(odd);
                     }));

VELKDEV_WINDOW_STATE("sample-pack-formats", packState([](WindowStage& stage) {
                         const auto rain = rainPack(stage, longDestination());
                         // The formats are stored as one text with commas between the ids. This
                         // and the template are set before the sheet opens and its formats are
                         // unfolded.
                         stage.area<velk::Preferences>().set("pack.formats", "wav-24-source,flac-16-44100");
                         stage.area<velk::Preferences>().set("export.template", "{n} {name}");
                         stage.area<velk::CollectionsState>().openSamplePack(rain);
                         // openSheet waits for the sheet and clickNamed settles again after the
                         // click, so the state is left with the formats already open.
                         clickNamed(stage, openSheet(stage), "formatsDisclosure");
                     }));

VELKDEV_WINDOW_STATE("sample-pack-exporting", packState([](WindowStage& stage) {
                         const auto rain = rainPack(stage, longDestination());
                         auto& collections = stage.area<velk::CollectionsState>();
                         collections.openSamplePack(rain);
                         velk::SamplePackRun run;
                         const auto token = run.begin(12);
                         // The token from begin ties the progress to that run, and the total of 12
                         // repeats the one begin was given. These figures are set by hand and do
                         // not follow from Rain's five samples.
                         run.report({5, 12, "Thunder Roll.wav"}, token);
                         // Handed over only after the progress is in it, so the sheet's first
                         // sight of the run is already part way.
                         collections.setSamplePackRun(run);
                     }));

VELKDEV_WINDOW_STATE("sample-pack-finished", packState([](WindowStage& stage) {
                         // Kept in a variable because the report's folder has to lie under the
                         // same destination that the sheet was given.
                         const auto destination = longDestination();
                         const auto rain = rainPack(stage, destination);
                         auto& collections = stage.area<velk::CollectionsState>();
                         collections.openSamplePack(rain);
                         velk::SamplePackRun run;
                         const auto token = run.begin(10);
                         velk::SamplePackReport report;
                         report.url = destination / "Rain";
                         report.sampleCount = 5;
                         report.fileCount = 10;
                         // The figures agree with each other: five samples in two formats make the
                         // ten files of fileCount, which is also the total passed to begin.
                         report.formats = {{velk::PackFormat::wav(24, velk::PackFormat::SourceRate{}), 5},
                                           {velk::PackFormat{velk::ExportContainer::flac, 16,
                                                             velk::PackFormat::HertzRate{44100}},
                                            5}};
                         report.heldBack = 1;
                         // The skip has no format, which stands for a sample left out as a whole
                         // and not in one format only.
                         report.skips = {{"Hiss.wav", "the file could not be read", std::nullopt}};
                         run.finish(report, token);
                         collections.setSamplePackRun(run);
                     }));

VELKDEV_WINDOW_STATE("sample-pack-failed", packState([](WindowStage& stage) {
                         const auto rain = rainPack(stage, longDestination());
                         auto& collections = stage.area<velk::CollectionsState>();
                         collections.openSamplePack(rain);
                         velk::SamplePackRun run;
                         const auto token = run.begin(5);
                         // Fails the run under the token begin returned, with the full sentence
                         // the state is to show. No write is attempted, so the state does not
                         // depend on a real disk error.
                         run.fail("The pack could not be written: the disk is full. Nothing in your library was "
                                  "changed.",
                                  token);
                         collections.setSamplePackRun(run);
                     }));

void openExportSheet(WindowStage& stage, std::size_t count) {
    auto& exports = stage.area<velk::SamplePackCoordinator>();
    // The ids are set before the sheet is shown, so it does not open on an earlier or empty
    // selection.
    exports.setExportIDs(packSamples(stage, 0, count));
    exports.setShowExport(true);
}

VELKDEV_WINDOW_STATE("export-sheet", packState([](WindowStage& stage) { openExportSheet(stage, 3); }));

VELKDEV_WINDOW_STATE("export-sheet-many", packState([](WindowStage& stage) {
                         stage.area<velk::Preferences>().set("export.mono", true);
                         stage.area<velk::Preferences>().set("export.template", "{n} {name}");
                         auto& data = stage.area<velk::LibraryDataCoordinator>();
                         const auto first = stage.sampleIDs.front();
                         // The length is set to 4 before the trim, so the trim's 0.5 and 2 lie
                         // within the sample however long its file is. This sample is also the
                         // first of the seven exported, which puts a trimmed one in the sheet.
                         data.mutate(first, [](velk::SampleRecord& record) { record.duration = 4; });
                         stage.area<velk::EditorState>().setTrim(velk::SampleTrim(0.5, 2, 0), first);
                         openExportSheet(stage, 7);
                     }));

}  // namespace
