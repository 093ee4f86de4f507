// HEIC covers through libheif, which decodes HEVC with its own decoder and
// turns and mirrors the picture as the file says.

#include <algorithm>
#include <cstring>
#include <memory>

#include <libheif/heif.h>

#include "VelkCore/Features/Library/Collections/CollectionCover.hpp"
#include "VelkCore/Features/Library/Collections/CollectionCoverDecoder.hpp"
#include "VelkCore/Features/Library/Collections/CollectionCoverPixels.hpp"

namespace velk {

namespace heifcover {

struct ContextFree {
    void operator()(heif_context* context) const { heif_context_free(context); }
};
struct HandleRelease {
    void operator()(heif_image_handle* handle) const { heif_image_handle_release(handle); }
};
struct ImageRelease {
    void operator()(heif_image* image) const { heif_image_release(image); }
};

class HeifDecoder final : public CoverDecoder {
public:
    bool recognises(std::span<const std::uint8_t> bytes) const override {
        if (bytes.size() < 12) return false;
        return heif_check_filetype(bytes.data(), static_cast<int>(std::min<std::size_t>(bytes.size(), 64))) ==
               heif_filetype_yes_supported;
    }

    Decoded decode(std::span<const std::uint8_t> bytes) const override {
        const auto unreadable = [] { return CollectionCoverError(CollectionCoverError::Kind::unreadable); };
        std::unique_ptr<heif_context, ContextFree> context(heif_context_alloc());
        if (!context) throw unreadable();
        if (heif_context_read_from_memory_without_copy(context.get(), bytes.data(), bytes.size(), nullptr).code !=
            heif_error_Ok)
            throw unreadable();
        heif_image_handle* primary = nullptr;
        if (heif_context_get_primary_image_handle(context.get(), &primary).code != heif_error_Ok) throw unreadable();
        std::unique_ptr<heif_image_handle, HandleRelease> handle(primary);
        checkSourceSize(heif_image_handle_get_width(handle.get()), heif_image_handle_get_height(handle.get()));

        heif_image* decodedImage = nullptr;
        if (heif_decode_image(handle.get(), &decodedImage, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr)
                .code != heif_error_Ok)
            throw unreadable();
        std::unique_ptr<heif_image, ImageRelease> image(decodedImage);
        const int width = heif_image_get_width(image.get(), heif_channel_interleaved);
        const int height = heif_image_get_height(image.get(), heif_channel_interleaved);
        int stride = 0;
        const std::uint8_t* plane = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
        if (!plane || width <= 0 || height <= 0 || stride < 4 * width ||
            heif_image_get_bits_per_pixel_range(image.get(), heif_channel_interleaved) != 8)
            throw unreadable();

        const bool premultiplied = heif_image_handle_is_premultiplied_alpha(handle.get()) != 0;
        const CoverPixels::Size size{width, height};
        CoverPixels::AreaScaler scaler(size, CoverPixels::fitted(size, CoverPixels::decodeLimit(size)));
        std::vector<std::uint8_t> row(static_cast<std::size_t>(4 * width));
        for (int y = 0; y < height; ++y) {
            std::memcpy(row.data(), plane + static_cast<std::ptrdiff_t>(y) * stride, row.size());
            if (!premultiplied) CoverPixels::premultiply(row.data(), width);
            scaler.addRow(row.data());
        }
        return {scaler.finish(), 1};
    }
};

}  // namespace heifcover

const CoverDecoder& heifCoverDecoder() {
    static const heifcover::HeifDecoder decoder;
    return decoder;
}

}  // namespace velk
