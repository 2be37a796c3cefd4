#include "web/web_keys.h"

#include "console/cp437.h"

namespace hollowmerle {
namespace {

// A key the browser names, and what the game gets for it.
struct NamedKey {
  std::string_view name;
  Key key;
};

constexpr NamedKey namedKeys[] = {
    {"Enter", Key::Char(13)},
    {"Backspace", Key::Char(8)},
    {"Tab", Key::Char(9)},
    {"Escape", Key::Char(27)},
    {"ArrowUp", Key::Extended(scan::up)},
    {"ArrowDown", Key::Extended(scan::down)},
    {"ArrowLeft", Key::Extended(scan::left)},
    {"ArrowRight", Key::Extended(scan::right)},
    {"Home", Key::Extended(scan::home)},
    {"End", Key::Extended(scan::end)},
    {"PageUp", Key::Extended(scan::pageUp)},
    {"PageDown", Key::Extended(scan::pageDown)},
    {"Insert", Key::Extended(scan::insert)},
    {"Delete", Key::Extended(scan::del)},
    {"F1", Key::Extended(scan::f1)},
    {"F2", Key::Extended(scan::f1 + 1)},
    {"F3", Key::Extended(scan::f1 + 2)},
    {"F4", Key::Extended(scan::f1 + 3)},
    {"F5", Key::Extended(scan::f1 + 4)},
    {"F6", Key::Extended(scan::f1 + 5)},
    {"F7", Key::Extended(scan::f1 + 6)},
    {"F8", Key::Extended(scan::f1 + 7)},
    {"F9", Key::Extended(scan::f1 + 8)},
    {"F10", Key::Extended(scan::f10)},
    {"F11", Key::Extended(scan::f11)},
    {"F12", Key::Extended(scan::f12)},
};
static_assert(scan::f1 + 9 == scan::f10);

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
  for (const NamedKey& named : namedKeys) {
    if (named.name == key) return named.key;
  }
  const auto point = SingleCodePoint(key);
  // Control characters come only from the named keys above.
  if (!point || *point < 0x20 || *point == 0x7F) return std::nullopt;
  if (const auto code = UnicodeToCp437(*point)) return Key::Char(*code);
  return std::nullopt;
}

}  // namespace hollowmerle
