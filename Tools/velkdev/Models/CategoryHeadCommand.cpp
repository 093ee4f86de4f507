#include <nlohmann/json.hpp>

#include <stdexcept>
#include <string>
#include <string_view>

#include "Command.hpp"
#include "VelkCore/Support/Crypto/Sha256.hpp"
#include "VelkCore/Support/Files/FileBytes.hpp"
#include "Vectors/csimd_category_head.h"

namespace {

// The category head compiled into the program, written out as it is, so a
// build's head can be compared with a trained file or kept beside a release.
int runCategoryHead(const velkdev::Args& args) {
    return velkdev::single([&] {
        if (args.size() != 1) throw std::runtime_error("One output file is required.");
        std::int64_t size = 0;
        const std::uint8_t* bytes = csimd_category_head_weights(&size);
        const std::string_view blob(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(size));
        velk::FileBytes::writeAtomically(args[0], blob);
        velk::Sha256 hash;
        hash.update(blob.data(), blob.size());
        return velkdev::Json{{"bytes", size}, {"sha256", hash.finishHex()}};
    });
}

VELKDEV_COMMAND("category-head", "OUT", "write the compiled-in category head to a file: its size and SHA-256", runCategoryHead);

}  // namespace
