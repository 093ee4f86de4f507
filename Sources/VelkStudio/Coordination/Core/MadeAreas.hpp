#pragma once

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/Core/AreaNames.hpp"

namespace velk {

struct AppModelOptions;

// The areas made by a step registered in the area's own file (VELK_MADE_AREA)
// rather than by the root's constructor: such an area needs no member, no
// accessor and no make step in the root and no entry in any shared list.
// The root holds what the steps made, each area beside its adaptor.
class MadeAreas {
public:
    // What one step made; the area goes before the adaptor it was given.
    class Made {
    public:
        virtual ~Made() = default;
        void* part = nullptr;
    };
    using Step = std::unique_ptr<Made> (*)(AppModel& model, AppModelOptions& options);

    // An area made over its adaptor `host`, with the rest of its arguments.
    template <class Part, class Host, class... Arguments>
    static std::unique_ptr<Made> hold(std::unique_ptr<Host> host, Arguments&&... arguments) {
        auto made = std::make_unique<Held<Part, Host>>();
        made->host = std::move(host);
        made->area = std::make_unique<Part>(*made->host, std::forward<Arguments>(arguments)...);
        made->part = made->area.get();
        return made;
    }

    // Registers a step at static initialisation; the steps run in rank
    // order (ties by name). Returns the step's index.
    static std::size_t add(const char* name, int rank, Step step);
    // The part the step at `index` made in `model`; throws std::logic_error
    // while it is not made yet.
    static void* part(AppModel& model, std::size_t index);

    MadeAreas() = default;
    // Runs every registered step for `model`, in rank order; each area is
    // reachable as soon as it is made.
    void make(AppModel& model, AppModelOptions& options);
    // Gone in the reverse order of making.
    ~MadeAreas();
    MadeAreas(const MadeAreas&) = delete;
    MadeAreas& operator=(const MadeAreas&) = delete;

private:
    template <class Part, class Host>
    struct Held final : Made {
        std::unique_ptr<Host> host;
        std::unique_ptr<Part> area;
    };

    std::vector<std::unique_ptr<Made>> made_;  // by step index
    std::vector<std::size_t> order_;           // indexes in the order made
};

}  // namespace velk

// In the area's Link file, inside namespace velk, once its adaptor is
// declared: `VELK_MADE_AREA(JoinCoordinator, 30, [](AppModel& model,
// AppModelOptions&) { return MadeAreas::hold<JoinCoordinator>(
// std::make_unique<JoinLink>(model)); })`. Defines the area's access
// (`area<JoinCoordinator>(model)`) and names it among the areas.
#define VELK_MADE_AREA(Type, rank, ...)                                                              \
    namespace {                                                                                      \
    const std::size_t velkMadeArea_##Type = ::velk::MadeAreas::add(#Type, rank, __VA_ARGS__);        \
    }                                                                                                \
    template <>                                                                                      \
    Type& area<Type>(AppModel & model) {                                                             \
        return *static_cast<Type*>(::velk::MadeAreas::part(model, velkMadeArea_##Type));            \
    }                                                                                                \
    static const ::velk::AreaNames::Registrar velkAreaName_##Type(#Type);
