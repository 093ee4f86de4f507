#pragma once

// Included only by the model's own adaptor sources, as ModelLink.hpp.

#include "VelkStudio/Coordination/Core/ModelLink.hpp"
#include "VelkStudio/Coordination/Indexing/IndexingCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryOpeningCoordinator.hpp"

namespace velk {

// The model's answers to RecordEditHost, for adaptors of hosts deriving from it.
template <class... Hosts>
class RecordEditLink : public ModelLink<Hosts...> {
public:
    using ModelLink<Hosts...>::ModelLink;

    void mutate(std::int64_t id, const std::function<void(SampleRecord&)>& change) override {
        area<LibraryDataCoordinator>(this->model_).mutate(id, change);
    }
    void apply(const LibraryEdit& edit) override { area<LibraryDataCoordinator>(this->model_).apply(edit); }
    void reloadSamples(bool refreshing) override {
        area<LibraryOpeningCoordinator>(this->model_).reloadSamples(refreshing);
    }
    void startIndexing(const IndexingSchedule::Scan& scan) override {
        area<IndexingCoordinator>(this->model_).startIndexing(scan);
    }
    std::string samplesPhrase(std::int64_t count) const override {
        return LibraryDataCoordinator::samplesPhrase(count);
    }
};

}  // namespace velk
