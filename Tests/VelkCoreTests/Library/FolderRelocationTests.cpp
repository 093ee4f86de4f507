/*
 * Fills a library with roots and samples of known content, lays out other folders on disk and
 * checks which stored folder FolderRelocation::identify takes a picked folder for. The fixture's
 * identify opens a LibraryRelocationStore over the fixture's store and passes it on with the
 * resolved path; problemOf turns a thrown RelocationProblem into a value that can be compared. The
 * remaining tests take single steps by themselves: path containment, sampling, the bounded insert,
 * the audio check, the re-keying of selections and the derived counts.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "LibraryFixture.hpp"
#include "VelkCore/Features/Library/Relocation/FolderRelocation.hpp"
#include "VelkCore/Features/Library/Relocation/LibraryRelocationStore.hpp"

namespace velk {
namespace {

using Case = RelocationProblem::Case;

class FolderRelocationTest : public test::LibraryFixture {
protected:
    // `picked` is relative to the fixture's base folder, so "" stands for the base itself.
    // `expected` limits the search to one stored root.
    std::vector<RelocationCandidate> identify(const std::string& picked,
                                              std::optional<std::int64_t> expected = std::nullopt) {
        LibraryRelocationStore relocation(*store);
        return FolderRelocation::identify(path(picked), relocation, expected);
    }

    // The problem identify raises, or nothing when it returns.
    std::optional<RelocationProblem> problemOf(const std::string& picked,
                                               std::optional<std::int64_t> expected = std::nullopt) {
        // Only RelocationProblem is caught; any other exception leaves the helper and fails the
        // test. The candidates of a successful call are dropped.
        try {
            identify(picked, expected);
        } catch (const RelocationProblem& problem) {
            return problem;
        }
        return std::nullopt;
    }
};

TEST_F(FolderRelocationTest, MovedRootAndItsSubFoldersAreFoundByContent) {
    const auto root = addRoot("old/Library");
    addSample(root, "top.wav", "top");
    addSample(root, "Drums/k1.wav", "kick one");
    addSample(root, "Drums/Kicks/k2.wav", "kick two");
    addSample(root, "Drums/Kicks/k3.wav", "kick three");
    addSample(root, "Bass/b.wav", "bass");

    // The whole root, moved: matched at the same relative paths. A file with
    // the same content under another name matches nothing.
    put("new/Library/top.wav", "top");
    put("new/Library/Drums/k1.wav", "kick one");
    put("new/Library/Drums/Kicks/k2.wav", "kick two");
    put("new/Library/renamed.wav", "bass");
    // The candidate reads: root, sub-folder within it, stored path, samples stored there, samples
    // matched. Five are stored and three match, because k3.wav is absent and "bass" sits under a
    // name the library does not hold.
    EXPECT_EQ(identify("new/Library"),
              (std::vector<RelocationCandidate>{{root, "", path("old/Library"), 5, 3}}));

    put("moved/Drums/k1.wav", "kick one");
    put("moved/Drums/Kicks/k2.wav", "kick two");
    put("moved/Drums/Kicks/k3.wav", "kick three");
    // Paths are compared relative to the picked folder: Kicks/k2.wav fits the stored
    // Drums/Kicks/k2.wav only when "Drums/" is put in front, and that becomes the sub-folder. Only
    // the three samples below Drums count, not the root's five.
    EXPECT_EQ(identify("moved/Drums"),
              (std::vector<RelocationCandidate>{{root, "Drums/", path("old/Library/Drums"), 3, 3}}));
    // A trailing slash on the picked path makes no difference.
    EXPECT_EQ(identify("moved/Drums/Kicks/"),
              (std::vector<RelocationCandidate>{{root, "Drums/Kicks/", path("old/Library/Drums/Kicks"), 2, 2}}));
    EXPECT_EQ(identify("moved/Drums").front().id(), std::to_string(root) + "|Drums/");
    EXPECT_EQ(identify("moved/Drums").front().name(), "Drums");
}

TEST_F(FolderRelocationTest, CandidatesRankByMatchesThenFinderOrderAndAreCutToFive) {
    const auto pack10 = addRoot("old/Pack 10");
    const auto pack2 = addRoot("old/Pack 2");
    const auto partial = addRoot("old/Partial");
    // Both packs match two files and so tie. Pack 10 is added first, so neither order of adding
    // nor plain text order would put Pack 2 ahead.
    for (auto root : {pack10, pack2}) {
        addSample(root, "a.wav", "a");
        addSample(root, "b.wav", "b");
    }
    addSample(partial, "a.wav", "a");
    put("picked/a.wav", "a");
    put("picked/b.wav", "b");
    const auto candidates = identify("picked");
    ASSERT_EQ(candidates.size(), 3u);
    EXPECT_EQ(candidates[0].rootID, pack2);  // 2 before 10, by value
    EXPECT_EQ(candidates[1].rootID, pack10);
    EXPECT_EQ(candidates[2].rootID, partial);
    EXPECT_EQ(candidates[2].matchedCount, 1);

    // Four more roots with one match each make seven candidates, more than the limit.
    for (int i = 0; i < 4; ++i) addSample(addRoot("more/" + std::to_string(i)), "a.wav", "a");
    EXPECT_EQ(identify("picked").size(), FolderRelocation::candidateLimit);
}

TEST_F(FolderRelocationTest, ExpectedRoot) {
    const auto root = addRoot("old/Library");
    addSample(root, "Drums/k1.wav", "kick one");
    const auto empty = addRoot("old/Empty");
    put("picked/k1.wav", "kick one");
    put("text/readme.txt", "no audio here");

    // Its sounds match only as a sub-folder: that is not this root.
    EXPECT_EQ(problemOf("picked", root).value().which(), Case::nothingMatches);
    // A root without samples takes any readable folder.
    EXPECT_EQ(identify("text", empty), (std::vector<RelocationCandidate>{{empty, "", path("old/Empty"), 0, 0}}));
    // No root has the ID 999, which is reported as a problem of the stored folder, not as a failed
    // match.
    EXPECT_EQ(problemOf("picked", 999).value().which(), Case::storedFolderMissing);
}

TEST_F(FolderRelocationTest, PickedFoldersThatCannotBeUsed) {
    const auto root = addRoot("Library");
    makeFolder("Library/Sub");
    addSample(root, "Sub/x.wav", "x");
    put("file.wav", "x");
    put("unrelated/y.wav", "y");

    // `payload` is the name of the library folder that encloses the picked one; it stays empty for
    // the other cases.
    struct Row {
        const char* picked;
        Case expected;
        const char* payload;
    };
    const Row rows[] = {
        {"file.wav", Case::notAFolder, ""},
        {"absent", Case::notAFolder, ""},
        {"Library", Case::alreadyInLibrary, ""},
        {"Library/Sub", Case::insideLibrary, "Library"},
        {"", Case::alreadyInLibrary, ""},  // the parent of the added folder
        {"unrelated", Case::nothingMatches, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.picked);
        const auto problem = problemOf(row.picked);
        ASSERT_TRUE(problem);
        EXPECT_EQ(problem->which(), row.expected);
        EXPECT_EQ(problem->payload(), row.payload);
    }
    // The message is built from the payload, set in curly quotes.
    EXPECT_STREQ(problemOf("Library/Sub")->what(),
                 "That folder is inside \u201CLibrary\u201D, which is already in your library. Choose the folder you "
                 "moved itself.");
}

TEST_F(FolderRelocationTest, TheWholeFileSystemHoldsEveryRoot) {
    addSample(addRoot("Library"), "x.wav", "x");
    LibraryRelocationStore relocation(*store);
    // identify is called directly here because the fixture's helper would put the base folder in
    // front of the path.
    for (const char* picked : {"/", "//"}) {
        try {
            FolderRelocation::identify(picked, relocation, std::nullopt);
            ADD_FAILURE() << picked << " was accepted";
        } catch (const RelocationProblem& problem) {
            EXPECT_EQ(problem.which(), Case::alreadyInLibrary);
        }
    }
    EXPECT_EQ(FolderRelocation::libraryFolderProblem("/", "/any/root")->which(), Case::alreadyInLibrary);
    // Containment goes by whole path components: "/a/b" begins "/a/bc" as text but does not
    // contain it.
    EXPECT_EQ(FolderRelocation::libraryFolderProblem("/a/b", "/a/bc"), std::nullopt);  // a sibling, not inside
    EXPECT_EQ(FolderRelocation::libraryFolderProblem("/a", "/ab/c"), std::nullopt);
}

TEST_F(FolderRelocationTest, SamplingKeepsTheSmallestRelativePathsOfAudioFilesOnly) {
    std::vector<std::string> all;
    // Folders are made from J down to A, so a sampler that stopped at the first files created
    // would return the wrong ones.
    for (int folder = 0; folder < 10; ++folder) {
        for (int file = 0; file < 100; ++file) {
            char name[32];
            std::snprintf(name, sizeof name, "%c/%02d.wav", 'J' - folder, file);
            put(std::string("picked/") + name, "x");
            all.emplace_back(name);
        }
    }
    // Passed over: hidden names, links, other extensions.
    put("picked/.hidden.wav", "x");
    // The names to be passed over begin with "." or "0" and sort before "A/", so one let in by
    // mistake would show up in the sample.
    put("picked/.Hidden/0.wav", "x");
    put("picked/0.txt", "x");
    std::filesystem::create_symlink(base / "picked/A/00.wav", base / "picked/0link.wav");
    std::filesystem::create_directory_symlink(base / "picked/A", base / "picked/0dir");

    std::sort(all.begin(), all.end());
    // Expected are the 24 smallest of 1,000 paths, A/00.wav to A/23.wav, which also ties
    // fingerprintLimit to 24.
    const std::vector<std::string> expected(all.begin(), all.begin() + 24);
    const auto sampled = FolderRelocation::pickedAudioFiles(path("picked"), FolderRelocation::fingerprintLimit);
    EXPECT_EQ(sampled, expected);
    EXPECT_EQ(sampled.front(), "A/00.wav");
    EXPECT_EQ(sampled.back(), "A/23.wav");

    // A folder that cannot be read throws; an empty list would look like a folder without audio.
    EXPECT_THROW(FolderRelocation::pickedAudioFiles(path("absent"), 24), RelocationProblem);
}

TEST(FolderRelocationInsert, KeepsABoundedSortedListInComposedOrder) {
    std::vector<FolderRelocation::SampledPath> list;
    // With room for three, c, a and e fill the list as a, c, e. Then b goes in and pushes e out,
    // and d is refused because it sorts after the last entry, c.
    for (const char* path : {"c", "a", "e", "b", "d"}) FolderRelocation::insert(path, list, 3);
    std::vector<std::string> paths;
    for (const auto& entry : list) paths.push_back(entry.path);
    EXPECT_EQ(paths, (std::vector<std::string>{"a", "b", "c"}));

    // A decomposed "é" (e + U+0301) sorts as the composed one, after "ez".
    list.clear();
    // Compared as raw bytes, the decomposed name would fall between "ez" and "f", as its first
    // byte is a plain "e". Composed, it starts with byte 0xC3 and comes last.
    for (const char* path : {"e\u0301.wav", "ez.wav", "f.wav"}) FolderRelocation::insert(path, list, 5);
    EXPECT_EQ(list[0].path, "ez.wav");
    EXPECT_EQ(list[1].path, "f.wav");
    // Composition serves the ordering only; the stored path keeps the spelling it was given, which
    // is the one that opens the file.
    EXPECT_EQ(list[2].path, "e\u0301.wav");
}

TEST_F(FolderRelocationTest, AudioPresence) {
    put("audio/deep/down/x.flac", "x");
    put("text/a.txt", "x");
    put("hidden/.x.wav", "x");
    put("file.wav", "x");
    EXPECT_EQ(FolderRelocation::containsSupportedAudio(path("audio")), true);
    EXPECT_EQ(FolderRelocation::containsSupportedAudio(path("text")), false);
    EXPECT_EQ(FolderRelocation::containsSupportedAudio(path("hidden")), false);
    // A sound file passed as the folder itself does not count, and an absent path gives false
    // instead of throwing.
    EXPECT_EQ(FolderRelocation::containsSupportedAudio(path("file.wav")), false);
    EXPECT_EQ(FolderRelocation::containsSupportedAudio(path("absent")), false);
}

TEST(FolderRelocationSelection, RekeysSelectionsUnderTheMovedPrefix) {
    struct Row {
        const char* selection;
        const char* prefix;
        const char* expected;
    };
    // Keys read "<root>|<sub-folder>/", and root 3 turns into root 9. "3|Drums/Kicks/" loses the
    // prefix and becomes "9|Kicks/", while the moved folder itself becomes the bare root "9|". The
    // prefix may lack its slash but must match whole names, so Drums2 is left alone. Root 33 is
    // not root 3, and an empty prefix changes nothing.
    const Row rows[] = {
        {"3|Drums/Kicks/", "Drums/", "9|Kicks/"},
        {"3|Drums/", "Drums", "9|"},
        {"3|Bass/", "Drums/", "3|Bass/"},
        {"4|Drums/", "Drums/", "4|Drums/"},
        {"3|Drums2/", "Drums/", "3|Drums2/"},
        {"33|Drums/", "Drums/", "33|Drums/"},
        {"3|Drums/Kicks/", "", "3|Drums/Kicks/"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(FolderRelocation::selection(row.selection, 3, row.prefix, 9), row.expected) << row.selection;
    }
}

TEST(RelocationRecords, DerivedCountsSaturate) {
    // More matches than samples, 5 against 3: the kept count is capped at 3, and the remainder
    // stops at 0 instead of going to -2.
    const RelocationResult result{1, 2, "Drums/", "Drums", "/a/Drums", "/b", 3, 5};
    EXPECT_EQ(result.keptCount(), 3);
    EXPECT_EQ(result.remainingCount(), 0);
    EXPECT_TRUE(result.becameNewRoot());
    // An empty sub-folder means that the root itself moves, and the name is then the last part of
    // its stored path.
    const RelocationPlan plan{{std::nullopt, "/b"}, {1, "", "/a/Lib", 7, 5}};
    EXPECT_EQ(plan.remainingCount(), 2);
    EXPECT_TRUE(plan.movesRoot());
    EXPECT_EQ(plan.name(), "Lib");
    // INT64_MAX minus -1 would overflow a signed integer, so the result stays at the maximum.
    const RelocationResult huge{1, 1, "", "", "", "", INT64_MAX, -1};
    EXPECT_EQ(huge.remainingCount(), INT64_MAX);
}

}  // namespace
}  // namespace velk
