/*
 * Turns a capture in memory into an RGB PNG through libpng, one row at a time, after making the
 * directories the path needs.
 */
#include "harness/png.h"

#include <png.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <vector>

namespace hollowmerle::e2e {

void WritePng(const Capture& capture, const std::string& path) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  // The pointer's deleter closes the file on each way out, the throws below included.
  const std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), std::fclose);
  if (!file) throw std::runtime_error("cannot write " + path);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    throw std::runtime_error("libpng cannot start");
  }
  std::vector<png_byte> row(std::size_t(capture.width) * 3);
  // libpng reports an error by jumping back to here, where setjmp then gives a nonzero value. The
  // row buffer is built before this point, so such a jump does not skip its destructor.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    throw std::runtime_error("libpng failed on " + path);
  }
  png_init_io(png, file.get());
  png_set_IHDR(png, info, capture.width, capture.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < capture.height; ++y) {
    for (int x = 0; x < capture.width; ++x) {
      const std::uint32_t rgb = capture.At(x, y);
      // A pixel holds red, green and blue from the high byte down, so 0x00AA00 is written as the
      // bytes 00, AA, 00.
      row[std::size_t(x) * 3] = static_cast<png_byte>(rgb >> 16);
      row[std::size_t(x) * 3 + 1] = static_cast<png_byte>(rgb >> 8);
      row[std::size_t(x) * 3 + 2] = static_cast<png_byte>(rgb);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
}

}  // namespace hollowmerle::e2e
