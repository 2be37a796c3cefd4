// Reads a PNG screenshot of the page's canvas back into the 80x25 cells a player sees, with the
// decoder of the window tests, and prints them for the browser tests:
//
//   size W H
//   colours black-on-green | mixed
//   cursor ROW COLUMN | cursor none
//   then the 25 rows as code page 437 bytes, trailing spaces removed, '?' for a cell not recognised.
//
// Usage: hm_decode_png FILE.png. Exit status 0, or 2 when the file cannot be read.
#include <png.h>

#include <cstdio>
#include <stdexcept>
#include <string>

#include "console/palette.h"
#include "harness/decode.h"

namespace hollowmerle::e2e {
namespace {

constexpr std::uint32_t black = cgaPalette[gameForeground], green = cgaPalette[gameBackground];

// The PNG's pixels as 0xRRGGBB; throws when the file is not a readable PNG.
Capture ReadPng(const char* path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path)) throw std::runtime_error(image.message);
  image.format = PNG_FORMAT_RGB;
  std::vector<png_byte> bytes(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr)) throw std::runtime_error(image.message);
  Capture capture;
  capture.width = static_cast<int>(image.width);
  capture.height = static_cast<int>(image.height);
  capture.pixels.resize(std::size_t(capture.width) * capture.height);
  for (std::size_t i = 0; i < capture.pixels.size(); ++i) {
    capture.pixels[i] = std::uint32_t(bytes[3 * i]) << 16 | std::uint32_t(bytes[3 * i + 1]) << 8 | bytes[3 * i + 2];
  }
  return capture;
}

// Whether every cell is black on green, a blank cell being green alone.
bool BlackOnGreen(const SeenScreen& screen) {
  for (int row = 1; row <= rows; ++row) {
    for (int column = 1; column <= columns; ++column) {
      const SeenCell& cell = screen.At(row, column);
      const bool blank = cell.character == ' ' && cell.foreground == noColour;
      if (cell.background != green || (!blank && cell.foreground != black)) return false;
    }
  }
  return true;
}

}  // namespace
}  // namespace hollowmerle::e2e

int main(int argc, char** argv) {
  using namespace hollowmerle::e2e;
  if (argc != 2) {
    std::fprintf(stderr, "usage: hm_decode_png FILE.png\n");
    return 2;
  }
  try {
    const Capture capture = ReadPng(argv[1]);
    const SeenScreen screen(capture);
    std::printf("size %d %d\ncolours %s\n", capture.width, capture.height,
                BlackOnGreen(screen) ? "black-on-green" : "mixed");
    int row = 0, column = 0;
    if (screen.CursorAt(row, column)) {
      std::printf("cursor %d %d\n", row, column);
    } else {
      std::printf("cursor none\n");
    }
    for (int r = 1; r <= rows; ++r) std::printf("%s\n", screen.Row(r).c_str());
  } catch (const std::exception& error) {
    std::fprintf(stderr, "hm_decode_png: %s: %s\n", argv[1], error.what());
    return 2;
  }
  return 0;
}
