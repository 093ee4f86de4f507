/*
 * Checks what the library shows around its list for a given state, how a kind button changes the
 * filter, and how the usage badge looks. The three are plain functions of their inputs, so each
 * test builds a value, calls one function and compares the result.
 */
#include <gtest/gtest.h>

#include "VelkStudio/Composition/Library/LibraryContainerValues.hpp"

namespace velk {
namespace {

using Overlay = LibraryContainerShown::Overlay;

TEST(LibraryContainerValuesTest, WhatShowsAroundTheList) {
    struct Case {
        const char* what;
        LibraryContainerInputs in;
        Overlay overlay;
        bool badge;
    };
    // Starts from default inputs and applies one change, so each case names only what differs. By
    // default the rows are empty and nothing is running, which is why the unchanged inputs give
    // the empty library state.
    const auto in = [](auto change) {
        LibraryContainerInputs made;
        change(made);
        return made;
    };
    // With no rows, a pending search comes before indexing, and indexing or opening comes before
    // the explanation, so a library still filling up is not called empty. Once there are rows, a
    // pending search shows only the badge and leaves them visible.
    const std::vector<Case> cases{
        {"empty and settled: the explanation", in([](auto&) {}), Overlay::emptyLibraryState, false},
        {"empty while indexing: a blank table", in([](auto& i) { i.indexing = true; }), Overlay::blank, false},
        {"empty while opening: a blank table", in([](auto& i) { i.libraryOpening = true; }), Overlay::blank, false},
        {"empty and pending: searching, no badge",
         in([](auto& i) { i.searchPending = i.indexing = true; }), Overlay::searching, false},
        {"rows and pending: the badge only",
         in([](auto& i) {
             i.rowsEmpty = false;
             i.searchPending = true;
         }),
         Overlay::none, true},
        {"a pool with folders and no samples: its folder rows",
         in([](auto& i) { i.poolHasFolders = true; }), Overlay::none, false},
        {"places mode: the places state", in([](auto& i) { i.placesMode = true; }), Overlay::emptyPlacesState, false},
        {"rows: nothing over them", in([](auto& i) { i.rowsEmpty = false; }), Overlay::none, false},
    };
    for (const auto& c : cases) {
        const auto shown = libraryContainerShown(c.in);
        EXPECT_EQ(shown.overlay, c.overlay) << c.what;
        EXPECT_EQ(shown.badge, c.badge) << c.what;
        // None of these cases has a failed search, and only that brings the banner.
        EXPECT_EQ(shown.banner, std::nullopt) << c.what;
    }

    // The first description search waits for the listening model's load and says so.
    for (const bool rowsEmpty : {true, false}) {
        // The wording must be the same with and without rows; only the state of the model changes
        // it.
        LibraryContainerInputs pending;
        pending.searchPending = true;
        pending.rowsEmpty = rowsEmpty;
        EXPECT_EQ(libraryContainerShown(pending).searchingText, "Searching\u2026");
        pending.modelGettingReady = true;
        EXPECT_EQ(libraryContainerShown(pending).searchingText, "Getting the listening model ready\u2026");
    }

    // A failed search: the banner above the rows it kept.
    LibraryContainerInputs failed;
    failed.failedSearch = "The model could not be loaded.";
    failed.rowsEmpty = false;
    // Comparing the whole value also checks that neither an overlay nor a badge covers the kept
    // rows.
    EXPECT_EQ(libraryContainerShown(failed),
              (LibraryContainerShown{"The model could not be loaded.", Overlay::none, false, ""}));
}

TEST(LibraryContainerValuesTest, AKindButtonChangesOnlyTheKind) {
    DescriptorFilter filter;
    filter.setKind(DescriptorFilter::Kind::loop);
    filter.setBPM(90, 120);
    filter.setCategory("Kick");
    // Returns a changed copy; the filter itself stays as it was and serves as the reference below.
    const DescriptorFilter chosen = withKind(filter, DescriptorFilter::Kind::oneShot);
    EXPECT_EQ(chosen.currentKind(), DescriptorFilter::Kind::oneShot);
    DescriptorFilter rest = chosen;
    // With the kind set back, the copy must equal the first filter. This shows that the tempo
    // range and the category survived, and it also covers fields that the test does not name.
    rest.setKind(DescriptorFilter::Kind::loop);
    EXPECT_EQ(rest, filter);
}

TEST(LibraryContainerValuesTest, UsageBadgeGrowsMoreOpaqueUpToNineUses) {
    // The expected opacities follow 0.15 + 0.05 per use: 0.2 for 1, 0.3 for 3 and 0.6 for 9, where
    // it stops, so 100 uses look like 9. Zero and negative counts show a dash without a capsule.
    const std::vector<std::pair<std::int64_t, UsageBadgeLook>> cases{
        {0, {"\u2013", std::nullopt}}, {-3, {"\u2013", std::nullopt}}, {1, {"1\u00d7", 0.2}},
        {3, {"3\u00d7", 0.3}},        {9, {"9\u00d7", 0.6}},          {100, {"100\u00d7", 0.6}},
    };
    for (const auto& [count, look] : cases) {
        const auto made = UsageBadgeLook::of(count);
        EXPECT_EQ(made.text, look.text) << count;
        // Stops the test on a mismatch, because the value is read below and reading an empty
        // optional is undefined.
        ASSERT_EQ(made.capsuleOpacity.has_value(), look.capsuleOpacity.has_value()) << count;
        if (look.capsuleOpacity) {
            EXPECT_NEAR(*made.capsuleOpacity, *look.capsuleOpacity, 1e-9) << count;
        }
    }
}

}  // namespace
}  // namespace velk
