#include "harness/decode.h"

#include <algorithm>
#include <bit>
#include <map>
#include <stdexcept>
#include <unordered_map>

#include "raster/font.h"

namespace hollowmerle::e2e {
namespace {

static_assert(glyphWidth == 8 && glyphHeight == 16);
constexpr int barRows = 2;  // the cursor bar covers the bottom pixel rows of its cell
constexpr std::uint8_t fullBlock = 219;

// The fields of an xwd file header, in order; each is a 32-bit big-endian number.
enum XwdField {
  headerSize,
  fileVersion,
  pixmapFormat,
  pixmapDepth,
  pixmapWidth,
  pixmapHeight,
  xOffset,
  byteOrder,
  bitmapUnit,
  bitmapBitOrder,
  bitmapPad,
  bitsPerPixel,
  bytesPerLine,
  visualClass,
  redMask,
  greenMask,
  blueMask,
  bitsPerRgb,
  colormapEntries,
  colourCount,
  windowWidth,
  windowHeight,
  windowX,
  windowY,
  windowBorderWidth,
  xwdFieldCount
};
constexpr std::uint32_t zPixmap = 2;
constexpr std::size_t xwdColourSize = 12;

std::uint32_t BigEndian32(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<std::uint8_t>(bytes[at + i]);
  return value;
}

// The value of a channel picked out by its mask.
std::uint32_t ChannelValue(std::uint32_t pixel, std::uint32_t mask) {
  return mask == 0 ? 0 : (pixel & mask) >> std::countr_zero(mask);
}

// Scales a channel picked out by its mask to 8 bits, as the server shows it: the channel's
// largest value is full intensity (a 6-bit 42 is 0xAA).
std::uint32_t Channel(std::uint32_t pixel, std::uint32_t mask) {
  if (mask == 0) return 0;
  const int bits = std::popcount(mask);
  const std::uint32_t value = ChannelValue(pixel, mask);
  if (bits >= 8) return value >> (bits - 8);
  const std::uint32_t largest = (1u << bits) - 1;
  return (value * 255 + largest / 2) / largest;
}

// X visual classes, as xwd records them.
enum VisualClass : std::uint32_t { staticGray, grayScale, staticColor, pseudoColor, trueColor, directColor };

// The colour map xwd writes after its header: each entry's 16-bit red, green and blue, by pixel.
struct XwdColour {
  std::uint32_t red = 0, green = 0, blue = 0;  // 8 bits each
};
std::map<std::uint32_t, XwdColour> ReadColourMap(std::string_view dump, std::size_t at, std::size_t count) {
  std::map<std::uint32_t, XwdColour> colours;
  for (std::size_t i = 0; i < count; ++i, at += xwdColourSize) {
    const auto high = [&](std::size_t offset) { return static_cast<std::uint8_t>(dump[at + offset]); };
    colours[BigEndian32(dump, at)] = {high(4), high(6), high(8)};
  }
  return colours;
}

// The glyph bitmaps of the font, to look a cell's pixels up in.
using Bitmap = std::array<std::uint8_t, glyphHeight>;

struct BitmapHash {
  std::size_t operator()(const Bitmap& b) const {
    std::size_t h = 1469598103934665603u;
    for (std::uint8_t byte : b) h = (h ^ byte) * 1099511628211u;
    return h;
  }
};

// Where glyphs look alike, the code a player most likely typed or read wins: printable ASCII,
// then the upper half, then the control pictures.
int Preference(int code) {
  if (code >= 32 && code < 127) return 0;
  if (code >= 128) return 1;
  return 2;
}

bool BottomEmpty(const Glyph& glyph) {
  return std::all_of(glyph.end() - barRows, glyph.end(), [](std::uint8_t row) { return row == 0; });
}

class GlyphTable {
 public:
  GlyphTable() {
    std::array<int, 256> order;
    for (int i = 0; i < 256; ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [](int a, int b) { return Preference(a) < Preference(b); });
    for (int code : order) whole.try_emplace(vgaFont[code], static_cast<std::uint8_t>(code));
    // Under the cursor bar only the top rows show; glyphs that leave the bottom rows empty come first.
    for (bool emptyBottom : {true, false}) {
      for (int code : order) {
        if (BottomEmpty(vgaFont[code]) != emptyBottom) continue;
        Bitmap top = vgaFont[code];
        std::fill(top.end() - barRows, top.end(), 0);
        underBar.try_emplace(top, static_cast<std::uint8_t>(code));
      }
    }
  }

