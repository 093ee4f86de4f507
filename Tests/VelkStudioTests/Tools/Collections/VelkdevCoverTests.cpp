// `velkdev cover` and `velkdev collection-name` end to end: the fields they
// print, the files they write and the error line.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <vector>

#include "TestSupport/PictureFiles.hpp"
#include "TestSupport/ProgramOutput.hpp"
#include "TestSupport/TempDir.hpp"

namespace velk {
namespace {

// The result of one run. The ordered JSON type keeps keys as they were printed, which the key
// order check in the collection-name test relies on; the plain type would sort them.
struct CoverToolRun {
    int status = -1;
    nlohmann::ordered_json line;
};

// Runs velkdev once; it prints one JSON line.
CoverToolRun runCoverTool(const std::vector<std::string>& arguments) {
    const test::ProgramOutput output = test::runProgram(VELKDEV_PROGRAM, arguments);
    // The parse takes the whole output as one value and throws on anything beyond it, so failing
    // runs must print valid JSON too.
    return {output.status, nlohmann::ordered_json::parse(output.text)};
}

TEST(VelkdevCover, PrintsTheCoverAndWritesItsTwoFiles) {
    test::TempDir folder("velkdev-cover");
    // The cover is square: 800 by 600 comes out as 600 by 600, the length of the shorter side.
    test::writeBytes(folder / "photo.png", test::pngBytes(test::gradientPicture(800, 600)));
    const CoverToolRun run = runCoverTool({"cover", (folder / "photo.png").string(), "--out", folder.path().string()});
    EXPECT_EQ(run.status, 0);
    // Pins the number of fields, so an added one fails here. It is an ASSERT because the checks
    // below read those fields by name.
    ASSERT_EQ(run.line.size(), 4u);
    EXPECT_EQ(run.line["width"], 600);
    EXPECT_EQ(run.line["height"], 600);
    // The reported sizes are compared with the files on disk rather than with fixed numbers, which
    // would break whenever the JPEG encoder changed its output.
    EXPECT_EQ(run.line["imageBytes"], std::filesystem::file_size(folder / "cover.jpg"));
    EXPECT_EQ(run.line["thumbnailBytes"], std::filesystem::file_size(folder / "thumbnail.jpg"));

    // A pipe without a writer blocks a plain open for reading, so this run would hang if the
    // command opened the path like a normal file. The .jpg ending makes sure that the name does
    // not give it away.
    ASSERT_EQ(::mkfifo((folder / "pipe.jpg").c_str(), 0600), 0);
    const CoverToolRun fifo = runCoverTool({"cover", (folder / "pipe.jpg").string(), "--out", folder.path().string()});
    EXPECT_NE(fifo.status, 0);
    EXPECT_EQ(fifo.line, nlohmann::ordered_json({{"error",
                                          "That image could not be read. Choose a JPEG, PNG, HEIC or TIFF image."}}));
}

// velkdev links neither libtiff nor libheif: its first TIFF or HEIC cover
// opens the library there and then, as the application's does.
TEST(VelkdevCover, OpensThePictureLibraryAtTheFirstCoverOfItsFormat) {
    test::TempDir folder("velkdev-cover-formats");
    const RgbaImage picture = test::gradientPicture(300, 200);
    // TIFF is tested on every run. The HEIC picture joins the list just when the helper can make
    // one, so a system without that encoder still passes.
    std::vector<std::pair<std::string, test::Bytes>> files = {{"photo.tif", test::tiffBytes(picture)}};
    if (auto heic = test::heicBytes(picture)) files.emplace_back("photo.heic", std::move(*heic));
    for (const auto& [name, bytes] : files) {
        // Adds the file name to any failure below, as both formats share the same checks. Those
        // are EXPECTs, so a wrong size for one format does not keep the other from running.
        SCOPED_TRACE(name);
        test::writeBytes(folder / name, bytes);
        const CoverToolRun run = runCoverTool({"cover", (folder / name).string(), "--out", folder.path().string()});
        EXPECT_EQ(run.status, 0);
        // A 300 by 200 picture gives a 200 square: a small picture is not enlarged to the 600 seen
        // in the test above.
        EXPECT_EQ(run.line["width"], 200);
        EXPECT_EQ(run.line["height"], 200);
    }
}

TEST(VelkdevCollectionName, PrintsBriefRequestAndName) {
    test::TempDir folder("velkdev-name");
    // Each sound lacks a field the other has, and the mood is given twice. The brief must cope
    // with the gaps and list "Dark" once.
    test::writeFile(folder / "sounds.json",
                    R"([{"name": "Kick", "category": "Drums"}, {"name": "Snare", "moods": ["Dark", "Dark"]}])");
    // The answer stands in for a model's reply, with a lead-in line, a list number and quotation
    // marks. All three must be gone from the name that is printed.
    const CoverToolRun run = runCoverTool({"collection-name", (folder / "sounds.json").string(), "--count", "6",
                                           "--answer", "Here you go, a name for it:\n1. \"Late night breaks\""});
    EXPECT_EQ(run.status, 0);
    // Compared as a list, so the order of the keys counts as well as their presence.
    std::vector<std::string> keys;
    for (const auto& item : run.line.items()) keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"brief", "instructions", "prompt", "name"}));
    EXPECT_EQ(run.line["brief"], nlohmann::ordered_json({{"count", 6},
                                                 {"names", {"Kick", "Snare"}},
                                                 {"categories", {"Drums"}},
                                                 {"moods", {"Dark"}},
                                                 {"measured", ""}}));
    EXPECT_EQ(run.line["name"], "Late night breaks");
    EXPECT_NE(run.line["prompt"].get<std::string>().find("collection of 6 sounds"), std::string::npos);

    // A count of 3 is too few for a brief. The four keys are still printed, each with null, so a
    // reader of the line can rely on them being there.
    const CoverToolRun few = runCoverTool({"collection-name", (folder / "sounds.json").string(), "--count", "3"});
    EXPECT_EQ(few.line, nlohmann::ordered_json({{"brief", nullptr}, {"instructions", nullptr}, {"prompt", nullptr},
                                        {"name", nullptr}}));
}

}  // namespace
}  // namespace velk
