// TIFF covers through libtiff, read from memory in bands of one strip or
// one row of tiles.

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

#include <tiffio.h>

#include "VelkCore/Features/Library/Collections/CollectionCover.hpp"
#include "VelkCore/Features/Library/Collections/CollectionCoverDecoder.hpp"
#include "VelkCore/Features/Library/Collections/CollectionCoverPixels.hpp"
#include "VelkCore/Support/Libraries/OnUseLibrary.hpp"

namespace velk {

namespace libtiff {

// Opened at the first TIFF picked: linked, it and its codecs were five
// shared objects at every start.
#define VELK_LIBTIFF_FUNCTIONS(X)                                                                                   \
    X(TIFFClientOpenExt) X(TIFFClose) X(TIFFGetField) X(TIFFGetFieldDefaulted) X(TIFFIsTiled)                       \
    X(TIFFOpenOptionsAlloc) X(TIFFOpenOptionsFree) X(TIFFOpenOptionsSetErrorHandlerExtR)                            \
    X(TIFFOpenOptionsSetWarningHandlerExtR) X(TIFFRGBAImageBegin) X(TIFFRGBAImageEnd) X(TIFFRGBAImageGet)           \
    X(TIFFRGBAImageOK)

VELK_ON_USE_LIBRARY(VELK_LIBTIFF_FUNCTIONS, "libtiff.so.6", "The picture library")

}  // namespace libtiff

namespace tiffcover {

// The read position over bytes the caller owns. libtiff gets a pointer to it as its client handle,
// so both it and the bytes must outlive the open TIFF.
struct Source {
    const std::uint8_t* data;
    toff_t size;
    toff_t at;
};

// A read near the end is cut short: with 10 bytes left, a request for 16 copies 10 and returns 10.
// At or past the end it returns 0; testing that first also keeps the unsigned subtraction from
// wrapping.
tmsize_t readBytes(thandle_t handle, void* out, tmsize_t count) {
    auto* source = static_cast<Source*>(handle);
    if (count <= 0 || source->at >= source->size) return 0;
    const toff_t n = std::min<toff_t>(static_cast<toff_t>(count), source->size - source->at);
    std::memcpy(out, source->data + source->at, n);
    source->at += n;
    return static_cast<tmsize_t>(n);
}

tmsize_t writeBytes(thandle_t, void*, tmsize_t) { return 0; }

// A whence other than SEEK_CUR or SEEK_END counts from the start. toff_t is unsigned, so a
// negative offset arrives wrapped and the addition wraps it back: from 100, a step of -8 gives 92.
// Positions past the end are accepted here, and readBytes then returns 0.
toff_t seekTo(thandle_t handle, toff_t offset, int whence) {
    auto* source = static_cast<Source*>(handle);
    toff_t base = 0;
    if (whence == SEEK_CUR) base = source->at;
    if (whence == SEEK_END) base = source->size;
    source->at = base + offset;
    return source->at;
}

// Nothing to release: decode holds the Source on its stack and the bytes are the caller's.
int closeSource(thandle_t) { return 0; }

toff_t sizeOf(thandle_t handle) { return static_cast<Source*>(handle)->size; }

// Returning 0 says that no mapping is available, so libtiff goes through readBytes and seekTo.
int noMapping(thandle_t, void**, toff_t*) { return 0; }

void noUnmapping(thandle_t, void*, toff_t) {}

// The nonzero result marks the message as handled, which keeps libtiff from passing it on to its
// global handlers.
int quiet(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TiffCloser {
    void operator()(TIFF* tiff) const { libtiff::TIFFClose(tiff); }
};

class TiffDecoder final : public CoverDecoder {
public:
    // The first two bytes give the byte order, and the version number follows in that order: 42
    // for classic TIFF, 43 for BigTIFF. So 42 reads as 42, 0 after "II" but as 0, 42 after "MM".
    bool recognises(std::span<const std::uint8_t> bytes) const override {
        if (bytes.size() < 4) return false;
        const bool little = bytes[0] == 'I' && bytes[1] == 'I' && (bytes[2] == 42 || bytes[2] == 43) && bytes[3] == 0;
        const bool big = bytes[0] == 'M' && bytes[1] == 'M' && bytes[2] == 0 && (bytes[3] == 42 || bytes[3] == 43);
        return little || big;
    }

    Decoded decode(std::span<const std::uint8_t> bytes) const override {
        const auto unreadable = [] { return CollectionCoverError(CollectionCoverError::Kind::unreadable); };
        if (!libtiff::calls())
            throw CollectionCoverError(CollectionCoverError::Kind::unreadable,
                                       "That TIFF image could not be read. " + libtiff::library().problem);
        Source source{bytes.data(), bytes.size(), 0};
        TIFFOpenOptions* options = libtiff::TIFFOpenOptionsAlloc();
        if (!options) throw unreadable();
        libtiff::TIFFOpenOptionsSetErrorHandlerExtR(options, quiet, nullptr);
        libtiff::TIFFOpenOptionsSetWarningHandlerExtR(options, quiet, nullptr);
        // Declared after source, so it is closed before source goes away. The "m" in the mode
        // turns memory mapping off.
        std::unique_ptr<TIFF, TiffCloser> tiff(libtiff::TIFFClientOpenExt("cover", "rm", &source, readBytes, writeBytes, seekTo,
                                                                 closeSource, sizeOf, noMapping, noUnmapping, options));
        // The options are needed only during the open call, so they are freed before its result is
        // checked, which covers the failure path too.
        libtiff::TIFFOpenOptionsFree(options);
        if (!tiff) throw unreadable();

        std::uint32_t width = 0;
        std::uint32_t height = 0;
        if (!libtiff::TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width) ||
            !libtiff::TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height))
            throw unreadable();
        checkSourceSize(width, height);
        std::uint16_t orientation = ORIENTATION_TOPLEFT;
        libtiff::TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_ORIENTATION, &orientation);

