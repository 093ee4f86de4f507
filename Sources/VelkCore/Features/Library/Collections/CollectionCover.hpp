#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "VelkCore/Support/Error.hpp"

namespace velk {

// Why a picked image cannot become a cover; `what()` is the user's sentence.
class CollectionCoverError : public Error {
public:
    enum class Kind { unreadable, tooLarge, tooSmall };

    explicit CollectionCoverError(Kind kind);
    // A format whose library is missing: its own sentence names the library.
    CollectionCoverError(Kind kind, const std::string& sentence) : Error(sentence), kind_(kind) {}
    Kind kind() const { return kind_; }

    static const char* sentence(Kind kind);

private:
    Kind kind_;
};

// A collection's cover as stored: a square JPEG of at most 1000 pixels a
// side and a 128-pixel JPEG thumbnail.
struct CollectionCover {
    std::vector<std::uint8_t> image;
    std::vector<std::uint8_t> thumbnail;
    std::int64_t width = 0;
    std::int64_t height = 0;
    // When the cover was made, seconds since 1970.
    double updated = 0;

    static constexpr std::int64_t maximumSourceSide = 12000;
    static constexpr std::int64_t maximumFileBytes = 41'943'040;
    static constexpr std::int64_t maximumSide = 1000;
    static constexpr std::int64_t minimumSide = 64;
    static constexpr std::int64_t thumbnailSide = 128;

    // A cover from an image file (JPEG, PNG, TIFF or HEIC) or its bytes, made
    // at `now`; throws CollectionCoverError.
    static CollectionCover make(const std::filesystem::path& file, double now);
    static CollectionCover make(std::span<const std::uint8_t> bytes, double now);

    bool operator==(const CollectionCover&) const = default;
};

}  // namespace velk
