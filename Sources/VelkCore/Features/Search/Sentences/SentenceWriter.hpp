#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "VelkCore/Features/Audio/ML/Packs/Capability.hpp"
#include "VelkCore/Support/Error.hpp"

namespace velk {

// One question for a language model: the fixed role text and the request.
struct SentenceRequest {
    SentenceRequest() = default;
    // Most requests have no lead; a constructor, not an aggregate, so that
    // they need not say so.
    SentenceRequest(std::string instructions, std::string prompt, std::string lead = {})
        : instructions(std::move(instructions)), prompt(std::move(prompt)), lead(std::move(lead)) {}

    std::string instructions;
    std::string prompt;
    // The beginning of `prompt` that every request of its kind shares; a
    // local model keeps it read with the instructions.
    std::string lead;
    bool operator==(const SentenceRequest&) const = default;
};

// Something that answers a request with a few words. Called from background
// tasks; separate requests may overlap.
class SentenceWriter {
public:
    virtual ~SentenceWriter() = default;
    // The answer text; throws when no answer can be had.
    virtual std::string reply(const SentenceRequest& request) = 0;
    // The same, given up between words once `cancelled` says so (the answer
    // is then whatever was written, which the caller ignores).
    virtual std::string reply(const SentenceRequest& request, const std::function<bool()>& cancelled) {
        (void)cancelled;
        return reply(request);
    }
};

class SentenceWriterProblem : public Error {
public:
    enum class Case { notAvailable };
    explicit SentenceWriterProblem(Case c);
    Case problem() const { return case_; }
    bool operator==(const SentenceWriterProblem& other) const { return case_ == other.case_; }

private:
    Case case_;
};

// The writer on this computer: the language model of the "language" pack,
// run on the processor. Without the pack it answers nothing, at once, and
// descriptions are searched as typed.
class SystemWriter final : public SentenceWriter {
public:
    std::string reply(const SentenceRequest& request) override;
    std::string reply(const SentenceRequest& request, const std::function<bool()>& cancelled) override;
};

namespace SentenceWriterAvailability {
// Who would provide the writer; made once and kept.
const ModelProvider& provider();
// Whether the writer can be used now, and if not, why.
Capability capability();
}  // namespace SentenceWriterAvailability

namespace InterfaceLanguage {
// The English name of the interface language ("German"); "English" when the
// locale names no language.
std::string name();
// The English name of a language code, or the code itself when none is known.
std::string nameOf(std::string_view languageCode);
}  // namespace InterfaceLanguage

}  // namespace velk
