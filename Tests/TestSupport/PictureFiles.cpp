/*
 * Makes test pictures in memory and encodes them as JPEG, PNG, TIFF or HEIC in the form a test
 * asks for; it can also decode a JPEG and tell whether it is baseline. A picture is four bytes per
 * pixel in RGBA order, rows from the top without padding, and the encoders all index it that way.
 * JPEG, PNG and HEIC output is gathered in memory, while TIFF goes through a file in a temporary
 * folder. HEIC may give no result, since it depends on an HEVC encoder being present when the test
 * runs.
 */
#include "TestSupport/PictureFiles.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include <jpeglib.h>
#include <libheif/heif.h>
#include <png.h>
#include <tiffio.h>

#include "TestSupport/TempDir.hpp"

namespace velk::test {

namespace {

// The colour reads 0xRRGGBBAA, so 0xFF8000FF is an opaque orange. The position is not checked: in
// a picture 10 wide, (3, 2) starts at byte 4 * (2 * 10 + 3) = 92.
void putPixel(RgbaImage& picture, std::int64_t x, std::int64_t y, std::uint32_t rgba) {
    std::uint8_t* p = &picture.pixels[static_cast<std::size_t>(4 * (y * picture.width + x))];
    p[0] = static_cast<std::uint8_t>(rgba >> 24);
    p[1] = static_cast<std::uint8_t>(rgba >> 16);
    p[2] = static_cast<std::uint8_t>(rgba >> 8);
    p[3] = static_cast<std::uint8_t>(rgba);
}

// 26 bytes: the header (8), the entry count (2), tag 0x0112 as one 16-bit value (12) and a zero
// offset for "no further IFD" (4). JPEG needs an "Exif" prefix before this block; PNG takes it
// bare. The orientation is not checked, so values outside 1 to 8 can be written too.
Bytes exifOrientationBlock(int orientation) {
    // Little-endian TIFF header, IFD0 at 8 with the one Orientation entry.
    return {'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0,
            static_cast<std::uint8_t>(orientation), 0, 0, 0, 0, 0, 0, 0};
}

// libpng hands over the file in pieces; the io pointer is the `Bytes` given to png_set_write_fn,
// and each piece goes at its end.
void pngWrite(png_structp png, png_bytep data, std::size_t size) {
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + size);
}

// There is nothing to flush, but the function is needed: given null, libpng falls back to its own
// flush, which treats the io pointer as a FILE.
void pngFlush(png_structp) {}

// The same for libheif: `userdata` is the last argument of heif_context_write.
heif_error heifWrite(heif_context*, const void* data, std::size_t size, void* userdata) {
    auto* out = static_cast<Bytes*>(userdata);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
    return {heif_error_Ok, heif_suberror_Unspecified, "ok"};
}

}  // namespace

// Corners count 0 top left, 1 top right, 2 bottom left, 3 bottom right. With the mark in one
// corner only, a turned or mirrored picture shows by where the mark ends up. In a 10 by 8 picture,
// corner 3 with a side of 2 marks x 8 to 9 and y 6 to 7.
RgbaImage markedPicture(std::int64_t width, std::int64_t height, std::uint32_t colour, std::uint32_t mark,
                        std::int64_t markSide, int corner) {
    RgbaImage picture{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(4 * width * height))};
    for (std::int64_t y = 0; y < height; ++y) {
        for (std::int64_t x = 0; x < width; ++x) {
            const bool right = corner == 1 || corner == 3;
            const bool bottom = corner >= 2;
            const bool inX = right ? x >= width - markSide : x < markSide;
            const bool inY = bottom ? y >= height - markSide : y < markSide;
            putPixel(picture, x, y, inX && inY ? mark : colour);
        }
    }
    return picture;
}

// Red grows to the right, green downwards, and blue repeats every 256 steps of x + y; alpha is
// 255. The division rounds down and stays below 255: a width of 4 gives reds 0, 63, 127 and 191.
RgbaImage gradientPicture(std::int64_t width, std::int64_t height) {
    RgbaImage picture{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(4 * width * height))};
    for (std::int64_t y = 0; y < height; ++y)
        for (std::int64_t x = 0; x < width; ++x)
            putPixel(picture, x, y,
                     (static_cast<std::uint32_t>(255 * x / width) << 24) |
                         (static_cast<std::uint32_t>(255 * y / height) << 16) |
                         (static_cast<std::uint32_t>((x + y) % 256) << 8) | 0xFF);
    return picture;
}

