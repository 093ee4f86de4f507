// `velkdev collections` end to end: the model's collection actions run in the
// order given over a library made here, each one an undo step.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <string>
#include <vector>

#include "TestSupport/PictureFiles.hpp"
#include "TestSupport/ProgramOutput.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"

namespace velk::collectionscommand {
namespace {

using nlohmann::json;

// A library of three samples, ids 1 to 3.
void writeThreeSamples(const test::TempDir& dir) {
    // The store is local to this helper, so it is destroyed on return, before velkdev opens the
    // same library from its own process.
    LibraryStore store(dir / "library.sqlite");
    auto& db = store.writeConnection();
    // The first row of a fresh table gets id 1, which the sample rows below hard-code as their
    // root_id. The Sounds folder itself is not created: these samples exist as rows alone.
    db.run("INSERT INTO roots(path) VALUES(?)", {(dir / "Sounds").string()});
    for (int id = 1; id <= 3; ++id)
        db.run("INSERT INTO samples(id, root_id, rel_path, name, ext, size, mtime) VALUES(?, 1, ?, ?, 'wav', 1, 0)",
               {id, "s" + std::to_string(id) + ".wav", "s" + std::to_string(id)});
}

// Runs velkdev once with the steps placed after the fixed arguments; --library takes the folder,
// not the sqlite file in it. The steps come by value, so the insert changes a private copy. A
// non-zero exit status is reported here with the program's text, and text that is not one JSON
// document makes the parse throw, which fails the calling test.
json runCollections(const test::TempDir& dir, std::vector<std::string> steps) {
    steps.insert(steps.begin(), {"collections", "--library", dir.path().string()});
    const test::ProgramOutput output = test::runProgram(VELKDEV_PROGRAM, steps);
    EXPECT_EQ(output.status, 0) << output.text;
    return json::parse(output.text);
}

}  // namespace

TEST(VelkdevCollections, StepsRunInOrderAsUndoableActions) {
    test::TempDir dir;
    writeThreeSamples(dir);
    // Collection ids follow creation order: Rain is 1 and Drops, made from sample 3 under parent
    // 1, is 2. Six of the steps can be undone, since selecting leaves no name in the lists. Undo 2
    // takes back the removal and the description, and redo 1 brings the description back, which
    // leaves five names to undo and one to redo.
    const json made = runCollections(
        dir, {"--create", "Rain:1,2", "--create", "Drops:3@1", "--select", "1", "--favorite", "1,3", "--rename",
              "2:Drips", "--describe", "1: Calm ", "--remove", "1:1", "--undo", "2", "--redo", "1"});
    // Rain counts 3 because its own two samples are joined by the one in its sub-collection. The
    // description " Calm " is stored without its outer spaces.
    EXPECT_EQ(made["records"], json::parse(R"([
        {"id":2,"name":"Drips","count":1,"ownCount":1,"parentID":1,"description":null,"coverUpdated":null},
        {"id":1,"name":"Rain","count":3,"ownCount":2,"parentID":null,"description":"Calm","coverUpdated":null}])"));
    // Sample 3 belongs to the sub-collection alone, yet it is listed for the selected parent.
    // Sample 1 is back because its removal was undone.
    EXPECT_EQ(made["members"], json::parse("[1,2,3]"));
    EXPECT_EQ(made["favorites"], json::parse("[1,3]"));
    // Names run from oldest to newest and keep the wording of their moment: "Drops" stays although
    // the collection is now called Drips.
    EXPECT_EQ(made["undoNames"], json::parse(R"(["New collection Rain","New sub-collection Drops",
        "Favorite 2 samples","Rename collection Drops","Edit description of “Rain”"])"));
    EXPECT_EQ(made["redoNames"], json::parse(R"(["Remove 1 sample from Rain"])"));
    EXPECT_TRUE(made["errorMessage"].is_null());

    // A refused move says why, and the deletion after it is undone again.
    const json refused = runCollections(dir, {"--move", "1:2", "--delete", "2", "--undo", "1"});
    // The move would put Rain inside its own sub-collection. The refusal leaves the exit status at
    // 0, which the helper checks, and its message outlasts the two steps that follow.
    EXPECT_EQ(refused["errorMessage"], "Could not move the collection.");
    EXPECT_EQ(refused["records"].size(), 2u);
    EXPECT_EQ(refused["redoNames"], json::parse(R"(["Delete collection Drips"])"));
}

TEST(VelkdevCollections, ACoverIsSetAndRemovedAsSteps) {
    test::TempDir dir;
    writeThreeSamples(dir);
    const auto jpeg = test::jpegBytes(test::gradientPicture(200, 200));
    const auto picture = dir / "cover.jpg";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before velkdev reads it.
    std::ofstream(picture, std::ios::binary).write(reinterpret_cast<const char*>(jpeg.data()),
                                                   static_cast<std::streamsize>(jpeg.size()));
    const json covered = runCollections(dir, {"--create", "Rain", "--cover", "1:" + picture.string()});
    // The value changes from run to run, so the test asks just for a number in place of null.
    EXPECT_TRUE(covered["records"][0]["coverUpdated"].is_number()) << covered;
    EXPECT_EQ(covered["undoNames"].back(), "Set cover for “Rain”");
    const json removed = runCollections(dir, {"--remove-cover", "1"});
    EXPECT_TRUE(removed["records"][0]["coverUpdated"].is_null());
    // The cover set by the previous run is not in this list: the library keeps its data between
    // runs, but each run starts with an empty undo history.
    EXPECT_EQ(removed["undoNames"], json::parse(R"(["Remove cover from “Rain”"])"));
}

}  // namespace velk::collectionscommand
