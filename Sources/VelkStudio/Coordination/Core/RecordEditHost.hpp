#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "VelkCore/Features/Library/Indexing/IndexingSchedule.hpp"
#include "VelkStudio/Coordination/Core/ModelHost.hpp"

namespace velk {

struct LibraryEdit;
struct SampleRecord;

// What areas that change library records take from the model, which keeps
// the records, the lists built from them and the background passes.
class RecordEditHost : public ModelHost {
public:
    // One in-memory record changed, and what a change forces on the lists.
    virtual void mutate(std::int64_t id, const std::function<void(SampleRecord&)>& change) = 0;
    virtual void apply(const LibraryEdit& edit) = 0;
    // Asks for a new library snapshot.
    virtual void reloadSamples(bool refreshing) = 0;
    virtual void startIndexing(const IndexingSchedule::Scan& scan) = 0;
    // "2 samples": the count phrase that ends step names.
    virtual std::string samplesPhrase(std::int64_t count) const = 0;
};

}  // namespace velk
