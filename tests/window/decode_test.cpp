// The reader the other tests see the window through: every glyph the game can draw reads back as
// itself, in its colours, with and without the cursor bar over it.
#include "harness/decode.h"

#include <gtest/gtest.h>

#include "harness/game_screens.h"
#include "raster/raster.h"

namespace hollowmerle::e2e {
namespace {

struct DecodeCase {
  const char* name;
  int foreground;  // palette indexes
  int background;
  bool cursor;
};

// gtest names a failing case by this.
void PrintTo(const DecodeCase& c, std::ostream* out) { *out << c.name; }

class DecodeTest : public testing::TestWithParam<DecodeCase> {};

// Draws all 256 glyphs, one a cell, with the game's own drawing code, and reads them back.
TEST_P(DecodeTest, EveryGlyphReadsBackAsItself) {
  const DecodeCase& c = GetParam();
  Capture capture;
  capture.width = windowWidth;
  capture.height = windowHeight;
  capture.pixels.assign(std::size_t(windowWidth) * windowHeight, 0);
  MappedPalette palette;
  std::copy(cgaPalette.begin(), cgaPalette.end(), palette.begin());
  const PixelBuffer target{capture.pixels.data(), std::size_t(windowWidth)};
  const Cell blank{' ', static_cast<std::uint8_t>(c.foreground), static_cast<std::uint8_t>(c.background)};
  for (int row = 0; row < screenRows; ++row) {
    for (int column = 0; column < screenColumns; ++column) DrawCell(target, row, column, blank, palette);
  }
  auto place = [](int code) { return std::pair{1 + code / 32, 1 + code % 32}; };  // rows 2 to 9
  for (int code = 0; code < 256; ++code) {
    const auto [row, column] = place(code);
    DrawCell(target, row, column,
             {static_cast<std::uint8_t>(code), static_cast<std::uint8_t>(c.foreground),
              static_cast<std::uint8_t>(c.background)},
             palette);
    if (c.cursor) DrawCursorBar(target, row, column, static_cast<std::uint8_t>(c.foreground), palette);
  }

  const SeenScreen screen(capture);
  const std::uint32_t fg = cgaPalette[c.foreground];
  const std::uint32_t bg = cgaPalette[c.background];
  for (int code = 0; code < 256; ++code) {
    const auto [row, column] = place(code);
    const SeenCell& cell = screen.At(row + 1, column + 1);
    SCOPED_TRACE("code " + std::to_string(code));
    ASSERT_TRUE(cell.recognised);
    const bool blank = !c.cursor && std::all_of(vgaFont[code].begin(), vgaFont[code].end(),
                                                [](std::uint8_t bits) { return bits == 0; });
    // Glyphs that look the same read back as one code; what counts is that they look the same
    // (above the bar, where it is drawn).
    const auto seen = vgaFont[cell.character];
    EXPECT_TRUE(std::equal(seen.begin(), seen.end() - (c.cursor ? 2 : 0), vgaFont[code].begin()))
        << "read back as " << int(cell.character);
    if (cell.character == 219) {  // one colour: the background cannot be seen
      EXPECT_EQ(cell.foreground, fg);
      continue;
    }
    EXPECT_EQ(cell.background, bg);
    // A blank cell shows no foreground. Glyphs that are the reverse of others read back the right
    // way round because the screen's most frequent colour is taken for the background.
    if (!blank) {
      EXPECT_EQ(cell.foreground, fg);
    }
    // Where the glyph fills the bottom rows itself, the bar cannot be seen.
    const bool hidesBar =
        std::all_of(vgaFont[code].end() - 2, vgaFont[code].end(), [](std::uint8_t bits) { return bits == 0xFF; });
    if (c.cursor && !hidesBar) {
      EXPECT_TRUE(cell.cursor);
    }
  }
  // The cells around stay blank in the background colour.
  EXPECT_EQ(screen.Row(1), "");
  EXPECT_EQ(screen.At(25, 80).background, bg);
}

INSTANTIATE_TEST_SUITE_P(Colours, DecodeTest,
                         testing::Values(DecodeCase{"BlackOnGreen", 0, 2, false},
                                         DecodeCase{"BlackOnGreenUnderTheCursor", 0, 2, true},
                                         DecodeCase{"GreyOnBlack", 7, 0, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace hollowmerle::e2e
