#pragma once

// Included only by the root's own sources: the model's side of each area's
// host interface, held apart from the root's header so that a new area adds
// its host here and nowhere else.

#include <memory>

#include "VelkStudio/Coordination/AppModel.hpp"

namespace velk {

class DrumsHost;
class EditorHost;
class InspectorHost;
class PlaybackHost;
class SidebarHost;
class ToolbarHost;
class WindowHost;

struct AppModel::Hosts {
    // Makes the adaptors of the areas the root makes itself; the others are
    // made by their areas' own steps (make*()).
    explicit Hosts(AppModel& model);
    ~Hosts();

    std::unique_ptr<SidebarHost> sidebar;
    std::unique_ptr<InspectorHost> inspector;
    std::unique_ptr<ToolbarHost> toolbar;
    std::unique_ptr<WindowHost> window;
    std::unique_ptr<PlaybackHost> playing;
    std::unique_ptr<EditorHost> editor;
    std::unique_ptr<DrumsHost> drums;
};

}  // namespace velk
