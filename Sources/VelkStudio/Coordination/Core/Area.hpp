#pragma once

// In an area's header, inside namespace velk after the class: `VELK_AREA(SearchCoordinator);`.
#define VELK_AREA(Type) \
    template <>         \
    Type& area<Type>(AppModel & model)

namespace velk {

class AppModel;

// A long-lived part the root makes (a coordinator, a state object, the
// services), reached by its type: `area<SearchCoordinator>(model)`. A file
// that uses an area includes that area's header and this one, never the
// root's, so a new area rebuilds only the files that use it.
//
// An area's header declares its access with VELK_AREA; the root defines it
// where it makes the area (VELK_AREA_OF, Core/AreaAccess.hpp).
template <class Part>
Part& area(AppModel& model);

class AppPlatform;
class AppServices;
class CollectionsState;
class DevicesState;
class DrumState;
class EditorState;
class EffectsControls;
class FieldState;
class IndexingState;
class LibraryState;
class MainQueue;
class MapState;
class MelodyState;
class ModelState;
class PlaybackStore;
class Preferences;
class SamplePlayerControls;
class SelectionState;
struct LibraryCache;

// The root's own parts whose headers live below the coordination layer.
VELK_AREA(MainQueue);
VELK_AREA(AppServices);
VELK_AREA(LibraryCache);
VELK_AREA(ModelState);
VELK_AREA(AppPlatform);
VELK_AREA(Preferences);
VELK_AREA(SamplePlayerControls);
VELK_AREA(EffectsControls);
VELK_AREA(CollectionsState);
VELK_AREA(DevicesState);
VELK_AREA(DrumState);
VELK_AREA(EditorState);
VELK_AREA(FieldState);
VELK_AREA(IndexingState);
VELK_AREA(LibraryState);
VELK_AREA(MapState);
VELK_AREA(MelodyState);
VELK_AREA(PlaybackStore);
VELK_AREA(SelectionState);

// True while a job the root holds has not returned (tests and drivers wait
// on it).
bool hasRunningJobs(const AppModel& model);

}  // namespace velk
