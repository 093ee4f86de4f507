/*
 * Turns the effects workbench's state into what the drawer, its cards and the add-effect menu
 * show. The functions keep no state of their own, so a caller asks again after a change. Slider
 * positions and parameter values convert through one shared maximum, so both directions agree as
 * long as they get the same step count.
 */
#include "VelkStudio/Composition/Editor/EffectsDrawerValues.hpp"

#include <algorithm>
#include <cmath>

#include "VelkCore/Features/Music/Effects/Catalog/PluginCatalog.hpp"
#include "VelkCore/Support/Text/LocaleNumber.hpp"
#include "VelkCore/Support/Text/NumberText.hpp"

namespace velk {

using Activity = EffectsControls::Activity;

EffectsDrawerLook effectsDrawerLook(const EffectsDrawerInputs& in) {
    const bool busy = in.phase != Activity::idle;
    const bool choosingTarget = in.phase == Activity::choosingBounceTarget;
    const bool playable = !busy && in.chainLength > 0 && in.sampleCount > 0;
    EffectsDrawerLook look;
    look.cardsEnabled = !busy;
    look.tailEnabled = !busy;
    look.rescanEnabled = !busy && !in.scanning;
    look.addEffectEnabled = look.rescanEnabled;
    look.previewEnabled = playable;
    look.bounceEnabled = playable;
    // Stop and close stay usable during the other activities, so a button reading "Cancel" can be
    // pressed while an effect loads or a bounce runs.
    look.stopEnabled = !choosingTarget;
    look.closeEnabled = !choosingTarget;
    look.stopTitle = busy ? "Cancel" : "Stop";
    look.bounceTitle = in.sampleCount < 2 ? "Bounce\u2026" : "Bounce All\u2026";
    if (in.bundleWithoutEffects) look.notice = EffectsDrawerValues::noticeText(*in.bundleWithoutEffects);
    if (in.chainLength == 0) look.hint = "Add an effect to audition sounds through it.";
    // A running scan hides the progress text; with neither, the status stays unset.
    if (in.scanning) {
        look.status = "Reading plug-ins\u2026";
    } else if (!in.progress.empty()) {
        look.status = in.progress;
    }
    return look;
}

EffectCardLook effectCardLook(const EffectChain& chain, const EffectSlot& slot) {
    EffectCardLook look;
    // Position is judged by id: in a chain A, B, C, slot A can only move later and C only earlier,
    // and a lone slot can do neither. The empty test must come first, because front() and back()
    // need an element.
    look.moveEarlier = chain.empty() || chain.front().id != slot.id;
    look.moveLater = chain.empty() || chain.back().id != slot.id;
    look.editorButton = slot.hasEditor;
    look.parameterSliders = !slot.hasEditor && !slot.parameters.empty();
    look.noParameters = !slot.hasEditor && slot.parameters.empty();
    look.bypassItem = slot.bypass ? "Enable Effect" : "Bypass Effect";
    return look;
}

namespace EffectsDrawerValues {

std::string bundleTitle(const std::filesystem::path& bundle) {
    // A path ending in a slash has an empty last component, so its stem would be empty too; the
    // slashes go first, and a lone "/" is kept.
    std::string path = bundle.native();
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return std::filesystem::path(path).stem().string();
}

std::string noticeText(const std::filesystem::path& bundle) {
    return "No audio effects were found in " + bundleTitle(bundle) +
           ". Another kind of plug-in will not work as an effect.";
}

std::string tailText(double seconds) { return NumberText::fixed(seconds, 1) + " s"; }

std::string percentText(double value) { return LocaleNumber::percent(value); }

int sliderMaximum(std::int64_t steps) {
    // The cap is applied in 64 bits before the cast, so a huge step count cannot overflow int.
    // Zero or negative counts get the continuous scale.
    return steps >= 1 ? static_cast<int>(std::min<std::int64_t>(steps, continuousSteps)) : continuousSteps;
}

int sliderPosition(double value, std::int64_t steps) {
    // Infinities and NaN become 0 here, since clamp would let NaN through to lround. With 3 steps,
    // 0.5 becomes 1.5 and rounds to position 2, which sliderValue reads back as about 0.667.
    const double limited = std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.0;
    return static_cast<int>(std::lround(limited * sliderMaximum(steps)));
}

double sliderValue(int position, std::int64_t steps) {
    const int maximum = sliderMaximum(steps);
    // The maximum is at least 1, so the division is defined for any step count.
    return static_cast<double>(std::clamp(position, 0, maximum)) / maximum;
}

// The result points into the caller's chain, so it must not be kept after that chain is changed or
// destroyed.
const EffectSlot* slotWithID(const EffectChain& chain, const std::string& id) {
    const auto found = std::find_if(chain.begin(), chain.end(), [&](const EffectSlot& s) { return s.id == id; });
    return found == chain.end() ? nullptr : &*found;
}

std::optional<EffectChain> replacingSlot(const EffectChain& chain, const EffectSlot& slot) {
    EffectChain changed = chain;
    const auto found = std::find_if(changed.begin(), changed.end(), [&](const EffectSlot& s) { return s.id == slot.id; });
    if (found == changed.end()) return std::nullopt;
    *found = slot;
    return changed;
}

}  // namespace EffectsDrawerValues

namespace AddEffectMenuValues {

std::vector<AddEffectMenuSection> sections(const std::vector<std::filesystem::path>& bundles,
                                           const PluginCatalog& catalog, bool showAll) {
    // Both sections start hidden, and the first visible bundle clears the flag. Without bundles a
    // section is dropped below.
    AddEffectMenuSection vst3{"VST3", {}, true};
    AddEffectMenuSection clap{"CLAP", {}, true};
    for (const std::filesystem::path& bundle : bundles) {
        // The temporary plug-in carries only the path, enough to ask for its format; whatever is
        // not CLAP lands under VST3.
        AddEffectMenuSection& section = VST3Plugin{bundle, {}, {}, PluginKind::unknown}.isCLAP() ? clap : vst3;
        const bool hidden = !catalog.isVisible(bundle, showAll);
        section.items.push_back({EffectsDrawerValues::bundleTitle(bundle), bundle, hidden});
        if (!hidden) section.hidden = false;
    }
    std::vector<AddEffectMenuSection> shown;
    for (AddEffectMenuSection* section : {&vst3, &clap}) {
        if (!section->items.empty()) shown.push_back(std::move(*section));
    }
    return shown;
}

std::string showAllLabel(bool showingAll) { return showingAll ? "Show Effects Only" : "Show All Plug-ins"; }

}  // namespace AddEffectMenuValues

}  // namespace velk
