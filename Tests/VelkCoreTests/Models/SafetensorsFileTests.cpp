/*
 * Builds small safetensors files in memory, writes them to a temporary folder and checks what
 * SafetensorsFile hands out, or the exact sentence it refuses them with. Such a file is an 8-byte
 * little-endian header length, a JSON header and then the tensor bytes, and the broken cases each
 * disturb one of these parts. Valid files are read through pointers into the mapping, so the
 * lifetime of that mapping is tested as well.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "TestSupport/SafetensorsBuilder.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCheckpointFiles/Safetensors/SafetensorsFile.hpp"

namespace velk::test {
namespace {

// Turns the result of opening into text, so a table can compare it. A broken file that is accepted
// gives "(opened)", which matches no expected sentence; exceptions of other types pass through and
// fail the test.
std::string errorOf(const std::filesystem::path& path) {
    try {
        (void)SafetensorsFile::open(path);
    } catch (const SafetensorsError& error) {
        return error.what();
    }
    return "(opened)";
}

TEST(SafetensorsFileTests, ReadsTypesShapesMetadataAndBytesInPlace) {
    TempDir dir;
    // The length is given because the bytes contain zeros, at which a plain literal would end. The
    // bytes are little-endian: 00 3c is 0x3c00, the half-precision 1.0.
    FakeTensor half{"half", "F16", {2}, std::string("\x00\x3c\x00\xc0", 4)};    // 1.0, -2.0
    FakeTensor brain{"brain", "BF16", {1, 1}, std::string("\x80\x3f", 2)};      // 1.0
    FakeTensor ids{"ids", "I64", {3}, std::string(24, '\0')};
    FakeTensor weights = floatTensor("layer.weight", {2, 3}, 0.5f, 0.25f);
    const std::vector<FakeTensor> tensors{weights, half, brain, ids};
    writeFile(dir / "model.safetensors",
              safetensorsBytes(tensors, safetensorsHeaderJson(tensors, R"({"format":"pt"})")));

    auto file = SafetensorsFile::open(dir / "model.safetensors");
    ASSERT_EQ(file.tensors().size(), 4u);
    EXPECT_EQ(file.metadata().at("format"), "pt");
    const auto& w = file.floatTensor("layer.weight", {2, 3});
    EXPECT_EQ(w.type, SafetensorsType::f32);
    EXPECT_EQ(w.elementCount(), 6);
    ASSERT_EQ(w.byteCount, 24u);
    float values[6];
    // Copying avoids reading floats through a byte pointer, which would need suitable alignment.
    std::memcpy(values, w.data, sizeof values);
    EXPECT_FLOAT_EQ(values[0], 0.5f);
    // The values start at 0.5 and rise by 0.25, so the sixth is 0.5 + 5 * 0.25 = 1.75.
    EXPECT_FLOAT_EQ(values[5], 1.75f);
    EXPECT_EQ(file.floatTensor("half", {2}).type, SafetensorsType::f16);
    // The stored half-precision bytes come back unchanged, with no conversion to 32-bit floats.
    EXPECT_EQ(std::memcmp(file.tensor("half").data, "\x00\x3c\x00\xc0", 4), 0);
    EXPECT_EQ(file.floatTensor("brain", {1, 1}).type, SafetensorsType::bf16);
    EXPECT_EQ(file.tensor("ids").type, SafetensorsType::i64);
    // find reports a missing tensor with null, whereas tensor throws.
    EXPECT_EQ(file.find("nothing"), nullptr);

    // The tensors point into the mapping, which outlives the file object
    // while a handle keeps it.
    auto keep = file.keepAlive();
    // The raw pointer is taken before the move, so the later read needs nothing from the file
    // object, which is destroyed at the end of the next block. From then on the handle alone keeps
    // the mapping.
    const std::byte* data = w.data;
    { SafetensorsFile gone = std::move(file); }
    std::memcpy(values, data, sizeof values);
    EXPECT_FLOAT_EQ(values[1], 0.75f);
}

TEST(SafetensorsFileTests, LookupFailuresNameTheFileAndTheTensor) {
    TempDir dir;
    const std::vector<FakeTensor> tensors{floatTensor("a.weight", {4, 2}), FakeTensor{"ids", "I64", {1}, std::string(8, '\0')}};
    writeFile(dir / "weights.safetensors", safetensorsBytes(tensors));
    const auto file = SafetensorsFile::open(dir / "weights.safetensors");
    auto message = [&](auto&& call) -> std::string {
        try {
            call();
        } catch (const SafetensorsError& error) {
            return error.what();
        }
        return "(no error)";
    };
    EXPECT_EQ(message([&] { file.tensor("b.weight"); }), "weights.safetensors has no tensor \"b.weight\"");
    // Both shapes hold eight elements, so the refusal shows that the sizes are compared one by one
    // and not by their product.
    EXPECT_EQ(message([&] { file.floatTensor("a.weight", {2, 4}); }),
              "weights.safetensors holds tensor \"a.weight\" of shape [4, 2], but the configuration asks for [2, 4]");
    // The shape asked for is the right one, which leaves the element type as the sole reason to
    // refuse.
    EXPECT_EQ(message([&] { file.floatTensor("ids", {1}); }),
              "weights.safetensors holds tensor \"ids\" as I64, not as floats");
}

TEST(SafetensorsFileTests, BrokenFilesAreRefusedWithASentence) {
    const std::vector<FakeTensor> good{floatTensor("first", {2, 2}), floatTensor("second", {3})};
    // The data part is 4 * 4 + 3 * 4 = 28 bytes. Cutting five from the end leaves 23, the two
    // numbers in the sentence for truncated data.
    const std::string whole = safetensorsBytes(good);
    // Keeps the good data and replaces the JSON header, so these cases differ from a valid file in
    // their description alone.
    auto withHeader = [&](const std::string& header) { return safetensorsBytes(good, header); };
    struct Case {
        const char* what;
        std::string bytes;
        const char* expected;
    };
    // The claimed length 0xff is 255, while two of the ten bytes follow the length field. Shape
    // [2, 3] of F32 needs 2 * 3 * 4 = 24 bytes against the 16 given, and the ranges [0, 16] and
    // [12, 24] share bytes 12 to 15. The huge shape multiplies 2^32 by 2^32, which wraps to 0 in
    // 64 bits, so an unchecked product would look small.
    const std::vector<Case> cases{
        {"empty", "", "model.safetensors is too short to hold a safetensors header"},
        {"header length past the end", std::string("\xff\x00\x00\x00\x00\x00\x00\x00{}", 10),
         "model.safetensors is cut short or not a safetensors file: its header claims 255 bytes of 2"},
        {"not JSON", withHeader("{\"first\":"), "model.safetensors has a header that is not a JSON object"},
        {"truncated data", whole.substr(0, whole.size() - 5),
         "model.safetensors is cut short: tensor \"second\" needs bytes up to 28 of the data but the file holds 23"},
        {"unknown type", withHeader(R"({"first":{"dtype":"F8","shape":[2,2],"data_offsets":[0,16]}})"),
         "model.safetensors gives tensor \"first\" the unknown element type \"F8\""},
        {"size against shape", withHeader(R"({"first":{"dtype":"F32","shape":[2,3],"data_offsets":[0,16]}})"),
         "model.safetensors gives tensor \"first\" 16 bytes, but its shape [2, 3] of F32 needs 24"},
        {"negative size", withHeader(R"({"first":{"dtype":"F32","shape":[-2,2],"data_offsets":[0,16]}})"),
         "model.safetensors gives tensor \"first\" a shape that is not a list of sizes"},
        {"reversed range", withHeader(R"({"first":{"dtype":"F32","shape":[0],"data_offsets":[16,0]}})"),
         "model.safetensors gives tensor \"first\" a byte range that ends before it begins"},
        {"no offsets", withHeader(R"({"first":{"dtype":"F32","shape":[4]}})"),
         "model.safetensors gives tensor \"first\" no byte range"},
        {"overlap", withHeader(R"({"first":{"dtype":"F32","shape":[4],"data_offsets":[0,16]},)"
                               R"("second":{"dtype":"F32","shape":[3],"data_offsets":[12,24]}})"),
         "model.safetensors gives tensors \"first\" and \"second\" overlapping bytes"},
        {"huge shape", withHeader(R"({"first":{"dtype":"F32","shape":[4294967296,4294967296],"data_offsets":[0,16]}})"),
         "model.safetensors gives tensor \"first\" a shape too large for any file"},
        {"metadata not text", withHeader(R"({"__metadata__":{"n":1}})"),
         "model.safetensors has metadata \"n\" that is not text"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        // The name stays the same in all cases because every expected sentence begins with it.
        writeFile(dir / "model.safetensors", c.bytes);
        EXPECT_EQ(errorOf(dir / "model.safetensors"), c.expected) << c.what;
    }
    // Nothing is written to this new folder, so the file is absent and not merely empty, which has
    // a different sentence.
    TempDir dir;
    EXPECT_EQ(errorOf(dir / "model.safetensors"), "model.safetensors is missing");
}

}  // namespace
}  // namespace velk::test
