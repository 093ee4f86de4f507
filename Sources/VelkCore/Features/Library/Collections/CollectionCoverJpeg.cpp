// JPEG covers through libjpeg-turbo. Its errors leave through longjmp, so
// every call into it stands in one of the small functions below, which set
// the jump point themselves and hold no C++ object; C++ code sees only their
// results and throws from its own frames.

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <jerror.h>
#include <jpeglib.h>

#include "VelkCore/Features/Library/Collections/CollectionCover.hpp"
#include "VelkCore/Features/Library/Collections/CollectionCoverDecoder.hpp"
#include "VelkCore/Features/Library/Collections/CollectionCoverExif.hpp"
#include "VelkCore/Features/Library/Collections/CollectionCoverPixels.hpp"

namespace velk {

namespace jpegcover {

// A progressive file is read whole before the first row comes out; one made
// of thousands of tiny scans would keep the decoder busy for minutes.
constexpr int mostProgressiveScans = 32;
// Rows asked of the decoder at a time.
constexpr JDIMENSION rowsAtOnce = 16;

struct Failure {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

struct Reading {
    jpeg_decompress_struct info;
    Failure failure;
    jpeg_progress_mgr progress;
    int created;
};

struct Writing {
    jpeg_compress_struct info;
    Failure failure;
    unsigned char* buffer;
    unsigned long size;
    int created;
};

void fail(j_common_ptr info) {
    Failure* failure = reinterpret_cast<Failure*>(info->err);
    std::longjmp(failure->jump, 1);
}

// A file cut short reads on as grey: that is a broken picture, not a cover.
void message(j_common_ptr info, int level) {
    if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF) fail(info);
}

void quiet(j_common_ptr) {}

void progress(j_common_ptr info) {
    if (!info->is_decompressor) return;
    if (reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > mostProgressiveScans) fail(info);
}

void setHandlers(Failure* failure) {
    jpeg_std_error(&failure->manager);
    failure->manager.error_exit = fail;
    failure->manager.emit_message = message;
    failure->manager.output_message = quiet;
}

int openReading(Reading* r, const unsigned char* data, unsigned long size) {
    r->info.err = &r->failure.manager;
    setHandlers(&r->failure);
    if (setjmp(r->failure.jump)) return 0;
    jpeg_create_decompress(&r->info);
    r->created = 1;
    r->progress.progress_monitor = progress;
    r->info.progress = &r->progress;
    jpeg_mem_src(&r->info, data, size);
    jpeg_save_markers(&r->info, JPEG_APP0 + 1, 0xFFFF);
    return jpeg_read_header(&r->info, TRUE) == JPEG_HEADER_OK;
}

int startReading(Reading* r, unsigned int scale, J_COLOR_SPACE space) {
    if (setjmp(r->failure.jump)) return 0;
    r->info.scale_num = scale;
    r->info.scale_denom = 8;
    r->info.out_color_space = space;
    return jpeg_start_decompress(&r->info);
}

// The number of rows read, or -1.
long readRows(Reading* r, JSAMPARRAY rows, JDIMENSION count) {
    if (setjmp(r->failure.jump)) return -1;
    return static_cast<long>(jpeg_read_scanlines(&r->info, rows, count));
}

void closeReading(Reading* r) {
    if (r->created) jpeg_destroy_decompress(&r->info);
}

int writeJpeg(Writing* w, const unsigned char* pixels, JDIMENSION width, JDIMENSION height, int quality) {
    w->info.err = &w->failure.manager;
    setHandlers(&w->failure);
    if (setjmp(w->failure.jump)) return 0;
    jpeg_create_compress(&w->info);
    w->created = 1;
    jpeg_mem_dest(&w->info, &w->buffer, &w->size);
    w->info.image_width = width;
    w->info.image_height = height;
    w->info.input_components = 4;
    w->info.in_color_space = JCS_EXT_RGBX;
    jpeg_set_defaults(&w->info);
    jpeg_set_quality(&w->info, quality, TRUE);
    jpeg_start_compress(&w->info, TRUE);
    while (w->info.next_scanline < height) {
        JSAMPROW row = const_cast<JSAMPROW>(pixels + std::size_t{w->info.next_scanline} * width * 4);
        jpeg_write_scanlines(&w->info, &row, 1);
    }
    jpeg_finish_compress(&w->info);
    return 1;
}

void closeWriting(Writing* w) {
    if (w->created) jpeg_destroy_compress(&w->info);
    std::free(w->buffer);
}

// The smallest of libjpeg's eighths that still gives `limit` on the longer side.
unsigned int scaleFor(std::int64_t longer, std::int64_t limit) {
    for (unsigned int eighths = 1; eighths < 8; ++eighths)
        if ((longer * eighths + 7) / 8 >= limit) return eighths;
    return 8;
}

int orientationOf(const jpeg_decompress_struct& info) {
    for (jpeg_saved_marker_ptr marker = info.marker_list; marker; marker = marker->next) {
        if (marker->marker != JPEG_APP0 + 1) continue;
        if (auto found = CoverExif::orientationInApp1({marker->data, marker->data_length})) return *found;
    }
    return 1;
}

// CMYK and YCCK files nearly always store their inks inverted (Adobe's form).
void invertedCmykToRgba(std::uint8_t* pixels, std::int64_t count) {
    for (std::int64_t i = 0; i < count; ++i) {
        std::uint8_t* p = pixels + 4 * i;
        const unsigned k = p[3];
        for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint8_t>((p[c] * k + 127) / 255);
        p[3] = 255;
    }
}

class JpegDecoder final : public CoverDecoder {
public:
    bool recognises(std::span<const std::uint8_t> bytes) const override {
        return bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
    }

