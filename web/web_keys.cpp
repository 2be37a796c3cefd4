#include "web/web_keys.h"

#include "console/cp437.h"
#include "console/utf8.h"

namespace hollowmerle {

std::optional<Key> TranslateWebKey(std::string_view key) {
  if (const auto named = NamedKeyCalled(key)) return KeyOf(*named);
  const auto point = SingleCodePoint(key);
  // Control characters come only from the named keys above.
  if (!point || *point < 0x20 || *point == 0x7F) return std::nullopt;
  if (const auto code = UnicodeToCp437(*point)) return Key::Char(*code);
  return std::nullopt;
}

}  // namespace hollowmerle
