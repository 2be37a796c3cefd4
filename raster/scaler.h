// Whole-number scaling of the 640x400 picture into an area of any size: each source pixel
// becomes a k x k block, the picture is centred, and only the rectangles that changed are copied.
#pragma once

#include <cstddef>
#include <cstdint>

#include "raster/raster.h"

namespace hollowmerle {

inline constexpr int maxScale = 8;  // the largest scale the window opens at by choice

// Where the picture stands in an area: its scale and its top-left corner.
struct Placement {
  int scale = 1;
  int x = 0;
  int y = 0;
  friend constexpr bool operator==(Placement, Placement) = default;
};

// The largest whole scale at which the picture fits the area, centred; an area smaller than the
// picture shows it at 1x from the top-left corner, cropped at the right and bottom.
constexpr Placement PlaceInArea(int width, int height) {
  int scale = width / windowWidth < height / windowHeight ? width / windowWidth : height / windowHeight;
  if (scale < 1) return Placement{1, 0, 0};
  return Placement{scale, (width - windowWidth * scale) / 2, (height - windowHeight * scale) / 2};
}

// A rectangle of pixels.
struct PixelRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  friend constexpr bool operator==(PixelRect, PixelRect) = default;
};

// A target of known size.
struct SizedBuffer {
  PixelBuffer buffer;
  int width;
  int height;
};

// Copies `rect` of the 640x400 `source` into `target`, scaled and placed as `placement` says and
// clipped to the target; returns the target's rectangle that was written (empty when none).
PixelRect ScaleRect(PixelBuffer source, PixelRect rect, Placement placement, SizedBuffer target);

// Fills the target outside the placed picture with `border`.
void FillBorder(SizedBuffer target, Placement placement, std::uint32_t border);

// The pixels of the cells in `spans`, one rectangle per row that changed.
struct ChangedRects {
  PixelRect rects[screenRows];  // one per row at most
  int count = 0;
};
ChangedRects CellRects(const RowSpans& spans);

}  // namespace hollowmerle
