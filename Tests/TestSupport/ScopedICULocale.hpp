#pragma once

#include <string>

namespace velk::test {

// Sets ICU's default locale (lists, grouped counts) for its scope and puts
// the previous one back after, so sentences can be pinned in one language.
// The running test fails when the locale cannot be set.
class ScopedICULocale {
public:
    explicit ScopedICULocale(const char* name = "en_US");
    ~ScopedICULocale();
    ScopedICULocale(const ScopedICULocale&) = delete;
    ScopedICULocale& operator=(const ScopedICULocale&) = delete;

private:
    std::string previous_;
};

}  // namespace velk::test
