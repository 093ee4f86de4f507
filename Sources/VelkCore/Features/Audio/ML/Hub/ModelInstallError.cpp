/*
 * Turns each install failure into the sentence shown to the user, fixed when the error is
 * constructed. Most cases take their text from one switch, while the factories for free space,
 * folders and the download address build a fuller sentence with the details they are given. The
 * status code and the answer fault travel with the error, and each shapes the text of a single
 * case. Since callers throw these errors after cleaning up, the sentences also say what was kept
 * or thrown away, and a change to that handling must be matched here.
 */
#include "VelkCore/Features/Audio/ML/Hub/ModelInstallError.hpp"

#include "VelkCore/Support/Text/ByteCountText.hpp"
#include "VelkCore/Support/Text/NumberText.hpp"
#include "VelkCore/Support/Text/UnicodeText.hpp"

namespace velk {

namespace {

// Puts a shared opening before each reason and, except for notHTTP, which has its own advice, a
// shared closing after it.
std::string badAnswerSentence(AnswerFault fault) {
    const std::string head = "The model could not be downloaded: ";
    const std::string later = " Try again later.";
    switch (fault) {
        case AnswerFault::cutShort: return head + "the website's answer was cut short." + later;
        case AnswerFault::notHTTP:
            return head + "the website's answer was not HTTP, so it is not a download server. Check the download "
                          "address, or try again later.";
        case AnswerFault::tooManyHeaders:
            return head + "the website's answer had too many header lines, so it was not read." + later;
        case AnswerFault::headerTooLong:
            return head + "the website's answer had a header line too long to read." + later;
        case AnswerFault::noAnswer: return head + "the website closed the connection without answering." + later;
        // Leaves the switch for the general sentence below, which also serves any value not listed
        // here.
        case AnswerFault::unreadable: break;
    }
    return head + "the website's answer could not be read." + later;
}

// statusCode is read only for serverRefused and fault only for badAnswer; for other cases their
// values have no effect on the text.
std::string sentence(ModelInstallError::Case c, int statusCode, AnswerFault fault) {
    using Case = ModelInstallError::Case;
    switch (c) {
        case Case::serverRefused:
            return "The website did not send the model (error " + NumberText::integer(statusCode) +
                   "). Try again later.";
        case Case::offline:
            return "The model could not be downloaded: there is no connection to the website. Try again when you "
                   "are online.";
        case Case::sizeMismatch: return "The download was not the size the website promised, so it was thrown away.";
        case Case::checksumMismatch:
            return "The download did not match its checksum, so it was thrown away and nothing was installed.";
        case Case::invalidArchive: return "The downloaded file could not be safely opened, so nothing was installed.";
        // The promise that the earlier install was kept rests on place() moving the old copies
        // back before it throws this case.
        case Case::installFailed: return "The model could not be put in place. What was installed before was kept.";
        // Not a passing state: the list this copy reads names no download of
        // the model, and asking again gives the same answer.
        case Case::notOffered:
            return "The list of models this copy of Tessmere uses offers no download of this model, so nothing was "
                   "downloaded.";
        case Case::listUnavailable:
            return "The list of models could not be loaded from the website. Try again when you are online.";
        case Case::listNotVerified: return "The model list could not be checked, so nothing was downloaded.";
        case Case::noKeyPinned:
            return "Model downloads are not switched on in this version yet, so nothing was downloaded.";
        case Case::redirectRefused:
            return "The model could not be downloaded: the website sent the download to an address that is not "
                   "allowed, so nothing was fetched from there.";
        case Case::untrustedCertificate:
            return "The model could not be downloaded: the website's certificate could not be checked, so the "
                   "connection was not trusted.";
        // This and the folder and endpoint texts below are the short forms, used when the error is
        // built from the case alone. The factories of the same names replace them with sentences
        // that give sizes, a path or the address.
        case Case::noSpace: return "There is not enough free space for the model.";
        case Case::folderNotWritable: return "The models folder cannot be written to.";
        case Case::badAnswer: return badAnswerSentence(fault);
        case Case::endpointRefused: return "The model could not be downloaded: its download address is refused.";
        case Case::folderNotAFolder: return "The model could not be installed: the models folder is not a folder.";
    }
    // The switch has no default, so a compiler can warn when a new case lacks a sentence; such a
    // value would end here with an empty text.
    return {};
}

}  // namespace

// The base class receives the finished sentence, so the text does not change afterwards.
ModelInstallError::ModelInstallError(Case c, int statusCode, AnswerFault fault)
    : Error(sentence(c, statusCode, fault)), case_(c), statusCode_(statusCode), fault_(fault) {}

// Takes a ready sentence and skips the switch. Inside this constructor the parameter hides the
// function of the same name.
ModelInstallError::ModelInstallError(Case c, const std::string& sentence) : Error(sentence), case_(c) {}

ModelInstallError::ModelInstallError(Case c) : ModelInstallError(c, 0) {}

// Both amounts are byte counts and are formatted the same way, so the reader can compare what is
// needed with what is free.
ModelInstallError ModelInstallError::noSpace(std::int64_t needed, std::int64_t free, const std::filesystem::path& folder) {
    return ModelInstallError(Case::noSpace, "There is not enough free space for the model: it needs " +
                                                fileSizeText(needed) + ", and " + fileSizeText(free) + " is free in " +
                                                folder.string() + ".");
}

ModelInstallError ModelInstallError::folderNotWritable(const std::filesystem::path& folder) {
    return ModelInstallError(Case::folderNotWritable,
                             "The model could not be installed: the models folder " + folder.string() +
                                 " cannot be written to.");
}

ModelInstallError ModelInstallError::endpointRefused(std::string_view address) {
    // Shown as set, with bytes that are not UTF-8 and control characters
    // replaced, so the sentence stays readable text.
    std::string shown;
    // Decided once for the whole address. In valid UTF-8 the two bytes of é, C3 A9, are kept; if a
    // stray FF stands anywhere in the address, each byte from 80 up is replaced, and that é
    // becomes two replacement marks.
    const bool valid = UnicodeText::isValidUTF8(address);
    for (const char c : address) {
        // char may be signed, and then C3 would be -61 and pass the test for control characters;
        // as unsigned it is 195.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || (!valid && byte >= 0x80)) shown += "\uFFFD";
        else shown += c;
    }
    return ModelInstallError(Case::endpointRefused,
                             "The model could not be downloaded: the download address \u201C" + shown +
                                 "\u201D (set in HF_ENDPOINT) is refused, as only https:// addresses are used. "
                                 "Nothing was downloaded.");
}

ModelInstallError ModelInstallError::folderNotAFolder(const std::filesystem::path& path) {
    return ModelInstallError(Case::folderNotAFolder, "The model could not be installed: " + path.string() +
                                                         " is a file, not a folder. Move it away, or choose another "
                                                         "models folder, and try again.");
}

ModelInstallError ModelInstallError::badAnswer(AnswerFault fault) {
    // The 0 only fills the status position so that the fault can be passed; this case's sentence
    // does not use it.
    return ModelInstallError(Case::badAnswer, 0, fault);
}

// A status of 503 gives "The website did not send the model (error 503). Try again later."
ModelInstallError ModelInstallError::serverRefused(int statusCode) {
    return ModelInstallError(Case::serverRefused, statusCode);
}

}  // namespace velk
