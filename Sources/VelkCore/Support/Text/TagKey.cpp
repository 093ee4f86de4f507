#include "VelkCore/Support/Text/TagKey.hpp"

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>
#include <unicode/utypes.h>


namespace velk {

std::string tagKey(std::string_view text) {
    if (text.empty()) return {};
    // fromUTF8 replaces ill-formed sequences with U+FFFD.
    icu::UnicodeString source = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), int32_t(text.size())));
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    icu::UnicodeString composed = U_SUCCESS(status) ? nfc->normalize(source, status) : source;
    if (U_FAILURE(status)) composed = source;
    // The root locale: no Turkish or Lithuanian special cases, whatever the user's locale.
    composed.toLower(icu::Locale::getRoot());
    std::string out;
    composed.toUTF8String(out);
    return out;
}

}  // namespace velk
