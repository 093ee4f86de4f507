#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VelkCore/Features/Audio/ML/Categories/Categorizer.hpp"

namespace velk {

class TextEmbedding;

// The categorizer a library's embeddings are classified with. The compiled-in
// head is used only for the model version it was trained on; embeddings of
// any other model would get wrong categories from it, so they are classified
// by prompt matrices made with that model's own text encoder.
namespace LibraryCategorizer {

// The model version the compiled-in head was trained on; none for the
// generated stand-in, which was trained on no model and only tests use.
std::optional<std::string> headModelVersion();

// Opens the text encoder of the installed model; called only when a prompt's
// embedding is not cached yet. Throws what the encoder's loading throws.
using OpenTextEncoder = std::function<std::shared_ptr<const TextEmbedding>()>;

// For embeddings of `modelVersion`: the trained head when it was trained on
// that version, else the prompt matrix of `CategoryPrompts`. With a list of
// names, only those the vocabulary has, in the list's order. Prompt
// embeddings are kept per model version for the process's life, so the text
// encoder is opened once per version at most. Errors of the encoder pass
// through, and nothing is kept of a failed build.
Categorizer forModel(const std::string& modelVersion, const std::optional<std::vector<std::string>>& names = std::nullopt,
                     const OpenTextEncoder& open = {});

// What classifies embeddings of `modelVersion`, as it goes into the stored
// category and sound-label tags: the trained head's identity ("head-" and
// the start of its blob's SHA-256), else the prompt set's version, so a
// retrained head or a changed prompt set makes every automatic category and
// label stale once.
std::string classifierVersion(const std::string& modelVersion);

// Forgets the kept prompt embeddings (a test's fresh start).
void forgetCachedPrompts();

}  // namespace LibraryCategorizer

}  // namespace velk
