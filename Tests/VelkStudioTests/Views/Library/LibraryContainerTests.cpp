// The list area around the sample table on the offscreen platform, over a
// small library: the empty list's explanation and its buttons, the short
// form, the banner of a failed search and the searching indicators.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

#include <memory>
#include <string>
#include <vector>

#include "../../App/OffscreenApp.hpp"
#include "../../Coordination/ModelLibrary.hpp"
#include "../../Coordination/ModelRoot.hpp"
#include "VelkCore/State/Library/LibraryState.hpp"
#include "VelkStudio/Views/Library/LibraryContainer.hpp"
#include "VelkStudio/Views/Library/LibraryTable.hpp"
#include "VelkStudio/Coordination/Search/SearchCoordinator.hpp"
#include "VelkStudio/Coordination/EmptyLists/EmptyListsCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/AppEnvironment.hpp"

namespace velk {
namespace {

// Puts the list area into its empty, short and failed-search forms and checks both the description
// from shown() and the child widgets on screen. Tests change the filter or the search state,
// settle the library where its rows depend on the change, then call renderNow() before looking.
// Buttons are really clicked, and their effect is read back from LibraryState, which closes the
// loop from state to widget and back. The badge test at the end stands apart and needs neither
// library nor container.
struct ContainerFixture : testing::Test {
    static void SetUpTestSuite() { test::offscreenApplication(); }

    ContainerFixture() {
        library.addFiles({"A.wav", "B.wav"});
        // Two one-shots, so a kind button has something to offer.
        test::runSQL(library.file(), "UPDATE samples SET is_loop = 0");
        // Opened only after the SQL update, so the samples are loaded with their changed kind.
        library.open();
        container =
            std::make_unique<LibraryContainer>(test::environmentOf(*library.model), library.queue, table, nullptr);
        container->widget()->resize(900, 600);
        container->widget()->show();
        container->renderNow();
    }
    ~ContainerFixture() override {
        // The container goes first, as it was built on the table and on the library's model and
        // queue. Declaring it after both gives the same order.
        container.reset();
    }

    LibraryState& state() { return area<LibraryState>(*library.model); }
    void setFilter(const std::function<void(DescriptorFilter&)>& change) {
        DescriptorFilter filter = state().descriptorFilterValue();
        change(filter);
        state().setDescriptorFilter(filter);
        settle();
    }
    void settle() {
        library.settle();
        container->renderNow();
    }
    // Skips hidden buttons, so a non-null result also proves that the button is on screen.
    QPushButton* button(const QString& text) {
        for (QPushButton* found : container->widget()->findChildren<QPushButton*>())
            if (found->text() == text && found->isVisible()) return found;
        return nullptr;
    }

