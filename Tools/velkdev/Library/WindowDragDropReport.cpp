/*
 * Reports what a sample dragged out of the window would carry, and what the model receives when
 * files are dropped on the window. The drag side only looks up a record and asks for its URLs and
 * actions; no drag takes place. The drop side sends real Qt drag events to the window and then
 * reads the newest entry of the drops coordinator's list of handled drops. Both give JSON null
 * when their option is absent, so the report keys are written in either case.
 */
#include "WindowDragDropReport.hpp"

#include <nlohmann/json.hpp>

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

#include <stdexcept>
#include <variant>

#include "VelkCore/Features/Library/List/Table/SampleTable.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Views/SampleDrag.hpp"
#include "VelkStudio/Coordination/Drops/DropsCoordinator.hpp"
#include "Options.hpp"
#include "WindowReports.hpp"
#include "VelkStudio/App/StudioApp.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"

namespace velkdev {

namespace {

// Maps the zone variant to a "kind", plus an id or a position where the zone has one. The branches
// are picked at compile time by type, and the last one takes whatever is left, so a new zone type
// without its own branch would be reported as "melody".
nlohmann::json zoneJson(const std::optional<velk::DropZone>& zone) {
    if (!zone) return nullptr;
    return std::visit(
        [](const auto& value) -> nlohmann::json {
            using Zone = std::decay_t<decltype(value)>;
            using velk::DropZone;
            if constexpr (std::is_same_v<Zone, DropZone::DrumTrack>) return {{"kind", "drumTrack"}, {"id", value.id}};
            else if constexpr (std::is_same_v<Zone, DropZone::MelodyTrack>) return {{"kind", "melodyTrack"}, {"id", value.id}};
            else if constexpr (std::is_same_v<Zone, DropZone::Collection>) return {{"kind", "collection"}, {"id", value.id}};
            else if constexpr (std::is_same_v<Zone, DropZone::DrumInsert>) return {{"kind", "drumInsert"}, {"position", value.position}};
            else if constexpr (std::is_same_v<Zone, DropZone::Drums>) return {{"kind", "drums"}};
            else return {{"kind", "melody"}};
        },
        zone->value);
}

}  // namespace

nlohmann::json dragReport(velk::AppModel& model, const std::optional<std::string>& id) {
    if (!id) return nullptr;
    std::int64_t number = 0;
    try {
        number = std::stoll(*id);
    } catch (const std::logic_error&) {
        // std::stoll throws invalid_argument for text without a number and out_of_range for one
        // too large; both are logic errors, so one message serves both.
        throw std::runtime_error("--drag takes a sample id, not " + *id + ".");
    }
    const velk::SampleRecord* record = velk::area<velk::LibraryDataCoordinator>(model).sampleByID()[number];
    if (!record) throw std::runtime_error("No sample has the id " + *id + ".");
    return {{"urls", velk::SampleDrag::urls(*record)}, {"actions", velk::SampleDrag::actions(*record)}};
}

nlohmann::json dropReport(velk::AppModel& model, QWidget* window, const std::vector<std::string>& files) {
    if (files.empty()) return nullptr;
    QList<QUrl> urls;
    for (const auto& file : files) {
        const QString text = QString::fromStdString(file);
        const QUrl url(text);
        // A path stays a path, relative ones too; only a written scheme makes a URL.
        urls.push_back(url.scheme().size() > 1 ? url : QUrl::fromLocalFile(text));
    }
    // The events keep only a pointer to this data, so it has to outlive both sends.
    QMimeData data;
    data.setUrls(urls);
    const QPoint middle(window->width() / 2, window->height() / 2);
    const auto& drops = velk::area<velk::DropsCoordinator>(model);
    // The count before the drop is the only way here to tell a new entry from one that was already
    // in the list.
    const std::size_t before = drops.handledDrops().size();
    QDragEnterEvent enter(middle, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &enter);
    // Qt delivers no drop to a widget that refused the drag's entry, so a refusal ends the report
    // here.
    if (!enter.isAccepted()) return nullptr;
    QDropEvent drop(QPointF(middle), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &drop);
    // An unchanged count means the model got nothing; going on would report an older drop, or call
    // back() on an empty list.
    if (drops.handledDrops().size() == before) return nullptr;
    const auto& handled = drops.handledDrops().back();
    return {{"urls", handled.files}, {"zone", zoneJson(handled.zone)}};
}

}  // namespace velkdev

namespace {

VELKDEV_WINDOW_REPORT({.name = "drag",
                       .summary = "drag: {urls, actions} a drag of that sample out carries, null without --drag",
                       .usage = "--drag ID",
                       .values = {"--drag"},
                       .order = 60,
                       .add = [](velkdev::WindowLook& look, velkdev::Json& out) {
                           out["drag"] = velkdev::dragReport(look.app.model(), look.options.value("--drag"));
                       }});

VELKDEV_WINDOW_REPORT({.name = "drop",
                       .summary = "drop: {urls, zone} a drop of those paths or URLs on the window handed the model, "
                                  "null when refused or without --drop",
                       .usage = "--drop FILE...",
                       .values = {"--drop"},
                       .order = 70,
                       .add = [](velkdev::WindowLook& look, velkdev::Json& out) {
                           out["drop"] = velkdev::dropReport(look.app.model(), look.window, look.options.values("--drop"));
                       }});

}  // namespace
