/*
 * Answers requests with the installed language model, tells whether that model can be used, and
 * gives languages their English names. SystemWriter::reply and capability() each ask
 * installedLanguageModel() anew; without a model the first throws and the second returns a reason
 * to show.
 */
#include "VelkCore/Features/Search/Sentences/SentenceWriter.hpp"

#include <unicode/locid.h>

#include "VelkCore/Features/Search/Sentences/Language/LocalLanguageModel.hpp"
#include "VelkCore/Support/Text/ICUStrings.hpp"

namespace velk {

SentenceWriterProblem::SentenceWriterProblem(Case c)
    : Error("The on-device language model is not available right now."), case_(c) {}

// Passes an empty function, so a request made this way carries no question about cancelling.
std::string SystemWriter::reply(const SentenceRequest& request) { return reply(request, {}); }

std::string SystemWriter::reply(const SentenceRequest& request, const std::function<bool()>& cancelled) {
    // Each request is a generation of its own: no earlier answer is part of
    // its prompt (the decoder only reuses what it read of a shared beginning).
    const auto model = installedLanguageModel();
    if (!model) throw SentenceWriterProblem(SentenceWriterProblem::Case::notAvailable);
    return model->reply(request, cancelled);
}

const ModelProvider& SentenceWriterAvailability::provider() {
    // Named as the pack that brings it.
    static const ModelProvider made{"local-language-model", "Language model"};
    return made;
}

Capability SentenceWriterAvailability::capability() {
    std::optional<std::string> problem;
    // problem is filled in only by the call, and it tells the two failures apart: a model that
    // would not load has a reason, and without one the model counts as not downloaded.
    if (installedLanguageModel(&problem)) return Capability::ready(provider());
    if (problem) {
        return Capability::missing("The language model could not be loaded: " + *problem +
                                   ". Descriptions are searched as typed.");
    }
    return Capability::missing("The language model is not downloaded, so descriptions are searched as typed.");
}

std::string InterfaceLanguage::nameOf(std::string_view languageCode) {
    // An empty code is treated as English. The copy also supplies the terminating null that
    // c_str() needs and a string_view need not have.
    const std::string code = languageCode.empty() ? "en" : std::string(languageCode);
    icu::UnicodeString name;
    icu::Locale(code.c_str()).getDisplayLanguage(icu::Locale("en"), name);
    const std::string text = icutext::toUTF8(name);
    return text.empty() ? code : text;
}

std::string InterfaceLanguage::name() { return nameOf(icu::Locale::getDefault().getLanguage()); }

}  // namespace velk