        char message[1024] = {};
        if (!libtiff::TIFFRGBAImageOK(tiff.get(), message)) throw unreadable();
        TIFFRGBAImage image;
        std::memset(&image, 0, sizeof image);
        // The 0 is libtiff's stop-on-error flag: it tries to carry on past damaged image data.
        if (!libtiff::TIFFRGBAImageBegin(&image, tiff.get(), 0, message)) throw unreadable();
        // Runs on every exit, including a throw from the band loop, and before the TIFF is closed,
        // as it is declared later.
        struct Ender {
            TIFFRGBAImage* image;
            ~Ender() { libtiff::TIFFRGBAImageEnd(image); }
        } ender{&image};
        // Rows come in file order; the orientation is applied afterwards with
        // the other formats' (libtiff would only mirror, never turn).
        image.orientation = ORIENTATION_TOPLEFT;
        image.req_orientation = ORIENTATION_TOPLEFT;

        std::uint32_t band = 0;
        if (libtiff::TIFFIsTiled(tiff.get())) {
            libtiff::TIFFGetField(tiff.get(), TIFFTAG_TILELENGTH, &band);
        } else {
            libtiff::TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_ROWSPERSTRIP, &band);
        }
        // A file without rows per strip gets the largest 32-bit value as default, which becomes
        // height here. A 0 would keep the loop below from advancing, so it becomes 1.
        band = std::clamp<std::uint32_t>(band, 1, height);

        const CoverPixels::Size size{width, height};
        CoverPixels::AreaScaler scaler(size, CoverPixels::fitted(size, CoverPixels::decodeLimit(size)));
        // Widened before multiplying, so the product is not computed in 32 bits. One band is held
        // at full size at a time; a picture in a single strip is one band.
        std::vector<std::uint32_t> raster(std::size_t{width} * band);
        std::vector<std::uint8_t> row(std::size_t{width} * 4);
        for (std::uint32_t top = 0; top < height; top += band) {
            // The last band may be shorter: height 1000 with bands of 256 starts at 0, 256, 512
            // and 768, and the last has 232 rows.
            const std::uint32_t rows = std::min(band, height - top);
            image.row_offset = static_cast<int>(top);
            image.col_offset = 0;
            if (!libtiff::TIFFRGBAImageGet(&image, raster.data(), width, rows)) throw unreadable();
            for (std::uint32_t y = 0; y < rows; ++y) {
                const std::uint32_t* in = raster.data() + std::size_t{y} * width;
                for (std::uint32_t x = 0; x < width; ++x) {
                    // libtiff packs a pixel into one 32-bit value; its macros take out the
                    // channels, so the row is R, G, B, A on any byte order.
                    row[4 * x] = static_cast<std::uint8_t>(TIFFGetR(in[x]));
                    row[4 * x + 1] = static_cast<std::uint8_t>(TIFFGetG(in[x]));
                    row[4 * x + 2] = static_cast<std::uint8_t>(TIFFGetB(in[x]));
                    row[4 * x + 3] = static_cast<std::uint8_t>(TIFFGetA(in[x]));
                }
                scaler.addRow(row.data());
            }
        }
        return {scaler.finish(), orientation};
    }
};

}  // namespace tiffcover

// Built on the first call and shared by all callers; it has no fields, and decode keeps its state
// in locals.
const CoverDecoder& tiffCoverDecoder() {
    static const tiffcover::TiffDecoder decoder;
    return decoder;
}

}  // namespace velk
