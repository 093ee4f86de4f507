// The field-recording sections' part of velkdev window's "inspectorView":
// "noise" ({"state", "title"}, or null without the section), "place" (the
// place button's text), "species": [{"common", "kind", "confidence",
// "chips"}] and "sounds": [{"name", "total", "chips"}], chips being the
// shown chips' titles with the more or fewer button last. Nothing when no
// field recording is shown.
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Library/WindowInspectorReport.hpp"
#include "VelkStudio/Views/Inspector/InspectorView.hpp"

#include "VelkStudio/Composition/Format.hpp"
#include "VelkStudio/Views/Inspector/FieldSectionViews.hpp"
#include "VelkCore/Model/Vocabulary/SoundCategories.hpp"

namespace velkdev {

namespace {

using Json = nlohmann::ordered_json;

// Reads what the inspector's field-recording views show and adds it to the inspector's JSON. The
// section view is found from the window's widget and rendered, then its sections and model supply
// the place, species and sounds, while the noise comes from a view of its own. Species and sounds
// share one chip builder, which takes a function that picks the start time out of either kind of
// stamp.
template <class Stamp>
Json chips(const std::vector<Stamp>& stamps, const velk::TimestampChips::Layout& layout,
           const std::function<double(const Stamp&)>& start) {
    Json out = Json::array();
    // The layout decides how many chips show; its count must not exceed the stamps it was made
    // for, as the index is not checked.
    for (int i = 0; i < layout.shown; ++i) out.push_back(velk::Format::timestamp(start(stamps[static_cast<std::size_t>(i)])));
    if (layout.button != velk::TimestampChips::Layout::Button::none) out.push_back(layout.title);
    return out;
}

std::string stateName(velk::FieldNoise::State state) {
    switch (state) {
    case velk::FieldNoise::State::none: return "none";
    case velk::FieldNoise::State::running: return "running";
    case velk::FieldNoise::State::active: return "active";
    }
    // Reached only by a value outside the enumerators; a new state needs its own case or it reads
    // as "none".
    return "none";
}

}  // namespace

void addFieldRecordingReport(Json& inspector, velk::InspectorView& inspectorView) {
    QWidget* window = inspectorView.widget();
    velk::FieldSectionsView* view = velk::FieldSectionsView::in(window);
    // Leaves before any key is set, so the report then has no "noise", "place", "species" or
    // "sounds" at all, not even empty ones.
    if (!view) return;
    // Rendered before its sections are read, as the noise view is below.
    view->renderNow();
    velk::FieldSections& sections = view->sections();
    velk::AppModel& model = view->model();

    // Stays null when the window has no noise view, which differs from a view whose state is
    // "none".
    Json noise = nullptr;
    if (velk::FieldNoiseView* noiseView = velk::FieldNoiseView::in(window)) {
        noiseView->renderNow();
        noise = Json{{"state", stateName(noiseView->shown().state)}, {"title", noiseView->shown().title}};
    }

    Json species = Json::array();
    // For any other content the array stays empty, so "species" is [] and not null.
    if (sections.speciesContent(model) == velk::FieldSpecies::Content::list) {
        for (const velk::SpeciesOccurrence& occurrence : sections.listedSpecies()) {
            const velk::SpeciesKind kind = velk::FieldSpecies::kindOf(sections.kinds(), occurrence.scientific);
            // The chips call names its stamp type because a lambda does not let the compiler
            // deduce Stamp from the std::function parameter; once named, the lambda converts.
            species.push_back(Json{
                {"common", occurrence.common},
                {"kind", std::string(velk::SpeciesKinds::name(kind))},
                {"confidence", velk::wholePercent(occurrence.best.confidence)},
                {"chips", chips<velk::TimeSpan>(occurrence.spans, sections.speciesChips(occurrence),
                                                [](const velk::TimeSpan& span) { return span.start; })}});
        }
    }

    Json sounds = Json::array();
    for (const velk::SoundOccurrence& occurrence : sections.shownSounds()) {
        sounds.push_back(Json{{"name", velk::SoundCategories::displayName(occurrence.name)},
                              {"total", velk::Format::duration(occurrence.total())},
                              {"chips", chips<velk::SoundStamp>(occurrence.stamps, sections.soundChips(occurrence),
                                                                [](const velk::SoundStamp& stamp) {
                                                                    return stamp.span.start;
                                                                })}});
    }

    // Set together at the end; the ordered JSON type keeps new keys in this order.
    inspector["noise"] = noise;
    inspector["place"] = sections.placeValues(model).button;
    inspector["species"] = species;
    inspector["sounds"] = sounds;
}

}  // namespace velkdev