    Decoded decode(std::span<const std::uint8_t> bytes) const override {
        Reading reading;
        std::memset(&reading, 0, sizeof reading);
        struct Closer {
            Reading* r;
            ~Closer() { closeReading(r); }
        } closer{&reading};
        const auto unreadable = [] { return CollectionCoverError(CollectionCoverError::Kind::unreadable); };

        if (!openReading(&reading, bytes.data(), static_cast<unsigned long>(bytes.size()))) throw unreadable();
        const CoverPixels::Size source{reading.info.image_width, reading.info.image_height};
        checkSourceSize(source.width, source.height);
        const int orientation = orientationOf(reading.info);
        const std::int64_t limit = CoverPixels::decodeLimit(source);

        const bool inks = reading.info.jpeg_color_space == JCS_CMYK || reading.info.jpeg_color_space == JCS_YCCK;
        const unsigned int scale = scaleFor(std::max(source.width, source.height), limit);
        if (!startReading(&reading, scale, inks ? JCS_CMYK : JCS_EXT_RGBA)) throw unreadable();
        if (reading.info.output_components != 4) throw unreadable();

        // The eighths already bring the picture near the limit; the drawing
        // that follows averages it down the rest of the way.
        RgbaImage picture;
        picture.width = reading.info.output_width;
        picture.height = reading.info.output_height;
        picture.pixels.resize(static_cast<std::size_t>(4 * picture.width * picture.height));
        const std::size_t rowBytes = static_cast<std::size_t>(4 * picture.width);
        JSAMPROW rows[rowsAtOnce];
        while (reading.info.output_scanline < reading.info.output_height) {
            const JDIMENSION first = reading.info.output_scanline;
            const JDIMENSION count = std::min(rowsAtOnce, reading.info.output_height - first);
            for (JDIMENSION i = 0; i < count; ++i) rows[i] = picture.pixels.data() + (first + i) * rowBytes;
            const long got = readRows(&reading, rows, count);
            if (got <= 0) throw unreadable();
            if (inks) invertedCmykToRgba(rows[0], got * picture.width);
        }
        return {std::move(picture), orientation};
    }
};

}  // namespace jpegcover

const CoverDecoder& jpegCoverDecoder() {
    static const jpegcover::JpegDecoder decoder;
    return decoder;
}

std::optional<std::vector<std::uint8_t>> encodedCoverJpeg(const RgbaImage& picture, int quality) {
    if (picture.width <= 0 || picture.height <= 0 ||
        picture.pixels.size() != static_cast<std::size_t>(4 * picture.width * picture.height))
        return std::nullopt;
    jpegcover::Writing writing;
    std::memset(&writing, 0, sizeof writing);
    struct Closer {
        jpegcover::Writing* w;
        ~Closer() { jpegcover::closeWriting(w); }
    } closer{&writing};
    if (!jpegcover::writeJpeg(&writing, picture.pixels.data(), static_cast<JDIMENSION>(picture.width),
                              static_cast<JDIMENSION>(picture.height), quality))
        return std::nullopt;
    return std::vector<std::uint8_t>(writing.buffer, writing.buffer + writing.size);
}

}  // namespace velk
