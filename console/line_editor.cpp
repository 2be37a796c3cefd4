#include "console/line_editor.h"

namespace hollowmerle {
namespace {

using keys::backspace, keys::enter, keys::tab;

// Control codes that a typed line never takes: a beep, line feed, vertical tab, form feed, 28 to 31.
constexpr bool IsIgnored(std::uint8_t c) { return c == 7 || c == 10 || c == 11 || c == 12 || (c >= 28 && c <= 31); }

}  // namespace

bool LineEditor::Feed(Key key, Screen& screen) {
  if (key.IsExtended()) return false;
  const std::uint8_t c = key.character;
  if (c == enter) {
    screen.NewLine();
    return true;
  }
  if (c == backspace) {
    if (!line.empty()) {
      line.pop_back();
      screen.EraseLast();
    }
  } else if (c == tab) {
    if (line.size() < maxLineLength) {
      do Append(' ', screen);
      while (line.size() % 8 != 0 && line.size() < maxLineLength);
    }
  } else if (!IsIgnored(c) && line.size() < maxLineLength) {
    Append(c, screen);
  }
  return false;
}

void LineEditor::Append(std::uint8_t character, Screen& screen) {
  line += static_cast<char>(character);
  screen.Put(character);
}

}  // namespace hollowmerle