Bytes jpegBytes(const RgbaImage& picture, const JpegForm& form) {
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(picture.width);
    info.image_height = static_cast<JDIMENSION>(picture.height);
    // The scan list below describes a single component, so asking for a scan count makes the
    // picture grey as well.
    const bool grey = form.grey || form.scanCount > 0;
    if (form.cmyk) {
        info.input_components = 4;
        info.in_color_space = JCS_CMYK;
    } else if (grey) {
        info.input_components = 1;
        info.in_color_space = JCS_GRAYSCALE;
    } else {
        info.input_components = 4;
        // Four bytes in, the fourth ignored: rows can be copied whole and alpha is dropped.
        info.in_color_space = JCS_EXT_RGBX;
    }
    // The defaults depend on the input colour space, so that is set first; the quality comes
    // after, because the defaults set quantisation tables of their own.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, form.quality, TRUE);
    // The compressor keeps only a pointer to this list, so it lives outside the branch, until the
    // compression is finished.
    std::vector<jpeg_scan_info> scans;
    if (form.scanCount > 0) {
        // The DC scan, then one scan per AC coefficient band, the last band
        // taking what is left.
        scans.push_back({1, {0, 0, 0, 0}, 0, 0, 0, 0});
        // A count of 4 gives the DC scan and the bands 1-1, 2-2 and 3-63. Counts from 2 to 64
        // cover all 63 AC coefficients; above that, a band would start past the last one.
        const int bands = form.scanCount - 1;
        for (int band = 0; band < bands; ++band) {
            const int first = 1 + band;
            const int last = band == bands - 1 ? 63 : first;
            scans.push_back({1, {0, 0, 0, 0}, first, last, 0, 0});
        }
        info.scan_info = scans.data();
        info.num_scans = static_cast<int>(scans.size());
    } else if (form.progressive) {
        jpeg_simple_progression(&info);
    }
    jpeg_start_compress(&info, TRUE);
    // Markers go between the start of the compression and the first scanline; libjpeg takes them
    // at no other time.
    if (form.orientation) {
        Bytes app1 = {'E', 'x', 'i', 'f', 0, 0};
        const Bytes block = exifOrientationBlock(*form.orientation);
        app1.insert(app1.end(), block.begin(), block.end());
        jpeg_write_marker(&info, JPEG_APP0 + 1, app1.data(), static_cast<unsigned int>(app1.size()));
    }
    // Sized for four components; grey uses only the first quarter.
    std::vector<std::uint8_t> row(static_cast<std::size_t>(4 * picture.width));
    // jpeg_write_scanlines moves next_scanline on, which is what ends this loop.
    while (info.next_scanline < info.image_height) {
        const std::uint8_t* in = &picture.pixels[static_cast<std::size_t>(4 * info.next_scanline * picture.width)];
        for (std::int64_t x = 0; x < picture.width; ++x) {
            const std::uint8_t* p = in + 4 * x;
            if (form.cmyk) {
                // Inverted inks: C, M, Y hold 255 - ink, so with K at 255 they are the colour itself.
                row[4 * x] = p[0];
                row[4 * x + 1] = p[1];
                row[4 * x + 2] = p[2];
                row[4 * x + 3] = 255;
            } else if (grey) {
                // Grey is the red channel alone, not a weighted mix: 0x804020FF becomes 0x80.
                row[x] = p[0];
            } else {
                std::memcpy(&row[4 * x], p, 4);
            }
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // Copied only after the finish call, which sets the final size. The buffer was allocated by
    // the library for the caller, and destroying the compressor does not free it, hence the free
    // below.
    Bytes out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

Bytes pngBytes(const RgbaImage& picture, const PngForm& form) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) throw std::runtime_error("png write failed");
    png_set_write_fn(png, &out, pngWrite, pngFlush);
    png_set_compression_level(png, form.compression);
    // 16-bit grey wins over alpha when both are asked for.
    const int type = form.grey16 ? PNG_COLOR_TYPE_GRAY : form.alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB;
    png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width), static_cast<png_uint_32>(picture.height),
                 form.grey16 ? 16 : 8, type, form.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    Bytes exif;
    if (form.orientation) {
        // Must be set before png_write_info, which writes the chunks that stand ahead of the
        // pixels.
        exif = exifOrientationBlock(*form.orientation);
        png_set_eXIf_1(png, info, static_cast<png_uint_32>(exif.size()), exif.data());
    }
    png_write_info(png, info);
    const int channels = form.grey16 ? 2 : form.alpha ? 4 : 3;  // bytes for 16-bit grey
    const auto rowBytes = static_cast<std::size_t>(channels * picture.width);
    // The whole picture is held at once because png_write_image takes all rows and, when
    // interlaced, goes over them once per pass. The pointers lead into these rows, so they must
    // not be resized from here on.
    std::vector<std::vector<std::uint8_t>> rows(static_cast<std::size_t>(picture.height),
                                                std::vector<std::uint8_t>(rowBytes));
    std::vector<png_bytep> pointers;
    for (std::int64_t y = 0; y < picture.height; ++y) {
        auto& row = rows[static_cast<std::size_t>(y)];
        for (std::int64_t x = 0; x < picture.width; ++x) {
            const std::uint8_t* p = &picture.pixels[static_cast<std::size_t>(4 * (y * picture.width + x))];
            if (form.grey16) {
                // The same byte in both halves scales 8 bits to 16 exactly: 0x80 becomes 0x8080
                // and 255 becomes 65535. It also makes the byte order irrelevant.
                row[2 * x] = p[0];
                row[2 * x + 1] = p[0];
            } else {
                // With three channels this copies R, G and B and leaves out alpha.
                std::memcpy(&row[channels * x], p, static_cast<std::size_t>(channels));
            }
        }
        pointers.push_back(row.data());
    }
    png_write_image(png, pointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// Asks for one row at a time, so a very large picture needs memory for one raw row and the
// compressed output only.
Bytes pngRowsBytes(std::int64_t width, std::int64_t height,
                   const std::function<void(std::int64_t, std::uint8_t*)>& rgbRow, int compression) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) throw std::runtime_error("png write failed");
    png_set_write_fn(png, &out, pngWrite, pngFlush);
    png_set_compression_level(png, compression);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(3 * width));
    for (std::int64_t y = 0; y < height; ++y) {
        // The buffer is reused: it still holds the previous row, so the callback has to fill all 3
        // * width bytes.
        rgbRow(y, row.data());
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

Bytes tiffBytes(const RgbaImage& picture, const TiffForm& form) {
    TempDir folder("tiff");
    const auto file = folder / "picture.tif";
    TIFF* tiff = TIFFOpen(file.c_str(), "w");
    if (!tiff) throw std::runtime_error("tiff open failed");
    const auto width = static_cast<std::uint32_t>(picture.width);
    const auto height = static_cast<std::uint32_t>(picture.height);
    const std::uint16_t samples = form.alpha ? 4 : 3;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_ORIENTATION, static_cast<std::uint16_t>(form.orientation));
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    if (form.alpha) {
        // Unassociated means the colours are not multiplied by alpha, which fits the pixels as
        // they are copied.
        const std::uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, extra);
    }
    auto sample = [&](std::uint32_t x, std::uint32_t y, std::uint16_t c) {
        return picture.pixels[(std::size_t{y} * width + x) * 4 + c];
    };
    if (form.tiled) {
        // TIFF wants tile sides that are multiples of 16. Tiles are written whole even at the
        // edges: a 20 by 10 picture takes two, the second with 4 columns of picture.
        const std::uint32_t side = 16;
        TIFFSetField(tiff, TIFFTAG_TILEWIDTH, side);
        TIFFSetField(tiff, TIFFTAG_TILELENGTH, side);
        std::vector<std::uint8_t> tile(std::size_t{side} * side * samples);
        for (std::uint32_t ty = 0; ty < height; ty += side) {
            for (std::uint32_t tx = 0; tx < width; tx += side) {
                // Cleared for each tile, or the part beyond the picture's edge would hold pixels
                // of the tile before.
                std::fill(tile.begin(), tile.end(), 0);
                for (std::uint32_t y = 0; y < side && ty + y < height; ++y)
                    for (std::uint32_t x = 0; x < side && tx + x < width; ++x)
                        for (std::uint16_t c = 0; c < samples; ++c)
                            tile[(std::size_t{y} * side + x) * samples + c] = sample(tx + x, ty + y, c);
                TIFFWriteTile(tiff, tile.data(), tx, ty, 0, 0);
            }
        }
    } else {
        // Strips of eight rows: a height of 20 gives 8, 8 and 4. The rows go in from top to
        // bottom, as a compressed strip can only be written in order.
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 8);
        std::vector<std::uint8_t> row(std::size_t{width} * samples);
        for (std::uint32_t y = 0; y < height; ++y) {
            for (std::uint32_t x = 0; x < width; ++x)
                for (std::uint16_t c = 0; c < samples; ++c) row[std::size_t{x} * samples + c] = sample(x, y, c);
            TIFFWriteScanline(tiff, row.data(), y, 0);
        }
    }
    // Closing writes out the last data and the directory, so the file is read back only
    // afterwards.
    TIFFClose(tiff);
    const std::string text = readFile(file);
    return Bytes(text.begin(), text.end());
}

