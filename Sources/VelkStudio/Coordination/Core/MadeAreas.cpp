/*
 * Collects area-making steps in one process-wide list, runs them for a model in rank order, and
 * destroys the results in reverse. A step's index, fixed at registration, also addresses its slot
 * in made_, so lookups don't depend on the making order. That order is kept apart, in order_.
 */
#include "VelkStudio/Coordination/Core/MadeAreas.hpp"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>

#include "VelkStudio/Coordination/AppModel.hpp"

namespace velk {

namespace {

struct Registered {
    std::string_view name;
    int rank;
    MadeAreas::Step step;
};

std::vector<Registered>& registry() {
    // Built on first call, so static initialisers in other files can register in whatever order
    // they run.
    static std::vector<Registered> steps;
    return steps;
}

}  // namespace

std::size_t MadeAreas::add(const char* name, int rank, Step step) {
    registry().push_back({name, rank, step});
    return registry().size() - 1;
}

void* MadeAreas::part(AppModel& model, std::size_t index) {
    const MadeAreas* areas = model.madeAreas_.get();
    if (!areas || index >= areas->made_.size() || !areas->made_[index]) {
        throw std::logic_error("The area " + std::string(registry().at(index).name) + " is not made yet.");
    }
    return areas->made_[index]->part;
}

void MadeAreas::make(AppModel& model, AppModelOptions& options) {
    const auto& steps = registry();
    order_.resize(steps.size());
    for (std::size_t i = 0; i < order_.size(); ++i) order_[i] = i;
    std::sort(order_.begin(), order_.end(), [&](std::size_t a, std::size_t b) {
        // Ranks 30, 10, 20 at indexes 0, 1, 2 give order_ 1, 2, 0.
        return std::tie(steps[a].rank, steps[a].name) < std::tie(steps[b].rank, steps[b].name);
    });
    made_.resize(steps.size());
    for (const std::size_t index : order_) made_[index] = steps[index].step(model, options);
}

MadeAreas::~MadeAreas() {
    // Slots left null by a step that threw are harmless to reset.
    for (auto index = order_.rbegin(); index != order_.rend(); ++index) made_[*index].reset();
}

}  // namespace velk