  const std::uint8_t* Whole(const Bitmap& bitmap) const { return Find(whole, bitmap); }
  const std::uint8_t* UnderBar(const Bitmap& bitmap) const { return Find(underBar, bitmap); }

 private:
  using Map = std::unordered_map<Bitmap, std::uint8_t, BitmapHash>;
  static const std::uint8_t* Find(const Map& map, const Bitmap& bitmap) {
    const auto it = map.find(bitmap);
    return it == map.end() ? nullptr : &it->second;
  }
  Map whole;
  Map underBar;
};

const GlyphTable& Glyphs() {
  static const GlyphTable table;
  return table;
}

// The most frequent colour of the capture: where a cell could be read either way round, it is the background.
std::uint32_t DominantColour(const Capture& capture) {
  std::map<std::uint32_t, std::size_t> counts;
  for (std::uint32_t pixel : capture.pixels) ++counts[pixel];
  return std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
}

SeenCell ReadCell(const Capture& capture, int row, int column, std::uint32_t dominant) {
  const int x0 = column * glyphWidth;
  const int y0 = row * glyphHeight;
  std::vector<std::uint32_t> colours;
  for (int y = 0; y < glyphHeight; ++y) {
    for (int x = 0; x < glyphWidth; ++x) {
      const std::uint32_t pixel = capture.At(x0 + x, y0 + y);
      if (std::find(colours.begin(), colours.end(), pixel) == colours.end()) colours.push_back(pixel);
    }
  }
  SeenCell cell;
  if (colours.size() == 1) {
    // A cell of one colour is a space, or a full block on a background that cannot be seen.
    cell.recognised = true;
    if (colours[0] == dominant) {
      cell.background = colours[0];
    } else {
      cell.character = fullBlock;
      cell.foreground = colours[0];
    }
    return cell;
  }
  if (colours.size() != 2) {
    cell.character = '?';
    return cell;
  }
  // The bitmap with one colour as the ink.
  auto inked = [&](std::uint32_t ink) {
    Bitmap bitmap{};
    for (int y = 0; y < glyphHeight; ++y) {
      for (int x = 0; x < glyphWidth; ++x) {
        if (capture.At(x0 + x, y0 + y) == ink) bitmap[y] |= static_cast<std::uint8_t>(0x80u >> x);
      }
    }
    return bitmap;
  };
  // Try the colour that is not the screen's background as the ink first.
  std::array<std::uint32_t, 2> inks = {colours[0], colours[1]};
  if (inks[0] == dominant) std::swap(inks[0], inks[1]);
  const GlyphTable& glyphs = Glyphs();
  for (std::uint32_t ink : inks) {
    if (const std::uint8_t* code = glyphs.Whole(inked(ink))) {
      cell = {*code, ink, ink == inks[0] ? inks[1] : inks[0], true, false};
      return cell;
    }
  }
  for (std::uint32_t ink : inks) {
    Bitmap bitmap = inked(ink);
    if (!std::all_of(bitmap.end() - barRows, bitmap.end(), [](std::uint8_t r) { return r == 0xFF; })) continue;
    std::fill(bitmap.end() - barRows, bitmap.end(), 0);
    if (const std::uint8_t* code = glyphs.UnderBar(bitmap)) {
      cell = {*code, ink, ink == inks[0] ? inks[1] : inks[0], true, true};
      return cell;
    }
  }
  cell.character = '?';
  return cell;
}

}  // namespace

std::set<std::uint32_t> Capture::Colours() const { return {pixels.begin(), pixels.end()}; }

Capture ParseXwd(std::string_view dump) {
  constexpr std::size_t fieldsSize = xwdFieldCount * 4;
  if (dump.size() < fieldsSize) throw std::runtime_error("xwd dump too short");
  std::array<std::uint32_t, xwdFieldCount> field;
  for (std::size_t i = 0; i < field.size(); ++i) field[i] = BigEndian32(dump, i * 4);
  if (field[fileVersion] != 7 || field[pixmapFormat] != zPixmap ||
      (field[bitsPerPixel] != 32 && field[bitsPerPixel] != 24 && field[bitsPerPixel] != 16 &&
       field[bitsPerPixel] != 8) ||
      field[headerSize] < fieldsSize) {
    throw std::runtime_error("unexpected xwd format");
  }
  Capture capture;
  capture.width = static_cast<int>(field[pixmapWidth]);
  capture.height = static_cast<int>(field[pixmapHeight]);
  const std::string_view name = dump.substr(fieldsSize, field[headerSize] - fieldsSize);
  capture.windowName = std::string(name.substr(0, name.find('\0')));

  const std::size_t data = field[headerSize] + std::size_t(field[colourCount]) * xwdColourSize;
  const std::size_t pitch = field[bytesPerLine];
  const std::size_t bytes = field[bitsPerPixel] / 8;
  if (dump.size() < data + pitch * capture.height) throw std::runtime_error("xwd dump cut short");
  // Pixels of a colour-mapped visual are indices into the map; DirectColor maps each channel alone.
  const std::uint32_t visual = field[visualClass];
  const auto colours = ReadColourMap(dump, field[headerSize], field[colourCount]);
  const auto mapped = [&](std::uint32_t index) {
    const auto found = colours.find(index);
    return found == colours.end() ? XwdColour{} : found->second;
  };
  const auto rgb = [&](std::uint32_t pixel) -> std::uint32_t {
    if (visual == trueColor) {
      return Channel(pixel, field[redMask]) << 16 | Channel(pixel, field[greenMask]) << 8 |
             Channel(pixel, field[blueMask]);
    }
    if (visual == directColor) {
      return mapped(ChannelValue(pixel, field[redMask])).red << 16 |
             mapped(ChannelValue(pixel, field[greenMask])).green << 8 |
             mapped(ChannelValue(pixel, field[blueMask])).blue;
    }
    const XwdColour colour = mapped(pixel);
    return colour.red << 16 | colour.green << 8 | colour.blue;
  };
  const bool msbFirst = field[byteOrder] == 1;
  capture.pixels.resize(std::size_t(capture.width) * capture.height);
  for (int y = 0; y < capture.height; ++y) {
    for (int x = 0; x < capture.width; ++x) {
      const std::size_t at = data + y * pitch + x * bytes;
      std::uint32_t pixel = 0;
      for (std::size_t i = 0; i < bytes; ++i) {
        const std::uint32_t byte = static_cast<std::uint8_t>(dump[at + i]);
        pixel = msbFirst ? pixel << 8 | byte : pixel | byte << (8 * i);
      }
      capture.pixels[std::size_t(y) * capture.width + x] = rgb(pixel);
    }
  }
  return capture;
}

SeenScreen::SeenScreen(const Capture& capture) {
  if (capture.width < columns * glyphWidth || capture.height < rows * glyphHeight) {
    throw std::runtime_error("the capture is smaller than 80x25 cells");
  }
  const std::uint32_t dominant = DominantColour(capture);
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      cells[std::size_t(row) * columns + column] = ReadCell(capture, row, column, dominant);
    }
  }
}

