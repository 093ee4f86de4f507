#pragma once

#include <cstdint>
#include <functional>

#include "VelkCore/Features/Audio/Descriptors/DescriptorFilter.hpp"
#include "VelkCore/Features/Library/List/Filtering/EmptyListState.hpp"
#include "VelkCore/Support/State/Observed.hpp"
#include "VelkCore/Support/State/ObservedField.hpp"
#include "VelkStudio/Composition/Window/WindowLayout.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"

namespace velk {

class WindowHost;
struct LibraryContainerInputs;
struct MainAreaInputs;
struct StatusBarInputs;

// The main window: its main area, the inspector's place, the status bar and
// the area around the sample list (banner, overlays, the empty list's
// buttons).
class WindowCoordinator {
public:
    explicit WindowCoordinator(WindowHost& host) : host_(host) {}
    WindowCoordinator(const WindowCoordinator&) = delete;
    WindowCoordinator& operator=(const WindowCoordinator&) = delete;

    VELK_OBSERVED_LIST()
    // Where the inspector shows: beside the list, floating, or hidden.
    VELK_OBSERVED_FIELD(InspectorLayout, inspectorLayout, setInspectorLayout)

    // A width of the whole window, reported a turn after the resize.
    void windowWidthChanged(double width);
    // Ctrl+I: shows a hidden inspector and hides a shown one, as the user's choice.
    void toggleInspector();
    // "Try Again": starts the plan that is there at the moment of the click.
    void retryDemo();
    // Downloading, verifying or copying the demo sounds.
    bool isDemoBusy() const;
    // What the main area and the status bar are decided from; reading them
    // inside a tracking follows every value they come from.
    MainAreaInputs mainAreaInputs() const;
    StatusBarInputs statusBarInputs() const;
    // The collection header's record lookup; none until collections are stored.
    std::function<bool(std::int64_t collectionID)> collectionExists;

    // ---- The area around the sample list: banner, overlays, badge.

    // What the container reads; observed state, so a tracked read of it
    // renders again on any change (the pool outline has its own signal).
    LibraryContainerInputs libraryContainerInputs() const;
    // The empty list's buttons: an offered action, or a kind of sound that
    // replaces only the kind of the library's filter.
    void performEmptyListAction(EmptyListState::Action action);
    void chooseEmptyListKind(DescriptorFilter::Kind kind);

private:
    WindowHost& host_;
};

VELK_AREA(WindowCoordinator);

}  // namespace velk
