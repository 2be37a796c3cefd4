// The full-screen mode: the console's 80x25 cells through ncursesw and terminfo, black on green
// as in the window, with only the changed cells written. A terminal smaller than 80x25 shows a
// one-line notice instead until it is large enough again.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "console/console.h"
#include "stream/glyph_text.h"
#include "terminal/key_decoder.h"

namespace hollowmerle {

class CursesScreen {
 public:
  // The notice shown on a terminal smaller than the screen.
  static std::string SizeNotice(int columns, int rows, bool utf8);

  // Starts curses on the terminal; false, with the reason in `error`, when it cannot.
  bool Start(std::FILE* out, std::FILE* in, std::string& error);
  // Leaves curses; where the terminal had switched to its alternate screen, prints the last screen as text.
  ~CursesScreen();
  CursesScreen() = default;
  CursesScreen(const CursesScreen&) = delete;
  CursesScreen& operator=(const CursesScreen&) = delete;

  // Teaches the decoder the key strings terminfo gives for this terminal.
  void AddKeyStrings(KeyDecoder& decoder) const;
  // Draws the view: its changed cells, the cursor, or the notice when the terminal is too small.
  void Draw(const ConsoleView& view);
  // Takes the terminal's new size and draws everything again.
  void Resize();
  // Resizes when the terminal's size is not the one curses has: a check while the notice shows.
  void CheckSize();
  // True while the terminal is too small and the notice stands in for the screen.
  bool NoticeShown() const { return noticeShown; }
  // Rings the terminal's bell.
  void Bell();
  // Gives the terminal back for a suspension; Resume takes it again and redraws.
  void Suspend();
  void Resume();

 private:
  // The colour pair of a cell's colours, made when first needed (0 for the terminal's normal ones).
  short Pair(std::uint8_t foreground, std::uint8_t background);

  bool started = false;
  bool utf8 = false;
  bool coloured = false;
  bool valid = false;  // `drawn` is what the terminal shows
  bool noticeShown = false;
  Cells drawn{};
  ConsoleView last;
  bool haveView = false;
  std::vector<short> pairs;  // the pair of each foreground (0 to 7) and background, 0 while unassigned
  short nextPair = 1;
  GlyphText glyphs{false};
  std::FILE* output = nullptr;
  bool alternateScreen = false;  // leaving restores what the terminal showed before
};

}  // namespace hollowmerle
