// velkdev window's "sampleEditor": what the editor drawer's waveform shows.
#include <nlohmann/json.hpp>

#include <QWidget>

#include "Options.hpp"
#include "WindowReports.hpp"
#include "VelkCore/State/Editor/EditorState.hpp"
#include "VelkStudio/App/StudioApp.hpp"
#include "VelkStudio/Composition/Editor/WaveformViewValues.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Views/Editor/WaveformCueView.hpp"

namespace {

using velk::WaveformFacts;
namespace Values = velk::WaveformViewValues;

// Both branches are spelled out as JSON values because the conditional operator needs one common
// type for a number and null.
nlohmann::ordered_json optionalNumber(const std::optional<double>& value) {
    return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

// Turns one reading of the view into JSON. The facts are fetched once and every position is
// derived from them, so handles, cues and markers all describe the same moment and the same width.
// The picture phase comes from the editor state, and the overlay from the view itself.
nlohmann::ordered_json waveformJson(velk::WaveformCueView& view, const velk::EditorState& editor) {
    const WaveformFacts facts = view.facts();
    const Values::TrimOverlayValues trim = Values::trimOverlay(facts);
    nlohmann::ordered_json handles = nlohmann::ordered_json::array();
    for (const auto& handle : trim.handles)
        handles.push_back({{"marker", handle.marker == velk::TrimMarker::start ? "start" : "end"},
                           {"x", handle.x},
                           {"draggable", handle.draggable}});
    // Cues that are not visible are left out, so the array can be shorter than the sound's cue
    // list. Match entries by their number, not by their place in the array.
    nlohmann::ordered_json cues = nlohmann::ordered_json::array();
    for (const auto& cue : Values::cueMarkers(facts)) {
        if (!cue.visible) continue;
        cues.push_back({{"number", cue.number},
                        {"x", cue.x},
                        {"color", Values::toString(cue.color)},
                        {"opacity", cue.opacity},
                        {"help", cue.help}});
    }
    const Values::PictureOverlay overlay = view.overlay();
    // A braced list whose entries are all pairs starting with a string becomes a JSON object, so
    // an entry of another form here would turn the whole result into an array. The dimmed pair
    // holds the width of the left dimmed part and the x where the right one starts, or null when
    // no trim is shown.
    return {{"width", facts.timeline.width},
            {"height", facts.height},
            {"display", velk::toString(facts.drawer.display)},
            {"picture", velk::toString(editor.picturePhase())},
            {"overlay", overlay == Values::PictureOverlay::none ? nlohmann::ordered_json(nullptr)
                                                                : nlohmann::ordered_json(Values::toString(overlay))},
            {"tooltip", std::string(Values::areaHelp(facts))},
            {"dimmed", trim.shown ? nlohmann::ordered_json::array({trim.leftDimWidth, trim.rightDimStart})
                                  : nlohmann::ordered_json(nullptr)},
            {"handles", handles},
            {"cues", cues},
            {"startMarkerX", optionalNumber(Values::startMarkerX(facts))},
            {"playheadX", optionalNumber(Values::playheadX(facts))}};
}

VELKDEV_WINDOW_REPORT({.name = "sampleEditor",
                       .summary = "sampleEditor: {presentation, waveform: {width, height, display, picture, overlay, "
                                  "tooltip, dimmed, handles, cues, startMarkerX, playheadX}}, the waveform null while "
                                  "the drawer is not open; with --select or when named",
                       .order = 120,
                       .add = [](velkdev::WindowLook& look, velkdev::Json& out) {
                           // Only for a selection or when named, so the window's other outputs stay as they were.
                           const auto asked = look.options.value("--report");
                           // The report name is looked for as a substring, so it is found anywhere
                           // within a longer --report value. With --select the report is added
                           // whatever --report says.
                           if (!look.options.has("--select") &&
                               !(asked && asked->find("sampleEditor") != std::string::npos))
                               return;
                           const auto& editor = velk::area<velk::EditorState>(look.app.model());
                           // Stays null unless the widget is found, it yields a waveform view and
                           // the drawer is open. The presentation is written in every case, so a
                           // closed drawer still gives a sampleEditor entry.
                           nlohmann::ordered_json waveform = nullptr;
                           // The lookup goes by Qt object name, so renaming the widget makes the
                           // waveform null here without any error.
                           auto* widget = look.window->findChild<QWidget*>(QStringLiteral("waveformCueView"));
                           velk::WaveformCueView* view = widget ? velk::WaveformCueView::of(widget) : nullptr;
                           if (view && editor.drawer().isOpen()) waveform = waveformJson(*view, editor);
                           out["sampleEditor"] = {
                               {"presentation", velk::SampleEditorDrawer::toString(editor.drawer().presentation)},
                               {"waveform", waveform}};
                       }});

}  // namespace
