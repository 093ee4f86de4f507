#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "VelkCore/Features/Music/Effects/EffectSlot.hpp"
#include "VelkStudio/Composition/Editor/EffectsControls.hpp"

namespace velk {

struct PluginCatalog;

// What the effects drawer shows and which of its controls work, from the
// workbench's state alone.
struct EffectsDrawerInputs {
    EffectsControls::Activity phase = EffectsControls::Activity::idle;
    bool scanning = false;
    std::size_t chainLength = 0;
    std::size_t sampleCount = 0;
    std::optional<std::filesystem::path> bundleWithoutEffects;
    std::string progress;
};

struct EffectsDrawerLook {
    bool cardsEnabled = false;
    bool tailEnabled = false;
    bool rescanEnabled = false;
    bool addEffectEnabled = false;
    bool previewEnabled = false;
    bool stopEnabled = false;
    bool closeEnabled = false;
    bool bounceEnabled = false;
    std::string stopTitle;
    std::string bounceTitle;
    std::optional<std::string> notice;
    // Shown in place of the cards while the chain is empty.
    std::optional<std::string> hint;
    std::optional<std::string> status;

    bool operator==(const EffectsDrawerLook&) const = default;
};

EffectsDrawerLook effectsDrawerLook(const EffectsDrawerInputs& inputs);

// What one effect card offers, by where its slot stands in the chain.
struct EffectCardLook {
    bool moveEarlier = false;
    bool moveLater = false;
    // Plug-ins with an editor of their own show no sliders.
    bool editorButton = false;
    bool parameterSliders = false;
    bool noParameters = false;
    std::string bypassItem;  // the context menu's fourth item

    bool operator==(const EffectCardLook&) const = default;
};

EffectCardLook effectCardLook(const EffectChain& chain, const EffectSlot& slot);

namespace EffectsDrawerValues {

inline constexpr int continuousSteps = 10'000;

// A bundle's file name without its extension ("/p/Tape.vst3/": "Tape").
std::string bundleTitle(const std::filesystem::path& bundle);
std::string noticeText(const std::filesystem::path& bundle);
// "%.1f s", never in the locale's digits.
std::string tailText(double seconds);
// A parameter's value as the locale writes a whole percentage.
std::string percentText(double value);
// The slider of a parameter: its steps when it has some, else fine enough
// to move continuously.
int sliderMaximum(std::int64_t steps);
int sliderPosition(double value, std::int64_t steps);
double sliderValue(int position, std::int64_t steps);

// The chain element with that id, if the chain still holds it.
const EffectSlot* slotWithID(const EffectChain& chain, const std::string& id);
// The chain with the element of `slot`'s id replaced by it; none when the
// chain no longer holds that id.
std::optional<EffectChain> replacingSlot(const EffectChain& chain, const EffectSlot& slot);

}  // namespace EffectsDrawerValues

// The add-effect menu: a section per kind of bundle, each bundle an item.
struct AddEffectMenuItem {
    std::string title;
    std::filesystem::path bundle;
    bool hidden = false;
    bool operator==(const AddEffectMenuItem&) const = default;
};

struct AddEffectMenuSection {
    std::string title;  // "VST3" or "CLAP"
    std::vector<AddEffectMenuItem> items;
    // Every item of the section is hidden.
    bool hidden = false;
    bool operator==(const AddEffectMenuSection&) const = default;
};

namespace AddEffectMenuValues {

inline constexpr const char* noPlugins = "No VST3 or CLAP plugins installed";

// Sections with no bundle are left out; the same bundles give the same
// items in the same order whatever `showAll` is, so an open menu can take
// the hidden flags of a new answer in place.
std::vector<AddEffectMenuSection> sections(const std::vector<std::filesystem::path>& bundles,
                                           const PluginCatalog& catalog, bool showAll);
// The last row names what a click on it will do.
std::string showAllLabel(bool showingAll);

}  // namespace AddEffectMenuValues

}  // namespace velk
