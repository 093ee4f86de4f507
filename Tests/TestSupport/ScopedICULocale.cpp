/*
 * Saves the name of ICU's process-wide default locale, sets another and restores the saved one on
 * destruction, so nested objects must end in reverse order of their making.
 */
#include "TestSupport/ScopedICULocale.hpp"

#include <gtest/gtest.h>
#include <unicode/locid.h>

namespace velk::test {

ScopedICULocale::ScopedICULocale(const char* name) : previous_(icu::Locale::getDefault().getName()) {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale(name), status);
    EXPECT_TRUE(U_SUCCESS(status)) << "ICU cannot use the locale " << name;
}

ScopedICULocale::~ScopedICULocale() {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale(previous_.c_str()), status);
}

}  // namespace velk::test
