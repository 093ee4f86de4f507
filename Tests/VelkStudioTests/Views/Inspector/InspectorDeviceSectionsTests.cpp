// Which device sections the one-sample inspector shows: the owned device's
// settings for a sample on this computer, the card's own settings for a
// sample on a card of a device with settings, and nothing on a card of a
// device without them.

#include <gtest/gtest.h>

#include <QWidget>

#include <memory>
#include <string>
#include <vector>

#include "../../App/OffscreenApp.hpp"
#include "../../Coordination/ModelLibrary.hpp"
#include "TestSupport/CardVolumes.hpp"
#include "VelkCore/State/Library/SelectionState.hpp"
#include "VelkCore/Storage/Store/Areas/Roots/LibraryRoots.hpp"
#include "VelkCore/Support/Concurrency/CancelToken.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkCore/State/Devices/DevicesState.hpp"
#include "VelkStudio/Coordination/Indexing/StoreIndexingWork.hpp"
#include "VelkStudio/Coordination/Devices/DevicesCoordinator.hpp"
#include "VelkStudio/Coordination/Focus/FocusCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryOpeningCoordinator.hpp"
#include "VelkStudio/Views/Inspector/InspectorView.hpp"

namespace velk {
namespace {

// One file to put on the card, as a path below the card's root, and the name its library record is
// expected to have, without the extension.
struct Card {
    const char* file;
    const char* sample;
};

// A library sample "a" and, when given, one card whose sample is listed.
struct InspectorDevicesFixture {
    // The steps run in the order the inspector needs them: card contents and volumes, then the
    // opened library, the published drives, the card's files synced into the store, the reloaded
    // samples, and the view last.
    explicit InspectorDevicesFixture(std::optional<Card> card) {
        test::offscreenApplication();
        library.addFiles({"a.wav"});
        if (card) {
            squid.file(card->file, "RIFF");
            library.volumes = test::cardVolumes(squid, {test::removableCardFacts(squid, "CARD", "CARD-ID")});
        }
        AppModel& model = library.open();
        auto& drives = area<DevicesCoordinator>(model);
        // Waiting for idle work alone could succeed before the first look at the drives has
        // started, so a first publish is required as well.
        EXPECT_TRUE(test::pumpUntil(library.queue, [&] { return drives.publishCount() > 0 && !drives.hasWorkInFlight(); }));
        LibraryStore& store = *area<AppServices>(model).store;
        CancelToken token;
        // The sync is a direct call that writes to the store without telling the model, so the
        // reload that follows is what makes the card's sample appear among the records.
        for (const RootRecord& root : store.rootFolders().transientRoots())
            StoreIndexingWork::syncRoot(root, store, token, [] { return false; }, [](std::int64_t) {});
        area<LibraryOpeningCoordinator>(model).reloadSamples(true);
        library.settle();
        auto* made = InspectorView::make(model, library.queue, nullptr);
        // The view is made without a parent, so the fixture takes its widget; the plain pointer is
        // borrowed and is valid as long as that widget lives.
        owner.reset(made->widget());
        view = made;
    }

    // Selects the sample with this name and returns the device sections drawn for it. An id of 0
    // means no record matched, and with equal names the last record would win, which is why the
    // fixture uses "a" and "kick".
    std::vector<DeviceSectionShown> sectionsOf(const std::string& name) {
        std::int64_t id = 0;
        for (const auto& record : area<LibraryDataCoordinator>(*library.model).sampleByID().records())
            if (record.name == name) id = record.id;
        EXPECT_NE(id, 0) << name;
        area<FocusCoordinator>(*library.model).select(id, false, false, false);
        library.settle();
        view->renderNow();
        EXPECT_EQ(view->shown().state, InspectorState::one) << name;
        return view->shown().deviceSections;
    }

    test::CardBuilder squid;
    test::ModelLibrary library;
    // Declared after the library so that it is destroyed first, while the model behind the view
    // still exists.
    std::unique_ptr<QWidget> owner;
    InspectorView* view = nullptr;
};

TEST(InspectorDeviceSectionsTest, AnOwnedDeviceShowsOneCollapsedSectionForALibrarySample) {
    InspectorDevicesFixture fixture(std::nullopt);
    EXPECT_TRUE(fixture.sectionsOf("a").empty());
    // The empty result just before is the baseline: with the same sample and view, ownership is
    // the one thing that changes.
    area<DevicesCoordinator>(*fixture.library.model).setDeviceOwned(DeviceProfile::squidSalmple().id, true);
    const auto sections = fixture.sectionsOf("a");
    ASSERT_EQ(sections.size(), 1u);
    EXPECT_EQ(sections[0].title, "Squid Settings");
    EXPECT_FALSE(sections[0].open);
    // The rows are present even while the section is collapsed, one for each parameter of the
    // device.
    EXPECT_EQ(sections[0].rows.size(), SampleParameterSpec::squidSalmple().parameters.size());
}

TEST(InspectorDeviceSectionsTest, ACardSampleShowsTheCardsOwnSettingsOrNothing) {
    struct Case {
        Card card;
        std::vector<std::string> titles;
    };
    // Both cards hold a "kick" and the device is owned in both cases, so the folder layout is what
    // decides between one section and none.
    for (const auto& test : std::vector<Case>{{{"ALM022/Bank 1/1/kick.wav", "kick"}, {"Squid Settings on the Card"}},
                                              {{"SAMPLES/Kicks/kick.wav", "kick"}, {}}}) {
        InspectorDevicesFixture fixture(test.card);
        area<DevicesCoordinator>(*fixture.library.model).setDeviceOwned(DeviceProfile::squidSalmple().id, true);
        // Without this check the second case, which expects no titles, could pass merely because
        // the card was never found.
        ASSERT_EQ(area<DevicesState>(*fixture.library.model).drives().size(), 1u) << test.card.file;
        std::vector<std::string> titles;
        for (const auto& section : fixture.sectionsOf(test.card.sample)) titles.push_back(section.title);
        EXPECT_EQ(titles, test.titles) << test.card.file;
    }
}

}  // namespace
}  // namespace velk
