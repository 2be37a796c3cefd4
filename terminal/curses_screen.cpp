#include "terminal/curses_screen.h"

#include <curses.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <iterator>

#include "console/palette.h"
#include "terminal/tty.h"

namespace hollowmerle {
namespace {

// The curses colour of each palette colour: the terminal's eight are red, green and blue each on
// or off, so brown is yellow. Only the first eight are used: a foreground from 8 up is drawn as
// the one 8 below it, in bold.
constexpr auto cursesColor = MapPalette(
    [](Rgb c) { return short((c.red ? COLOR_RED : 0) | (c.green ? COLOR_GREEN : 0) | (c.blue ? COLOR_BLUE : 0)); });
static_assert(cursesColor[1] == COLOR_BLUE && cursesColor[4] == COLOR_RED && cursesColor[6] == COLOR_YELLOW);

// A terminfo key string and the key it stands for.
struct KeyString {
  const char* capability;
  NamedKey key;
};
constexpr KeyString keyStrings[] = {
    {"kcuu1", NamedKey::Up},     {"kcud1", NamedKey::Down},   {"kcub1", NamedKey::Left}, {"kcuf1", NamedKey::Right},
    {"khome", NamedKey::Home},   {"kend", NamedKey::End},     {"kpp", NamedKey::PageUp}, {"knp", NamedKey::PageDown},
    {"kich1", NamedKey::Insert}, {"kdch1", NamedKey::Delete}, {"kf1", NamedKey::F1},     {"kf2", NamedKey::F2},
    {"kf3", NamedKey::F3},       {"kf4", NamedKey::F4},       {"kf5", NamedKey::F5},     {"kf6", NamedKey::F6},
    {"kf7", NamedKey::F7},       {"kf8", NamedKey::F8},       {"kf9", NamedKey::F9},     {"kf10", NamedKey::F10},
    {"kf11", NamedKey::F11},     {"kf12", NamedKey::F12},     {"kent", NamedKey::Enter},
};
static_assert(std::size(keyStrings) == 23);

// A terminfo string capability, or nothing when the terminal lacks it.
const char* StringCapability(const char* name) {
  char* value = tigetstr(const_cast<char*>(name));
  return value == nullptr || value == reinterpret_cast<char*>(-1) ? nullptr : value;
}

}  // namespace

std::string CursesScreen::SizeNotice(int columns, int rows, bool utf8) {
  const std::string times = utf8 ? "\u00D7" : "x";
  return "The game needs a terminal of 80" + times + "25; this one is " + std::to_string(columns) + times +
         std::to_string(rows) + ".";
}

bool CursesScreen::Start(std::FILE* out, std::FILE* in, std::string& error) {
  glyphs = GlyphText(LocaleIsUtf8());
  utf8 = glyphs.Utf8();
  output = out;
  // A lone Escape is the decoder's business, but curses waits for one too when it reads keys itself.
  setenv("ESCDELAY", "100", 0);
  if (newterm(nullptr, out, in) == nullptr) {
    const char* term = std::getenv("TERM");
    error = std::string("the terminal '") + (term ? term : "") + "' is not known to terminfo";
    return false;
  }
  started = true;
  if (StringCapability("cup") == nullptr) {
    const char* term = std::getenv("TERM");
    error = std::string("the terminal '") + (term ? term : "") +
            "' cannot move its cursor; the stream mode needs no more than lines";
    return false;  // the destructor leaves curses
  }
  alternateScreen = StringCapability("smcup") != nullptr;
  cbreak();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  leaveok(stdscr, FALSE);
  if (has_colors() && start_color() == OK) {
    coloured = true;
    pairs.assign(64, 0);
    // The game's colours, black on green, are the terminal's normal ones while it runs: curses
    // goes back to them after every update, so an echoed key costs its character and no more.
    if (assume_default_colors(cursesColor[gameForeground], cursesColor[gameBackground]) == OK) {
      pairs[gameBackground * 8 + gameForeground] = -1;
    }
  }
  valid = false;
  return true;
}

CursesScreen::~CursesScreen() {
  if (!started) return;
  int rows, columns;
  getmaxyx(stdscr, rows, columns);
  curs_set(1);
  endwin();
  if (!haveView || output == nullptr) return;
  const auto rowText = [&](int row) {
    std::string r;
    glyphs.Append(RowCharacters(last.cells, row), r);
    r.erase(r.find_last_not_of(' ') + 1);  // the null character shows as a space too
    return r;
  };
  std::string text;
  if (alternateScreen) {
    // The terminal is back on the screen it showed before the game: leave the game's last screen below it.
    int lastRow = screenRows - 1;
    while (lastRow > 0 && rowText(lastRow).empty()) --lastRow;
    for (int row = 0; row <= lastRow; ++row) text += rowText(row) + "\n";
  } else if (!noticeShown && rows <= screenRows && !rowText(rows - 1).empty()) {
    // The game's screen stays where it is, and the cursor is on its last row, which curses blanks
    // as it leaves a coloured screen: the row is written again, in the terminal's own colours, and
    // the screen moves up one line so that the shell's prompt has a line of its own.
    text = rowText(rows - 1);
    text.insert(text.begin(), '\r');
    text += '\n';
  }
  std::fwrite(text.data(), 1, text.size(), output);
  std::fflush(output);
}

void CursesScreen::AddKeyStrings(KeyDecoder& decoder) const {
  for (const KeyString& k : keyStrings) {
    if (const char* value = StringCapability(k.capability)) decoder.AddSequence(value, KeyOf(k.key));
  }
}

short CursesScreen::Pair(std::uint8_t foreground, std::uint8_t background) {
  if (!coloured) return 0;
  const int index = (background & 7) * 8 + (foreground & 7);
  if (pairs[index] < 0) return 0;
  if (pairs[index] == 0 && nextPair < COLOR_PAIRS) {
    init_pair(nextPair, cursesColor[foreground & 7], cursesColor[background & 7]);
    pairs[index] = nextPair++;
  }
  return pairs[index];
}

void CursesScreen::Draw(const ConsoleView& view) {
  last = view;
  haveView = true;
  int rows, columns;
  getmaxyx(stdscr, rows, columns);
  if (rows < screenRows || columns < screenColumns) {
    if (!noticeShown) {
      erase();
      const std::string notice = SizeNotice(columns, rows, utf8);
      mvaddnstr(0, 0, notice.c_str(), std::max(columns, 1) * 4);
      curs_set(0);
      noticeShown = true;
      valid = false;
      refresh();
    }
    return;
  }
  if (noticeShown) {
    noticeShown = false;
    clear();  // a full repaint once the terminal is large enough again
  }
  for (int row = 0; row < screenRows; ++row) {
    for (int column = 0; column < screenColumns; ++column) {
      const Cell cell = view.cells[row * screenColumns + column];
      Cell& shown = drawn[row * screenColumns + column];
      if (valid && cell == shown) continue;
      shown = cell;
      const wchar_t text[2] = {static_cast<wchar_t>(utf8 ? glyphs.CodePoint(cell.character) : U'?'), 0};
      std::string ascii;
      glyphs.Append(cell.character, ascii);
      const wchar_t shownText[2] = {utf8 ? text[0] : static_cast<wchar_t>(ascii[0]), 0};
      const attr_t attributes = cell.foreground & 8 ? A_BOLD : A_NORMAL;
      cchar_t c;
      setcchar(&c, shownText, attributes, Pair(cell.foreground, cell.background), nullptr);
      mvadd_wch(row, column, &c);
    }
  }
  valid = true;
  if (view.cursorShown) {
    move(view.cursorRow, view.cursorColumn);
    curs_set(1);
  } else {
    curs_set(0);
  }
  refresh();
}

void CursesScreen::Resize() {
  if (!started) return;
  winsize size{};
  if (ioctl(fileno(output), TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    resizeterm(size.ws_row, size.ws_col);
  }
  valid = false;
  noticeShown = false;
  clear();
  if (haveView) Draw(last);
}

void CursesScreen::CheckSize() {
  winsize size{};
  if (!started || ioctl(fileno(output), TIOCGWINSZ, &size) != 0) return;
  int rows, columns;
  getmaxyx(stdscr, rows, columns);
  if (size.ws_row != rows || size.ws_col != columns) Resize();
}

void CursesScreen::Bell() {
  if (started) beep();
}

void CursesScreen::Suspend() {
  if (started) endwin();
}

void CursesScreen::Resume() {
  if (!started) return;
  refresh();
  valid = false;
  clear();
  if (haveView) Draw(last);
}

}  // namespace hollowmerle
