/*
 * Checks how a card folder is listed, how one pass over a card reuses its listings, and how file
 * heads and paths are read. Each test builds a small card with CardBuilder and compares what the
 * lister returns with what was put there. SystemCardLister reads the real folders, while
 * FaultyCardLister stands beneath CachedCardLister to count the listings that reach it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "TestSupport/CardBuilder.hpp"
#include "VelkCore/Features/Devices/Cards/CardListing.hpp"

namespace velk {
namespace {

// Matches the name exactly, case included, and returns a copy, so the result does not depend on
// the listing passed in. An absent name gives nullopt, which is how the hidden file is shown to be
// left out.
std::optional<CardEntry> entryNamed(const CardListing& listing, const std::string& name) {
    const auto found = std::find_if(listing.entries.begin(), listing.entries.end(),
                                    [&](const CardEntry& entry) { return entry.name == name; });
    return found == listing.entries.end() ? std::nullopt : std::optional(*found);
}

TEST(CardListingTest, KindsWithoutFollowingLinksAndNoHiddenEntries) {
    test::CardBuilder card;
    card.folder("Kicks").file("a.wav", "12345").file(".hidden");
    card.link("toFolder", card / "Kicks").link("toFile", card / "a.wav");
    SystemCardLister lister;
    const CardListing listing = lister.list(card.volume(), false);
    // Five entries lie on the card. Kicks, a.wav and the two links are counted, and .hidden is
    // not.
    EXPECT_EQ(listing.entries.size(), 4U);
    EXPECT_EQ(entryNamed(listing, "Kicks")->kind, CardEntryKind::folder);
    EXPECT_EQ(entryNamed(listing, "a.wav")->kind, CardEntryKind::regularFile);
    EXPECT_EQ(entryNamed(listing, "a.wav")->size, std::nullopt);  // not asked
    EXPECT_EQ(entryNamed(listing, "toFolder")->kind, CardEntryKind::other);
    EXPECT_EQ(entryNamed(listing, "toFile")->kind, CardEntryKind::other);
    EXPECT_FALSE(entryNamed(listing, ".hidden"));
    EXPECT_EQ(entryNamed(lister.list(card.volume(), true), "a.wav")->size, 5);
    EXPECT_TRUE(lister.list(card / "missing", false).entries.empty());
    EXPECT_TRUE(lister.list(card / "a.wav", false).entries.empty());
}

TEST(CardListingTest, APassListsAFolderOnceAndAgainOnlyForSizes) {
    test::CardBuilder card;
    card.file("a.wav", "123");
    test::FaultyCardLister system;
    CachedCardLister pass(system);
    pass.list(card.volume(), false);
    pass.list(card.volume(), false);
    EXPECT_EQ(system.listings(), 1);
    // The listing kept from the first call holds no sizes, so asking for them costs a second
    // listing. That one also serves the later call without sizes, and the count stays at 2.
    EXPECT_EQ(entryNamed(pass.list(card.volume(), true), "a.wav")->size, 3);
    pass.list(card.volume(), false);
    EXPECT_EQ(system.listings(), 2);
}

TEST(CardListingTest, ReadHeadReadsNoMoreThanAsked) {
    test::CardBuilder card;
    card.file("big.txt", std::string(100'000, 'n'));
    std::int64_t size = 0;
    EXPECT_EQ(CardFiles::readHead(card / "big.txt", 512, &size), std::string(512, 'n'));
    EXPECT_EQ(size, 100'000);
    EXPECT_EQ(CardFiles::readHead(card / "missing.txt", 512), std::nullopt);
    // A folder has no head to read and gives nullopt, as a missing file does.
    EXPECT_EQ(CardFiles::readHead(card.volume(), 512), std::nullopt);
}

TEST(CardListingTest, FindIgnoringCaseNamesTheEntriesAsOnTheCard) {
    test::CardBuilder card;
    card.folder("Samples/KICKS");
    SystemCardLister lister;
    // The doubled and the trailing slash add no path component, and the result takes the card's
    // spelling, KICKS, over the typed one.
    EXPECT_EQ(CardFiles::findIgnoringCase(lister, card.volume(), "samples//kicks/"), card / "Samples/KICKS");
    EXPECT_EQ(CardFiles::findIgnoringCase(lister, card.volume(), ""), card.volume());
    EXPECT_EQ(CardFiles::findIgnoringCase(lister, card.volume(), "samples/snares"), std::nullopt);
}

}  // namespace
}  // namespace velk
