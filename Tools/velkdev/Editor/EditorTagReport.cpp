// velkdev window's "sampleEditor", the tag rows: while the drawer is open,
// the tag rail above the waveform and the minimap below it (null where they
// do not show), and in "waveform" the user's tag regions and the band of a
// tag chosen on the rail.
#include <nlohmann/json.hpp>

#include <QWidget>

#include "Options.hpp"
#include "WindowReports.hpp"
#include "VelkCore/State/Editor/EditorState.hpp"
#include "VelkStudio/App/StudioApp.hpp"
#include "VelkStudio/Composition/Editor/EditorTagValues.hpp"
#include "VelkStudio/Composition/Editor/TimelineMinimapValues.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Views/Editor/TagTimelineRail.hpp"
#include "VelkStudio/Views/Editor/WaveformCueView.hpp"

namespace {

using Json = nlohmann::ordered_json;

// Adds the tag rows to the JSON object that the sampleEditor report writes, reading them from the
// live widgets and the editor state. The add callback runs the editor's own report first when its
// key is missing, stops unless a waveform is there, and then merges rail, minimap, tags and band
// into the same object. The rail comes from the slots the widget has placed, while the minimap is
// computed from the viewport and the widget's width. Spans are written as [x, width] pairs.
Json spanJson(const velk::PointSpan& span) { return Json::array({span.x, span.width}); }

Json tagRailJson(QWidget* window) {
    auto* widget = window->findChild<QWidget*>(QStringLiteral("tagTimelineRail"));
    velk::TagTimelineRail* rail = widget ? velk::TagTimelineRail::of(widget) : nullptr;
    // A missing widget leaves rail null, so the first test returns before isHidden() could be
    // called on a null pointer. isHidden() asks only about the widget itself, so a rail whose
    // parent is not shown yet is still reported.
    if (!rail || widget->isHidden()) return nullptr;
    Json slots = Json::array();
    for (const auto& place : rail->places()) {
        Json icons = Json::array();
        for (const auto& icon : place.icons)
            icons.push_back({{"name", icon.tag.displayName()}, {"y", icon.y}, {"selected", icon.selected}});
        slots.push_back(
            {{"x", place.x}, {"icons", icons}, {"badge", place.badge ? Json(place.badge->label) : Json(nullptr)}});
    }
    // The inner pair starts with a string, so the braces build an object with the one key "slots";
    // a rail with no places gives an empty list, not null.
    return {{"slots", slots}};
}

Json tagMinimapJson(QWidget* window, const velk::EditorState& editor) {
    auto* widget = window->findChild<QWidget*>(QStringLiteral("timelineMinimap"));
    if (!widget || widget->isHidden()) return nullptr;
    namespace Minimap = velk::TimelineMinimapValues;
    // The widget's width goes into the geometry, so frame and handle depend on the layout at the
    // moment of the report as well as on the viewport.
    const Minimap::Geometry g = Minimap::geometry(editor.viewport(), widget->width());
    return {{"frame", spanJson(g.frame)},
            {"handle", spanJson(g.handle)},
            {"value", Minimap::accessibleValue(editor.viewport())}};
}

VELKDEV_WINDOW_REPORT({.name = "sampleEditorTags",
                       .summary = "sampleEditor (read first when not asked for) gains, while the drawer is open: rail: null or {slots: [{x, icons: "
                                  "[{name, y, selected}], badge}]}, minimap: null or {frame, handle, value}, and in "
                                  "waveform tags: [{id, x, width, selected, help}] and band: null or [x, width]",
                       .order = 121,
                       .add = [](velkdev::WindowLook& look, velkdev::Json& out) {
                           // Named alone, it reads the editor through its own report first.
                           if (!out.contains("sampleEditor"))
                               if (const auto* editorReport = velkdev::findWindowReport("sampleEditor"))
                                   editorReport->add(look, out);
                           // The contains() test has to come first, because operator[] on this
                           // non-const JSON would create the missing key. By the same rule an
                           // absent waveform becomes null here, so absent and null both return.
                           if (!out.contains("sampleEditor") || out["sampleEditor"]["waveform"].is_null()) return;
                           auto* widget = look.window->findChild<QWidget*>(QStringLiteral("waveformCueView"));
                           velk::WaveformCueView* view = widget ? velk::WaveformCueView::of(widget) : nullptr;
                           if (!view) return;
                           const auto& editor = velk::area<velk::EditorState>(look.app.model());
                           // Regions and band are both worked out from this one set of facts, so
                           // they describe the same moment.
                           const velk::TagOverlayFacts facts = view->tagFacts();
                           Json tags = Json::array();
                           for (const auto& region : velk::EditorTagValues::tagRegions(facts))
                               tags.push_back({{"id", region.id},
                                               {"x", region.frame.x},
                                               {"width", region.frame.width},
                                               {"selected", region.selected},
                                               {"help", region.help}});
                           const auto band = velk::EditorTagValues::selectionBand(facts);
                           // A reference into out, so the four writes below change the report
                           // itself and keep what the editor's report put there.
                           auto& shown = out["sampleEditor"];
                           shown["rail"] = tagRailJson(look.window);
                           shown["minimap"] = tagMinimapJson(look.window, editor);
                           shown["waveform"]["tags"] = tags;
                           shown["waveform"]["band"] = band ? spanJson(*band) : Json(nullptr);
                       }});

}  // namespace
