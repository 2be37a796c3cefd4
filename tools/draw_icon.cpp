// Draws the game's icon as a PNG: the prompt "> " with the cursor bar after it, in the game's
// own glyphs and colours (black on green), enlarged by whole pixels to a given square size.
//
// Usage: hm_draw_icon SIZE OUTPUT.png
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "raster/raster.h"

namespace {

using namespace hollowmerle;

// The icon's picture: two cells side by side, a square of 16 by 16 pixels.
constexpr int pictureWidth = 2 * glyphWidth;
constexpr int pictureHeight = glyphHeight;
static_assert(pictureWidth == pictureHeight, "the picture fills a square icon");

constexpr std::uint8_t ink = gameForeground;    // black, as the game prints
constexpr std::uint8_t paper = gameBackground;  // green, the game's background

// The largest and smallest icon sizes drawn.
constexpr int smallestSize = pictureWidth;
constexpr int largestSize = 1024;

// The prompt and the lit cursor as the window draws them, in 0xRRGGBB.
std::vector<std::uint32_t> DrawPicture() {
  const MappedPalette& palette = cgaPalette;
  std::vector<std::uint32_t> pixels(std::size_t(pictureWidth) * pictureHeight);
  const PixelBuffer target{pixels.data(), std::size_t(pictureWidth)};
  DrawCell(target, 0, 0, Cell{'>', ink, paper}, palette);
  DrawCell(target, 0, 1, Cell{' ', ink, paper}, palette);
  DrawCursorBar(target, 0, 1, ink, palette);
  return pixels;
}

// The icon at `size` pixels: the picture scaled by the largest whole factor that fits, each
// source pixel a square block (nearest neighbour), centred on green.
std::vector<std::uint32_t> Enlarge(const std::vector<std::uint32_t>& picture, int size) {
  const int scale = size / pictureWidth;
  const int margin = (size - scale * pictureWidth) / 2;
  std::vector<std::uint32_t> icon(std::size_t(size) * size, cgaPalette[paper]);
  for (int y = 0; y < scale * pictureHeight; ++y) {
    for (int x = 0; x < scale * pictureWidth; ++x) {
      icon[std::size_t(margin + y) * size + std::size_t(margin + x)] =
          picture[std::size_t(y / scale) * pictureWidth + std::size_t(x / scale)];
    }
  }
  return icon;
}

// Writes square 0xRRGGBB pixels as an 8-bit RGB PNG with no time stamp, so builds are reproducible.
void WritePng(const std::vector<std::uint32_t>& pixels, int size, const std::string& path) {
  const std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), std::fclose);
  if (!file) throw std::runtime_error("cannot write " + path);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    throw std::runtime_error("libpng cannot start");
  }
  std::vector<png_byte> row(std::size_t(size) * 3);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    throw std::runtime_error("libpng failed on " + path);
  }
  png_init_io(png, file.get());
  png_set_IHDR(png, info, size, size, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const std::uint32_t rgb = pixels[std::size_t(y) * size + x];
      row[std::size_t(x) * 3] = static_cast<png_byte>(rgb >> 16);
      row[std::size_t(x) * 3 + 1] = static_cast<png_byte>(rgb >> 8);
      row[std::size_t(x) * 3 + 2] = static_cast<png_byte>(rgb);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
}

}  // namespace

// Reads the size and the output path and writes the icon.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s SIZE OUTPUT.png\n", argv[0]);
    return 2;
  }
  char* end = nullptr;
  const long size = std::strtol(argv[1], &end, 10);
  if (*argv[1] == '\0' || *end != '\0' || size < smallestSize || size > largestSize) {
    std::fprintf(stderr, "%s: the size must be a whole number from %d to %d\n", argv[0], smallestSize, largestSize);
    return 2;
  }
  try {
    WritePng(Enlarge(DrawPicture(), int(size)), int(size), argv[2]);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s: %s\n", argv[0], error.what());
    return 1;
  }
  return 0;
}
