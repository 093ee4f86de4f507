/*
 * Turns an image file or its bytes into a square JPEG cover and a thumbnail, or throws
 * CollectionCoverError. The file overload reads a bounded number of bytes and hands them to the
 * span overload, which picks a decoder by content, applies the orientation, crops, scales and
 * encodes. Limits apply in stages: the byte count before a decoder is chosen, and the shorter side
 * once the picture is decoded and upright.
 */
#include "VelkCore/Features/Library/Collections/CollectionCover.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "VelkCore/Features/Library/Collections/CollectionCoverDecoder.hpp"
#include "VelkCore/Features/Library/Collections/CollectionCoverPixels.hpp"

namespace velk {

namespace {

using CoverKind = CollectionCoverError::Kind;

constexpr int coverQuality = 90;
constexpr int thumbnailQuality = 80;

// Reads at most one byte more than a cover file may hold. Opened without
// blocking and only when it is a regular file, so a FIFO or a device never
// stalls or floods the read.
std::vector<std::uint8_t> boundedCoverFileBytes(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) throw CollectionCoverError(CoverKind::unreadable);
    // Closes the descriptor on every way out, including the throws below.
    struct FdCloser {
        int fd;
        ~FdCloser() { ::close(fd); }
    } closer{fd};
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) throw CollectionCoverError(CoverKind::unreadable);
    if (status.st_size > CollectionCover::maximumFileBytes) throw CollectionCoverError(CoverKind::tooLarge);

    const auto most = static_cast<std::size_t>(CollectionCover::maximumFileBytes) + 1;
    // The extra byte lets the end be seen without growing the buffer: a 5,000-byte file gets 5,001
    // bytes, one read can fill 5,000 and the next returns 0. It also keeps the buffer from being
    // empty for a file of size 0.
    std::vector<std::uint8_t> bytes(std::min(most, static_cast<std::size_t>(status.st_size) + 1));
    std::size_t filled = 0;
    for (;;) {
        // A full buffer means the file holds more than fstat reported. It doubles up to one byte
        // past the limit; filling even that ends the loop, and the check below refuses the file.
        if (filled == bytes.size()) {
            if (bytes.size() == most) break;
            bytes.resize(std::min(most, 2 * bytes.size()));
        }
        const ssize_t n = ::read(fd, bytes.data() + filled, bytes.size() - filled);
        if (n > 0) {
            filled += static_cast<std::size_t>(n);
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            // An interrupted read (EINTR) does not get here; the loop simply tries it again.
            throw CollectionCoverError(CoverKind::unreadable);
        }
    }
    // A file that grew while it was read is as large as what was read.
    if (filled > static_cast<std::size_t>(CollectionCover::maximumFileBytes))
        throw CollectionCoverError(CoverKind::tooLarge);
    bytes.resize(filled);
    return bytes;
}

// The first decoder that recognises the bytes wins, in the order listed; null when none does.
const CoverDecoder* coverDecoderFor(std::span<const std::uint8_t> bytes) {
    for (const CoverDecoder* decoder :
         {&jpegCoverDecoder(), &pngCoverDecoder(), &tiffCoverDecoder(), &heifCoverDecoder()})
        if (decoder->recognises(bytes)) return decoder;
    return nullptr;
}

}  // namespace

CollectionCoverError::CollectionCoverError(Kind kind) : Error(sentence(kind)), kind_(kind) {}

const char* CollectionCoverError::sentence(Kind kind) {
    switch (kind) {
        case Kind::tooLarge: return "That image is too large. Choose one under 12,000 pixels on a side and 40 MB.";
        case Kind::tooSmall: return "That image is too small. Choose one at least 64 × 64 pixels.";
        // Leaves the switch for the sentence at the end, which therefore also serves as the
        // default.
        case Kind::unreadable: break;
    }
    return "That image could not be read. Choose a JPEG, PNG, HEIC or TIFF image.";
}

// A side of exactly 12,000 passes. The upper limit is tested first, so 13,000 × 0 counts as too
// large rather than unreadable.
void CoverDecoder::checkSourceSize(std::int64_t width, std::int64_t height) {
    if (width > CollectionCover::maximumSourceSide || height > CollectionCover::maximumSourceSide)
        throw CollectionCoverError(CoverKind::tooLarge);
    if (width <= 0 || height <= 0) throw CollectionCoverError(CoverKind::unreadable);
}

CollectionCover CollectionCover::make(const std::filesystem::path& file, double now) {
    const std::vector<std::uint8_t> bytes = boundedCoverFileBytes(file);
    return make(std::span<const std::uint8_t>(bytes), now);
}

CollectionCover CollectionCover::make(std::span<const std::uint8_t> bytes, double now) {
    // Checked here as well because callers can pass bytes that never went through the file reader.
    if (bytes.size() > static_cast<std::size_t>(maximumFileBytes)) throw CollectionCoverError(CoverKind::tooLarge);
    const CoverDecoder* decoder = coverDecoderFor(bytes);
    if (!decoder) throw CollectionCoverError(CoverKind::unreadable);
    CoverDecoder::Decoded decoded = decoder->decode(bytes);
    const RgbaImage picture = CoverPixels::oriented(std::move(decoded.picture), decoded.orientation);
    // Judges the shorter side of the decoded picture: 64 × 3,000 passes, 63 × 3,000 does not.
    if (std::min(picture.width, picture.height) < minimumSide) throw CollectionCoverError(CoverKind::tooSmall);

    const RgbaImage square = CoverPixels::centredSquare(picture);
    // The cover is never enlarged: a 400-pixel square stays at 400, one of 3,000 becomes 1,000.
    // The thumbnail is drawn from the cover and always gets 128 pixels, so a 64-pixel cover is
    // scaled up for it.
    const RgbaImage coverPicture = CoverPixels::drawn(square, std::min(square.width, maximumSide));
    const RgbaImage thumbnailPicture = CoverPixels::drawn(coverPicture, thumbnailSide);
    auto image = encodedCoverJpeg(coverPicture, coverQuality);
    auto thumbnail = encodedCoverJpeg(thumbnailPicture, thumbnailQuality);
    if (!image || !thumbnail) throw CollectionCoverError(CoverKind::unreadable);
    // The stored size is that of the scaled cover, not of the source image.
    return {std::move(*image), std::move(*thumbnail), coverPicture.width, coverPicture.height, now};
}

}  // namespace velk
