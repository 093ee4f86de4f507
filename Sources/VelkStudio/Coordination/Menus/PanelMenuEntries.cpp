/*
 * Registers the View menu's inspector command and the toggles that mirror the toolbar's panels and
 * switches. The reader copies the toolbar, inspector and editor activity into PanelMenuFacts, from
 * which titles, check marks and enabled rules are drawn. The actions do not use that copy: they
 * ask the toolbar or window coordinator again and change the state there, so menu and toolbar
 * cannot drift apart.
 */
#include "VelkStudio/Coordination/Menus/PanelMenuEntries.hpp"

#include "VelkStudio/Composition/Window/ToolbarValues.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Composition/Editor/EffectsControls.hpp"
#include "VelkStudio/Coordination/Menus/MenuRegistry.hpp"
#include "VelkStudio/Coordination/Toolbar/ToolbarCoordinator.hpp"
#include "VelkStudio/Coordination/Window/WindowCoordinator.hpp"

namespace velk {

namespace {

using namespace MenuKeys;

const PanelMenuFacts& panels(const MenuFacts& facts) { return facts.get<PanelMenuFacts>(); }

// The View menu's toggles are the toolbar's: one state, one rule for when they can act.
MenuEntry toolbarToggle(std::string id, int group, int order, std::string title, std::optional<MenuKey> key,
                        SecondaryControlID control, bool PanelMenuFacts::*on, bool needsPanels) {
    // `on` is a pointer to member: it names the fact whose value becomes the check mark, so one
    // builder serves five toggles. `control` names the matching toolbar control and must belong to
    // the same panel, or the mark would show one state and the action flip another.
    return {.id = std::move(id), .menu = "View", .group = group, .order = order, .kind = MenuItem::Kind::toggle,
            .title = std::move(title), .key = std::move(key),
            .enabled = [needsPanels](const MenuFacts& facts) {
                // Effects, drums and melody pass true and are disabled while a bounce target is
                // being chosen. Match Loudness and Autoplay pass false, so that fact does not
                // touch them.
                return !needsPanels || !panels(facts).choosingBounceTarget;
            },
            .checked = [on](const MenuFacts& facts) { return panels(facts).*on; },
            .perform = [control](AppModel& model, const std::string&) {
                auto& toolbar = area<ToolbarCoordinator>(model);
                // The facts may be older than the click, so both the disabled check and the value
                // to flip come from the live toolbar.
                if (!toolbar.secondaryControlIsDisabled(control))
                    toolbar.setSecondaryControl(control, !toolbar.secondaryControlIsOn(control));
            },
            .canPerform = [control](AppModel& model) {
                return !area<ToolbarCoordinator>(model).secondaryControlIsDisabled(control);
            }};
}

void registerPanelMenus() {
    MenuRegistry::addFactsReader([](MenuFacts& facts, AppModel& model) {
        // Hides the function `panels` within this reader; the reference is to the struct being
        // filled.
        auto& panels = facts.edit<PanelMenuFacts>();
        const auto& toolbar = area<ToolbarCoordinator>(model);
        panels.inspectorShown = area<WindowCoordinator>(model).inspectorLayout().isShown();
        panels.effectsOpen = toolbar.secondaryControlIsOn(SecondaryControlID::effects);
        panels.drumsOpen = toolbar.secondaryControlIsOn(SecondaryControlID::drumMachine);
        panels.melodyOpen = toolbar.secondaryControlIsOn(SecondaryControlID::melody);
        panels.matchLoudness = toolbar.secondaryControlIsOn(SecondaryControlID::matchLoudness);
        panels.autoplay = toolbar.secondaryControlIsOn(SecondaryControlID::autoplay);
        panels.choosingBounceTarget =
            area<EffectsControls>(model).activity() == EffectsControls::Activity::choosingBounceTarget;
    });

    // An action rather than a toggle: the state shows in the title, which is worked out from the
    // facts at each build, and there is no check mark.
    MenuRegistry::add({.id = "toggleInspector", .menu = "View", .group = 100, .order = 10,
                       .titled = [](const MenuFacts& facts) {
                           return std::string(panels(facts).inspectorShown ? "Hide Inspector" : "Show Inspector");
                       },
                       .key = cmd("I"),
                       .perform = [](AppModel& model, const std::string&) {
                           area<WindowCoordinator>(model).toggleInspector();
                       }});
    // The three panels share group 300 and the two switches below share group 400, so a separator
    // falls between them when both groups show something.
    MenuRegistry::add(toolbarToggle("showEffects", 300, 10, "Show Effects", std::nullopt, SecondaryControlID::effects,
                                    &PanelMenuFacts::effectsOpen, true));
    MenuRegistry::add(toolbarToggle("showDrums", 300, 20, "Show Drum Machine", cmdShift("D"),
                                    SecondaryControlID::drumMachine, &PanelMenuFacts::drumsOpen, true));
    MenuRegistry::add(toolbarToggle("showMelody", 300, 30, "Show Melody", cmdShift("M"), SecondaryControlID::melody,
                                    &PanelMenuFacts::melodyOpen, true));
    MenuRegistry::add(toolbarToggle("matchLoudness", 400, 10, "Match Loudness", std::nullopt,
                                    SecondaryControlID::matchLoudness, &PanelMenuFacts::matchLoudness, false));
    MenuRegistry::add(toolbarToggle("autoplay", 400, 20, "Autoplay", std::nullopt, SecondaryControlID::autoplay,
                                    &PanelMenuFacts::autoplay, false));
}

}  // namespace

// Runs the registration once during static initialisation; its place relative to the other menu
// files is not fixed, and the group and order numbers make up for that.
VELK_MENU_ENTRIES(registerPanelMenus);

}  // namespace velk
