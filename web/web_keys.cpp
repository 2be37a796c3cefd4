#include "web/web_keys.h"

#include "console/cp437.h"

namespace hollowmerle {
namespace {

// The one code point that `text` encodes in UTF-8, if it is exactly one.
std::optional<char32_t> SingleCodePoint(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const auto lead = static_cast<unsigned char>(text[0]);
  std::size_t length = 0;
  char32_t point = 0;
  if (lead < 0x80) {
    length = 1, point = lead;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2, point = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, point = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, point = lead & 0x07;
  } else {
    return std::nullopt;
  }
  if (text.size() != length) return std::nullopt;
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[i]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    point = point << 6 | (next & 0x3F);
  }
  return point;
}

}  // namespace

std::optional<Key> TranslateWebKey(std::string_view key) {
  if (const auto named = NamedKeyCalled(key)) return KeyOf(*named);
  const auto point = SingleCodePoint(key);
  // Control characters come only from the named keys above.
  if (!point || *point < 0x20 || *point == 0x7F) return std::nullopt;
  if (const auto code = UnicodeToCp437(*point)) return Key::Char(*code);
  return std::nullopt;
}

}  // namespace hollowmerle
