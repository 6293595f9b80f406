// Encoding the PNG preview: the whole file is made in memory and then handed
// to the viewer's one file writer (output_file.cpp).
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>

#include "support/memory.h"
#include "viewer/viewer.h"

namespace landloom {

namespace {

// Error state shared with the libpng callbacks.
struct png_failure {
  char message[200];
};

// libpng's (and zlib's, through it) words for a failed allocation.
bool names_lack_of_memory(const char* message) {
  return strcasestr(message, "out of memory") != nullptr || strcasestr(message, "insufficient memory") != nullptr;
}

// A failed allocation inside libpng takes the program's out-of-memory stop,
// like every other allocation; any other error goes back to encode_png.
void png_error_to_state(png_structp png, png_const_charp message) {
  if (names_lack_of_memory(message)) out_of_memory();
  auto* failure = static_cast<png_failure*>(png_get_error_ptr(png));
  if (!failure->message[0]) std::snprintf(failure->message, sizeof failure->message, "%s", message);
  png_longjmp(png, 1);
}

void png_ignore_warning(png_structp, png_const_charp) {}

// The encoded file grows in memory: nothing is written to disk until the
// whole file is known, so no temporary file waits on the encoder.
void png_write_bytes(png_structp png, png_bytep data, png_size_t length) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}

void png_flush_bytes(png_structp) {}

// libpng reports errors by a long jump back into this function, so it holds
// no object with a destructor.
bool encode_png(std::string* out, const rgb_image* image, png_failure* failure) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, failure, png_error_to_state, png_ignore_warning);
  if (!png) out_of_memory();
  png_infop info = png_create_info_struct(png);
  if (!info) out_of_memory();
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, out, png_write_bytes, png_flush_bytes);
  png_set_IHDR(png, info, image->width, image->height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (std::uint32_t y = 0; y < image->height; ++y)
    png_write_row(png, image->pixels.data() + static_cast<std::size_t>(y) * image->width * 3);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

read_result write_png(const rgb_image& image, const char* path) {
  std::string bytes;
  png_failure failure{};
  if (!encode_png(&bytes, &image, &failure))
    return {VIEW_CANNOT_OPEN, "cannot write \"" + std::string(path) + "\": " + failure.message};
  return write_output_file(path, bytes);
}

}  // namespace landloom
