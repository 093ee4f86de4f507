/*
 * Exports a small library with TrainingExport::write and reads back the three files it makes: the
 * matrix, the labels and the metadata. Rows are inserted straight into the database with
 * embeddings computed from a running number, so the expected contents can be worked out again. A
 * hook at the export's named steps lets a test change the library or raise an error halfway
 * through. The number, CSV and header formats are tested first, without a library.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "../Models/ModelTestSupport.hpp"
#include "LibraryFixture.hpp"
#include "TestSupport/ProgramOutput.hpp"
#include "VelkCore/Features/Audio/ML/Categories/CategoryPrompts.hpp"
#include "VelkCore/Features/Audio/ML/Embedders/ClapEmbedder.hpp"
#include "VelkCore/Features/Library/Export/ShortFixedText.hpp"
#include "VelkCore/Features/Library/Export/TrainingExport.hpp"
#include "VelkCore/Model/Vocabulary/SoundCategories.hpp"
#include "VelkCore/Support/DataStructures/VectorCodec.hpp"
#include "VelkCore/Support/Files/PosixError.hpp"

namespace velk::test::trainingexport {
namespace {

namespace fs = std::filesystem;

// The live calls, with a hook at the export's own steps.
class TrainingCalls : public FileSystemCalls {
public:
    // Empty unless a test sets it, in which case it runs inside the export, on the state the
    // export has reached. An exception thrown from it comes out of that step.
    std::function<void(std::string_view)> onStep;
    void step(std::string_view name) override {
        if (onStep) onStep(name);
    }
};

// Tests fill this by position, so the order of the fields matters. The defaults describe a
// one-second sample without a category and with an embedding of four values.
struct ExportedRow {
    std::string relPath;
    std::optional<std::string> category{};
    std::optional<std::string> manual{};
    std::optional<double> confidence{};
    std::optional<std::string> fingerprint{};
    double duration = 1;
    bool regular = false;
    std::int64_t width = 4;
};

// 2025-03-04 08:15:00 UTC.
constexpr double march4 = 1741076100;

// The newline that ends the text adds no empty last line. Quotes are not looked at, so a quoted
// field holding a newline would be split; the rows exported here have none.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const auto end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

class TrainingExportTest : public LibraryFixture {
protected:
    // The model folders are declared before the tag and so are in place when it is read. The root
    // and the output folder are made in the body, once all members exist.
    TrainingExportTest() : tag(ClapEmbedder::versionTag()) {
        root = addRoot("lib");
        fs::create_directories(out);
    }

    // The embedding's values are the row's number and its position.
    static std::vector<float> valuesOf(std::int64_t seed, std::int64_t width) {
        std::vector<float> values;
        // The remainder keeps the values below 127 and the steps are eighths, which a 16-bit float
        // holds exactly. Row 9 with width 4 gives 1.125, 1.375, 1.625 and 1.875.
        for (std::int64_t i = 0; i < width; ++i) values.push_back(float(seed % 1000) / 8 + float(i) / 4);
        return values;
    }

    // A root of 0 stands for "lib" and an empty version for the current tag. The counter goes up
    // before it is used, so the first row's values come from 1, which the numpy test relies on.
    std::int64_t add(const ExportedRow& row, std::int64_t inRoot = 0, const std::string& version = "") {
        const auto blob = VectorCodec::encodeFloat16(valuesOf(++added, row.width));
        db().run("INSERT INTO samples(root_id, rel_path, name, ext, size, mtime, status, model_version, embedding, "
                 "category, category_manual, category_conf, fingerprint, duration, regular_sample) "
                 "VALUES(?, ?, ?, 'wav', 1, 0, 'ok', ?, ?, ?, ?, ?, ?, ?, ?)",
                 {inRoot ? inRoot : root, row.relPath, SampleNames::baseName(row.relPath),
                  version.empty() ? tag : version, blob, row.category, row.manual, row.confidence, row.fingerprint,
                  row.duration, std::int64_t(row.regular ? 1 : 0)});
        return db().lastInsertRowID();
    }

    TrainingExport::Summary exportNow(bool manualOnly = false, double date = march4) {
        return TrainingExport::write(*store, out, manualOnly, date, calls);
    }

    // Turns the outcome into text, so that an export that wrongly succeeds shows up as "no error"
    // in the comparison. Only the export's own error type is caught; others fail the test.
    std::string failure(bool manualOnly = false, const fs::path& into = {}) {
        try {
            TrainingExport::write(*store, into.empty() ? out : into, manualOnly, march4, calls);
        } catch (const TrainingExportError& error) {
            return error.what();
        }
        return "no error";
    }

    ModelFolders models;  // no listening model installed unless a test installs one
    std::string tag;
    std::int64_t root = 0;
    // Counts the rows ever added; deleting a row doesn't lower it.
    std::int64_t added = 0;
    fs::path out = dir / "out";
    TrainingCalls calls;
    // POSIX counts zone offsets westwards, so -1 lies east of UTC. Folder names use local time and
    // exported_at uses UTC, so 08:15 appears as 0915 in the one and as 08:15 in the other.
    ScopedEnv zone{"TZ", "CET-1"};  // local time one hour ahead of UTC
};

}  // namespace

// The preamble is six bytes of magic, two of version, two of length and then a padded dictionary.
// Even two sizes of 19 digits make only 95 characters of dictionary, which with the newline fits
// the 118 left of 128, so every case has the same size.
TEST(TrainingExportFormats, TheNpyPreambleEndsOnA64ByteBoundary) {
    struct Case {
        std::int64_t rows, columns;
        std::size_t size;
    };
    for (const auto& c : std::vector<Case>{{0, 512, 128}, {1234, 512, 128}, {4097, 4, 128},
                                           {1'000'000'000'000'000'000, 1'000'000'000'000'000'000, 128}}) {
        const std::string header = TrainingExport::npyHeader(c.rows, c.columns);
        ASSERT_EQ(header.size(), c.size) << c.rows;
        // The length is given because the version ends in a zero byte, which would otherwise cut
        // the string short.
        EXPECT_EQ(header.substr(0, 8), std::string("\x93NUMPY\x01\x00", 8));
        // The length is stored low byte first and leaves out the ten bytes before the dictionary.
        EXPECT_EQ(std::size_t(std::uint8_t(header[8])) + 256 * std::uint8_t(header[9]), c.size - 10);
        const std::string shape = "(" + std::to_string(c.rows) + ", " + std::to_string(c.columns) + "), }";
        EXPECT_EQ(header.substr(10).find("{'descr': '<f4', 'fortran_order': False, 'shape': " + shape), 0u);
        EXPECT_EQ(header.back(), '\n');
    }
    const std::string header = TrainingExport::npyHeader(1234, 512);
    // 128 less 10 is 118, or 0x76.
    EXPECT_EQ(std::uint8_t(header[8]), 0x76);
    EXPECT_EQ(std::uint8_t(header[9]), 0x00);
}

TEST(TrainingExportFormats, CsvFieldsAreQuotedOnlyWhenTheyMustBe) {
    // Quotes inside a field are doubled, an empty field stays bare, and the line comes without a
    // line end.
    EXPECT_EQ(TrainingExport::csvLine({"Kick, hard", "say \"hi\"", "plain", "", "a\nb", "c\rd"}),
              "\"Kick, hard\",\"say \"\"hi\"\"\",plain,,\"a\nb\",\"c\rd\"");
}

// Fields are tested for the four bytes a word at a time: each of them at
// every place of fields of every length up to three words is found.
TEST(TrainingExportFormats, CsvQuotingFindsTheSpecialBytesAnywhere) {
    for (std::size_t length = 1; length <= 24; ++length) {
        const std::string plain(length, 'a');
        EXPECT_EQ(TrainingExport::csvLine({plain}), plain);
        for (const char special : {',', '"', '\r', '\n'}) {
            for (std::size_t at = 0; at < length; ++at) {
                std::string field = plain;
                field[at] = special;
                // Only a quote changes the field's contents; the other three bytes just cause the
                // field to be quoted.
                std::string quoted = special == '"' ? field.substr(0, at) + "\"\"" + field.substr(at + 1) : field;
                EXPECT_EQ(TrainingExport::csvLine({field}), "\"" + quoted + "\"") << length << " " << at;
            }
        }
    }
}

// Confidences are written as "%.4f" writes them; values the short form does
// not take go the general way.
TEST(TrainingExportFormats, ShortFixedNumbersReadAsPrintfWritesThem) {
    // Several values lie exactly halfway between two results, where printf picks the even digit:
    // 0.03125 becomes 0.0312, but 0.34375 becomes 0.3438. Others sit near a carry, near zero or
    // just under the upper limit of 2 to the power 44.
    std::vector<double> values = {0, 1, 0.5, 0.03125, 0.15625, 0.34375, 0.99995, 0.99994999, 0.91234, 1e-300,
                                  5e-324, 0.00005, 0.00015, 123.45675, 9999.99995, 0x1p44 - 0.5, 0x1p40 + 0.03125};
    // Steps of 0.00005 are half of the last decimal place, so every other value falls next to a
    // rounding boundary.
    for (int k = 0; k <= 20000; ++k) values.push_back(k / 20000.0);
    for (int k = 0; k <= 4000; ++k) values.push_back(k / 32768.0 * 3);
    for (const double value : values) {
        char expected[64], written[32];
        std::snprintf(expected, sizeof expected, "%.4f", value);
        // The writer returns the end of the text and adds no terminator, so the string is built
        // from the two pointers.
        const char* end = ShortFixedText::write<4>(written, value);
        ASSERT_NE(end, nullptr) << value;
        EXPECT_EQ(std::string(static_cast<const char*>(written), end), expected) << value;
        std::snprintf(expected, sizeof expected, "%.1f", value);
        end = ShortFixedText::write<1>(written, value);
        EXPECT_EQ(std::string(static_cast<const char*>(written), end), expected) << value;
    }
    // Negative values, negative zero included, values from 2 to the power 44 up, and those that
    // aren't finite give null, which sends the caller to the general way.
    for (const double value : {-0.0, -1.0, 0x1p44, 1e300, std::nan(""), std::numeric_limits<double>::infinity()}) {
        char written[32];
        EXPECT_EQ(ShortFixedText::write<4>(written, value), nullptr) << value;
    }
}

TEST_F(TrainingExportTest, AnEmptyLibraryWritesAnEmptyMatrixOfTheDefaultWidth) {
    const auto summary = exportNow();
    EXPECT_EQ(summary.folder, out / "velk-training-export-2025-03-04-0915");
    const std::string matrix = readFile(summary.folder / "embeddings.npy");
    // With no rows the file is the preamble alone, and the width can't come from an embedding, so
    // it falls back to 512.
    EXPECT_EQ(matrix, TrainingExport::npyHeader(0, 512));
    EXPECT_EQ(readFile(summary.folder / "labels.csv"),
              "row,path,relative_path,name,category,source,automatic_category,automatic_confidence,fingerprint,"
              "model_version\n");
    const std::string meta = readFile(summary.folder / "metadata.json");
    EXPECT_NE(meta.find("\n  \"rows\" : 0,\n"), std::string::npos);
    EXPECT_NE(meta.find("\n  \"embedding_dimension\" : 512,\n"), std::string::npos);
}

TEST_F(TrainingExportTest, MetadataMatchesItsGoldenBytesAndKeepsTheTagTheRowsWereReadWith) {
    const fs::path package = models.models() / "CLAPAudio.ptpackage";
    writeFile(package / "model.pt", "one");
    // The fixture read the tag before this package was there. It is read again so that the rows
    // added below carry the tag the export will look for.
    tag = ClapEmbedder::versionTag();
    ASSERT_NE(tag, ClapEmbedder::baseVersion);
    add({"kick.wav", "Kick", std::nullopt, 0.5});
    add({"snare.wav", "Snare", "Snare"});
    // The swap happens after the rows have been read, so metadata that asked for the tag again at
    // this point would name a model the rows don't come from.
    calls.onStep = [&](std::string_view step) {
        if (step != TrainingExport::Steps::metadata) return;
        writeFile(package / "model.pt", "two");  // a new package arrives meanwhile
        touch(package);
    };
    const auto summary = exportNow();
    // Makes sure the swap really changed the tag; otherwise the comparison below would prove
    // nothing.
    ASSERT_NE(ClapEmbedder::versionTag(), tag);

    std::string categories;
    for (const auto& name : SoundCategories::names())
        categories += (categories.empty() ? "\n    \"" : ",\n    \"") + name + "\"";
    // The stand-in head is trained on no model: the prompts made the labels.
    std::string prompts;
    for (const auto& [category, texts] : CategoryPrompts::all()) {
        prompts += (prompts.empty() ? "\n    \"" : ",\n    \"") + category + "\" : [";
        for (std::size_t i = 0; i < texts.size(); ++i) prompts += (i == 0 ? "\n      \"" : ",\n      \"") + texts[i] + "\"";
        prompts += "\n    ]";
    }
    // The whole file is compared byte for byte: keys in sorted order, a space on both sides of
    // each colon, slashes escaped and no newline at the end.
    const std::string expected =
        "{\n"
        "  \"automatic_rows\" : 1,\n"
        "  \"categories\" : [" + categories + "\n  ],\n"
        "  \"category_prompts\" : {" + prompts + "\n  },\n"
        "  \"category_tag\" : \"" + tag + "\\/cat-v19\\/" + std::string(CategoryPrompts::version) + "\",\n"
        "  \"embedding_dimension\" : 4,\n"
        "  \"exported_at\" : \"2025-03-04T08:15:00Z\",\n"
        "  \"files\" : {\n"
        "    \"embeddings.npy\" : \"float32 little-endian, rows x embedding_dimension, numpy.load\",\n"
        "    \"labels.csv\" : \"one row per embedding, same order\"\n"
        "  },\n"
        "  \"manual_labels_only\" : false,\n"
        "  \"manual_rows\" : 1,\n"
        "  \"model_version\" : \"" + tag + "\",\n"
        "  \"rows\" : 2,\n"
        "  \"skipped_automatic\" : 0,\n"
        "  \"skipped_field_recordings\" : 0,\n"
        "  \"skipped_uncategorised\" : 0\n"
        "}";
    EXPECT_EQ(readFile(summary.folder / "metadata.json"), expected);
    // Here the tag is passed in directly, which shows that the category tag is built from the
    // argument and not from the installed model.
    const std::string bare = TrainingExport::metadata(summary, 4, false, march4, "laion-clap-htsat-v2");
    EXPECT_NE(bare.find("\n  \"category_tag\" : \"laion-clap-htsat-v2\\/cat-v19\\/category-prompts-v"),
              std::string::npos);
}

TEST_F(TrainingExportTest, RowsAndCountsFollowTheCategoriesAndTheMode) {
    const std::int64_t drive = addRoot("drive");
    // Samples under a transient root are left out and don't appear in any of the skipped counts.
    db().run("UPDATE roots SET transient = 1 WHERE id = ?", {drive});
    add({"Kits/kick.wav", "Kick", std::nullopt, 0.91234, "abc"});
    // The manual category wins as the label, while the automatic one is still written in its own
    // column.
    add({"Kick, hard.wav", "Kick", "Snare"});
    // Not indexed yet: neither exported nor counted.
    db().run("UPDATE samples SET embedding = NULL WHERE id = ?", {add({"no embedding.wav", "Kick", "Snare"})});
    add({"say \"hi\".wav", std::nullopt, "Vocal"});
    add({"none.wav"});
    add({"field.wav", "Ambience", "Field recording"});
    // An automatic category on a 300-second sample that isn't regular counts as a field recording.
    // The next row differs in being regular, and it is exported.
    add({"long.wav", "Ambience", std::nullopt, std::nullopt, std::nullopt, 300, false});
    add({"long regular.wav", "Pad", std::nullopt, std::nullopt, std::nullopt, 300, true});
    add({"on drive.wav", "Kick"}, drive);
    add({"old model.wav", "Kick"}, 0, "older-model");

    const auto all = exportNow();
    // Seven rows are considered, the ones on the drive, of the older model and without an
    // embedding being left out. Four are exported, two manual and two automatic; one has no
    // category and two are field recordings.
    EXPECT_EQ(all, (TrainingExport::Summary{all.folder, 4, 2, 2, 1, 2, 0}));
    const std::string lib = path("lib");
    EXPECT_EQ(linesOf(readFile(all.folder / "labels.csv")),
              (std::vector<std::string>{
                  "row,path,relative_path,name,category,source,automatic_category,automatic_confidence,fingerprint,"
                  "model_version",
                  "0," + lib + "/Kits/kick.wav,Kits/kick.wav,kick,Kick,automatic,Kick,0.9123,abc," + tag,
                  "1,\"" + lib + "/Kick, hard.wav\",\"Kick, hard.wav\",\"Kick, hard\",Snare,manual,Kick,,," + tag,
                  "2,\"" + lib + "/say \"\"hi\"\".wav\",\"say \"\"hi\"\".wav\",\"say \"\"hi\"\"\",Vocal,manual,,,," + tag,
                  "3," + lib + "/long regular.wav,long regular.wav,long regular,Pad,automatic,Pad,,," + tag,
              }));

    const auto manual = exportNow(true);
    // The same seven rows now split into two exported, one without a category, two field
    // recordings and two skipped because their label is automatic.
    EXPECT_EQ(manual, (TrainingExport::Summary{manual.folder, 2, 2, 0, 1, 2, 2}));
    const std::string meta = readFile(manual.folder / "metadata.json");
    EXPECT_NE(meta.find("\"automatic_rows\" : 0,"), std::string::npos);
    EXPECT_NE(meta.find("\"skipped_automatic\" : 2,"), std::string::npos);
    EXPECT_NE(meta.find("\"manual_labels_only\" : true,"), std::string::npos);
}

// Text is written as it is stored when it is UTF-8, ASCII or not; other
// bytes are repaired, one U+FFFD for each ill-formed part.
TEST_F(TrainingExportTest, TextThatIsNotUTF8IsRepairedAndOtherTextKept) {
    // The valid two-byte letter comes well before the bad byte, so the repair has to keep the good
    // text around it. The name is taken from the path and needs the same repair.
    add({"Caf\xC3\xA9 long enough to pass eight bytes/bad\xFF.wav", "Kick", std::nullopt, std::nullopt,
         "fp\xC3\xA9"});
    const auto summary = exportNow();
    const std::string relative = "Caf\xC3\xA9 long enough to pass eight bytes/bad\xEF\xBF\xBD.wav";
    EXPECT_EQ(linesOf(readFile(summary.folder / "labels.csv")).at(1),
              "0," + path("lib") + "/" + relative + "," + relative + ",bad\xEF\xBF\xBD,Kick,automatic,Kick,,fp\xC3\xA9," +
                  tag);
}

TEST_F(TrainingExportTest, ManyRowsLoadInNumpyAndNumberWithoutAGapAcrossPages) {
    // One row more than a page holds, so the second page has a single row and both the numbering
    // and the matrix must carry on across the boundary.
    constexpr std::int64_t count = TrainingExport::pageRows + 1;
    // A single transaction spares a commit for each of the thousands of inserts.
    db().transaction([&] {
        for (std::int64_t i = 0; i < count; ++i) add({"s" + std::to_string(i) + ".wav", "Kick"});
    });
    std::vector<float> expected;
    for (std::int64_t i = 1; i <= count; ++i) {
        // Passing through the 16-bit form gives what the database really holds, not the values
        // before they were stored.
        const auto values = VectorCodec::decodeFloat16(VectorCodec::encodeFloat16(valuesOf(i, 4)));
        expected.insert(expected.end(), values.begin(), values.end());
    }
    const auto summary = exportNow();
    const auto lines = linesOf(readFile(summary.folder / "labels.csv"));
    ASSERT_EQ(lines.size(), std::size_t(count + 1));
    for (std::int64_t row = 0; row < count; ++row)
        ASSERT_TRUE(lines[std::size_t(row + 1)].starts_with(std::to_string(row) + ",")) << row;

    const fs::path loaded = dir / "loaded.bin";
    // numpy reads the file as an outside judge of the format. The test needs Python at this path
    // with numpy installed.
    const auto python = runProgram("/usr/bin/python3",
                                   {"-c",
                                    "import sys, numpy\n"
                                    "a = numpy.load(sys.argv[1])\n"
                                    "open(sys.argv[2], 'wb').write(a.astype('<f4').tobytes())\n"
                                    "print(a.dtype, a.shape)\n",
                                    (summary.folder / "embeddings.npy").string(), loaded.string()});
    ASSERT_EQ(python.status, 0);
    EXPECT_EQ(python.text, "float32 (4097, 4)\n");
    const std::string bytes = readFile(loaded);
    ASSERT_EQ(bytes.size(), expected.size() * sizeof(float));
    // Compares the bits, with no tolerance, since widening a 16-bit float to 32 bits loses
    // nothing.
    EXPECT_EQ(std::memcmp(bytes.data(), expected.data(), bytes.size()), 0);
}

TEST_F(TrainingExportTest, FailuresLeaveNoFolderAndSayWhy) {
    const std::string changed = "The library changed while exporting. Try again once indexing has finished.";
    add({"kick.wav", "Kick"});
    // Eight values against four in the other row: one matrix can't hold both widths, so the export
    // must stop.
    const std::int64_t odd = add({"wide.wav", "Kick", std::nullopt, std::nullopt, std::nullopt, 1, false, 8});
    EXPECT_EQ(failure(), changed);
    EXPECT_TRUE(fs::is_empty(out));
    // Removes the odd row, so the next failure can only come from the row added during the export.
    db().run("DELETE FROM samples WHERE id = ?", {odd});

    calls.onStep = [&](std::string_view step) {
        // Two rows have been added by now, counting the deleted one, so the limit lets exactly one
        // late row in, however often the step is reached.
        if (step == TrainingExport::Steps::betweenPages && added < 3) add({"late.wav", "Kick"});
    };
    EXPECT_EQ(failure(), changed);
    EXPECT_TRUE(fs::is_empty(out));

    calls.onStep = [](std::string_view step) {
        // Stands in for a folder that can be made but not written to. The folder exists by this
        // step, so the check below shows that it is removed again.
        if (step == TrainingExport::Steps::createFiles) throw PosixError("open", EACCES);
    };
    EXPECT_EQ(failure(), "Could not create the export folder: cannot create files in " +
                             (out / "velk-training-export-2025-03-04-0915").string());
    EXPECT_TRUE(fs::is_empty(out));

    // The parent doesn't exist, so making the export folder fails before the step where the hook
    // would throw, and the system's own reason is reported.
    EXPECT_EQ(failure(false, dir / "missing" / "parent"),
              "Could not create the export folder: " + std::string(std::strerror(ENOENT)));
}

TEST_F(TrainingExportTest, ExportsInTheSameMinuteTakeTheNextName) {
    const auto first = exportNow(false, march4);
    // Thirty seconds later is still 09:15 local time, and the name goes no finer than minutes, so
    // the second export gets the suffix and leaves the first alone.
    const auto second = exportNow(false, march4 + 30);
    EXPECT_EQ(first.folder.filename(), "velk-training-export-2025-03-04-0915");
    EXPECT_EQ(second.folder.filename(), "velk-training-export-2025-03-04-0915-2");
}

}  // namespace velk::test::trainingexport
