// The batch on the wire: compact JSON in a fixed key order, absent values
// left out, the embedding as padded standard Base64.

#include <openssl/evp.h>

#include <cmath>

#include <nlohmann/json.hpp>

#include "VelkCore/Features/App/Contribution/ModelContribution.hpp"
#include "VelkCore/Support/Crypto/PostQuantumSignature.hpp"
#include "VelkCore/Support/Text/JsonWhole.hpp"

namespace velk::ModelContribution {

namespace {

using Json = nlohmann::ordered_json;

// A value of the right JSON type that is still not what a batch holds.
struct NotABatch {};

// Base64 turns each started group of three bytes into four characters: an embedding of 512 floats
// is 2048 bytes and gives 4 * 683 = 2732 characters. EVP_EncodeBlock also writes a NUL after the
// text, which lands on the string's own terminator, so the buffer needs no extra byte.
std::string base64Of(const std::vector<std::uint8_t>& bytes) {
    std::string text(4 * ((bytes.size() + 2) / 3), '\0');
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), bytes.data(), int(bytes.size()));
    text.resize(std::size_t(written));
    return text;
}

// ordered_json keeps keys in the order they were inserted, so the order of these statements is the
// order on the wire; moving one changes the bytes sent.
Json contributionRowJson(const ContributionRow& row) {
    Json object{{"embedding", base64Of(row.embedding)}};
    if (row.categoryManual) object["category_manual"] = *row.categoryManual;
    // The fields are public and may have changed since construction, so the pairing is held here
    // again: a source without a category is left out.
    if (row.categoryManual && row.categorySource) object["category_source"] = toString(*row.categorySource);
    if (row.moodsManual) object["moods_manual"] = *row.moodsManual;
    if (row.categoryAutomatic) object["category_automatic"] = *row.categoryAutomatic;
    if (row.categoryConfidence) {
        // nlohmann would write NaN or an infinity as null without an error, so dump() cannot be
        // relied on to catch it.
        if (!std::isfinite(*row.categoryConfidence)) throw ContributionEncodingError("a confidence is not a number");
        object["category_confidence"] = *row.categoryConfidence;
    }
    return object;
}

// Keeps absent apart from wrong: a missing key gives nothing, while a key that holds null or a
// number throws and so fails the whole batch.
std::optional<std::string> optionalJsonText(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end()) return std::nullopt;
    if (!found->is_string()) throw NotABatch{};
    return found->get<std::string>();
}

std::int64_t batchWholeNumber(const nlohmann::json& value) {
    if (auto whole = strictJsonWhole(value)) return *whole;
    throw NotABatch{};
}

// A missing embedding or a value of the wrong type leaves as a nlohmann exception, bad Base64 or
// an unknown source name as NotABatch; decoded() catches both.
ContributionRow contributionRowFrom(const nlohmann::json& object) {
    auto embedding = Base64::decode(object.at("embedding").get<std::string>());
    if (!embedding) throw NotABatch{};
    std::optional<ContributionCategorySource> source;
    if (auto text = optionalJsonText(object, "category_source")) {
        source = contributionCategorySourceFrom(*text);
        if (!source) throw NotABatch{};
    }
    std::optional<std::vector<std::string>> moods;
    if (object.contains("moods_manual")) moods = object.at("moods_manual").get<std::vector<std::string>>();
    std::optional<double> confidence;
    if (object.contains("category_confidence")) confidence = object.at("category_confidence").get<double>();
    return ContributionRow(std::move(*embedding), optionalJsonText(object, "category_manual"), source, std::move(moods),
                           optionalJsonText(object, "category_automatic"), confidence);
}

}  // namespace

std::string encode(const ContributionBatch& batch) {
    Json rows = Json::array();
    for (const auto& row : batch.rows) rows.push_back(contributionRowJson(row));
    const Json object{{"schema", batch.schema},
                      {"app_version", batch.appVersion},
                      {"model_version", batch.modelVersion},
                      {"category_version", batch.categoryVersion},
                      {"mood_version", batch.moodVersion},
                      {"embedding_dimension", batch.embeddingDimension},
                      {"rows", std::move(rows)}};
    // Text is checked only while it is written out: dump() raises type_error at a string that is
    // not UTF-8, which becomes the error type callers expect.
    try {
        return object.dump();
    } catch (const nlohmann::json::type_error& error) {
        throw ContributionEncodingError(error.what());
    }
}

// All or nothing: one bad row discards the batch, including the rows already read. Key order does
// not matter here, and keys that are not asked for are ignored.
std::optional<ContributionBatch> decoded(std::string_view json) {
    // With exceptions turned off, broken or empty text parses to a discarded value, which is not
    // an object and so fails the next test.
    const auto object = nlohmann::json::parse(json, nullptr, false);
    if (!object.is_object()) return std::nullopt;
    try {
        ContributionBatch batch{batchWholeNumber(object.at("schema")),
                                object.at("app_version").get<std::string>(),
                                object.at("model_version").get<std::string>(),
                                object.at("category_version").get<std::string>(),
                                object.at("mood_version").get<std::string>(),
                                batchWholeNumber(object.at("embedding_dimension")),
                                {}};
        const auto& rows = object.at("rows");
        if (!rows.is_array()) return std::nullopt;
        for (const auto& row : rows) {
            if (!row.is_object()) return std::nullopt;
            batch.rows.push_back(contributionRowFrom(row));
        }
        return batch;
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    } catch (const NotABatch&) {
        return std::nullopt;
    }
}

}  // namespace velk::ModelContribution
