#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "VelkCore/Support/Concurrency/BackgroundTask.hpp"

namespace velk {

class AppServices;
class EmbeddingProvider;
class LibraryState;
class MainQueue;
class MapState;
class ModelPacksCoordinator;
class ModelState;
class SampleTable;
class SelectionState;
struct AnalysisSnapshot;
struct SidebarSelection;

// What the search field, sound search, similar sounds, the sweep and the
// record button need of the application model. The model implements it.
class SearchHost {
public:
    virtual ~SearchHost() = default;

    // Held weakly by work that may outlive the model.
    virtual std::weak_ptr<void> lifetime() = 0;
    virtual MainQueue& queue() = 0;
    // The open store, the searchers, the recorder and the caption writer.
    virtual AppServices& services() = 0;
    virtual LibraryState& library() = 0;
    virtual SelectionState& selection() = 0;
    virtual MapState& map() = 0;
    virtual ModelState& modelState() = 0;
    // The listening-model offer and the download prompts; none where the
    // search runs alone (tests), which then only notes the offer's calls.
    virtual ModelPacksCoordinator* modelPacks() { return nullptr; }

    // Tracked reads of the library's records, its analysis and its list.
    virtual const SampleTable& sampleByID() = 0;
    virtual std::shared_ptr<const AnalysisSnapshot> snapshot() = 0;
    virtual bool hasVisibleRows() = 0;
    // The installed listening model; none without one.
    virtual std::shared_ptr<const EmbeddingProvider> embedder() = 0;

    // Rebuilds and publishes the lists.
    virtual void refilter() = 0;
    // Silences what the application plays before a microphone take, so the
    // take does not search for it: the preview is cancelled, the player
    // fades out and the effects audition stops.
    virtual void stopPlaybackForRecording() = 0;
    virtual void select(std::optional<std::int64_t> id, bool play, bool keepSweep, bool keepSelection) = 0;
    virtual void selectSidebar(const SidebarSelection& selection) = 0;

    // The error road.
    virtual void setErrorMessage(std::optional<std::string> message) = 0;
    virtual void show(const std::exception& error, const std::string& sentence) = 0;
    // Work that reads the open store: held until it ends, so the model never
    // goes before it.
    virtual void holdStoreTask(TaskHandle task) = 0;
};

}  // namespace velk