std::optional<Bytes> heicBytes(const RgbaImage& picture) {
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    // No HEVC encoder gives an empty optional, as does a failed encode or write further down; a
    // caller can tell this from a picture.
    if (heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder).code != heif_error_Ok) {
        heif_context_free(context);
        return std::nullopt;
    }
    heif_encoder_set_lossy_quality(encoder, 90);
    heif_image* image = nullptr;
    heif_image_create(static_cast<int>(picture.width), static_cast<int>(picture.height), heif_colorspace_RGB,
                      heif_chroma_interleaved_RGB, &image);
    heif_image_add_plane(image, heif_channel_interleaved, static_cast<int>(picture.width),
                         static_cast<int>(picture.height), 8);
    int stride = 0;
    std::uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    // The library chooses the stride, which may be more than 3 * width, so rows step by it. Three
    // bytes are copied per pixel, without alpha.
    for (std::int64_t y = 0; y < picture.height; ++y)
        for (std::int64_t x = 0; x < picture.width; ++x)
            std::memcpy(plane + y * stride + 3 * x,
                        &picture.pixels[static_cast<std::size_t>(4 * (y * picture.width + x))], 3);
    const bool encoded = heif_context_encode_image(context, image, encoder, nullptr, nullptr).code == heif_error_Ok;
    Bytes out;
    heif_writer writer{1, heifWrite};
    // Writing is tried only after a successful encode; the result is looked at after the releases,
    // so a failure frees everything too.
    const bool written = encoded && heif_context_write(context, &writer, &out).code == heif_error_Ok;
    heif_image_release(image);
    heif_encoder_release(encoder);
    heif_context_free(context);
    if (!written) return std::nullopt;
    return out;
}

