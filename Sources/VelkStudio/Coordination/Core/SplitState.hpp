#pragma once

#include <string_view>
#include <utility>
#include <vector>

#include "VelkCore/Features/Recording/Split/SplitFlow.hpp"
#include "VelkCore/Support/State/Observed.hpp"

namespace velk {

// The split sheet's observable state: the split flow, idle at first. The
// split coordination adds the analysis and preview.
class SplitState {
public:
    const SplitFlow& flow() const { return flow_.get(); }
    bool isSheetOpen() const { return flow().isSheetOpen(); }
    // One change of the flow; observers are always told.
    template <class F>
    decltype(auto) modifyFlow(F&& change) {
        return flow_.modify(std::forward<F>(change));
    }

    std::vector<std::pair<std::string_view, const ObservedBase*>> observables() const { return {{"flow", &flow_}}; }

private:
    Observed<SplitFlow, Notify::always> flow_;
};

}  // namespace velk
