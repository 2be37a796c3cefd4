// Turns a gzip-compressed PC Screen Font (version 1 or 2) of 256 glyphs, 8 by 16 pixels,
// into a C++ source file that holds the glyph rows and the font's Unicode table.
//
// Usage: psf_to_cpp FONT.psf.gz OUTPUT.cpp
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int glyphCount = 256, glyphHeight = 16;

// Reads the whole of a gzip file; empty when it cannot be read.
std::vector<std::uint8_t> ReadGzip(const char* path) {
  std::vector<std::uint8_t> data;
  gzFile file = gzopen(path, "rb");
  if (file == nullptr) return data;
  std::uint8_t buffer[4096];
  int n;
  while ((n = gzread(file, buffer, sizeof buffer)) > 0) data.insert(data.end(), buffer, buffer + n);
  gzclose(file);
  if (n < 0) data.clear();
  return data;
}

std::uint32_t Le32(const std::vector<std::uint8_t>& d, std::size_t at) {
  return d[at] | d[at + 1] << 8 | d[at + 2] << 16 | static_cast<std::uint32_t>(d[at + 3]) << 24;
}

struct Font {
  std::vector<std::uint8_t> glyphs;               // 256 glyphs of 16 rows, one byte a row
  std::vector<std::pair<unsigned, int>> unicode;  // (code point, glyph), as the font lists them
};

// Decodes a version 1 font; the Unicode table, when present, is a list of 16-bit values per glyph.
bool ParsePsf1(const std::vector<std::uint8_t>& d, Font& font, std::string& error) {
  const int mode = d[2], height = d[3];
  if (height != glyphHeight) return error = "glyphs are not 16 rows high", false;
  const std::size_t glyphBytes = std::size_t{glyphCount} * glyphHeight;
  if (d.size() < 4 + glyphBytes) return error = "file is cut short", false;
  font.glyphs.assign(d.begin() + 4, d.begin() + 4 + glyphBytes);
  const int declaredGlyphs = (mode & 1) ? 512 : 256;
  if (mode & 2) {
    std::size_t at = 4 + std::size_t(declaredGlyphs) * glyphHeight;
    for (int glyph = 0; glyph < declaredGlyphs && at + 1 < d.size(); ++glyph) {
      for (; at + 1 < d.size(); at += 2) {
        const unsigned value = d[at] | d[at + 1] << 8;
        if (value == 0xFFFF) {
          at += 2;
          break;
        }
        if (value != 0xFFFE && glyph < glyphCount) font.unicode.emplace_back(value, glyph);
      }
    }
  }
  return true;
}

// Decodes a version 2 font; its Unicode table lists UTF-8 sequences per glyph.
bool ParsePsf2(const std::vector<std::uint8_t>& d, Font& font, std::string& error) {
  if (d.size() < 32) return error = "file is cut short", false;
  const std::uint32_t headerSize = Le32(d, 8), flags = Le32(d, 12), length = Le32(d, 16), charSize = Le32(d, 20),
                      height = Le32(d, 24), width = Le32(d, 28);
  if (height != glyphHeight || width != 8 || charSize != glyphHeight) return error = "glyphs are not 8 by 16", false;
  if (length < glyphCount) return error = "font has fewer than 256 glyphs", false;
  if (d.size() < headerSize + std::size_t(length) * charSize) return error = "file is cut short", false;
  font.glyphs.assign(d.begin() + headerSize, d.begin() + headerSize + glyphCount * glyphHeight);
  if (flags & 1) {
    std::size_t at = headerSize + std::size_t(length) * charSize;
    for (std::uint32_t glyph = 0; glyph < length && at < d.size(); ++glyph) {
      bool inSequence = false;
      while (at < d.size() && d[at] != 0xFF) {
        if (d[at] == 0xFE) {
          inSequence = true;
          ++at;
          continue;
        }
        unsigned value = d[at];
        int extra = value >= 0xF0 ? 3 : value >= 0xE0 ? 2 : value >= 0xC0 ? 1 : 0;
        value &= extra == 3 ? 0x07 : extra == 2 ? 0x0F : extra == 1 ? 0x1F : 0x7F;
        for (++at; extra > 0 && at < d.size(); --extra, ++at) value = value << 6 | (d[at] & 0x3F);
        if (!inSequence && glyph < glyphCount) font.unicode.emplace_back(value, int(glyph));
      }
      ++at;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: psf_to_cpp FONT.psf.gz OUTPUT.cpp\n";
    return 2;
  }
  const auto data = ReadGzip(argv[1]);
  Font font;
  std::string error = "not a PC Screen Font";
  bool ok = false;
  if (data.size() >= 4 && data[0] == 0x36 && data[1] == 0x04) {
    ok = ParsePsf1(data, font, error);
  } else if (data.size() >= 4 && Le32(data, 0) == 0x864AB572) {
    ok = ParsePsf2(data, font, error);
  }
  if (!ok) {
    std::cerr << "psf_to_cpp: " << argv[1] << ": " << (data.empty() ? "cannot be read" : error) << '\n';
    return 1;
  }

  std::ofstream out(argv[2]);
  out << "// Generated at build time from " << argv[1] << "; do not edit.\n"
      << "#include \"raster/font.h\"\n\nnamespace hollowmerle {\n\n"
      << "const std::array<Glyph, 256> vgaFont = {{\n";
  char hex[8];
  for (int glyph = 0; glyph < glyphCount; ++glyph) {
    out << "    {{";
    for (int row = 0; row < glyphHeight; ++row) {
      std::snprintf(hex, sizeof hex, "0x%02X", font.glyphs[glyph * glyphHeight + row]);
      out << (row ? ", " : "") << hex;
    }
    out << "}},\n";
  }
  out << "}};\n\nconst std::vector<FontMapping> vgaFontUnicode = {\n";
  for (const auto& [codePoint, glyph] : font.unicode)
    out << "    {0x" << std::hex << codePoint << std::dec << ", " << glyph << "},\n";
  out << "};\n\n}  // namespace hollowmerle\n";
  out.close();
  if (!out) {
    std::cerr << "psf_to_cpp: cannot write " << argv[2] << '\n';
    return 1;
  }
  return 0;
}
