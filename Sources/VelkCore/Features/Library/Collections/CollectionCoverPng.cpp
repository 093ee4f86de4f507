// PNG covers through libpng. Its errors leave through longjmp, so every call
// into it stands in one of the small functions below, which set the jump
// point themselves and hold no C++ object.

#include <algorithm>
#include <csetjmp>
#include <cstring>

#include <png.h>

#include "VelkCore/Features/Library/Collections/CollectionCover.hpp"
#include "VelkCore/Features/Library/Collections/CollectionCoverDecoder.hpp"
#include "VelkCore/Features/Library/Collections/CollectionCoverExif.hpp"
#include "VelkCore/Features/Library/Collections/CollectionCoverPixels.hpp"

namespace velk {

namespace pngcover {

// Text, profiles and other chunks are never needed for a cover; one larger
// than this is refused rather than buffered.
constexpr png_alloc_size_t mostChunkBytes = 8 * 1024 * 1024;

// State shared by decode(), the functions below and libpng's read callback. It lives in decode()'s
// frame, outside the functions that set jump points, so its values survive a longjmp.
struct Reading {
    png_structp png;
    png_infop info;
    const unsigned char* data;
    std::size_t size;
    // Offset of the next unread byte; it never passes `size`.
    std::size_t at;
    png_uint_32 width;
    png_uint_32 height;
    int bitDepth;
    int colourType;
    int interlace;
    int opaque;
    // Points into memory that libpng owns, so it is valid only until closeReading().
    png_bytep exif;
    png_uint_32 exifSize;
};

// libpng requires that an error handler does not return. The jump lands at the point set last, so
// each function below sets its own: one left by a function that has returned must not be used.
void fail(png_structp png, png_const_charp) { png_longjmp(png, 1); }

// Replaces libpng's default handler, which prints warnings to standard error.
void warn(png_structp, png_const_charp) {}

void readBytes(png_structp png, png_bytep out, std::size_t count) {
    Reading* r = static_cast<Reading*>(png_get_io_ptr(png));
    // Comparing with what is left, rather than adding `count` to the offset, cannot overflow.
    // png_error() does not return, so the copy below runs only when enough bytes remain.
    if (count > r->size - r->at) png_error(png, "cut short");
    std::memcpy(out, r->data + r->at, count);
    r->at += count;
}

// The two create calls report failure through a null result and come before the jump point, which
// itself needs the png structure. Returning 0 leaves whatever was made to closeReading().
int openReading(Reading* r) {
    r->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, r, fail, warn);
    if (!r->png) return 0;
    r->info = png_create_info_struct(r->png);
    if (!r->info) return 0;
    if (setjmp(png_jmpbuf(r->png))) return 0;
    png_set_read_fn(r->png, r, readBytes);
    // Has to be set before png_read_info(), which already reads the chunks ahead of the image
    // data.
    png_set_chunk_malloc_max(r->png, mostChunkBytes);
    png_read_info(r->png, r->info);
    png_get_IHDR(r->png, r->info, &r->width, &r->height, &r->bitDepth, &r->colourType, &r->interlace, nullptr,
                 nullptr);
    // A size of 0 is how decode() knows that there is no EXIF block.
    if (!png_get_eXIf_1(r->png, r->info, &r->exifSize, &r->exif)) r->exifSize = 0;
    return 1;
}

// Expands every form to 8-bit RGBA, or RGB when nothing is transparent.
int prepareRows(Reading* r) {
    if (setjmp(png_jmpbuf(r->png))) return 0;
    const int transparent = png_get_valid(r->png, r->info, PNG_INFO_tRNS) != 0;
    r->opaque = !(r->colourType & PNG_COLOR_MASK_ALPHA) && !transparent;
    // Only the transforms a form needs: each one set costs every row a pass.
    if (r->colourType == PNG_COLOR_TYPE_PALETTE || r->bitDepth < 8 || transparent) png_set_expand(r->png);
    // Scales 16-bit samples down to 8, as the scaler takes one byte a channel.
    if (r->bitDepth == 16) png_set_scale_16(r->png);
    if (!(r->colourType & PNG_COLOR_MASK_COLOR)) png_set_gray_to_rgb(r->png);
    if (r->interlace != PNG_INTERLACE_NONE) png_set_interlace_handling(r->png);
    // Must follow the transforms: it updates the row size in `info`, which the check below reads.
    png_read_update_info(r->png, r->info);
    // The row buffers are sized from width and channel count alone, so any other row length has to
    // fail here before libpng writes into them.
    return png_get_rowbytes(r->png, r->info) == std::size_t{r->width} * (r->opaque ? 3 : 4);
}

int readRow(Reading* r, png_bytep row) {
    if (setjmp(png_jmpbuf(r->png))) return 0;
    png_read_row(r->png, row, nullptr);
    return 1;
}

int readImage(Reading* r, png_bytepp rows) {
    if (setjmp(png_jmpbuf(r->png))) return 0;
    png_read_image(r->png, rows);
    return 1;
}

// Copes with a reading opened halfway: without `png` there is nothing to free, and a missing
// `info` is passed as null.
void closeReading(Reading* r) {
    if (r->png) png_destroy_read_struct(&r->png, r->info ? &r->info : nullptr, nullptr);
}

constexpr std::uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Each byte is widened before its shift, since shifting a promoted int by 24 could reach the sign
// bit. Bytes 0, 0, 1, 44 give 256 + 44 = 300.
std::uint32_t bigEndian32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

class PngDecoder final : public CoverDecoder {
public:
    bool recognises(std::span<const std::uint8_t> bytes) const override {
        return bytes.size() >= sizeof signature && std::memcmp(bytes.data(), signature, sizeof signature) == 0;
    }

