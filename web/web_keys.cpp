#include "web/web_keys.h"

#include "console/cp437.h"
#include "console/utf8.h"

namespace hollowmerle {
namespace {

// The key of one typed character, or nothing; control characters come only from named keys.
std::optional<Key> CharacterKey(char32_t point) {
  if (point < 0x20 || point == 0x7F) return std::nullopt;
  if (const auto code = UnicodeToCp437(point)) return Key::Char(*code);
  return std::nullopt;
}

}  // namespace

std::optional<Key> TranslateWebKey(std::string_view key) {
  if (const auto named = NamedKeyCalled(key)) return KeyOf(*named);
  const auto point = SingleCodePoint(key);
  if (!point) return std::nullopt;
  return CharacterKey(*point);
}

std::vector<Key> TranslateWebText(std::string_view text) {
  std::vector<Key> keys;
  Utf8Decoder decoder;
  bool afterReturn = false;  // "\r\n" is one line break
  for (const char byte : text) {
    auto step = decoder.Feed(static_cast<std::uint8_t>(byte));
    if (step == Utf8Decoder::Step::BrokeOff) step = decoder.Feed(static_cast<std::uint8_t>(byte));  // afresh
    if (step != Utf8Decoder::Step::Done) continue;
    const char32_t point = decoder.CodePoint();
    if (point == U'\n' && afterReturn) {
      afterReturn = false;
      continue;
    }
    afterReturn = point == U'\r';
    if (point == U'\r' || point == U'\n') {
      keys.push_back(KeyOf(NamedKey::Enter));
    } else if (point == U'\t') {
      keys.push_back(KeyOf(NamedKey::Tab));
    } else if (const auto key = CharacterKey(point)) {
      keys.push_back(*key);
    }
  }
  return keys;
}

}  // namespace hollowmerle
