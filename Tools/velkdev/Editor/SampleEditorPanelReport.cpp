// velkdev window's "sampleEditor", the panel around the waveform: the
// header, the hint, the body's choice and the trim, edit, cue and tag
// panels, as the panel's widgets show them, ahead of the waveform's rows.
#include <nlohmann/json.hpp>

#include <QWidget>

#include "JsonValues.hpp"
#include "Options.hpp"
#include "WindowReports.hpp"
#include "VelkStudio/App/StudioApp.hpp"
#include "VelkStudio/Views/Editor/SampleEditorPanel.hpp"

namespace {

using velkdev::json::Json;
using velkdev::json::orNull;

// Rebuilds the sampleEditor object with the panel's fields around what the waveform's reports
// wrote. The add callback makes sure that object exists, takes one shown() value from the panel
// widget and gives both to panelJson, which writes the panel's fields, carries the waveform over
// and then appends the keys it has not written. headerJson, cuesJson and tagsJson each turn one
// part of the shown value into JSON.
Json headerJson(const velk::SampleEditorShown::Header& header) {
    return {{"play", {{"enabled", header.playEnabled}, {"symbol", header.playSymbol}}},
            {"displaysEnabled", header.displaysEnabled},
            {"display", orNull(header.display)},
            {"tools", header.tools},
            {"tool", orNull(header.tool)},
            {"zoom", {{"out", header.zoomOut}, {"in", header.zoomIn}, {"fit", header.fit}}},
            {"name", orNull(header.name)},
            {"instructionsButton", header.instructionsButton}};
}

Json cuesJson(const velk::SampleEditorShown::Cues& cues) {
    // Started as an array on purpose: a default Json is null, and a sample without cues should
    // give an empty list.
    Json rows = Json::array();
    for (const auto& row : cues.rows)
        rows.push_back({{"number", row.number}, {"time", row.time}, {"label", row.label}, {"selected", row.selected}});
    return {{"add", cues.add}, {"rows", rows}, {"listHeight", cues.listHeight}, {"note", orNull(cues.note)}};
}

Json tagsJson(const std::optional<velk::SampleEditorShown::Tags>& tags) {
    // Null says there is no tag panel at all, which differs from a panel whose rows are empty.
    if (!tags) return nullptr;
    Json rows = Json::array();
    for (const auto& row : tags->rows)
        rows.push_back({{"sound", row.sound}, {"range", row.range}, {"selected", row.selected}});
    return {{"chooser", tags->chooser}, {"rows", rows}, {"listHeight", tags->listHeight}, {"note", orNull(tags->note)}};
}

// Only the open editor has a header, a body and panels; the compact strip
// and the closed drawer show none of them.
Json panelJson(const velk::SampleEditorShown& shown, const Json& before) {
    const bool open = shown.presentation == "open";
    // Swaps a finished value for null when the editor is not open. The argument is built before
    // the call, so headerJson, cuesJson and the rest run for the compact strip and closed drawer
    // too and have to cope with what shown holds then.
    const auto ifOpen = [open](Json value) { return open ? std::move(value) : Json(nullptr); };
    Json out;
    out["presentation"] = shown.presentation;
    out["header"] = ifOpen(headerJson(shown.header));
    // A null hint has two causes, an editor that is not open or an open one without a hint;
    // presentation tells them apart.
    out["hint"] = ifOpen(orNull(shown.hint));
    out["body"] = ifOpen(shown.body);
    // before is const, and operator[] on a const object needs the key to exist, so contains() is
    // asked first. The waveform passes through whatever the presentation is.
    out["waveform"] = before.contains("waveform") ? before["waveform"] : Json(nullptr);
    out["trim"] = ifOpen({{"line", shown.trim.line}, {"fade", orNull(shown.trim.fade)}, {"buttons", shown.trim.buttons}});
    // The keys under values are fixed names for the four settings, so a reader can look them up
    // without depending on the title.
    out["edit"] = ifOpen({{"title", shown.edit.title},
                          {"open", shown.edit.open},
                          {"values",
                           {{"Speed", shown.edit.speed},
                            {"Volume", shown.edit.volume},
                            {"Low-pass", shown.edit.lowPass},
                            {"High-pass", shown.edit.highPass}}},
                          {"buttons", shown.edit.buttons}});
    out["cues"] = ifOpen(cuesJson(shown.cues));
    out["tags"] = ifOpen(tagsJson(shown.tags));
    // What the waveform's own reports added stays, after the panel's fields.
    for (const auto& [key, value] : before.items())
        if (!out.contains(key)) out[key] = value;
    return out;
}

VELKDEV_WINDOW_REPORT({.name = "sampleEditorPanel",
                       .summary = "sampleEditor (read first when not asked for) gains the panel: presentation, "
                                  "header: {play: {enabled, symbol}, displaysEnabled, display, tools, tool, zoom: "
                                  "{out, in, fit}, name, instructionsButton}, hint, body (editor or placeholder), "
                                  "trim: {line, fade, buttons}, edit: {title, open, values: {Speed, Volume, "
                                  "Low-pass, High-pass}, buttons}, cues: {add, rows: [{number, time, label, "
                                  "selected}], listHeight, note}, tags: null or {chooser, rows: [{sound, range, "
                                  "selected}], listHeight, note}; all but presentation and waveform null unless open",
                       .order = 122,
                       .add = [](velkdev::WindowLook& look, velkdev::Json& out) {
                           if (!out.contains("sampleEditor"))
                               if (const auto* editorReport = velkdev::findWindowReport("sampleEditor"))
                                   editorReport->add(look, out);
                           // Unlike the tag report, this one goes on when the waveform is null, so
                           // the compact strip and the closed drawer still report their
                           // presentation.
                           if (!out.contains("sampleEditor")) return;
                           auto* widget = look.window->findChild<QWidget*>(QStringLiteral("sampleEditor"));
                           const velk::SampleEditorPanel* panel = velk::SampleEditorPanel::of(widget);
                           if (!panel) return;
                           // panelJson reads the old object by reference and returns a new one, so
                           // the old value is replaced only after everything wanted from it has
                           // been copied.
                           out["sampleEditor"] = panelJson(panel->shown(), out["sampleEditor"]);
                       }});

}  // namespace
