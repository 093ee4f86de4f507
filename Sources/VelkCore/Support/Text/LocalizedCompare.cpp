#include "VelkCore/Support/Text/LocalizedCompare.hpp"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/stringpiece.h>

#include <memory>

namespace velk {

namespace {

// Secondary strength: base letters and accents decide, case does not.
const icu::Collator* sharedCaseInsensitiveCollator() {
    static const std::unique_ptr<icu::Collator> collator = []() -> std::unique_ptr<icu::Collator> {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Collator> made(icu::Collator::createInstance(icu::Locale::getDefault(), status));
        if (U_FAILURE(status) || !made) return nullptr;
        made->setStrength(icu::Collator::SECONDARY);
        return made;
    }();
    return collator.get();
}

// Digit runs compare by value, as file browsers order names.
const icu::Collator* sharedNumericCollator() {
    static const std::unique_ptr<icu::Collator> collator = []() -> std::unique_ptr<icu::Collator> {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Collator> made(icu::Collator::createInstance(icu::Locale::getDefault(), status));
        if (U_FAILURE(status) || !made) return nullptr;
        made->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
        return made;
    }();
    return collator.get();
}

// A collator keeps scratch state while comparing: each thread compares with
// its own copy of the shared one (`local` is that thread's slot).
int compareWith(std::unique_ptr<icu::Collator>& local, const icu::Collator* shared, std::string_view a,
                std::string_view b) {
    if (!local && shared) local.reset(shared->clone());
    if (local) {
        UErrorCode status = U_ZERO_ERROR;
        const UCollationResult result =
            local->compareUTF8(icu::StringPiece(a.data(), static_cast<int32_t>(a.size())),
                               icu::StringPiece(b.data(), static_cast<int32_t>(b.size())), status);
        if (U_SUCCESS(status)) return static_cast<int>(result);
    }
    return a < b ? -1 : (b < a ? 1 : 0);
}

}  // namespace

int localizedCaseInsensitiveCompare(std::string_view a, std::string_view b) {
    thread_local std::unique_ptr<icu::Collator> local;
    return compareWith(local, sharedCaseInsensitiveCollator(), a, b);
}

int localizedStandardCompare(std::string_view a, std::string_view b) {
    thread_local std::unique_ptr<icu::Collator> local;
    return compareWith(local, sharedNumericCollator(), a, b);
}

}  // namespace velk
