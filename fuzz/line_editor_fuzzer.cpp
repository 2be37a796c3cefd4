// The screen and the line editor, driven directly by arbitrary output, colours and typed keys.
//
// After every step the screen must be what a plain model of a text screen predicts: the
// characters written land one after another from the cursor, rows 1 to 24 scroll up when the
// writing passes row 24, the cursor follows the last character, and row 25 changes only
// through Clear and WriteBottomRow. A typed line never grows past 255 characters, and its echo
// on the screen is the line itself, with the characters rubbed out by Backspace left blank.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <string>
#include <vector>

#include "console/line_editor.h"
#include "fuzz/screen_checks.h"

namespace hollowmerle::fuzz {
namespace {

constexpr int area = Index(scrollingRows, 0);  // the cells of rows 1 to 24

Cell BlankOf(const Screen& screen) { return {' ', screen.Foreground(), screen.Background()}; }

// Scrolls rows 1 to 24 up `count` times, blank rows coming in at the bottom.
void ScrollRows(Cells& cells, Cell blank, int count) {
  if (count == 0) return;
  const int shift = count * screenColumns;
  for (int i = 0; i < area; ++i) cells[i] = i + shift < area ? cells[i + shift] : blank;
}

// How often rows 1 to 24 scroll while `count` characters are written from `start`.
int ScrollsFor(int start, int count) {
  if (count == 0) return 0;
  return std::max(0, (start + count - 1) / screenColumns - (scrollingRows - 1));
}

// The cells after `run` was written from `start` (an index counted before any scrolling).
Cells AfterRun(const Screen& before, int start, const std::vector<Cell>& run) {
  Cells cells = before.CellsView();
  const int scrolls = ScrollsFor(start, static_cast<int>(run.size()));
  ScrollRows(cells, BlankOf(before), scrolls);
  for (std::size_t k = 0; k < run.size(); ++k) cells[start + static_cast<int>(k) - scrolls * screenColumns] = run[k];
  return cells;
}

// The cursor after `count` characters from `start`: on the cell after the last one, or on the
// last one itself when it filled column 80 and the next character will start a new row.
// `scrolls` is how often the rows have scrolled since `before`.
bool CursorFollows(const Screen& screen, const Screen& before, int start, int count, int scrolls) {
  const int next = start + count - scrolls * screenColumns;
  if (count == 0 && next == CursorIndex(before)) return CursorIndex(screen) == next;
  const int at = CursorIndex(screen);
  return at == next || (next % screenColumns == 0 && at == next - 1);
}

std::vector<Cell> RunOf(std::string_view text, const Screen& screen) {
  std::vector<Cell> run;
  for (char c : text) run.push_back({static_cast<std::uint8_t>(c), screen.Foreground(), screen.Background()});
  return run;
}

// Writes text, then ends the line when asked, and checks the cells and the cursor.
void CheckedPrint(Screen& screen, std::string_view text, bool endLine) {
  const Screen before = screen;
  const int start = NextWriteIndex(before);
  const auto run = RunOf(text, before);
  if (text.size() == 1 && !endLine) {
    screen.Put(static_cast<std::uint8_t>(text[0]));
  } else if (text.empty() && endLine) {
    screen.NewLine();
  } else {
    screen.Print(text, endLine);
  }

  Cells expected = AfterRun(before, start, run);
  const int count = static_cast<int>(run.size());
  if (endLine) {
    const int lastRow = count > 0 ? (start + count - 1) / screenColumns - ScrollsFor(start, count) : before.CursorRow();
    if (lastRow == scrollingRows - 1) ScrollRows(expected, BlankOf(before), 1);
    Require(screen.CursorRow() == std::min(lastRow + 1, scrollingRows - 1) && screen.CursorColumn() == 0,
            "an ended line leaves the cursor at the start of the next row");
  } else {
    Require(CursorFollows(screen, before, start, count, ScrollsFor(start, count)),
            "the cursor follows the written text");
  }
  Require(SameCells(screen.CellsView(), expected), "written text lands where the model puts it");
}

// Types keys into a fresh line editor until Enter or the input runs out.
void CheckedEdit(Screen& screen, FuzzedDataProvider& input) {
  const Screen before = screen;
  const int start = NextWriteIndex(before);
  const Cell blank = BlankOf(before);
  LineEditor editor;
  Cells shown = before.CellsView();  // what the screen showed after the last key
  std::vector<Cell> run;             // the echo: the line, then blanks as far as it once reached
  while (input.remaining_bytes() > 0) {
    const std::uint8_t byte = input.ConsumeIntegral<std::uint8_t>();
    const Key key = byte == 0 ? Key::Extended(input.ConsumeIntegral<std::uint8_t>()) : Key::Char(byte);
    const int row = screen.CursorRow();
    const bool ended = editor.Feed(key, screen);
    const std::string& line = editor.Line();
    Require(line.size() <= maxLineLength, "a typed line stays within 255 characters");
    Require(line.find('\r') == std::string::npos && line.find('\0') == std::string::npos,
            "Enter and extended keys never become part of the line");
    if (ended) {
      if (row == scrollingRows - 1) ScrollRows(shown, blank, 1);
      Require(SameCells(screen.CellsView(), shown), "Enter only moves to the next row");
      Require(screen.CursorRow() == std::min(row + 1, scrollingRows - 1) && screen.CursorColumn() == 0,
              "Enter leaves the cursor at the start of the next row");
      return;
    }
    run.resize(std::max(run.size(), line.size()), blank);
    for (std::size_t k = 0; k < run.size(); ++k) {
      run[k] = k < line.size() ? Cell{static_cast<std::uint8_t>(line[k]), blank.foreground, blank.background} : blank;
    }
    shown = AfterRun(before, start, run);
    Require(SameCells(screen.CellsView(), shown), "the echo shows the typed line");
    const int scrolls = ScrollsFor(start, static_cast<int>(run.size()));
    Require(CursorFollows(screen, before, start, static_cast<int>(line.size()), scrolls),
            "the cursor follows the typed line");
    RequireCursorInside(screen.CursorRow(), screen.CursorColumn());
  }
}

enum Step { SetColor, Clear, Print, Put, NewLine, WriteBottomRow, EditLine, stepCount };

}  // namespace
}  // namespace hollowmerle::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace hollowmerle;
  using namespace hollowmerle::fuzz;
  FuzzedDataProvider input(data, size);
  Screen screen;
  while (input.remaining_bytes() > 0) {
    const Screen before = screen;
    switch (input.ConsumeIntegralInRange<int>(0, stepCount - 1)) {
      case SetColor: {
        const int foreground = input.ConsumeIntegral<int>();
        const int background = input.ConsumeIntegral<int>();
        screen.SetColor(foreground, background);
        Require(screen.Foreground() == (foreground & 15) && screen.Background() == (background & 7),
                "colours are taken modulo 16 and 8");
        Require(SameCells(screen.CellsView(), before.CellsView()), "setting colours changes no cell");
        break;
      }
      case Clear: {
        screen.Clear();
        Cells blank;
        blank.fill(BlankOf(screen));
        Require(SameCells(screen.CellsView(), blank), "a clear fills every cell with a space in the current colours");
        Require(screen.CursorRow() == 0 && screen.CursorColumn() == 0, "a clear homes the cursor");
        break;
      }
      case Print: {
        const bool endLine = input.ConsumeBool();
        CheckedPrint(screen, input.ConsumeRandomLengthString(300), endLine);
        break;
      }
      case Put:
        CheckedPrint(screen, std::string(1, static_cast<char>(input.ConsumeIntegral<std::uint8_t>())), false);
        break;
      case NewLine: CheckedPrint(screen, "", true); break;
      case WriteBottomRow: {
        const std::string text = input.ConsumeRandomLengthString(100);
        screen.WriteBottomRow(text);
        Cells expected = before.CellsView();
        for (int c = 0; c < screenColumns; ++c) {
          const std::uint8_t character = c < static_cast<int>(text.size()) ? static_cast<std::uint8_t>(text[c]) : ' ';
          expected[Index(screenRows - 1, c)] = {character, before.Foreground(), before.Background()};
        }
        Require(SameCells(screen.CellsView(), expected), "the bottom row shows the text and nothing else changes");
        Require(CursorIndex(screen) == CursorIndex(before), "writing the bottom row keeps the cursor");
        break;
      }
      case EditLine: CheckedEdit(screen, input); break;
      default: break;
    }
    RequireCursorInside(screen.CursorRow(), screen.CursorColumn());
  }
  return 0;
}
