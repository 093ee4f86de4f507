// HEIC covers through libheif, which decodes HEVC with its own decoder and
// turns and mirrors the picture as the file says.

#include <algorithm>
#include <cstring>
#include <memory>

#include <libheif/heif.h>

#include "VelkCore/Features/Library/Collections/CollectionCover.hpp"
#include "VelkCore/Features/Library/Collections/CollectionCoverDecoder.hpp"
#include "VelkCore/Features/Library/Collections/CollectionCoverPixels.hpp"
#include "VelkCore/Support/Libraries/OnUseLibrary.hpp"

namespace velk {

namespace libheif {

// Opened at the first HEIC picked: linked, it and its codecs were six
// shared objects at every start.
#define VELK_LIBHEIF_FUNCTIONS(X)                                                                                   \
    X(heif_check_filetype) X(heif_context_alloc) X(heif_context_free) X(heif_context_get_primary_image_handle)      \
    X(heif_context_read_from_memory_without_copy) X(heif_decode_image) X(heif_image_get_bits_per_pixel_range)       \
    X(heif_image_get_height) X(heif_image_get_plane_readonly) X(heif_image_get_width)                               \
    X(heif_image_handle_get_height) X(heif_image_handle_get_width) X(heif_image_handle_is_premultiplied_alpha)      \
    X(heif_image_handle_release) X(heif_image_release)

// The functions in the list above are called below as libheif::name, so a new libheif call needs
// its name added there too.
VELK_ON_USE_LIBRARY(VELK_LIBHEIF_FUNCTIONS, "libheif.so.1", "The picture library")

}  // namespace libheif

namespace heifcover {

// These three deleters let unique_ptr free libheif's objects, so the throws in decode() release
// whatever was made by then.
struct ContextFree {
    void operator()(heif_context* context) const { libheif::heif_context_free(context); }
};
struct HandleRelease {
    void operator()(heif_image_handle* handle) const { libheif::heif_image_handle_release(handle); }
};
struct ImageRelease {
    void operator()(heif_image* image) const { libheif::heif_image_release(image); }
};

class HeifDecoder final : public CoverDecoder {
public:
    bool recognises(std::span<const std::uint8_t> bytes) const override {
        // The box type checked below lies in bytes 4 to 7, after a four-byte box size; a four-byte
        // brand follows it, which makes 12.
        if (bytes.size() < 12) return false;
        // Without libheif a file of HEIC's box family is taken as one, so
        // that its decoding says what is missing.
        if (!libheif::calls()) return std::memcmp(bytes.data() + 4, "ftyp", 4) == 0;
        // Capping the length at 64 keeps the cast to int in range however large the file is. An
        // answer of "maybe" or "unsupported" counts as not recognised.
        return libheif::heif_check_filetype(bytes.data(), static_cast<int>(std::min<std::size_t>(bytes.size(), 64))) ==
               heif_filetype_yes_supported;
    }

    // Goes from context to primary image handle to decoded RGBA, then feeds the rows to the
    // scaler. The owners are declared in that order, so they are freed in reverse: image, handle,
    // context.
    Decoded decode(std::span<const std::uint8_t> bytes) const override {
        const auto unreadable = [] { return CollectionCoverError(CollectionCoverError::Kind::unreadable); };
        if (!libheif::calls())
            throw CollectionCoverError(CollectionCoverError::Kind::unreadable,
                                       "That HEIC image could not be read. " + libheif::library().problem);
        std::unique_ptr<heif_context, ContextFree> context(libheif::heif_context_alloc());
        if (!context) throw unreadable();
        // The context reads straight from `bytes` without a copy, so the caller's buffer must stay
        // alive until this method returns.
        if (libheif::heif_context_read_from_memory_without_copy(context.get(), bytes.data(), bytes.size(), nullptr).code !=
            heif_error_Ok)
            throw unreadable();
        heif_image_handle* primary = nullptr;
        if (libheif::heif_context_get_primary_image_handle(context.get(), &primary).code != heif_error_Ok) throw unreadable();
        std::unique_ptr<heif_image_handle, HandleRelease> handle(primary);
        // The size the handle declares is checked before the costly decode, not after it.
        checkSourceSize(libheif::heif_image_handle_get_width(handle.get()), libheif::heif_image_handle_get_height(handle.get()));

        heif_image* decodedImage = nullptr;
        if (libheif::heif_decode_image(handle.get(), &decodedImage, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr)
                .code != heif_error_Ok)
            throw unreadable();
        std::unique_ptr<heif_image, ImageRelease> image(decodedImage);
        // The loop below goes by the decoded image's own size, not by the handle's.
        const int width = libheif::heif_image_get_width(image.get(), heif_channel_interleaved);
        const int height = libheif::heif_image_get_height(image.get(), heif_channel_interleaved);
        int stride = 0;
        const std::uint8_t* plane = libheif::heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
        // A stride under four bytes a pixel would make the row copy below read beyond its row, and
        // other depths than 8 bits would not fit the byte-wise scaler.
        if (!plane || width <= 0 || height <= 0 || stride < 4 * width ||
            libheif::heif_image_get_bits_per_pixel_range(image.get(), heif_channel_interleaved) != 8)
            throw unreadable();

        const bool premultiplied = libheif::heif_image_handle_is_premultiplied_alpha(handle.get()) != 0;
        const CoverPixels::Size size{width, height};
        CoverPixels::AreaScaler scaler(size, CoverPixels::fitted(size, CoverPixels::decodeLimit(size)));
        std::vector<std::uint8_t> row(static_cast<std::size_t>(4 * width));
        for (int y = 0; y < height; ++y) {
            // The plane is read-only and premultiply() works in place, hence the copy. Rows start
            // `stride` bytes apart, which may include padding; the wide cast keeps y * stride from
            // overflowing int.
            std::memcpy(row.data(), plane + static_cast<std::ptrdiff_t>(y) * stride, row.size());
            if (!premultiplied) CoverPixels::premultiply(row.data(), width);
            scaler.addRow(row.data());
        }
        // Orientation 1 means nothing is left to turn; handing on the file's own value would turn
        // the picture twice.
        return {scaler.finish(), 1};
    }
};

}  // namespace heifcover

// Made at the first call and kept until the program ends, so the reference stays valid. The
// decoder has no fields, so callers can share it.
const CoverDecoder& heifCoverDecoder() {
    static const heifcover::HeifDecoder decoder;
    return decoder;
}

}  // namespace velk
