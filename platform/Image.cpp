/*
 * Turns PNG and JPEG bytes into straight RGBA pixels and back, and crops, resamples and edits
 * those pixels in memory. decode picks the decoder from the leading bytes, and the helpers around
 * libpng and libjpeg turn a library error into an empty result. JPEG carries no alpha, so both
 * directions pass through a separate RGB buffer of three bytes a pixel. The pixel methods rely on
 * pixels_ holding width times height times four bytes.
 */
#include "platform/Image.h"

#include <png.h>
#include <setjmp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

namespace platform {

namespace {

// libpng's simplified reader parses the header first; format then asks for RGBA whatever the file
// holds, and the second call writes the rows straight into the picture's buffer.
std::optional<Image> decodePng(const Data& bytes, double scale) {
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&img, bytes.data(), bytes.size())) return std::nullopt;
    img.format = PNG_FORMAT_RGBA;
    // The header's size is checked before the picture is allocated; at the limit of 16384 by 16384
    // the pixels already take 16384 * 16384 * 4 = 1,073,741,824 bytes.
    if (img.width == 0 || img.height == 0 || img.width > 16384 || img.height > 16384) {
        png_image_free(&img);
        return std::nullopt;
    }
    Image out(static_cast<int>(img.width), static_cast<int>(img.height), scale);
    if (!png_image_finish_read(&img, nullptr, out.bytes(), static_cast<png_int_32>(out.stride()), nullptr)) {
        png_image_free(&img);
        return std::nullopt;
    }
    return out;
}

// mgr has to stay the first member: libjpeg hands back a pointer to it, and jpegErrorExit casts
// that pointer to the whole struct to reach jump.
struct JpegError {
    jpeg_error_mgr mgr;
    jmp_buf jump;
};

// libjpeg's own handler would end the process, and this callback must not return, so it jumps back
// to the setjmp of the running call, which cleans up and reports false.
void jpegErrorExit(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<JpegError*>(cinfo->err);
    longjmp(err->jump, 1);
}

// Drops warnings and trace messages. Damage that libjpeg rates as a mere warning therefore leaves
// the decode running.
void jpegSilence(j_common_ptr, int) {}

// Kept apart from the C++ objects it fills, so the longjmp of a decode error skips no destructor.
bool decodeJpegInto(const Data& bytes, std::vector<std::uint8_t>& rgb, int& w, int& h) {
    jpeg_decompress_struct cinfo;
    JpegError err;
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = jpegErrorExit;
    err.mgr.emit_message = jpegSilence;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
    if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    // Reading the header sets the default output colour space, so RGB is requested after it and
    // before decompression starts. The row arithmetic below counts on the three bytes a pixel this
    // gives.
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    if (cinfo.output_width == 0 || cinfo.output_height == 0 || cinfo.output_width > 16384 ||
        cinfo.output_height > 16384 || cinfo.output_components != 3) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    w = static_cast<int>(cinfo.output_width);
    h = static_cast<int>(cinfo.output_height);
    rgb.resize(static_cast<std::size_t>(w) * h * 3);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = rgb.data() + static_cast<std::size_t>(cinfo.output_scanline) * w * 3;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

std::optional<Image> decodeJpeg(const Data& bytes, double scale) {
    std::vector<std::uint8_t> rgb;
    int w = 0, h = 0;
    if (!decodeJpegInto(bytes, rgb, w, h)) return std::nullopt;
    Image out(w, h, scale);
    std::uint8_t* dst = out.bytes();
    for (std::size_t i = 0, n = static_cast<std::size_t>(w) * h; i < n; ++i) {
        dst[i * 4 + 0] = rgb[i * 3 + 0];
        dst[i * 4 + 1] = rgb[i * 3 + 1];
        dst[i * 4 + 2] = rgb[i * 3 + 2];
        dst[i * 4 + 3] = 255;
    }
    return out;
}

bool encodeJpegInto(const std::vector<std::uint8_t>& rgb, int w, int h, int quality, Data& out) {
    jpeg_compress_struct cinfo;
    JpegError err;
    unsigned char* mem = nullptr;
    unsigned long memSize = 0;
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = jpegErrorExit;
    err.mgr.emit_message = jpegSilence;
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        std::free(mem);
        return false;
    }
    jpeg_create_compress(&cinfo);
    // libjpeg allocates this buffer with malloc and settles mem and memSize in
    // jpeg_finish_compress, so the copy into out waits until then and the buffer is freed after
    // it.
    jpeg_mem_dest(&cinfo, &mem, &memSize);
    cinfo.image_width = static_cast<JDIMENSION>(w);
    cinfo.image_height = static_cast<JDIMENSION>(h);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        auto* row = const_cast<JSAMPROW>(rgb.data() + static_cast<std::size_t>(cinfo.next_scanline) * w * 3);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    out.assign(mem, mem + memSize);
    std::free(mem);
    return true;
}