    test::ModelLibrary library;
    LibraryTable table;
    std::unique_ptr<LibraryContainer> container;
};

TEST_F(ContainerFixture, TheEmptyListsButtonsFixIt) {
    using Overlay = LibraryContainerShown::Overlay;
    EXPECT_EQ(container->shown().parts.overlay, Overlay::none);

    // Only loops: none, so the list explains itself and offers the kinds.
    setFilter([](DescriptorFilter& f) { f.setKind(DescriptorFilter::Kind::loop); });
    // Both samples are one-shots, so the loop filter leaves no rows. The overlay checks below mean
    // nothing unless this holds.
    ASSERT_TRUE(area<LibraryDataCoordinator>(*library.model).visibleRows().empty());
    // auto makes a copy, which later renders do not change; the checks further down therefore call
    // shown() again.
    auto shown = container->shown();
    EXPECT_EQ(shown.parts.overlay, Overlay::emptyLibraryState);
    EXPECT_FALSE(shown.compact);
    // Compared with the coordinator's title and not with a literal, so rewording it does not break
    // the test.
    EXPECT_EQ(shown.title, area<EmptyListsCoordinator>(*library.model).emptyListState().title);
    const auto counts = area<EmptyListsCoordinator>(*library.model).emptyListState().typeCounts;
    ASSERT_FALSE(counts.empty());
    for (const auto& count : counts) {
        QPushButton* kind = button(QString::fromStdString(title(count.kind)));
        ASSERT_NE(kind, nullptr) << title(count.kind);
        // A kind with no samples keeps its button but disabled: loops count 0 here, one-shots at
        // least 1.
        EXPECT_EQ(kind->isEnabled(), count.count >= 1) << title(count.kind);
    }
    QPushButton* loops = button(QString::fromStdString(title(DescriptorFilter::Kind::loop)));
    ASSERT_NE(loops, nullptr);
    EXPECT_FALSE(loops->isEnabled());
    QPushButton* oneShots = button(QString::fromStdString(title(DescriptorFilter::Kind::oneShot)));
    ASSERT_NE(oneShots, nullptr);
    EXPECT_TRUE(oneShots->isEnabled());
    oneShots->click();
    // The click reaches the state at once; only the overlay has to wait for settle().
    EXPECT_EQ(state().descriptorFilterValue().currentKind(), DescriptorFilter::Kind::oneShot);
    settle();
    EXPECT_EQ(container->shown().parts.overlay, Overlay::none);

    // Loops of a tempo: nothing of any kind, so no enabled kind.
    setFilter([](DescriptorFilter& f) {
        f.setKind(DescriptorFilter::Kind::loop);
        f.setBPM(90, 120);
    });
    ASSERT_NE(button("Clear Filters"), nullptr);

    // Too short for the full form: the short one, without its symbol.
    container->widget()->resize(900, 140);
    settle();
    EXPECT_TRUE(container->shown().compact);
    for (QLabel* symbol : container->widget()->findChildren<QLabel*>(QStringLiteral("emptyListSymbol")))
        EXPECT_FALSE(symbol->isVisible());

    // "Clear Filters" clears every filter.
    ASSERT_NE(button("Clear Filters"), nullptr);
    button("Clear Filters")->click();
    // Equality with a default filter covers the kind and the tempo together, so clearing just one
    // of them would fail.
    EXPECT_EQ(state().descriptorFilterValue(), DescriptorFilter());
    settle();
    EXPECT_EQ(container->shown().parts.overlay, Overlay::none);
}

TEST_F(ContainerFixture, AFailedSearchKeepsItsRowsUnderTheBanner) {
    // The failed state is set directly, with no search run. Library data is untouched, so
    // rendering is enough and settle() is not called.
    area<SearchCoordinator>(*library.model)
        .setSoundSearchState(SoundSearchState(SoundSearchState::Failed{"dog", "The search failed.", {}}));
    container->renderNow();
    const auto shown = container->shown();
    EXPECT_EQ(shown.parts.banner, "The search failed.");
    EXPECT_EQ(shown.parts.overlay, LibraryContainerShown::Overlay::none);
    QWidget* banner = container->widget()->findChild<QWidget*>(QStringLiteral("searchProblemBanner"));
    // The lookup goes by object name and the pointer is used again after the failure is cleared,
    // so the banner must be hidden then and not destroyed.
    ASSERT_NE(banner, nullptr);
    EXPECT_TRUE(banner->isVisible());
    // The message is also the accessible name, which lets a screen reader announce it.
    EXPECT_EQ(banner->accessibleName(), QStringLiteral("The search failed."));

    area<SearchCoordinator>(*library.model).setSoundSearchState(SoundSearchState());
    container->renderNow();
    EXPECT_FALSE(banner->isVisible());
}

TEST(UsageBadgeTest, TheBadgeLetsThePointerThroughAndShowsTheCount) {
    test::offscreenApplication();
    SearchingBadge searching;
    // With this attribute mouse events go to whatever lies beneath the badge.
    EXPECT_TRUE(searching.testAttribute(Qt::WA_TransparentForMouseEvents));
    UsageBadge badge(0);
    EXPECT_EQ(badge.text(), QStringLiteral("\u2013"));
    badge.setCount(4);
    EXPECT_EQ(badge.text(), QStringLiteral("4\u00d7"));
    // capsuleOpacity is dereferenced unchecked, so it must hold a value at a count of 4.
    EXPECT_NEAR(*badge.look().capsuleOpacity, 0.35, 1e-9);
}

}  // namespace
}  // namespace velk