RgbaImage decodedJpeg(const Bytes& jpeg) {
    jpeg_decompress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&info, TRUE);
    // Set between the two calls: reading the header picks a default output colour space, and
    // starting the decompression fixes it. The alpha bytes come out as 255.
    info.out_color_space = JCS_EXT_RGBA;
    jpeg_start_decompress(&info);
    // The output size is settled only once decompression has started.
    RgbaImage out{info.output_width, info.output_height,
                  std::vector<std::uint8_t>(std::size_t{4} * info.output_width * info.output_height)};
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = &out.pixels[std::size_t{4} * info.output_scanline * info.output_width];
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return out;
}

bool isBaselineJpeg(const Bytes& jpeg) {
    // Walk the markers up to the frame header.
    std::size_t at = 2;
    // The walk starts behind the two-byte start marker. Four bytes must be left, for the marker
    // and its length; a file that ends early or loses step gives false.
    while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF) {
        const std::uint8_t marker = jpeg[at + 1];
        if (marker == 0xC0) return true;
        // The other frame headers, progressive among them. C4, C8 and CC lie in the same range but
        // do not start a frame, so the walk passes over them.
        if (marker >= 0xC1 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) return false;
        // The length counts its own two bytes but not the marker's: FF E0 00 10 moves on by 2 + 16
        // = 18.
        at += 2 + ((std::size_t{jpeg[at + 2]} << 8) | jpeg[at + 3]);
    }
    return false;
}

void writeBytes(const std::filesystem::path& file, const Bytes& bytes) {
    writeFile(file, std::string(bytes.begin(), bytes.end()));
}

}  // namespace velk::test