// b - a is computed as int, so a falling step works too: from 200 to 100 at 0.25 gives 175. With t
// between 0 and 1 the result stays between a and b.
std::uint8_t lerp(std::uint8_t a, std::uint8_t b, double t) {
    return static_cast<std::uint8_t>(std::lround(a + (b - a) * t));
}

}  // namespace

// Negative sizes become 0 and a scale that is not above 0 becomes 1, so size() does not divide by
// zero; the buffer is sized from the corrected values.
Image::Image(int pixelWidth, int pixelHeight, double scale)
    : width_(std::max(0, pixelWidth)), height_(std::max(0, pixelHeight)), scale_(scale > 0 ? scale : 1.0) {
    pixels_.assign(static_cast<std::size_t>(width_) * height_ * 4, 0);
}

Image::Format Image::sniff(const Data& b) {
    auto starts = [&](std::initializer_list<std::uint8_t> sig) {
        return b.size() >= sig.size() && std::equal(sig.begin(), sig.end(), b.begin());
    };
    if (b.empty()) return Format::Unknown;
    if (starts({0x89, 'P', 'N', 'G'})) return Format::PNG;
    if (starts({0xFF, 0xD8})) return Format::JPEG;
    if (starts({'G', 'I', 'F'})) return Format::GIF;
    if (starts({'I', 'I', 0x2A, 0x00}) || starts({'M', 'M', 0x00, 0x2A})) return Format::TIFF;
    // A RIFF container can hold other media, so the four bytes at offset 8, after the tag and the
    // length, must read WEBP. The size check comes first to keep that read inside the data.
    if (b.size() >= 12 && starts({'R', 'I', 'F', 'F'}) && std::memcmp(b.data() + 8, "WEBP", 4) == 0)
        return Format::WebP;
    return Format::Unknown;
}

std::optional<Image> Image::decode(const Data& bytes, double scale) {
    switch (sniff(bytes)) {
        case Format::PNG: return decodePng(bytes, scale);
        case Format::JPEG: return decodeJpeg(bytes, scale);
        default: return std::nullopt;
    }
}

std::optional<Image> Image::decodeFile(const std::string& path) {
    auto bytes = readFile(path);
    if (!bytes) return std::nullopt;
    double scale = 1.0;
    if (path.find("@3x") != std::string::npos) scale = 3.0;
    else if (path.find("@2x") != std::string::npos) scale = 2.0;
    return decode(*bytes, scale);
}

Data Image::pngData() const {
    if (isEmpty()) return {};
    // Lossless as always, but quick: the fastest deflate level with run-length matching and
    // the "sub" row filter, which suit screens of flat colour and text.
    Data out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return {};
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return {};
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    out.reserve(pixels_.size() / 8);
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t length) {
            auto* sink = static_cast<Data*>(png_get_io_ptr(p));
            sink->insert(sink->end(), data, data + length);
        },
        nullptr);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width_), static_cast<png_uint_32>(height_), 8, PNG_COLOR_TYPE_RGBA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 1);
    png_set_compression_strategy(png, 3);  // Z_RLE
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_write_info(png, info);
    for (int y = 0; y < height_; ++y)
        png_write_row(png, const_cast<png_bytep>(pixels_.data() + static_cast<std::size_t>(y) * stride()));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

Data Image::jpegData(double quality) const {
    if (isEmpty()) return {};
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width_) * height_ * 3);
    for (std::size_t i = 0, n = static_cast<std::size_t>(width_) * height_; i < n; ++i) {
        // Transparent parts come out over white, as a saved photo would show them.
        unsigned a = pixels_[i * 4 + 3];
        // Blends with white by alpha: black at alpha 128 gives (0 * 128 + 255 * 127) / 255 = 127,
        // alpha 0 gives 255, and alpha 255 keeps the colour.
        for (int c = 0; c < 3; ++c) rgb[i * 3 + c] = static_cast<std::uint8_t>((pixels_[i * 4 + c] * a + 255 * (255 - a)) / 255);
    }
    int q = static_cast<int>(std::lround(std::clamp(quality, 0.0, 1.0) * 100));
    Data out;
    // Quality 0.9 becomes 90; one that rounds to 0 is raised to 1, the lowest step of libjpeg's
    // scale.
    if (!encodeJpegInto(rgb, width_, height_, std::max(1, q), out)) return {};
    return out;
}

