/*
 * Classifies raw embeddings read from files and returns one JSON result for each file. A single
 * categorizer is built before the inputs are visited and shared by them all, and its dimension
 * decides how a file's bytes divide into embeddings. Each file is read whole, decoded to one flat
 * float array and classified twice, once for the category and once for the best labels. The two
 * results are then paired by index into rows.
 */
#include <nlohmann/json.hpp>

#include <span>
#include <stdexcept>
#include <string>

#include "Command.hpp"
#include "JsonValues.hpp"
#include "VelkCore/Features/Audio/ML/Categories/Categorizer.hpp"
#include "VelkCore/Features/Audio/ML/Embedders/ClapEmbedder.hpp"
#include "VelkCore/Features/Audio/ML/Categories/LibraryCategorizer.hpp"
#include "VelkCore/Support/DataStructures/VectorCodec.hpp"
#include "VelkCore/Support/Files/FileBytes.hpp"

namespace {

constexpr std::int64_t topLabels = 3;

// Each file holds embeddings as little-endian 32-bit floats, 512 to an
// embedding, one after another (what a CLAP embedder writes out raw).
int run(const velkdev::Args& args) {
    // As a library of the installed model's embeddings is classified.
    const velk::Categorizer head = velk::LibraryCategorizer::forModel(velk::ClapEmbedder::versionTag());
    // At 512 dimensions this is 512 * 4 = 2048 bytes for each embedding.
    const std::size_t embeddingBytes = static_cast<std::size_t>(head.dim()) * sizeof(float);
    return velkdev::forEachInput(args, [&](const std::string& path) {
        const auto bytes = velk::FileBytes::read(path);
        if (!bytes) throw std::runtime_error("The file " + path + " cannot be read.");
        // With 2048-byte embeddings, a file of 5000 bytes leaves 904 over and is refused, while
        // 4096 bytes make two embeddings. An empty file passes this test and gives a count of 0.
        if (bytes->size() % embeddingBytes != 0)
            throw std::runtime_error("The file " + path + " does not hold whole embeddings of " +
                                     std::to_string(head.dim()) + " 32-bit floats.");
        const std::vector<float> flat = velk::VectorCodec::decodeFloat32(
            std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()));
        const auto count = static_cast<std::int64_t>(bytes->size() / embeddingBytes);
        const auto results = head.classify(flat, count);
        const auto top = head.classifyTop(flat, count, topLabels, 0);
        velkdev::Json rows = velkdev::Json::array();
        // Row i joins both results for embedding i. Testing both sizes keeps the index valid in
        // each.
        for (std::size_t i = 0; i < results.size() && i < top.size(); ++i) {
            velkdev::Json labels = velkdev::Json::array();
            for (const auto& label : top[i])
                labels.push_back(velkdev::Json{{"name", label.name}, {"confidence", velkdev::json::number(label.confidence)}});
            // An embedding without a category still gets its row, with a null category, so rows
            // stay in step with the embeddings in the file.
            rows.push_back(velkdev::Json{{"category", velkdev::json::orNull(results[i].category)},
                                         {"confidence", velkdev::json::number(results[i].confidence)},
                                         {"top", labels}});
        }
        return velkdev::Json{{"path", path}, {"results", rows}};
    });
}

VELKDEV_COMMAND("categorize", "FILE...",
                "classify the embeddings in each file (little-endian float32, 512 each) as a library of the "
                "installed model's embeddings is: category, confidence and the three best labels",
                run);

}  // namespace
