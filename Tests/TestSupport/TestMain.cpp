#include <gtest/gtest.h>
#include <unicode/uloc.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "TestSupport/CpuLevels.hpp"
#include "csimd_cpu.h"

// Every test program writes below a private folder of its own, and sees the
// application's language (en_US) whatever the machine is set to.
int main(int argc, char** argv) {
    std::string made;
    const char* given = std::getenv("TESSMERE_TEST_TMPDIR");
    if (!given || !*given) {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tessmere-test-XXXXXX";
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        if (mkdtemp(buf.data())) {
            made = buf.data();
            setenv("TESSMERE_TEST_TMPDIR", made.c_str(), 1);
        }
    }
    // Nothing a test does may reach the user's own data or settings.
    if (const char* root = std::getenv("TESSMERE_TEST_TMPDIR"); root && *root) {
        std::string base = root;
        for (auto [name, sub] : {std::pair{"TESSMERE_DATA_DIR", "/data"}, std::pair{"XDG_DATA_HOME", "/xdg-data"},
                                 std::pair{"XDG_CONFIG_HOME", "/xdg-config"}, std::pair{"TESSMERE_CACHE_DIR", "/cache"}}) {
            if (!std::getenv(name)) setenv(name, (base + sub).c_str(), 1);
        }
    }
    std::setlocale(LC_ALL, "C.UTF-8");
    UErrorCode status = U_ZERO_ERROR;
    uloc_setDefault("en_US", &status);

    testing::InitGoogleTest(&argc, argv);
    velk::test::addCpuLevelEnvironment(csimd_machine_cpu_level());
    int result = RUN_ALL_TESTS();
    if (!made.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(made, ec);
    }
    return result;
}
