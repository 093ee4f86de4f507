#include "VelkCore/Features/Search/Sentences/SentenceWriter.hpp"

#include <unicode/locid.h>

#include "VelkCore/Support/Text/ICUStrings.hpp"

namespace velk {

SentenceWriterProblem::SentenceWriterProblem(Case c)
    : Error("The on-device language model is not available right now."), case_(c) {}

std::string SystemWriter::reply(const SentenceRequest&) {
    // The capability is never ready here: no model is touched, the caller
    // searches the sentence as typed.
    throw SentenceWriterProblem(SentenceWriterProblem::Case::notAvailable);
}

const ModelProvider& SentenceWriterAvailability::provider() {
    static const ModelProvider made{"system-language-model", "On-device language model"};
    return made;
}

Capability SentenceWriterAvailability::capability() {
    return Capability::missing("This computer has no on-device language model, so descriptions are searched as typed.");
}

std::string InterfaceLanguage::nameOf(std::string_view languageCode) {
    const std::string code = languageCode.empty() ? "en" : std::string(languageCode);
    icu::UnicodeString name;
    icu::Locale(code.c_str()).getDisplayLanguage(icu::Locale("en"), name);
    const std::string text = icutext::toUTF8(name);
    return text.empty() ? code : text;
}

std::string InterfaceLanguage::name() { return nameOf(icu::Locale::getDefault().getLanguage()); }

}  // namespace velk
