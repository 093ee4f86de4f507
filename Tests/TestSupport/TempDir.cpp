/*
 * Makes and removes folders for tests, reads and writes their files, and swaps environment
 * variables for a scope. testRoot reads TESSMERE_TEST_TMPDIR on each call and throws when it is
 * unset or empty, so no TempDir lands elsewhere.
 */
#include "TestSupport/TempDir.hpp"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace velk::test {

namespace fs = std::filesystem;

fs::path testRoot() {
    const char* root = std::getenv("TESSMERE_TEST_TMPDIR");
    if (!root || !*root) throw std::runtime_error("TESSMERE_TEST_TMPDIR is not set");
    return root;
}

TempDir::TempDir(const std::string& prefix) {
    fs::create_directories(testRoot());
    std::string pattern = (testRoot() / (prefix + "-XXXXXX")).string();
    // mkdtemp overwrites the six X in place and needs a writable, null-terminated buffer.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
    path_ = buf.data();
}

TempDir::~TempDir() {
    std::error_code ec;
    // A test may have taken away its own rights to the folder, which would stop the removal;
    // errors go to ec, since a destructor must not throw.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
}

void writeFile(const fs::path& path, const std::string& bytes) {
    if (path.has_parent_path()) fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

// A file that cannot be opened reads as an empty string.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) {
        // Tells a variable that was empty from one that was unset.
        hadOld_ = true;
        old_ = old;
    }
    if (value) setenv(name, value, 1);
    else unsetenv(name);
}

ScopedEnv::~ScopedEnv() {
    if (hadOld_) setenv(name_.c_str(), old_.c_str(), 1);
    else unsetenv(name_.c_str());
}

}  // namespace velk::test
