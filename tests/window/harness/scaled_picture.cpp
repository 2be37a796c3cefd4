/*
 * Checks that a capture holds the game's picture enlarged by a whole factor, and shrinks it back
 * to 640x400. ExpectedPlacement gives the scale and corner, Downsample proves each block and the
 * border against them, and FirstDifference can then compare the result with another capture. The
 * functions share no state; failures come back as text that names the pixel.
 */
#include "harness/scaled_picture.h"

#include <algorithm>
#include <cstdio>

namespace hollowmerle::e2e {
namespace {

std::string Hex(std::uint32_t colour) {
  char text[16];
  std::snprintf(text, sizeof text, "%06X", static_cast<unsigned>(colour));
  return text;
}

std::string At(int x, int y) { return std::to_string(x) + "," + std::to_string(y); }

}  // namespace

// The tighter side sets the scale. For 1920x1080 the quotients are 3 and 2, so the picture is
// drawn at 2x, 1280x800, with its corner at 320,140.
ScaledAt ExpectedPlacement(int width, int height) {
  const int scale = std::min(width / pictureWidth, height / pictureHeight);
  // The area is narrower or lower than the picture here, so Downsample will refuse this placement
  // as too small for a capture of that size.
  if (scale < 1) return {1, 0, 0};
  return {scale, (width - pictureWidth * scale) / 2, (height - pictureHeight * scale) / 2};
}

std::optional<Capture> Downsample(const Capture& capture, ScaledAt at, std::string& why) {
  const int k = at.scale;
  // Tested first because the loops below read the whole picture area without looking at the
  // capture's bounds.
  if (at.x < 0 || at.y < 0 || at.x + pictureWidth * k > capture.width || at.y + pictureHeight * k > capture.height) {
    why = "the capture is " + std::to_string(capture.width) + "x" + std::to_string(capture.height) +
          ", too small for the picture at " + std::to_string(k) + "x at +" + At(at.x, at.y);
    return std::nullopt;
  }
  Capture picture;
  picture.windowName = capture.windowName;
  picture.width = pictureWidth;
  picture.height = pictureHeight;
  picture.pixels.resize(std::size_t(pictureWidth) * pictureHeight);
  for (int y = 0; y < pictureHeight; ++y) {
    for (int x = 0; x < pictureWidth; ++x) {
      // The top left pixel speaks for its block. At 2x from 320,140, picture pixel 5,3 covers
      // columns 330 to 331 and rows 146 to 147.
      const std::uint32_t colour = capture.At(at.x + x * k, at.y + y * k);
      for (int dy = 0; dy < k; ++dy) {
        for (int dx = 0; dx < k; ++dx) {
          const std::uint32_t seen = capture.At(at.x + x * k + dx, at.y + y * k + dy);
          if (seen != colour) {
            why = "the block of picture pixel " + At(x, y) + " is not one colour: " + Hex(seen) + " at " +
                  At(at.x + x * k + dx, at.y + y * k + dy) + ", " + Hex(colour) + " at its corner";
            return std::nullopt;
          }
        }
      }
      picture.pixels[std::size_t(y) * pictureWidth + x] = colour;
    }
  }
  for (int y = 0; y < capture.height; ++y) {
    // Settled once for a row; rows above and below the picture are border over their full width.
    const bool inRows = y >= at.y && y < at.y + pictureHeight * k;
    for (int x = 0; x < capture.width; ++x) {
      if (inRows && x >= at.x && x < at.x + pictureWidth * k) continue;
      if (capture.At(x, y) != 0) {
        why = "the border is not black at " + At(x, y) + ": " + Hex(capture.At(x, y));
        return std::nullopt;
      }
    }
  }
  return picture;
}

std::string FirstDifference(const Capture& seen, const Capture& expected) {
  // The loop runs over the size of `seen` and reads `expected` at the same places, so the sizes
  // must match first.
  if (seen.width != expected.width || seen.height != expected.height) {
    return "the sizes differ: " + At(seen.width, seen.height) + " and " + At(expected.width, expected.height);
  }
  for (int y = 0; y < seen.height; ++y) {
    for (int x = 0; x < seen.width; ++x) {
      if (seen.At(x, y) != expected.At(x, y)) {
        return "pixel " + At(x, y) + " is " + Hex(seen.At(x, y)) + ", expected " + Hex(expected.At(x, y));
      }
    }
  }
  return "";
}

Capture Crop(const Capture& capture, int width, int height) {
  Capture cropped;
  cropped.windowName = capture.windowName;
  // A capture smaller than asked for keeps its own size and is not padded.
  cropped.width = std::min(width, capture.width);
  cropped.height = std::min(height, capture.height);
  // Pixels are appended row by row, the order in which Downsample stores them too.
  for (int y = 0; y < cropped.height; ++y) {
    for (int x = 0; x < cropped.width; ++x) cropped.pixels.push_back(capture.At(x, y));
  }
  return cropped;
}

}  // namespace hollowmerle::e2e
