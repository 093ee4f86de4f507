#pragma once

#include <string>

namespace velk::test {

// Switches the process's number formatting (LC_NUMERIC) to a comma-decimal
// locale for its scope and puts the previous one back after. When the locale
// cannot be set, or does not write decimals with a comma, the running test
// fails: a test meant to run under it must never pass without it.
class ScopedNumericLocale {
public:
    explicit ScopedNumericLocale(const char* name = "de_DE.UTF-8");
    ~ScopedNumericLocale();
    ScopedNumericLocale(const ScopedNumericLocale&) = delete;
    ScopedNumericLocale& operator=(const ScopedNumericLocale&) = delete;

private:
    std::string previous_;
};

}  // namespace velk::test