    // The early size check reads fixed places: 8 signature bytes and a 4-byte length put the chunk
    // type at 12, the width at 16 and the height at 20, so 24 bytes are needed.
    Decoded decode(std::span<const std::uint8_t> bytes) const override {
        const auto unreadable = [] { return CollectionCoverError(CollectionCoverError::Kind::unreadable); };
        // The header chunk comes first; its size decides before libpng reads on.
        if (bytes.size() >= 24 && std::memcmp(bytes.data() + 12, "IHDR", 4) == 0)
            checkSourceSize(bigEndian32(bytes.data() + 16), bigEndian32(bytes.data() + 20));

        Reading reading;
        // closeReading() tells by null pointers what was never made, so the structure must be
        // zeroed before the closer exists.
        std::memset(&reading, 0, sizeof reading);
        reading.data = bytes.data();
        reading.size = bytes.size();
        struct Closer {
            Reading* r;
            ~Closer() { closeReading(r); }
        } closer{&reading};
        if (!openReading(&reading)) throw unreadable();
        const CoverPixels::Size source{reading.width, reading.height};
        // Repeated with libpng's own values, because the check above is skipped when the header is
        // not where it is expected.
        checkSourceSize(source.width, source.height);
        int orientation = 1;
        if (reading.exifSize > 0)
            orientation = CoverExif::orientationInTiff({reading.exif, reading.exifSize}).value_or(1);
        if (!prepareRows(&reading)) throw unreadable();

        const CoverPixels::Size target = CoverPixels::fitted(source, CoverPixels::decodeLimit(source));
        CoverPixels::AreaScaler scaler(source, target, reading.opaque ? 3 : 4);
        const std::size_t rowBytes = static_cast<std::size_t>((reading.opaque ? 3 : 4) * source.width);
        const auto add = [&](png_bytep row) {
            // premultiply() steps four bytes a pixel, so three-byte opaque rows must not go
            // through it.
            if (!reading.opaque) CoverPixels::premultiply(row, source.width);
            scaler.addRow(row);
        };
        // Without interlacing, rows arrive finished and in order, so a single row buffer is
        // enough.
        if (reading.interlace == PNG_INTERLACE_NONE) {
            std::vector<std::uint8_t> row(rowBytes);
            for (std::int64_t y = 0; y < source.height; ++y) {
                if (!readRow(&reading, row.data())) throw unreadable();
                add(row.data());
            }
        } else {
            // The passes fill the whole picture in turn; the size limit bounds it.
            std::vector<std::uint8_t> image(rowBytes * static_cast<std::size_t>(source.height));
            std::vector<png_bytep> rows(static_cast<std::size_t>(source.height));
            for (std::size_t y = 0; y < rows.size(); ++y) rows[y] = image.data() + y * rowBytes;
            if (!readImage(&reading, rows.data())) throw unreadable();
            // Rows are premultiplied only once all passes are done, as later passes still write
            // pixels into the same rows.
            for (png_bytep row : rows) add(row);
        }
        // The orientation is only reported here; the pixels are returned as stored.
        return {scaler.finish(), orientation};
    }
};

}  // namespace pngcover

const CoverDecoder& pngCoverDecoder() {
    static const pngcover::PngDecoder decoder;
    return decoder;
}

}  // namespace velk