std::string SeenScreen::Row(int row) const {
  std::string text;
  for (int column = 1; column <= columns; ++column) {
    const SeenCell& cell = At(row, column);
    text += static_cast<char>(cell.recognised ? cell.character : '?');
  }
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

std::string SeenScreen::Run(int row, int column, int length) const {
  std::string text;
  for (int i = 0; i < length && row <= rows; ++i) {
    const SeenCell& cell = At(row, column);
    text += static_cast<char>(cell.recognised ? cell.character : '?');
    if (++column > columns) {
      column = 1;
      ++row;
    }
  }
  return text;
}

std::string SeenScreen::Dump() const {
  std::string text;
  for (int row = 1; row <= rows; ++row) {
    if (row < 10) text += ' ';
    text += std::to_string(row);
    text += '|';
    text += Printable(Row(row));
    text += '\n';
  }
  return text;
}

bool SeenScreen::CursorAt(int& row, int& column) const {
  for (int r = 1; r <= rows; ++r) {
    for (int c = 1; c <= columns; ++c) {
      if (At(r, c).cursor) {
        row = r;
        column = c;
        return true;
      }
    }
  }
  return false;
}

bool SeenScreen::SameCells(const SeenScreen& other) const {
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const SeenCell& a = cells[i];
    const SeenCell& b = other.cells[i];
    if (a.character != b.character || a.background != b.background || a.recognised != b.recognised) return false;
    // A blank cell under the cursor bar shows its foreground; elsewhere it does not.
    if (!a.cursor && !b.cursor && a.foreground != b.foreground) return false;
  }
  return true;
}

bool SeenScreen::AllRecognised() const {
  return std::all_of(cells.begin(), cells.end(), [](const SeenCell& cell) { return cell.recognised; });
}

std::string Printable(std::string_view text) {
  std::string out;
  for (unsigned char c : text) {
    if (c >= 32 && c < 127) {
      out += static_cast<char>(c);
    } else {
      out += '<';
      out += std::to_string(c);
      out += '>';
    }
  }
  return out;
}

}  // namespace hollowmerle::e2e
