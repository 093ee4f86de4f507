// `velkdev collection-store` end to end: its steps run in the order given over
// a library made here, and it prints the listing and the menu, or the error.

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

namespace velk::collectionstorecommand {
namespace {

using nlohmann::ordered_json;

// The status starts at -1, so a value that was never filled in can't pass for success.
struct Printed {
    int status = -1;
    std::string text;
};

// Nothing is checked or parsed here, because the callers also compare runs that are meant to fail.
Printed runCollectionStore(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "collection-store");
    const test::ProgramOutput output = test::runProgram(VELKDEV_PROGRAM, arguments);
    return {output.status, output.text};
}

}  // namespace

TEST(VelkdevCollectionStore, StepsRunInOrderAndPrintTheListingOrTheError) {
    test::TempDir dir;
    {
        // The store lives only inside this block, so it is destroyed before the program opens the
        // same library.
        LibraryStore store(dir / "library.sqlite");
        auto& db = store.writeConnection();
        // No audio files are written: these steps work on the rows alone.
        db.run("INSERT INTO roots(path) VALUES('/music')");
        for (int id = 1; id <= 3; ++id)
            db.run("INSERT INTO samples(id, root_id, rel_path, name, ext, size, mtime) VALUES(?, 1, ?, ?, 'wav', 1, 0)",
                   {id, "s" + std::to_string(id) + ".wav", "s" + std::to_string(id)});
    }
    const std::string library = dir.path().string();
    // The cases share one library, and each starts from what the one before it left. Reordering or
    // removing a case changes the ids and counts that later ones expect.
    struct Case {
        const char* what;
        std::vector<std::string> steps;
        std::string printed;  // one line
        bool fails;
    };
    // Ids follow creation order: Vocals 1, Drums 2, Kicks 3 under 2. Drums owns samples 2 and 3
    // and Kicks owns 1 and 2, so Drums counts 3 distinct samples, not 4, while its ownCount stays
    // 2. The restore then gives Drums id 4 and Kicks id 5, and moving 5 to the top lowers the
    // count of Drums to 2. The description " Dry " is stored without its outer spaces.
    const std::vector<Case> cases = {
        {"created, nested, filled, described",
         {"--create", "Vocals", "--create", "Drums", "--create", "Kicks@2", "--add", "3:1,2", "--add", "2:2,3",
          "--describe", "2: Dry ", "--rename", "1:Voices"},
         R"({"collections":[)"
         R"({"id":2,"name":"Drums","count":3,"ownCount":2,"parentID":null,"description":"Dry","coverUpdated":null},)"
         R"({"id":3,"name":"Kicks","count":2,"ownCount":2,"parentID":2,"description":null,"coverUpdated":null},)"
         R"({"id":1,"name":"Voices","count":0,"ownCount":0,"parentID":null,"description":null,"coverUpdated":null}],)"
         R"("menu":[{"id":2,"title":"Drums"},{"id":3,"title":"Drums › Kicks"},{"id":1,"title":"Voices"}]})",
         false},
        {"restored with new ids, moved to the top after",
         {"--delete-restore", "2", "--move", "5:top"},
         R"({"collections":[)"
         R"({"id":4,"name":"Drums","count":2,"ownCount":2,"parentID":null,"description":"Dry","coverUpdated":null},)"
         R"({"id":5,"name":"Kicks","count":2,"ownCount":2,"parentID":null,"description":null,"coverUpdated":null},)"
         R"({"id":1,"name":"Voices","count":0,"ownCount":0,"parentID":null,"description":null,"coverUpdated":null}],)"
         R"("menu":[{"id":4,"title":"Drums"},{"id":5,"title":"Kicks"},{"id":1,"title":"Voices"}]})",
         false},
        {"under a missing one", {"--create", "Late@99"}, R"({"error":"That collection no longer exists."})", true},
        {"under itself", {"--move", "4:4"},
         R"({"error":"A collection can hold sub-collections one level deep. A sub-collection cannot have its own, and )"
         R"(a collection with sub-collections cannot go inside another."})",
         true},
    };
    // The checks in this loop are not fatal, so a mismatch in one case still lets the rest run;
    // the trace says which case it was.
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        std::vector<std::string> arguments{"--library", library};
        arguments.insert(arguments.end(), test.steps.begin(), test.steps.end());
        const Printed printed = runCollectionStore(arguments);
        // The whole output is compared as text, so key order, row order and the single closing
        // newline all count.
        EXPECT_EQ(printed.text, test.printed + "\n");
        EXPECT_EQ(printed.status != 0, test.fails);
    }
}

TEST(VelkdevCollectionStore, ACoverIsStoredFromAnImageOrRefusedWithItsSentence) {
    test::TempDir dir;
    { LibraryStore store(dir / "library.sqlite"); }
    const std::string library = dir.path().string();
    const auto png = test::pngBytes(test::gradientPicture(200, 100));
    const auto picture = dir / "cover.png";
    // Binary mode keeps the bytes as they are on platforms that translate newlines. The temporary
    // stream closes at the end of the statement, so the file is complete before the program reads
    // it.
    std::ofstream(picture, std::ios::binary).write(reinterpret_cast<const char*>(png.data()),
                                                   static_cast<std::streamsize>(png.size()));
    // The name ends in .png but the content is plain text, so the refusal has to come from reading
    // the file and not from its extension.
    std::ofstream(dir / "notes.png") << "not a picture";

    // Steps run in order, so Drums already has id 1 when `--cover` refers to it within the same
    // run.
    const Printed made = runCollectionStore(
            {"--library", library, "--create", "Drums", "--cover", "1:" + picture.string()});
    ASSERT_EQ(made.status, 0) << made.text;
    const auto listing = ordered_json::parse(made.text);
    // The value differs from run to run, so only its type is checked; a collection without a cover
    // has null here.
    EXPECT_TRUE(listing["collections"][0]["coverUpdated"].is_number()) << made.text;

    // Collection 1 exists from the run above, which leaves the image as the only reason to fail.
    const Printed refused = runCollectionStore({"--library", library, "--cover", "1:" + (dir / "notes.png").string()});
    EXPECT_NE(refused.status, 0);
    EXPECT_EQ(refused.text, R"({"error":"That image could not be read. Choose a JPEG, PNG, HEIC or TIFF image."})"
                            "\n");
}

}  // namespace velk::collectionstorecommand
