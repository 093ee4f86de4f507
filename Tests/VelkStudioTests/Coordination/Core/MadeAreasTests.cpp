// A test-only area made as any new area is: its host, coordinator and
// adaptor in one file, registered with VELK_MADE_AREA. No shared list, no
// member of the root and no adaptor in the root's hosts name it, yet every
// model has one, reached by its type.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "../ModelFixture.hpp"
#include "VelkStudio/Coordination/Core/AreaNames.hpp"
#include "VelkStudio/Coordination/Core/MadeAreas.hpp"
#include "VelkStudio/Coordination/Core/ModelHost.hpp"
#include "VelkStudio/Coordination/Core/ModelLink.hpp"
#include "VelkStudio/Coordination/Messages/MessagesCoordinator.hpp"

namespace velk {

namespace {

class ProbeHost : public ModelHost {
public:
    virtual MessagesCoordinator& messages() = 0;
};

class ProbeCoordinator {
public:
    explicit ProbeCoordinator(ProbeHost& host) : host(host), messagesAtStart(&host.messages()) { ++alive; }
    ~ProbeCoordinator() { --alive; }
    ProbeCoordinator(const ProbeCoordinator&) = delete;
    ProbeCoordinator& operator=(const ProbeCoordinator&) = delete;

    ProbeHost& host;
    // The areas made before it (the status line among them) are there
    // when the step runs.
    MessagesCoordinator* messagesAtStart;
    static inline int alive = 0;
};

class ProbeLink final : public ModelLink<ProbeHost> {
public:
    using ModelLink::ModelLink;
    MessagesCoordinator& messages() override { return area<MessagesCoordinator>(model_); }
};

}  // namespace

VELK_AREA(ProbeCoordinator);

VELK_MADE_AREA(ProbeCoordinator, 1000, [](AppModel& model, AppModelOptions&) {
    return MadeAreas::hold<ProbeCoordinator>(std::make_unique<ProbeLink>(model));
})

namespace {

class MadeAreasTest : public test::ModelFixture {};

TEST_F(MadeAreasTest, ARegisteredAreaIsMadeWithEveryModelAndGoesWithIt) {
    ASSERT_EQ(ProbeCoordinator::alive, 0);
    auto first = make();
    auto second = make();
    EXPECT_EQ(ProbeCoordinator::alive, 2);
    ProbeCoordinator& probe = area<ProbeCoordinator>(*first);
    EXPECT_NE(&probe, &area<ProbeCoordinator>(*second));
    EXPECT_EQ(probe.messagesAtStart, &area<MessagesCoordinator>(*first));
    EXPECT_TRUE(AreaNames::registered("ProbeCoordinator"));

    // Its adaptor answers the shared members from its own model.
    EXPECT_EQ(&probe.host.queue(), &queue);
    EXPECT_EQ(&probe.host.preferences(), preferences.get());
    probe.host.setStatusMessage("Probed.");
    EXPECT_EQ(area<MessagesCoordinator>(*first).statusMessage(), "Probed.");
    EXPECT_NE(area<MessagesCoordinator>(*second).statusMessage(), "Probed.");

    first.reset();
    EXPECT_EQ(ProbeCoordinator::alive, 1);
    second.reset();
    EXPECT_EQ(ProbeCoordinator::alive, 0);
}

}  // namespace
}  // namespace velk
