// PNG through libpng, written into memory.

#include "io/image_files.h"

#include <png.h>

namespace {

struct pngSink {
    std::vector<std::uint8_t>* bytes = nullptr;
    std::string message;
};

void appendBytes(png_structp png, png_bytep data, png_size_t length) {
    auto* sink = static_cast<pngSink*>(png_get_io_ptr(png));
    sink->bytes->insert(sink->bytes->end(), data, data + length);
}

void flushNothing(png_structp) {}

// libpng's errors end in a long jump back to pngBytes; the message is kept for the caller.
void keepError(png_structp png, png_const_charp message) {
    auto* sink = static_cast<pngSink*>(png_get_error_ptr(png));
    sink->message = message != nullptr ? message : "unknown error";
    png_longjmp(png, 1);
}

void ignoreWarning(png_structp, png_const_charp) {}

} // namespace

bool pngBytes(int width, int height, const std::uint8_t* rgb, std::vector<std::uint8_t>& bytes,
              std::string& error, bool srgb) {
    bytes.clear();
    if (width <= 0 || height <= 0) {
        error = "PNG: an image needs at least one pixel";
        return false;
    }
    pngSink sink;
    sink.bytes = &bytes;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, keepError, ignoreWarning);
    if (png == nullptr) {
        error = "PNG: out of memory";
        return false;
    }
    png_infop info = png_create_info_struct(png);
    // Rows bottom row first in memory, top row first in the file; filled before the jump point so that
    // no object with a destructor is created between setjmp and a long jump.
    std::vector<png_const_bytep> rows(static_cast<size_t>(height));
    const size_t rowBytes = static_cast<size_t>(width) * 3;
    for (int top = 0; top < height; ++top) {
        rows[static_cast<size_t>(top)] = rgb + static_cast<size_t>(height - 1 - top) * rowBytes;
    }
    if (info == nullptr || setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, &info);
        error = "PNG: " + (sink.message.empty() ? std::string("out of memory") : sink.message);
        bytes.clear();
        return false;
    }
    png_set_write_fn(png, &sink, appendBytes, flushNothing);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (srgb) {
        png_set_sRGB_gAMA_and_cHRM(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
    }
    png_write_info(png, info);
    for (int top = 0; top < height; ++top) {
        png_write_row(png, rows[static_cast<size_t>(top)]);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}
