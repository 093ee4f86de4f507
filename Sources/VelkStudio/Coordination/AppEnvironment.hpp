#pragma once

#include "VelkStudio/Composition/InterfaceValues.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"

namespace velk {

class AppModel;
class CollectionsState;
class CrashReportState;
class DevicesState;
class DrumState;
class EditorState;
class FieldState;
class IndexingState;
class LibraryState;
class MapState;
class MelodyState;
class ModelState;
class PlaybackStore;
class SelectionState;
class SidebarState;
class SplitState;

// What the windows are given: the model and its observable state objects,
// in this order, so every view below a window finds what it reads by type.
struct AppEnvironment {
    // The environment of `model` (`AppModel::environment`), for code that
    // knows the root only by name.
    static AppEnvironment of(AppModel& model);

    AppModel& model;
    ModelState& modelState;
    IndexingState& indexingState;
    DevicesState& devices;
    MapState& map;
    LibraryState& libraryState;
    CollectionsState& collections;
    SidebarState& sidebar;
    SelectionState& selectionState;
    EditorState& editorState;
    FieldState& fieldState;
    DrumState& drums;
    MelodyState& melodyState;
    PlaybackStore& playbackStore;
    CrashReportState& crashReports;
    SplitState& split;

    // A coordinator or other part of the model by its type
    // (`env.area<SearchCoordinator>()`); see Core/Area.hpp.
    template <class Part>
    Part& area() const {
        return velk::area<Part>(model);
    }

    // The Settings window's tab, kept under "settings.tab" ("general" when
    // nothing or an unknown name is stored).
    SettingsTab settingsTab() const;
    void setSettingsTab(SettingsTab tab) const;
};

}  // namespace velk
