/*
 * Swaps the process-wide LC_NUMERIC setting and hands it back on destruction, failing the test
 * unless a comma-decimal locale took hold.
 */
#include "TestSupport/ScopedLocale.hpp"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>

namespace velk::test {

ScopedNumericLocale::ScopedNumericLocale(const char* name) {
    const char* current = std::setlocale(LC_NUMERIC, nullptr);
    // Copied, because a later setlocale call may overwrite the string it returned.
    previous_ = current ? current : "C";
    if (!std::setlocale(LC_NUMERIC, name)) {
        ADD_FAILURE() << "The locale " << name << " is not installed; scripts/setup makes it.";
        return;
    }
    if (std::strcmp(std::localeconv()->decimal_point, ",") != 0)
        ADD_FAILURE() << "The locale " << name << " does not write decimals with a comma.";
}

ScopedNumericLocale::~ScopedNumericLocale() { std::setlocale(LC_NUMERIC, previous_.c_str()); }

}  // namespace velk::test
