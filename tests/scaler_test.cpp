// Whole-number scaling of the 640x400 picture: where it goes in an area, that each scale's fast
// path writes exactly what a per-pixel lookup would, clipping, the border, and which cells the
// renderer reports as changed.
#include "raster/scaler.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace hollowmerle {
namespace {

struct PlaceCase {
  const char* name;
  int width;
  int height;
  Placement expected;
};

void PrintTo(const PlaceCase& c, std::ostream* out) { *out << c.name; }

class Place : public testing::TestWithParam<PlaceCase> {};

TEST_P(Place, Area) { EXPECT_EQ(PlaceInArea(GetParam().width, GetParam().height), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    Areas, Place,
    testing::Values(PlaceCase{"Window", 640, 400, {1, 0, 0}}, PlaceCase{"FullHD", 1920, 1080, {2, 320, 140}},
                    PlaceCase{"UltraHD", 3840, 2160, {5, 320, 80}}, PlaceCase{"WideQuadHD", 2560, 1440, {3, 320, 120}},
                    PlaceCase{"Sixteen10", 1280, 800, {2, 0, 0}}, PlaceCase{"OnePixelShort", 1279, 800, {1, 319, 200}},
                    PlaceCase{"HeightLimits", 3000, 800, {2, 860, 0}}, PlaceCase{"Smaller", 500, 300, {1, 0, 0}},
                    PlaceCase{"NarrowButTall", 600, 2000, {1, 0, 0}}, PlaceCase{"Empty", 0, 0, {1, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

// A 640x400 picture of random colours.
std::vector<std::uint32_t> RandomPicture() {
  std::mt19937 random(42);
  std::vector<std::uint32_t> picture(std::size_t(windowWidth) * windowHeight);
  for (auto& pixel : picture) pixel = random() & 0xFFFFFF;
  return picture;
}

constexpr std::uint32_t untouched = 0xDEADBEEF;

// A target buffer with a margin to the right of each row, to catch writes past the width.
struct Target {
  int width;
  int height;
  std::size_t pitch;
  std::vector<std::uint32_t> pixels;
  Target(int w, int h) : width(w), height(h), pitch(std::size_t(w) + 7), pixels(pitch * h, untouched) {}
  SizedBuffer Buffer() { return SizedBuffer{{pixels.data(), pitch}, width, height}; }
  std::uint32_t At(int x, int y) const { return pixels[std::size_t(y) * pitch + x]; }
};

// Counts the target's pixels that differ from a per-pixel lookup of the picture inside `written`
// and from `untouched` outside it, naming the first few.
int WrongPixels(const Target& target, const std::vector<std::uint32_t>& picture, PixelRect written,
                Placement placement) {
  const int k = placement.scale;
  int wrong = 0;
  for (int y = 0; y < target.height; ++y) {
    for (std::size_t x = 0; x < target.pitch; ++x) {
      const bool inside =
          int(x) >= written.x && int(x) < written.x + written.width && y >= written.y && y < written.y + written.height;
      const std::uint32_t want =
          inside ? picture[std::size_t((y - placement.y) / k) * windowWidth + (int(x) - placement.x) / k] : untouched;
      if (target.pixels[std::size_t(y) * target.pitch + x] != want && ++wrong <= 3) {
        ADD_FAILURE() << "pixel " << x << "," << y << " at scale " << k;
      }
    }
  }
  return wrong;
}

class ScaleEachScale : public testing::TestWithParam<int> {};

// Each scale's widening and copying gives the same pixels as looking each one up, inside the
// rectangle, and nothing outside it.
TEST_P(ScaleEachScale, RectMatchesPerPixelLookup) {
  const int k = GetParam();
  const auto picture = RandomPicture();
  const PixelBuffer source{const_cast<std::uint32_t*>(picture.data()), std::size_t(windowWidth)};
  Target target(windowWidth * k + 6, windowHeight * k + 4);
  const Placement placement{k, 3, 2};
  const PixelRect rect{8 * 7, 16 * 3, 8 * 5, 16 * 2};
  const PixelRect written = ScaleRect(source, rect, placement, target.Buffer());
  EXPECT_EQ(written, (PixelRect{3 + rect.x * k, 2 + rect.y * k, rect.width * k, rect.height * k}));
  EXPECT_EQ(WrongPixels(target, picture, written, placement), 0);
}

// A whole row of cells: rows this wide are streamed past the caches, by another path.
TEST_P(ScaleEachScale, FullWidthRowsMatchPerPixelLookup) {
  const int k = GetParam();
  const auto picture = RandomPicture();
  const PixelBuffer source{const_cast<std::uint32_t*>(picture.data()), std::size_t(windowWidth)};
  const PixelRect rect{0, 16, windowWidth, 16};
  Target target(windowWidth * k + 6, (rect.y + rect.height) * k + 3);
  const Placement placement{k, 5, 1};  // an odd offset: the streamed rows start unaligned
  const PixelRect written = ScaleRect(source, rect, placement, target.Buffer());
  EXPECT_EQ(written, (PixelRect{5, 1 + rect.y * k, windowWidth * k, rect.height * k}));
  EXPECT_EQ(WrongPixels(target, picture, written, placement), 0);
}

INSTANTIATE_TEST_SUITE_P(Scales, ScaleEachScale, testing::Range(1, maxScale + 2));

// A target smaller than the picture shows its top-left corner at 1x, and nothing is written past it.
TEST(ScaleRect, CropsToASmallTarget) {
  const auto picture = RandomPicture();
  const PixelBuffer source{const_cast<std::uint32_t*>(picture.data()), std::size_t(windowWidth)};
  Target target(500, 300);
  const Placement placement = PlaceInArea(500, 300);
  const PixelRect written = ScaleRect(source, {0, 0, windowWidth, windowHeight}, placement, target.Buffer());
  EXPECT_EQ(written, (PixelRect{0, 0, 500, 300}));
  for (int y = 0; y < 300; ++y) {
    for (int x = 0; x < 507; ++x) {
      const std::uint32_t want = x < 500 ? picture[std::size_t(y) * windowWidth + x] : untouched;
      ASSERT_EQ(target.pixels[std::size_t(y) * target.pitch + x], want) << x << "," << y;
    }
  }
  // A cell wholly outside writes nothing.
  EXPECT_EQ(ScaleRect(source, {79 * 8, 24 * 16, 8, 16}, placement, target.Buffer()), PixelRect{});
}

TEST(FillBorder, BlackensAllButThePicture) {
  Target target(1300, 850);
  const Placement placement = PlaceInArea(1300, 850);
  FillBorder(target.Buffer(), placement, 0);
  for (int y = 0; y < target.height; ++y) {
    for (int x = 0; x < target.width; ++x) {
      const bool picture = x >= 10 && x < 1290 && y >= 25 && y < 825;
      ASSERT_EQ(target.At(x, y), picture ? untouched : 0u) << x << "," << y;
    }
  }
}

// One changed cell is one rectangle of one cell; a row with changes at both ends is one span.
TEST(FrameRenderer, ReportsTheCellsItDrew) {
  MappedPalette palette{};
  for (std::size_t i = 0; i < palette.size(); ++i) palette[i] = std::uint32_t(i);
  FrameRenderer renderer(palette);
  std::vector<std::uint32_t> pixels(std::size_t(windowWidth) * windowHeight);
  const PixelBuffer target{pixels.data(), std::size_t(windowWidth)};
  ConsoleView view{};
  RowSpans first{};
  ASSERT_TRUE(renderer.Render(view, false, target, &first));
  EXPECT_EQ(CellRects(first).count, screenRows);

  view.cells[std::size_t(3) * screenColumns + 10].character = 'A';
  RowSpans one{};
  ASSERT_TRUE(renderer.Render(view, false, target, &one));
  const ChangedRects changed = CellRects(one);
  ASSERT_EQ(changed.count, 1);
  EXPECT_EQ(changed.rects[0], (PixelRect{80, 48, 8, 16}));

  view.cells[std::size_t(5) * screenColumns + 2].character = 'B';
  view.cells[std::size_t(5) * screenColumns + 70].character = 'C';
  RowSpans two{};
  ASSERT_TRUE(renderer.Render(view, false, target, &two));
  ASSERT_EQ(CellRects(two).count, 1);
  EXPECT_EQ(CellRects(two).rects[0], (PixelRect{16, 80, 69 * 8, 16}));

  RowSpans none{};
  EXPECT_FALSE(renderer.Render(view, false, target, &none));
  EXPECT_EQ(CellRects(none).count, 0);
}

}  // namespace
}  // namespace hollowmerle
