/*
 * Feeds one input to one of four readers and returns the first broken rule as a sentence. The
 * safetensors and vocabulary readers get their bytes through a scratch file, the config and merges
 * readers straight from memory. A refusal is a good outcome when it comes as the expected
 * exception type; where its text is checked, it must open with words that name the file.
 * Exceptions of other types pass through to the caller.
 */
#pragma once

// The rules every reader of a model pack's files keeps, whatever the bytes:
// the safetensors header, config.json of both CLAP encoders, vocab.json and
// merges.txt. Shared by the libFuzzer target and the mutation test. The first
// byte of an input picks the reader; the rest is the file.

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "VelkCore/Features/Audio/ML/Runtime/ModelErrors.hpp"
#include "VelkCore/Features/Audio/ML/Tokenizers/TokenizerFiles.hpp"
#include "VelkCore/Features/Audio/ML/Tokenizers/TokenizerVocabulary.hpp"
#include "VelkCore/Support/Error.hpp"
#include "VelkCheckpointFiles/Clap/ClapConfig.hpp"
#include "VelkCheckpointFiles/Safetensors/SafetensorsFile.hpp"

#include <nlohmann/json.hpp>

namespace velk::test {

// `count` must stay last: it is the modulus that turns an input's first byte into a kind, so 6
// picks 6 % 4 = 2, the vocabulary. Adding a kind changes which reader existing inputs reach.
enum class PackFileKind : std::uint8_t { safetensors, clapConfig, vocabulary, merges, count };

// The bytes in a file of their own (the readers open paths), named as the pack names it.
inline std::filesystem::path packFileScratch(std::string_view name, std::string_view bytes) {
    // Made once, on the first call; mkdtemp writes the real name over the X's in the string's own
    // buffer.
    static const std::filesystem::path folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "packfiles-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("no scratch folder");
        return std::filesystem::path(pattern);
    }();
    // A later call with the same name overwrites this file, so a path's content holds only until
    // then.
    const auto path = folder / name;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) throw std::runtime_error("no scratch file");
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    return path;
}

// Empty when the reader kept its rules on `data`, else the rule broken.
inline std::string packFileFault(std::span<const std::uint8_t> data) {
    // Without a first byte there is no reader to pick; an input of one byte gives the reader an
    // empty file.
    if (data.empty()) return "";
    const auto kind = static_cast<PackFileKind>(data[0] % static_cast<std::uint8_t>(PackFileKind::count));
    const std::string_view bytes(reinterpret_cast<const char*>(data.data() + 1), data.size() - 1);
    auto starts = [](const std::string& text, std::string_view with) { return text.starts_with(with); };
    switch (kind) {
    case PackFileKind::safetensors:
        try {
            const auto file = SafetensorsFile::open(packFileScratch("model.safetensors", bytes));
            for (const auto& tensor : file.tensors()) {
                // For example, a 2 by 3 tensor of a four-byte type must have exactly 24 bytes.
                const auto need = std::uint64_t(tensor.elementCount()) * safetensorsTypeSize(tensor.type);
                if (tensor.byteCount != need) return "tensor " + tensor.name + " has bytes its shape does not ask for";
                // Touched at both ends: a tensor outside the mapping would fault here.
                if (tensor.byteCount > 0) {
                    // Volatile, so that the compiler keeps both reads although their values are
                    // not used.
                    volatile std::byte edge = tensor.data[0];
                    edge = tensor.data[tensor.byteCount - 1];
                    (void)edge;
                }
            }
        } catch (const SafetensorsError& error) {
            if (!starts(error.what(), "model.safetensors ")) return std::string("unnamed failure: ") + error.what();
        }
        return "";
    case PackFileKind::clapConfig:
        try {
            const auto json = clap::parseConfig(bytes);
            // The text half has its own try, so that a refusal there does not keep the audio half
            // from being checked.
            try {
                const auto text = clap::readTextConfig(json);
                if (text.hidden % text.heads != 0 || text.pad < 0 || text.pad + 2 > text.positions)
                    return "a text config of sizes that do not fit was accepted";
            } catch (const std::runtime_error& error) {
                if (!starts(error.what(), "config.json")) return std::string("unnamed failure: ") + error.what();
            }
            const auto audio = clap::readAudioConfig(json);
            // The width doubles at each stage: an embed of 96 gives 96, 192, 384 and so on, and
            // each must divide by the heads of its own stage.
            std::int64_t dim = audio.embed;
            for (std::size_t i = 0; i < audio.depths.size(); ++i, dim *= 2) {
                // The test for heads below 1 comes first, so the remainder is never taken by zero.
                if (audio.heads[i] < 1 || dim % audio.heads[i] != 0) return "audio heads that do not divide were accepted";
            }
            if (audio.spec % audio.patch != 0 || audio.spec % audio.mels != 0 || audio.window < 1)
                return "an audio config of sizes that do not fit was accepted";
        } catch (const std::runtime_error& error) {
            if (!starts(error.what(), "config.json")) return std::string("unnamed failure: ") + error.what();
        }
        return "";
    case PackFileKind::vocabulary:
        try {
            const TokenizerVocabulary vocabulary(packFileScratch("vocab.json", bytes));
            for (const auto& [symbol, id] : vocabulary.entries()) {
                if (id < 0) return "a negative id was accepted";
            }
        } catch (const ModelLoadError&) {
        } catch (const Error& error) {
            // Reached only by errors that are not a ModelLoadError; the handler above accepts that
            // type whatever its text.
            if (!starts(error.what(), "The tokenizer file vocab.json")) return std::string("unnamed failure: ") + error.what();
        }
        return "";
    case PackFileKind::merges:
        try {
            // The predicate accepts symbols of up to three bytes, so its answer depends on the
            // input alone and no vocabulary is needed.
            const auto lines = TokenizerFiles::mergeLines(bytes, "merges.txt", [](std::string_view symbol) {
                return symbol.size() <= 3;
            });
            if (lines.empty()) return "an empty merge list was accepted";
            for (const auto line : lines) {
                const auto space = line.find(' ');
                // Needs exactly one space, and not in front: "a b" passes, while "ab", " ab" and
                // "a b c" are faults.
                if (space == 0 || space == std::string_view::npos || line.find(' ', space + 1) != std::string_view::npos)
                    return "a merge line that is not two symbols was accepted";
                // The lines are views, so each must lie within `bytes`; a view into a copy made by
                // the reader would outlive its text.
                if (line.data() < bytes.data() || line.data() + line.size() > bytes.data() + bytes.size())
                    return "a merge line outside the text";
            }
        } catch (const ModelLoadError& error) {
            if (!starts(error.value(), "merges.txt ")) return "unnamed failure: " + error.value();
        }
        return "";
    // Not reached, as the remainder is below `count`; it is here so the switch names every
    // enumerator.
    case PackFileKind::count: break;
    }
    return "";
}

}  // namespace velk::test
