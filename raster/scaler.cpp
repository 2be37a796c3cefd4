#include "raster/scaler.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace hollowmerle {
namespace {

// Writes each of `count` source pixels `K` times in a row.
template <int K>
void WidenRow(const std::uint32_t* source, int count, std::uint32_t* target) {
  for (int i = 0; i < count; ++i, target += K) {
    const std::uint32_t pixel = source[i];
    for (int j = 0; j < K; ++j) target[j] = pixel;
  }
}

using Widener = void (*)(const std::uint32_t*, int, std::uint32_t*);

// The widening for each scale from 1 to maxScale, unrolled by the compiler.
constexpr Widener wideners[maxScale + 1] = {nullptr,     WidenRow<1>, WidenRow<2>, WidenRow<3>, WidenRow<4>,
                                            WidenRow<5>, WidenRow<6>, WidenRow<7>, WidenRow<8>};

// Any scale, the slow way, for scales above maxScale.
void WidenRowAnyScale(const std::uint32_t* source, int count, int scale, std::uint32_t* target) {
  for (int i = 0; i < count; ++i, target += scale) std::fill_n(target, scale, source[i]);
}

// Rows at least this long are written past the caches: a whole frame at a large scale is
// megabytes the processor would otherwise read in before overwriting them.
constexpr std::size_t streamedRowBytes = 4096;

// Copies a row of `count` pixels to `target`, bypassing the caches where the processor can.
void StreamRow(std::uint32_t* target, const std::uint32_t* row, int count) {
#if defined(__SSE2__)
  int x = 0;
  for (; x < count && reinterpret_cast<std::uintptr_t>(target + x) % 16 != 0; ++x) target[x] = row[x];
  for (; x + 4 <= count; x += 4) {
    _mm_stream_si128(reinterpret_cast<__m128i*>(target + x),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x)));
  }
  for (; x < count; ++x) target[x] = row[x];
#else
  std::memcpy(target, row, std::size_t(count) * sizeof(std::uint32_t));
#endif
}

}  // namespace

PixelRect ScaleRect(PixelBuffer source, PixelRect rect, Placement placement, SizedBuffer target) {
  const int k = placement.scale;
  // Clip in source pixels: only whole blocks that lie in the target are drawn, then the
  // partial blocks at the edges of a cropped target (which only happens at 1x) are trimmed.
  const int left = std::max(rect.x, 0), top = std::max(rect.y, 0);
  const int right = std::min({rect.x + rect.width, windowWidth, (target.width - placement.x + k - 1) / k});
  const int bottom = std::min({rect.y + rect.height, windowHeight, (target.height - placement.y + k - 1) / k});
  if (right <= left || bottom <= top) return PixelRect{};
  const int x0 = placement.x + left * k, y0 = placement.y + top * k;
  const int width = std::min((right - left) * k, target.width - x0);
  const int height = std::min((bottom - top) * k, target.height - y0);
  const bool whole = width == (right - left) * k;

  std::uint32_t* line = target.buffer.pixels + std::size_t(y0) * target.buffer.pitch + x0;
  const std::uint32_t* from = source.pixels + std::size_t(top) * source.pitch + left;
  int written = 0;
  if (whole && k > 1 && k <= maxScale && std::size_t(width) * sizeof(std::uint32_t) >= streamedRowBytes) {
    // Each row is widened once into a buffer the caches keep, then streamed out k times.
    std::uint32_t row[windowWidth * maxScale];
    for (int y = top; y < bottom && written < height; ++y, from += source.pitch) {
      wideners[k](from, right - left, row);
      for (int copy = 0; copy < k && written < height; ++copy, ++written, line += target.buffer.pitch) {
        StreamRow(line, row, width);
      }
    }
#if defined(__SSE2__)
    _mm_sfence();  // the streamed stores are done before anyone reads the pixels
#endif
    return PixelRect{x0, y0, width, height};
  }
  for (int y = top; y < bottom && written < height; ++y, from += source.pitch) {
    if (whole && k <= maxScale) {
      wideners[k](from, right - left, line);
    } else if (whole) {
      WidenRowAnyScale(from, right - left, k, line);
    } else {
      for (int x = 0; x < width; ++x) line[x] = from[x / k];
    }
    const std::uint32_t* first = line;
    line += target.buffer.pitch;
    ++written;
    for (int copy = 1; copy < k && written < height; ++copy, ++written, line += target.buffer.pitch) {
      std::memcpy(line, first, std::size_t(width) * sizeof(std::uint32_t));
    }
  }
  return PixelRect{x0, y0, width, height};
}

void FillBorder(SizedBuffer target, Placement placement, std::uint32_t border) {
  const int pictureRight = std::min(target.width, placement.x + windowWidth * placement.scale);
  const int pictureBottom = std::min(target.height, placement.y + windowHeight * placement.scale);
  for (int y = 0; y < target.height; ++y) {
    std::uint32_t* line = target.buffer.pixels + std::size_t(y) * target.buffer.pitch;
    if (y < placement.y || y >= pictureBottom) {
      std::fill_n(line, target.width, border);
    } else {
      std::fill_n(line, placement.x, border);
      std::fill(line + pictureRight, line + target.width, border);
    }
  }
}

ChangedRects CellRects(const RowSpans& spans) {
  ChangedRects changed;
  for (int row = 0; row < screenRows; ++row) {
    const ColumnSpan span = spans[std::size_t(row)];
    if (span.Empty()) continue;
    changed.rects[changed.count++] =
        PixelRect{span.first * glyphWidth, row * glyphHeight, (span.last - span.first + 1) * glyphWidth, glyphHeight};
  }
  return changed;
}

}  // namespace hollowmerle