Image::RGBA Image::pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return {};
    const std::uint8_t* p = &pixels_[(static_cast<std::size_t>(y) * width_ + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

void Image::setPixel(int x, int y, RGBA c) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    std::uint8_t* p = &pixels_[(static_cast<std::size_t>(y) * width_ + x) * 4];
    p[0] = c.r;
    p[1] = c.g;
    p[2] = c.b;
    p[3] = c.a;
}

void Image::fill(RGBA c) {
    for (std::size_t i = 0; i + 3 < pixels_.size(); i += 4) {
        pixels_[i] = c.r;
        pixels_[i + 1] = c.g;
        pixels_[i + 2] = c.b;
        pixels_[i + 3] = c.a;
    }
}

std::optional<Image> Image::cropped(Rect r) const {
    // Edges are rounded outward so that partly covered pixels are kept: x from 1.5 to 3.5 becomes
    // 1 to 4, three pixels wide. Clipping follows, which keeps the row copies below inside the
    // source.
    Rect inside = Rect(std::floor(r.minX()), std::floor(r.minY()), std::ceil(r.maxX()) - std::floor(r.minX()),
                       std::ceil(r.maxY()) - std::floor(r.minY()))
                      .intersection(Rect(0, 0, width_, height_));
    if (inside.isEmpty()) return std::nullopt;
    int x0 = static_cast<int>(inside.x()), y0 = static_cast<int>(inside.y());
    int w = static_cast<int>(inside.width()), h = static_cast<int>(inside.height());
    Image out(w, h, scale_);
    for (int y = 0; y < h; ++y)
        std::memcpy(out.bytes() + static_cast<std::size_t>(y) * out.stride(),
                    pixels_.data() + (static_cast<std::size_t>(y0 + y) * width_ + x0) * 4, out.stride());
    return out;
}

std::optional<Image> Image::resized(int w, int h) const {
    if (w <= 0 || h <= 0 || isEmpty()) return std::nullopt;
    Image out(w, h, scale_);
    double sx = static_cast<double>(width_) / w, sy = static_cast<double>(height_) / h;
    for (int y = 0; y < h; ++y) {
        // Maps the centre of a target row back onto the source. Shrinking 4 rows to 2 gives sy =
        // 2, so row 0 lands at 0.5 * 2 - 0.5 = 0.5, halfway between source rows 0 and 1, and row 1
        // lands at 2.5. The clamp holds the edges, where the formula can fall below 0 or beyond
        // the last row.
        double fy = std::clamp((y + 0.5) * sy - 0.5, 0.0, height_ - 1.0);
        int y0 = static_cast<int>(fy), y1 = std::min(y0 + 1, height_ - 1);
        double ty = fy - y0;
        for (int x = 0; x < w; ++x) {
            double fx = std::clamp((x + 0.5) * sx - 0.5, 0.0, width_ - 1.0);
            int x0 = static_cast<int>(fx), x1 = std::min(x0 + 1, width_ - 1);
            double tx = fx - x0;
            // Blends the four neighbours, first along x in the upper and lower rows, then between
            // the two along y. At the last column or row the second neighbour is the first one
            // again, so nothing outside the picture is read.
            RGBA a = pixel(x0, y0), b = pixel(x1, y0), c = pixel(x0, y1), d = pixel(x1, y1);
            RGBA top{lerp(a.r, b.r, tx), lerp(a.g, b.g, tx), lerp(a.b, b.b, tx), lerp(a.a, b.a, tx)};
            RGBA bot{lerp(c.r, d.r, tx), lerp(c.g, d.g, tx), lerp(c.b, d.b, tx), lerp(c.a, d.a, tx)};
            out.setPixel(x, y, {lerp(top.r, bot.r, ty), lerp(top.g, bot.g, ty), lerp(top.b, bot.b, ty),
                                lerp(top.a, bot.a, ty)});
        }
    }
    return out;
}

}  // namespace platform
