#include "VelkCore/Support/Files/TempDirectory.hpp"
#include "VelkCore/Support/Text/TechnicalText.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <system_error>
#include <vector>

namespace velk::TempDirectory {

namespace fs = std::filesystem;

namespace {
std::optional<std::string> environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}
}  // namespace

fs::path makeRoot(const std::optional<std::string>& override, const std::optional<std::string>& systemTemp) {
    if (override && !override->empty()) {
        std::error_code ignored;
        fs::path folder = fs::absolute(*override, ignored);
        if (folder.empty()) folder = *override;
        fs::create_directories(folder, ignored);
        return folder;
    }
    fs::path base = systemTemp && !systemTemp->empty() ? fs::path(*systemTemp) : fs::path("/tmp");
    std::error_code ec;
    fs::path absoluteBase = fs::absolute(base, ec);
    std::string pattern = ((ec ? base : absoluteBase) / "tessmere-XXXXXX").string();
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) {
        int error = errno;
        throw FolderError(FolderError::Case::cannotCreate, "A private temporary folder could not be created in " +
                                                               quotedPath(base) + ": " + std::strerror(error) + ".");
    }
    return fs::path(buf.data());
}

fs::path root() {
    static std::mutex lock;
    static std::optional<fs::path> made;
    std::lock_guard guard(lock);
    if (!made) made = makeRoot(environment("TESSMERE_TEST_TMPDIR"), environment("TMPDIR"));
    return *made;
}

}  // namespace velk::TempDirectory
