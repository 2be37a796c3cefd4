// Checks the installed icons: each a square PNG of its directory's size, only the game's black
// and green, and every size the 16-pixel icon enlarged by whole pixels (nearest neighbour),
// centred on green where the size is no multiple of 16.
//
// Usage: hm_icon_check HICOLOR-DIRECTORY ICON-NAME SIZE...
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/palette.h"

namespace {

constexpr std::uint32_t black = hollowmerle::cgaPalette[hollowmerle::gameForeground];
constexpr std::uint32_t green = hollowmerle::cgaPalette[hollowmerle::gameBackground];
constexpr int baseSize = 16;

struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;  // 0xRRGGBB, row by row
  std::uint32_t At(int x, int y) const { return pixels[std::size_t(y) * width + x]; }
};

// Reads a PNG into 0xRRGGBB pixels, whatever its colour type; throws when it cannot.
Image ReadPng(const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
    throw std::runtime_error("cannot read " + path + ": " + image.message);
  }
  image.format = PNG_FORMAT_RGB;
  std::vector<png_byte> bytes(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr) == 0) {
    throw std::runtime_error("cannot decode " + path + ": " + image.message);
  }
  Image result{int(image.width), int(image.height), {}};
  result.pixels.resize(std::size_t(result.width) * result.height);
  for (std::size_t at = 0; at < result.pixels.size(); ++at) {
    result.pixels[at] = std::uint32_t{bytes[3 * at]} << 16 | std::uint32_t{bytes[3 * at + 1]} << 8 | bytes[3 * at + 2];
  }
  return result;
}

// What is wrong with the icon of `size` pixels against the 16-pixel one; empty when nothing is.
std::string Fault(const Image& icon, int size, const Image& base) {
  if (icon.width != size || icon.height != size) {
    return "is " + std::to_string(icon.width) + "x" + std::to_string(icon.height);
  }
  const int scale = size / baseSize;
  const int margin = (size - scale * baseSize) / 2;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const std::uint32_t seen = icon.At(x, y);
      if (seen != black && seen != green) return "has a pixel of colour " + std::to_string(seen);
      const int sx = x - margin, sy = y - margin;
      const bool inside = sx >= 0 && sy >= 0 && sx < scale * baseSize && sy < scale * baseSize;
      const std::uint32_t wanted = inside ? base.At(sx / scale, sy / scale) : green;
      if (seen != wanted) {
        return "differs from the 16-pixel icon enlarged " + std::to_string(scale) + " times at " + std::to_string(x) +
               "," + std::to_string(y);
      }
    }
  }
  return "";
}

}  // namespace

// Checks every size named on the command line; prints each fault and fails when there is one.
int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s HICOLOR-DIRECTORY ICON-NAME SIZE...\n", argv[0]);
    return 2;
  }
  const std::string hicolor = argv[1], name = argv[2];
  const auto pathOf = [&](int size) {
    return hicolor + "/" + std::to_string(size) + "x" + std::to_string(size) + "/apps/" + name + ".png";
  };
  int faults = 0;
  try {
    const Image base = ReadPng(pathOf(baseSize));
    bool bothColours = false;
    for (std::uint32_t pixel : base.pixels) bothColours |= pixel == black;
    if (!bothColours) {
      std::fprintf(stderr, "%s has no black pixel: nothing is drawn\n", pathOf(baseSize).c_str());
      ++faults;
    }
    for (int arg = 3; arg < argc; ++arg) {
      const int size = std::atoi(argv[arg]);
      const std::string fault = Fault(ReadPng(pathOf(size)), size, base);
      if (!fault.empty()) {
        std::fprintf(stderr, "%s %s\n", pathOf(size).c_str(), fault.c_str());
        ++faults;
      }
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
  if (faults == 0) std::printf("%d icons, black on green, each the 16-pixel one enlarged\n", argc - 3);
  return faults == 0 ? 0 : 1;
}
